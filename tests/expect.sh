# Shared by the shell tests: `expect <description> <command...>` runs the
# check and tallies it; `report` prints the tally and fails if any failed.
passed=0
failed=0
expect() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}
report() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Shared by the shell tests: `expect <description> <command...>` runs the
# check and tallies it; `report` prints the tally and fails if any failed;
# `exact_run <command...>` runs aquifer2d with its streams sent to files in
# $work and checks both, byte for byte, and its exit status.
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

exact_run() { # the program's two streams, byte for byte, and its exit status
    "$@" >"$work/stdout" 2>"$work/stderr" &&
        [ "$(md5sum <"$work/stdout" | cut -d' ' -f1)" = c541b69eb1b7757b71d22811b020e169 ] &&
        [ "$(md5sum <"$work/stderr" | cut -d' ' -f1)" = 9348c2d3bf67473a9b8d2431552f3918 ]
}

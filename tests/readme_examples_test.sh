#!/usr/bin/env bash
# The worked examples of README.md, run as a user pastes them: each block
# marked "<!-- example: NAME -->" is a ```sh block with one command and the
# ```text block of what it prints on standard output, compared byte for
# byte. The README's commands name build/release/; they run the programs
# of this build instead. A marker without both blocks fails, so that an
# example cannot drop out of the test by a slip in its markup.
#
#   tests/readme_examples_test.sh <README.md> <folder of aquifer2d-flow> <work dir>
set -euo pipefail
readme=$(realpath "$1") programs=$(realpath "$2") work_parent=$3
mkdir -p "$work_parent"
work=$(mktemp -d "$(cd "$work_parent" && pwd)/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Split the README into example_<k>.name, .sh and .expected: after a marker,
# the first fenced block is the command and the next one what it prints.
awk -v dir="$work" '
    /^<!-- example: .* -->$/ {
        k++; name = $0; sub(/^<!-- example: /, "", name); sub(/ -->$/, "", name)
        print name > (dir "/example_" k ".name"); close(dir "/example_" k ".name")
        state = "before_command"; next
    }
    state == "before_command" && /^```sh$/ { state = "command"; next }
    state == "command" && /^```$/ { state = "before_output"; next }
    state == "command" { print > (dir "/example_" k ".sh"); next }
    state == "before_output" && /^```text$/ { state = "output"; printf "" > (dir "/example_" k ".expected"); next }
    state == "output" && /^```$/ { state = ""; next }
    state == "output" { print > (dir "/example_" k ".expected"); next }
' "$readme"

failures=0
found=0
# A marker mistyped (a space too many, "example" misspelt or its colon
# left out) would drop its example from the test unseen.
while IFS= read -r marker; do
    echo "FAIL: '${marker#*:}' is no marker \"<!-- example: NAME -->\" of a line of its own"
    failures=$((failures + 1))
done < <(grep -n -i -E '<!--[[:space:]]*ex[a-z]*[[:space:]:]' "$readme" | grep -v -E '^[0-9]+:<!-- example: .* -->$' || true)
for name_file in "$work"/example_*.name; do
    [ -e "$name_file" ] || break
    found=1
    base=${name_file%.name}
    name=$(cat "$name_file")
    if [ ! -s "$base.sh" ] || [ ! -e "$base.expected" ]; then
        echo "FAIL '$name': no \`\`\`sh block and \`\`\`text block after its marker"
        failures=$((failures + 1))
        continue
    fi
    sed "s|build/release/|$programs/|g" "$base.sh" >"$base.run"
    status=0
    (cd "$work" && timeout 120 bash -o pipefail "$base.run" >"$base.stdout" 2>"$base.stderr") || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL '$name': exit status $status"
        head -n 5 "$base.stderr"
        failures=$((failures + 1))
    elif ! cmp -s "$base.expected" "$base.stdout"; then
        echo "FAIL '$name': prints other than README.md shows"
        diff "$base.expected" "$base.stdout" | head -n 20
        failures=$((failures + 1))
    else
        echo "ok '$name'"
    fi
done
if [ "$found" -eq 0 ]; then
    echo "FAIL: no example marked in $readme"
    exit 1
fi
[ "$failures" -eq 0 ]

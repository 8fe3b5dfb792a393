#!/usr/bin/env bash
# The worked examples of a manual page, run as a user types them: each
# marked ".\" example: NAME" is followed by an .EX block with the command
# and the .EX block of what it prints on standard output, compared byte for
# byte; one marked ".\" example begins: NAME" shows the first lines of what
# it prints, and those are compared. The roff escapes of the page (\-, \e,
# \(aq, \%) are read as man shows them. The commands name the programs
# bare; they run those of this build. A marker without both blocks fails,
# so that an example cannot drop out of the test by a slip in its markup.
#
#   tests/man_examples_test.sh <page> <folder of aquifer2d-flow> <work dir>
set -euo pipefail
page=$(realpath "$1") programs=$(realpath "$2") work_parent=$3
mkdir -p "$work_parent"
work=$(mktemp -d "$(cd "$work_parent" && pwd)/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Split the page into example_<k>.name, .kind, .sh and .expected: after a
# marker, the first .EX block is the command and the next one its output.
awk -v dir="$work" '
    function unescape(line) {
        gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\%/, "", line)
        gsub(/\\e/, "\\", line)
        return line
    }
    /^\.\\" example( begins)?: / {
        k++; kind = ($0 ~ /^\.\\" example begins: /) ? "begins" : "whole"
        name = $0; sub(/^\.\\" example( begins)?: /, "", name)
        print name > (dir "/example_" k ".name"); close(dir "/example_" k ".name")
        print kind > (dir "/example_" k ".kind"); close(dir "/example_" k ".kind")
        state = "before_command"; next
    }
    state == "before_command" && /^\.EX$/ { state = "command"; next }
    state == "command" && /^\.EE$/ { state = "before_output"; next }
    state == "command" { print unescape($0) > (dir "/example_" k ".sh"); next }
    state == "before_output" && /^\.EX$/ { state = "output"; printf "" > (dir "/example_" k ".expected"); next }
    state == "output" && /^\.EE$/ { state = ""; next }
    state == "output" { print unescape($0) > (dir "/example_" k ".expected"); next }
' "$page"

failures=0
found=0
for name_file in "$work"/example_*.name; do
    [ -e "$name_file" ] || break
    found=1
    base=${name_file%.name}
    name=$(cat "$name_file")
    if [ ! -s "$base.sh" ] || [ ! -e "$base.expected" ]; then
        echo "FAIL '$name': no .EX block of its command and one of its output after its marker"
        failures=$((failures + 1))
        continue
    fi
    status=0
    (cd "$work" && PATH="$programs:$PATH" timeout 120 bash -o pipefail "$base.sh" >"$base.stdout" 2>"$base.stderr") ||
        status=$?
    if [ "$(cat "$base.kind")" = begins ]; then
        # Only the first lines are shown; the pipe may close on the program.
        head -n "$(wc -l <"$base.expected")" "$base.stdout" >"$base.compared"
    else
        cp "$base.stdout" "$base.compared"
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAIL '$name': exit status $status"
        head -n 5 "$base.stderr"
        failures=$((failures + 1))
    elif ! cmp -s "$base.expected" "$base.compared"; then
        echo "FAIL '$name': prints other than $(basename "$page") shows"
        diff "$base.expected" "$base.compared" | head -n 20
        failures=$((failures + 1))
    else
        echo "ok '$name'"
    fi
done
if [ "$found" -eq 0 ]; then
    echo "FAIL: no example marked in $page"
    exit 1
fi
[ "$failures" -eq 0 ]

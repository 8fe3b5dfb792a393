#!/usr/bin/env bash
# The program as users get it: installed with cmake --install under a
# prefix, and unpacked from the Debian package into a scratch root. Both must
# hold the binary and a manual page that renders without warnings, and the
# installed binary must print the exact bytes.
#   install_test.sh <build directory with the package built>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/expect.sh"
man_clean() { # compressed, no warnings from any formatter, and 80 columns wide
    local page=$work/page.1
    gzip -dc "$1" >"$page" &&
        [ -z "$(mandoc -Tlint -W warning "$page" 2>&1)" ] && [ -z "$(groff -man -ww -z "$page" 2>&1)" ] &&
        [ -z "$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)" ] &&
        [ -z "$(MANWIDTH=80 man -l "$1" 2>/dev/null | awk 'length > 80')" ]
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
expect "cmake --install puts bin/aquifer2d under the prefix" test -x "$work/prefix/bin/aquifer2d"
expect "and share/man/man1/aquifer2d.1.gz" test -f "$work/prefix/share/man/man1/aquifer2d.1.gz"
expect "the installed program prints the exact bytes" exact_run "$work/prefix/bin/aquifer2d"
expect "the manual page renders without warnings" man_clean "$work/prefix/share/man/man1/aquifer2d.1.gz"
expect "cmake --install puts bin/aquifer2d-flow beside it" test -x "$work/prefix/bin/aquifer2d-flow"
expect "with its manual page, which renders without warnings" \
    man_clean "$work/prefix/share/man/man1/aquifer2d-flow.1.gz"
expect "the installed aquifer2d-flow prints its budget" \
    sh -c '"$1" | grep -q "^IN - OUT  *0\.00123"' sh "$work/prefix/bin/aquifer2d-flow"

package=$(ls "$build"/aquifer2d_*.deb)
# Debian's policy, as lintian checks it: no error and no warning.
expect "lintian finds no error and no warning in the package" \
    lintian --fail-on error,warning "$package"
dpkg -x "$package" "$work/root"
expect "the package holds usr/bin/aquifer2d" test -x "$work/root/usr/bin/aquifer2d"
expect "and usr/share/man/man1/aquifer2d.1.gz" test -f "$work/root/usr/share/man/man1/aquifer2d.1.gz"
expect "the packaged program prints the exact bytes" exact_run "$work/root/usr/bin/aquifer2d"
expect "and does so under a stack limit of 24 KiB" \
    exact_run sh -c 'ulimit -s 24 && exec "$0"' "$work/root/usr/bin/aquifer2d"
expect "the package holds usr/bin/aquifer2d-flow" test -x "$work/root/usr/bin/aquifer2d-flow"
expect "and usr/share/man/man1/aquifer2d-flow.1.gz" test -f "$work/root/usr/share/man/man1/aquifer2d-flow.1.gz"
expect "and the copyright and changelog" \
    test -f "$work/root/usr/share/doc/aquifer2d/copyright" -a -f "$work/root/usr/share/doc/aquifer2d/changelog.gz"
expect "the packaged programs are hardened and linked to the C library" \
    sh -c 'for p in "$@"; do readelf -d "$p" | grep -q "BIND_NOW" && readelf -d "$p" | grep -q "NEEDED.*libc\.so" &&
               readelf -lW "$p" | grep -q GNU_RELRO && readelf -h "$p" | grep -q "DYN (" || exit 1; done' sh \
    "$work/root/usr/bin/aquifer2d" "$work/root/usr/bin/aquifer2d-flow"

report

#!/usr/bin/env bash
# Renders a built manual page as "man -l" does, with groff's warnings on: it must render without
# one. Given a program and its arguments, the rendered page must also name every option that the
# program's usage text names, so that a help line the page lost shows.
# Usage: check-manual-page.sh <page.gz> [program argument...]
set -euo pipefail
page=$1
shift

fail() { echo "FAIL: $*" >&2; exit 1; }

export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "$page renders with warnings: $warnings"
text=$(man -l "$page")
[[ "$text" == *NAME*SYNOPSIS*DESCRIPTION* ]] || fail "$page lacks its main sections: $text"
[[ $# -gt 0 ]] || exit 0

usage=$(ASAN_OPTIONS=detect_leaks=0 "$@")
mapfile -t options < <(grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' <<<"$usage" |
    sed 's/^[^-]*//' | sort -u)
[[ ${#options[@]} -gt 0 ]] || fail "no option in the usage text of $*"
missing=()
for option in "${options[@]}"; do
    grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" <<<"$text" || missing+=("$option")
done
[[ ${#missing[@]} -eq 0 ]] || fail "$page does not name ${missing[*]}"
echo "$page: renders cleanly and names ${#options[@]} options"

#!/usr/bin/env bash
# Builds the Debian packages of a configured tree with CPack and runs Debian's checker, lintian, on
# them. Fails on any error or warning that is not overridden, and on an override without a reason
# (a comment line right above it) in the overrides a package ships. Prints what lintian said.
# Usage: check-lintian.sh <build folder of the release preset>
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 <build folder>" >&2; exit 2; }
build=$(realpath "$1")
packages="$build/lintian-packages"
rm -rf "$packages"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target package-contents >"$packages.log" 2>&1 ||
    { cat "$packages.log"; fail "building what the packages hold"; }
cpack --config "$build/CPackConfig.cmake" -B "$packages" >>"$packages.log" 2>&1 ||
    { cat "$packages.log"; fail "cpack"; }
debs=("$packages"/*.deb)
[[ ${#debs[@]} -ge 2 ]] || fail "cpack made ${#debs[@]} package(s): ${debs[*]}"

# An override must say why: the line above it is a comment.
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    overrides=$(dpkg-deb --fsys-tarfile "$deb" |
        tar -xOf - "./usr/share/lintian/overrides/$name" 2>/dev/null) || continue
    awk -v package="$name" '
        /^[[:space:]]*$/ { reason = 0; next }
        /^[[:space:]]*#/ { reason = 1; next }
        !reason { print package ": override without a reason: " $0; bad = 1 }
        END { exit bad }' <<<"$overrides" || fail "an override of $name gives no reason"
done

# Informational and overridden tags are printed too; errors and warnings fail. The verdict comes
# from the tags printed, since lintian counts an override it shows as the tag itself.
status=0
report=$(lintian --fail-on none --display-info --show-overrides "${debs[@]}" 2>&1) || status=$?
echo "lintian on ${debs[*]##*/}:"
echo "${report:-(nothing)}"
[[ $status -eq 0 ]] || fail "lintian did not finish (status $status)"
if grep -qE '^[EW]: ' <<<"$report"; then
    fail "lintian found errors or warnings"
fi
echo "lintian: no errors or warnings"

#!/usr/bin/env bash
# The client opens libcurl, and through it libssl, at its first exchange: neither may come back
# among the libraries the dynamic loader loads at start, linked directly or through another
# library, or the start-up pays for them again. Usage: check-start-libraries.sh <client executable>
set -euo pipefail
client=$1
late='libcurl|libssl\.so'

needed=$(readelf -d "$client" | grep NEEDED) || { echo "FAIL: no NEEDED entries in $client" >&2; exit 1; }
if grep -E "$late" <<<"$needed"; then
    echo "FAIL: $client links the library above" >&2
    exit 1
fi
loaded=$(ldd "$client")
if grep -E "$late" <<<"$loaded"; then
    echo "FAIL: $client loads the library above at start" >&2
    exit 1
fi
echo "$(wc -l <<<"$loaded") libraries at start, none of them libcurl or libssl"

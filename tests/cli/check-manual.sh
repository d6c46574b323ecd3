#!/bin/sh
# The manual page renders without a warning from man and groff, with the sections its help
# promises; the bash completion is valid bash and completes the commands.
set -eu
page=$1
completion=$2
export MANWIDTH=80 LC_ALL=C.UTF-8
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "man warns: $warnings"
    exit 1
fi
rendered=$(man -l "$page")
for section in "PŘÍKAZY" "NÁVRATOVÉ KÓDY" "contacts import SOUBOR" "--dry-run"; do
    printf '%s' "$rendered" | grep -q -- "$section" || { echo "missing: $section"; exit 1; }
done
bash -n "$completion"
words=$(bash -c '
    _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};
                         words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
    _filedir() { :; }
    . "$1"
    COMP_WORDS=(dorin-cli contacts ex); COMP_CWORD=2; _dorin_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=(dorin-cli send --); COMP_CWORD=2; _dorin_cli; echo "${COMPREPLY[*]}"
' sh "$completion")
[ "$words" = "export
--to --text --text-file --dry-run --json --help" ] || { echo "completion gave: $words"; exit 1; }

#!/usr/bin/env bash
# The manual pages render at 80 columns without a warning from man or groff.
# Usage: manual_pages_test.sh PAGE...   (roff, gzip-compressed or not)
set -u
failures=0
for page in "$@"; do
    # The pages quote the programs' Russian messages: read them as in a UTF-8 locale.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAIL: $page"
        echo "$warnings"
        failures=$((failures + 1))
    fi
done
[[ $# -gt 0 && $failures -eq 0 ]] && echo "$# manual pages render without warnings"
exit $((failures > 0 || $# == 0))

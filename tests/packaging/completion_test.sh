#!/usr/bin/env bash
# What the bash completion of tessel-cli offers, line by line as a user types it.
# Usage: completion_test.sh path/to/tessel-cli.bash-completion
set -u
export LC_ALL=C
# shellcheck source=/dev/null
source "$1"
failures=0

# complete WORD... : runs the completion with the cursor at the end of the last word (bash
# passes "--port=x" as "--port" "=" "x") and prints the replies, sorted, on one line.
complete_words() {
    COMP_WORDS=(tessel-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tessel_cli tessel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    if [[ $got != "$want" ]]; then
        echo "FAIL: tessel-cli $* <TAB>"
        echo "  want: $want"
        echo "  got:  $got"
        failures=$((failures + 1))
    fi
}

all_commands="identify init inspect load programming register remove system working"
all_formats="DS1990A Wiegand-26 Wiegand-34 Wiegand-37 Wiegand-40 Wiegand-42 Wiegand-58"
all_options="--config --count --facility --format --help --json --key --number --port --register --trace --version"

# Commands, and only one of them.
expect "$all_commands" ""
expect "identify init inspect" "i"
expect "programming" "--port" "/dev/ttyUSB0" "p"
expect "$all_options" "identify" ""
expect "--config --count" "working" "--c"
# A command's name given as an option's value is not the command.
expect "$all_commands" "--facility" "init" ""

# Options and their values.
expect "--facility --format" "--f"
expect "$all_formats" "--format" ""
expect "Wiegand-34 Wiegand-37" "--format" "Wiegand-3"
expect "$all_formats" "--format" "=" ""
expect "DS1990A" "--format" "=" "D"
expect "-" "--key" ""
expect "next" "--number" ""
expect "export list release" "register" ""
expect "release" "register" "re"
expect "" "--count" "1"

# Device paths for --port: any path, and tessel-sim's pseudo-terminals under /dev/pts/.
expect "/dev/null" "--port" "/dev/nul"
expect "/dev/null" "--port" "=" "/dev/nul"
# Other tests open and close pseudo-terminals meanwhile, so the replies are checked for what
# they are, not against a list taken a moment before.
exec 3<>/dev/ptmx # a pseudo-terminal of our own, so that /dev/pts holds at least one
ptys=$(complete_words --port /dev/pts/)
[[ -n $ptys ]] || {
    echo "FAIL: --port /dev/pts/ offers no pseudo-terminal"
    failures=$((failures + 1))
}
for reply in $ptys; do
    [[ $reply =~ ^/dev/pts/[0-9]+$ ]] || {
        echo "FAIL: --port /dev/pts/ offers $reply"
        failures=$((failures + 1))
    }
done
# Without a path typed, the serial devices present (whatever this machine has), and only those.
for reply in $(complete_words --port ""); do
    [[ $reply =~ ^/dev/(ttyUSB|ttyACM|ttyS|rfcomm)[0-9]+$ ]] || {
        echo "FAIL: --port offers $reply"
        failures=$((failures + 1))
    }
done
# The settings file: file names.
expect "/dev/null" "--config" "/dev/nul"
expect "/dev/null" "--register" "/dev/nul"

[[ $failures -eq 0 ]] && echo "completion as expected"
exit $((failures > 0))

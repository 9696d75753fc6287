#!/usr/bin/env bash
# Every option in a program's --help has its entry in the program's manual page, and every
# option, command and format of tessel-cli's --help is in the bash completion: an option added to
# a program without them fails here.
# Usage: options_documented_test.sh SOURCE_DIR PROGRAM...
set -u
source_dir=$1
shift
completion=$source_dir/packaging/tessel-cli.bash-completion
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The long options of a usage text: "--name" at the start of an entry, after "-h," or "-h, ".
long_options() {
    grep -oE '^ +(-[a-zA-Z], ?)?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*' | sort -u
}

# The words listed in the completion script's variable NAME="...".
completion_words() {
    sed -n "/^ *local $1=\"/,/\"/p" "$completion" | tr -d '"' | sed "s/local $1=//" | tr -s ' \n' '\n'
}

for program in "$@"; do
    name=$(basename "$program")
    page=$source_dir/docs/man/$name.1.md
    [[ -f $page ]] || {
        fail "$name has no manual page $page"
        continue
    }
    help=$("$program" --help 2>/dev/null)
    options=$(long_options <<<"$help")
    [[ -n $options ]] || fail "$name --help lists no options"
    for option in $options; do
        # The page writes options as **\-\-name**, in the section that describes them.
        grep -qF "**\\-\\-${option#--}**" "$page" || fail "$name: $option is not in $(basename "$page")"
    done

    [[ $name == tessel-cli ]] || continue
    for option in $options; do
        completion_words options | grep -qxF -- "$option" || fail "tessel-cli: $option is not completed"
    done
    commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -oE '^  [a-z]+' | tr -d ' ' | sort -u)
    [[ $(wc -w <<<"$commands") -ge 7 ]] || fail "tessel-cli --help lists fewer than 7 commands: $commands"
    for command in $commands; do
        completion_words commands | grep -qxF "$command" || fail "command $command is not completed"
        grep -qF "**$command**" "$page" || fail "command $command is not in the manual page"
    done
    formats=$(sed -n '/^Formats:/,/^$/p' <<<"$help" | grep -oE '(DS1990A|Wiegand-[0-9]+)')
    [[ $(wc -w <<<"$formats") -eq 7 ]] || fail "tessel-cli --help lists not 7 formats: $formats"
    for format in $formats; do
        completion_words formats | grep -qxF "$format" || fail "format $format is not completed"
        grep -qF "**$format**" "$page" || fail "format $format is not in the manual page"
    done
done

[[ $failures -eq 0 ]] && echo "all options documented"
exit $((failures > 0))

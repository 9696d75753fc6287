#!/usr/bin/env bash
# tessel-cli.exe under wine, through a wine COM port mapped to the simulated reader's
# pseudo-terminal, and the Linux tessel-cli on the same session of cards: every command, a
# --count batch, refusals and a --trace. Both must print the same (stdout and exit codes; the
# trace up to the port's name and the random bytes of the authentication).
#
# Usage: wine_end_to_end.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
# The caller sets WINEPREFIX to an initialised, throwaway prefix.
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
sim=$linux/simulator/tools/tessel-sim
: "${WINEPREFIX:?set WINEPREFIX to a throwaway wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine reads arguments and file names in the locale's encoding: UTF-8, as on a desktop.
export LC_ALL=C.UTF-8

com=COM7
site_key=0F1E2D3C4B5A69788796A5B4C3D2E1F0
work=$(mktemp -d)
sim_pid=
wine_started=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$wine_started" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "wine end-to-end: $*" >&2
    exit 1
}

start_sim() {
    coproc SIM { exec "$sim" --stay; }
    sim_pid=$SIM_PID
    read -r -t 10 pty <&"${SIM[0]}" || fail "tessel-sim gave no device"
    read -r -t 10 _ <&"${SIM[0]}" || fail "tessel-sim laid no card"
}

stop_sim() {
    echo quit >&"${SIM[1]}"
    wait "$sim_pid" || true
    sim_pid=
}

# A command to the simulated reader; its one-line answer goes into the transcript.
sim_cmd() {
    local reply
    echo "$1" >&"${SIM[1]}"
    read -r -t 10 reply <&"${SIM[0]}" || fail "tessel-sim did not answer '$1'"
    echo "sim> $1: $reply" >>"$transcript"
}

# One run of the command-line tool: its arguments, stdout and exit status into the transcript.
# Windows writes text with CRLF; the transcript keeps the text only.
cli() {
    local input=$1 rc=0
    shift
    printf '%s' "$input" | "${tool[@]}" --port "$port" "$@" >"$work/out" 2>"$work/err" || rc=$?
    { echo "\$ tessel-cli $*"; tr -d '\r' <"$work/out"; echo "exit $rc"; } >>"$transcript"
}

wait_for_line() {
    local text=$1 file=$2
    for _ in $(seq 600); do
        grep -q "$text" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no '$text' in $(cat "$file")"
}

# The session: the same cards and commands for both builds.
session() {
    transcript=$work/$1.transcript
    : >"$transcript"
    cli "" identify
    cli "" init
    cli "" identify
    cli "" remove
    cli "" --format Wiegand-37 programming
    cli "" --key 00 --format DS1990A load
    cli "" remove
    cli "$site_key"$'\n' --key - system
    cli "" identify
    cli "" remove
    # The key of working cards and their removal is the settings file's DefaultKey.
    cli "" --facility 12345 --number 7 working
    cli "" identify
    cli "" inspect
    cli "" --json inspect
    "${tool[@]}" --port "$port" --trace identify >/dev/null 2>"$work/$1.trace" </dev/null
    cli "" remove
    cli "" --key 0011 working
    sim_cmd "lay classic"
    cli "" identify
    cli "" --json inspect
    sim_cmd "take"
    cli "" identify
    sim_cmd "lay ulc"
    # A batch of three: the next card goes on once the one before is issued.
    local rc=0
    "${tool[@]}" --port "$port" --facility 5 --number 100 --count 3 working \
        >"$work/batch" 2>/dev/null </dev/null &
    local batch=$!
    for card in 1 2; do
        wait_for_line "card $card of 3" "$work/batch"
        sim_cmd "lay ulc"
    done
    wait "$batch" || rc=$?
    { echo "\$ tessel-cli --count 3 ..."; tr -d '\r' <"$work/batch"; echo "exit $rc"; } >>"$transcript"
    cli "" identify
}

# The port's name, the bytes the card and the host drew at random for the authentication, and
# Windows' CRLF are all the traces may differ in.
normalise_trace() {
    tr -d '\r' <"$1" | sed "s#$2#PORT#g" | awk '
        /^TX / {
            if ($0 ~ /^TX 4A: 01 1A 00/) auth = 1
            else if ($0 !~ /^TX 4A: 01 AF/ && $0 !~ /^TX 22:/) auth = 0
        }
        auth && /^(RX [0-9A-F][0-9A-F]:|TX 4A: 01 AF)/ {
            first = ($1 == "TX") ? 5 : 4
            for (i = first; i <= NF; ++i) $i = "xx"
        }
        { print }'
}

settings=$'[installation]\r\nDefaultKey='$site_key$'\r\n'

echo "+ Linux tessel-cli on the simulated reader"
start_sim
export XDG_CONFIG_HOME=$work/xdg
mkdir -p "$XDG_CONFIG_HOME/tessel"
printf '%s' "$settings" >"$XDG_CONFIG_HOME/tessel/tessel.ini"
chmod 600 "$XDG_CONFIG_HOME/tessel/tessel.ini"
tool=("$linux/cli/tessel-cli")
port=$pty
session linux
linux_pty=$pty
stop_sim

echo "+ tessel-cli.exe under wine, $com mapped to the simulated reader"
start_sim
# Wine makes its dosdevices links for COM ports from this key whenever it starts.
wine reg add 'HKLM\Software\Wine\Ports' /v "$com" /d "$pty" /f >/dev/null
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")
# The key is read when wine starts: a fresh wineserver, kept running (and quiet) from here on.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p 2>/dev/null
wine_started=1
mkdir -p "$appdata/Tessel"
printf '%s' "$settings" >"$appdata/Tessel/tessel.ini"
tool=(wine "$windows/cli/tessel-cli.exe")
port=$com
session wine

echo "+ port names and Cyrillic on the wine console"
transcript=/dev/null
sim_cmd "lay ulc"
# The settings file holds the key: the port's name forms each reach the same reader.
for name in com7 '\\.\COM7' '\\.\com7'; do
    out=$(wine "$windows/cli/tessel-cli.exe" --port "$name" identify </dev/null | tr -d '\r') ||
        fail "--port $name: exit $?"
    [ "$out" = "Пустая карта" ] || fail "--port $name printed '$out'"
done
# On a console (wine's, on a pseudo-terminal) the text is shown, not its bytes in code page 437.
console=$(script -qec "wine '$windows/cli/tessel-cli.exe' --port $com identify" /dev/null |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
[[ "$console" == *"Пустая карта"* ]] || fail "the console showed '$console'"
# A user folder with Cyrillic in its name, as a Russian operator's is: a settings file there is
# read (this one is malformed on purpose), and named in the message as it is written.
cyrillic=$work/Иван
mkdir -p "$cyrillic"
printf '[installation]\r\nDefaultKey=123\r\n' >"$cyrillic/tessel.ini"
rc=0
wine "$windows/cli/tessel-cli.exe" --config "$(winepath -w "$cyrillic")\\tessel.ini" identify \
    >/dev/null 2>"$work/err" </dev/null || rc=$?
[ "$rc" -eq 2 ] && grep -qF 'Иван\tessel.ini:2:' "$work/err" ||
    fail "the settings file in a Cyrillic folder: exit $rc, $(cat "$work/err")"
stop_sim
wine reg delete 'HKLM\Software\Wine\Ports' /v "$com" /f >/dev/null
rm -f "$appdata/Tessel/tessel.ini"

echo "+ compare"
sed "s#$linux_pty#PORT#g" "$work/linux.transcript" >"$work/linux.expected"
sed "s#$com#PORT#g" "$work/wine.transcript" >"$work/wine.actual"
diff -u "$work/linux.expected" "$work/wine.actual" || fail "tessel-cli.exe printed otherwise"
diff -u <(normalise_trace "$work/linux.trace" "$linux_pty") \
    <(normalise_trace "$work/wine.trace" "$com") || fail "the traces differ"
grep -q "^TX 4A: 01 AF xx" <(normalise_trace "$work/wine.trace" "$com") ||
    fail "the trace holds no authentication"
successes=$(grep -c '^exit 0$' "$work/wine.actual")
[ "$successes" -eq 18 ] || fail "$successes commands succeeded, not 18"
grep -q '"chip":"MIFARE Ultralight C".*"kind":"working"' "$work/wine.actual" ||
    fail "the inspection found no working card"
cat "$work/wine.actual"
echo "wine end-to-end: $(grep -c '^\$ ' "$work/wine.actual") runs print as on Linux"

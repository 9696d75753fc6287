#!/usr/bin/env bash
# CI: the Debian package as a user meets it. Builds it from a Release build, checks the desktop
# entry, the AppStream metadata and the manual pages it holds, installs it with apt, runs the
# installed programs (the window until it appears under Xvfb), and removes it again. Each step
# says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

started=$SECONDS
step_name=
step() {
    [ -z "$step_name" ] || echo "+ $step_name: $((SECONDS - step_started)) s"
    step_name=$1
    step_started=$SECONDS
    [ -z "$step_name" ] || echo "+ $step_name"
}

step "package: configure, build and cpack (the package presets)"
rm -f build/package/tessel_*.deb
cmake --workflow --preset package
debs=(build/package/tessel_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package, found: ${debs[*]}" >&2; exit 1; }
deb=$PWD/${debs[0]}
version=$(dpkg-deb --field "$deb" Version)
expected_name=tessel_${version}_$(dpkg --print-architecture).deb
[ "$(basename "$deb")" = "$expected_name" ] || { echo "package named $(basename "$deb"), not $expected_name" >&2; exit 1; }
grep -q libqt6widgets6 <<<"$(dpkg-deb --field "$deb" Depends)" || { echo "Qt is missing from Depends" >&2; exit 1; }
grep -q dialout <<<"$(dpkg-deb --field "$deb" Description)" || { echo "the description does not mention dialout" >&2; exit 1; }

step "validate the desktop entry, the AppStream metadata and the manual pages in $expected_name"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
share=$root/usr/share
desktop=$(echo "$share"/applications/*.desktop)
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] && [ -f "$share/icons/hicolor/48x48/apps/$icon.png" ] ||
    { echo "the icon $icon named by the desktop entry is not in the package" >&2; exit 1; }
[ -f "$share/bash-completion/completions/tessel-cli" ] || { echo "no bash completion" >&2; exit 1; }
tests/packaging/manual_pages_test.sh "$share"/man/man1/tessel.1.gz \
    "$share"/man/man1/tessel-cli.1.gz "$share"/man/man1/tessel-sim.1.gz

step "install $expected_name with apt"
apt-get install -y "$deb"
trap 'apt-get remove -y tessel >/dev/null 2>&1 || true; rm -rf "$root"' EXIT
for program in tessel tessel-cli tessel-sim; do
    [ "$(command -v $program)" = /usr/bin/$program ] || { echo "$program is not /usr/bin/$program" >&2; exit 1; }
done

step "run the installed programs"
for program in tessel-cli tessel-sim tessel; do
    [ "$($program --version)" = "$version" ] || { echo "$program --version is not $version" >&2; exit 1; }
done
# grep -q stops reading at the first match; the help is read whole first so that
# tessel-cli never writes into a closed pipe (SIGPIPE under pipefail).
grep -q identify <<<"$(tessel-cli --help)"
# The simulated reader prints its device first; tessel-cli then finds its empty card there.
coproc SIM { exec tessel-sim; }
sim_pid=$SIM_PID sim_out=${SIM[0]} sim_in=${SIM[1]}
read -r -t 10 port <&"$sim_out"
identified=$(timeout 60 tessel-cli --port "$port" identify)
echo quit >&"$sim_in"
wait "$sim_pid"
[ "$identified" = "Пустая карта" ] || { echo "identify said: $identified" >&2; exit 1; }
# The menu entry's demo action, as the desktop starts it, until the window is on the screen.
demo=$(sed -n '/^\[Desktop Action demo\]/,/^\[/s/^Exec=//p' "$desktop")
[ "$demo" = "tessel --demo" ] || { echo "the demo action runs '$demo'" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    '"$demo"' &
    pid=$!
    timeout 60 xdotool search --sync --onlyvisible --name "^Tessel$" >/dev/null &&
        timeout 30 xdotool search --sync --onlyvisible --name "^Demo reader$" >/dev/null
    shown=$?
    kill $pid
    wait $pid
    exit $shown' || { echo "tessel --demo showed no window" >&2; exit 1; }

step "remove the package"
apt-get remove -y tessel
trap 'rm -rf "$root"' EXIT
! command -v tessel-cli >/dev/null || { echo "tessel-cli is still installed" >&2; exit 1; }
[ ! -e /usr/share/applications/$(basename "$desktop") ] || { echo "the menu entry is still there" >&2; exit 1; }
step ""
echo "+ package checks passed in $((SECONDS - started)) s"

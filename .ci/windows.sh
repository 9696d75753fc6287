#!/usr/bin/env bash
# Windows: the core and tessel-cli.exe cross-built with mingw-w64 and linked statically, the
# unit tests run under wine, and tessel-cli.exe driven through a wine COM port against the
# simulated reader, printing what the Linux build prints.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
step() { echo "+ $1 (at $((SECONDS - started)) s)"; }

step "cross build (mingw preset)"
cmake --preset mingw
cmake --build --preset mingw

step "tessel-cli.exe needs no DLL beyond Windows' own"
dlls=$(x86_64-w64-mingw32-objdump -p build/mingw/cli/tessel-cli.exe | awk '/DLL Name:/ {print tolower($3)}')
echo "$dlls"
for dll in $dlls; do
    case $dll in
    kernel32.dll | msvcrt.dll | bcrypt.dll | winmm.dll | advapi32.dll | user32.dll) ;;
    *) echo "tessel-cli.exe needs $dll" >&2 && exit 1 ;;
    esac
done

# A throwaway prefix, without the Mono and Gecko installers (nothing here is .NET or HTML).
export WINEPREFIX=$PWD/build/mingw/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
step "wine prefix"
wineboot --init >/dev/null 2>&1
wineserver -w

step "unit tests under wine"
ctest --preset mingw

step "end to end under wine, against the Linux build"
cmake --preset ci >/dev/null
cmake --build --preset ci --target tessel-cli tessel-sim
tests/e2e/wine_end_to_end.sh build/ci build/mingw
rm -rf "$WINEPREFIX"
echo "+ Windows checks took $((SECONDS - started)) s"

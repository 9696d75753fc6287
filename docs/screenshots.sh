#!/bin/sh
# Retakes docs/window.png and docs/working-card.png from the real program on the simulated
# reader, under a virtual X server: sh docs/screenshots.sh [path/to/tessel]
# Needs xvfb, xdotool and ImageMagick's import.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tessel=$(realpath "${1:-$here/../build/default/window/tessel}")

# shot OUT [xdotool arguments]: starts the program, waits for its window, runs the clicks,
# photographs the window and ends the program.
cat > /tmp/tessel-shot.sh <<'SHOT'
tessel=$1; out=$2; shift 2
"$tessel" --demo &
pid=$!
wid=
for _ in $(seq 1 150); do
  wid=$(xdotool search --onlyvisible --name '^Tessel$' 2>/dev/null | head -1) || true
  [ -n "$wid" ] && break
  sleep 0.2
done
sleep 1
[ $# -gt 0 ] && xdotool "$@" && sleep 0.5
import -window "$wid" "$out"
kill "$pid"
SHOT

xvfb-run -a -s "-screen 0 1024x768x24" sh /tmp/tessel-shot.sh "$tessel" "$here/window.png"
# The tab "Эмиссия карт", then "Создать рабочую карту"; the picture is taken while the label
# still shows the outcome.
xvfb-run -a -s "-screen 0 1024x768x24" sh /tmp/tessel-shot.sh "$tessel" "$here/working-card.png" \
  mousemove 55 38 click 1 sleep 0.5 mousemove 207 133 click 1 sleep 0.3
rm -f /tmp/tessel-shot.sh

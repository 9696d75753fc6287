#!/bin/sh
# Retakes docs/window.png, docs/working-card.png and docs/demo.png from the real program on the
# simulated reader, under a virtual X server: sh docs/screenshots.sh [path/to/tessel]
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

# Both windows of demo mode. A programming card is made on the first card, which then goes
# back into the wallet; a new empty card goes on the reader and becomes an initialization card,
# so the page map shows the marker pages just written.
cat > /tmp/tessel-demo-shot.sh <<'SHOT'
tessel=$1; out=$2
"$tessel" --demo &
pid=$!
wid=; demo=
for _ in $(seq 1 150); do
  wid=$(xdotool search --onlyvisible --name '^Tessel$' 2>/dev/null | head -1) || true
  demo=$(xdotool search --onlyvisible --name '^Demo reader$' 2>/dev/null | head -1) || true
  [ -n "$wid" ] && [ -n "$demo" ] && break
  sleep 0.2
done
sleep 1
# Operator window, tab Настройки: "Создать карту программирования".
xdotool mousemove --window "$wid" 140 38 click 1 sleep 0.5 mousemove --window "$wid" 162 242 click 1
sleep 0.5
# Demo reader: "Take off", then "New empty Ultralight C" and "Lay on reader".
xdotool mousemove --window "$demo" 467 69 click 1 sleep 0.3 \
  mousemove --window "$demo" 60 38 click 1 sleep 0.3 mousemove --window "$demo" 467 41 click 1
# The label clears when the first message's time is up, so the next one waits for that.
sleep 2
# "Создать инициализационную карту"; the picture is taken while the label shows "Ok.".
xdotool mousemove --window "$wid" 162 196 click 1
sleep 0.3
# Everything the two windows cover, from the top-left corner of the screen.
eval "$(xdotool getwindowgeometry --shell "$demo")"
right=$((X + WIDTH)); bottom=$((Y + HEIGHT))
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ $((Y + HEIGHT)) -gt "$bottom" ] && bottom=$((Y + HEIGHT))
import -window root -crop "${right}x${bottom}+0+0" +repage "$out"
kill "$pid"
SHOT
xvfb-run -a -s "-screen 0 1280x800x24" sh /tmp/tessel-demo-shot.sh "$tessel" "$here/demo.png"
rm -f /tmp/tessel-shot.sh /tmp/tessel-demo-shot.sh

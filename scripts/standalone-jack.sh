#!/bin/sh
# The real Standalone app, on a virtual display, with a JACK server of its own (dummy driver,
# 48 kHz, no real-time rights needed):
#
#   scripts/standalone-jack.sh audio   APP DRIVER TARNWELL
#       A settings file selects JACK, un-mutes the input and holds a state; the driver plays a
#       test signal through the app until its output has settled (two passes alike) and records
#       it; the recording, aligned by the lag that the JACK graph adds, equals `tarnwell render`
#       of the signal with the same state to the bit. For the defaults and for a setting with
#       every stage and filter engaged.
#   scripts/standalone-jack.sh restart APP DRIVER TARNWELL
#       A control changed with the keyboard and the window closed as a window manager would:
#       the next start restores the seven values and the audio setup. Damaged or foreign
#       settings files are ignored: the app starts from its defaults and quits cleanly.
#
# APP is the Standalone binary, DRIVER tarnwell_standalone_driver, TARNWELL the renderer. Exits
# 77 (skipped) when jackd is not installed (Debian package jackd2); also needs Xvfb (xvfb),
# xwininfo (x11-utils) and xdotool. Every process it starts is ended by its id. Every wait ends
# when what it waits for happens; its cap (a minute) only ends a run that would hang.
set -eu

if [ $# -ne 4 ] || { [ "$1" != audio ] && [ "$1" != restart ]; }; then
    echo "usage: $0 audio|restart <Standalone binary> <tarnwell_standalone_driver> <tarnwell>" >&2
    exit 2
fi
mode=$1 app=$2 driver=$3 tarnwell=$4

if ! command -v jackd > /dev/null 2>&1; then
    echo "SKIP: no jackd (Debian package jackd2)"
    exit 77
fi

title="Tarn Well Tube Saturation"
probe=tarnwell-probe
server="tarnwell-test-$$"
work=$(mktemp -d)
pids=""

stop() { # pid: ends one process that this script started (killed if it lingers), and waits for it
    kill "$1" 2> /dev/null || return 0
    tries=0
    while kill -0 "$1" 2> /dev/null && [ $tries -lt 1200 ]; do tries=$((tries + 1)); sleep 0.05; done
    kill -9 "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}
cleanup() {
    # The last started first (the list is kept newest first): the app before the servers it uses.
    for pid in $pids; do stop "$pid"; done
    rm -rf "$work"
    # What a JACK server ended the hard way leaves behind; only this server's own names.
    rm -f /dev/shm/jack_sem.*_"$server"_* /dev/shm/jack_"$server"_* 2> /dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# A home of its own: the app keeps its settings in ~/.config/<product name>.settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/$title.settings"

# JACK keeps its servers in a registry of eight slots in /dev/shm, and frees a slot only when a
# server of the same name starts again; servers that were ended the hard way (here or by anyone)
# fill it up for good. With no JACK server running at all, every entry in it is a dead one.
if ! pgrep -x 'jackd|jackdbus' > /dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry
fi

# A JACK server of its own, under a name no other server here uses.
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime --sync --timeout 5000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
pids="$jackd_pid $pids"
tries=0
until jack_lsp > /dev/null 2>&1; do
    kill -0 "$jackd_pid" 2> /dev/null || fail "the JACK server did not start"
    tries=$((tries + 1)); [ $tries -lt 1200 ] || fail "the JACK server did not start"; sleep 0.05
done

# A display of its own. It keeps the window manager's atoms once made (-noreset): the framework
# only honours a close request when they existed at its start.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids="$! $pids"
tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1)); [ $tries -lt 1200 ] || fail "Xvfb did not start"; sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"
"$driver" atoms || fail "cannot make the window manager's atoms"

app_pid=""
start_app() { # log name
    "$app" > "$work/$1.log" 2>&1 &
    app_pid=$!
    pids="$app_pid $pids"
    tries=0
    # Until the window has the editor's size (800 x 400 with a title bar, a border and perhaps the
    # framework's notice that the input is muted), shows, and has stayed the same window for a
    # moment (the framework may make its window afresh while it starts).
    window_line="" previous=""
    until [ -n "$window_line" ] && [ "$window_line" = "$previous" ]; do
        kill -0 "$app_pid" 2> /dev/null || fail "the app ($1) exited before it showed its window"
        tries=$((tries + 1)); [ $tries -lt 240 ] || fail "the app ($1) showed no window"; sleep 0.25
        previous=$window_line
        window_line=$(xwininfo -root -tree 2> /dev/null | grep "\"$title\": " | grep -E ' 80[0-9]x4[0-9][0-9]\+' || true)
        if [ -n "$window_line" ] && ! xwininfo -id "$(printf '%s\n' "$window_line" | awk '{ print $1 }')" | grep -q IsViewable; then
            window_line=""
        fi
    done
}
close_app() { # log name: closes the window as a window manager would; the app must then quit cleanly
    "$driver" close "$title" || fail "cannot close the window ($1)"
    tries=0
    while kill -0 "$app_pid" 2> /dev/null; do
        tries=$((tries + 1)); [ $tries -lt 1200 ] || fail "the app ($1) did not quit when its window was closed"; sleep 0.05
    done
    status=0
    wait "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the app ($1) quit with status $status"
    if grep -Eiq 'assert|exception|segmentation|abort' "$work/$1.log"; then fail "the app ($1) printed errors"; fi
}

audio_check() { # name, then tarnwell state's options
    name=$1; shift
    "$tarnwell" state "$@" "$work/$name.state" > /dev/null
    "$driver" settings "$settings" "$work/$name.state" "$probe"
    # The driver's JACK client comes first: the app connects to it, as its settings say, when it starts.
    "$driver" play "$work/signal.wav" "$work/$name-recording.wav" "$probe" > "$work/$name-driver.log" 2>&1 &
    driver_pid=$!
    pids="$driver_pid $pids"
    tries=0
    until jack_lsp 2> /dev/null | grep -q "^$probe:in_2\$"; do
        tries=$((tries + 1)); [ $tries -lt 1200 ] || fail "the driver's JACK client did not appear"; sleep 0.05
    done
    start_app "$name-app"
    wait "$driver_pid" || fail "playing through the app ($name)"
    close_app "$name-app"
    "$tarnwell" render "$work/signal.wav" "$work/$name-render.wav" --state "$work/$name.state" --quiet > "$work/$name-render.log"
    printf '%s: ' "$name"
    "$driver" compare "$work/$name-recording.wav" "$work/$name-render.wav" || fail "the app's output ($name) is not the render"
}

if [ "$mode" = audio ]; then
    "$driver" signal "$work/signal.wav"
    audio_check defaults
    audio_check engaged --set beauty=60 --set beautyType=C --set beautyFilter="2650 Hz" \
        --set beast=45 --set beastType=X --set beastFilter="3000 Hz" --set output=-4
    echo "PASS: the app's JACK output equals tarnwell render to the bit"
    exit 0
fi

# restart: the seven values and the audio setup survive a change, a close and a new start.
"$tarnwell" state --set beauty=60 --set beautyType=C --set beautyFilter="2650 Hz" --set beast=45 \
    --set beastType=X --set beastFilter="3000 Hz" --set output=-4 "$work/engaged.state" > /dev/null
"$driver" settings "$settings" "$work/engaged.state" system
"$driver" show "$settings" > "$work/before"

start_app first
# Click the Beauty knob (which gives it the keyboard) and press Page Up: 10 % more. The window is
# the editor with a title bar above and an even border around; the knob's centre is at (150, 177)
# in the editor.
set -- $(printf '%s\n' "$window_line" | head -n 1 | sed 's/.*) *\([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\).*/\1 \2 \3 \4/')
[ $# -eq 4 ] && [ "$1" -ge 800 ] && [ "$3" -ge 0 ] && [ "$4" -ge 0 ] || fail "the window is not on the screen: $*"
border=$((($1 - 800) / 2))
xdotool mousemove $(($3 + border + 150)) $(($4 + $2 - border - 400 + 177)) click 1
# The knob takes the keyboard when the app handles the click, and the window the X server's input
# focus with it: only then does the key go to the knob. The X server queues the key and, later,
# the close request behind the click, so the app handles them in that order.
window_id=$(($(printf '%s\n' "$window_line" | head -n 1 | awk '{ print $1 }')))
tries=0
until [ "$(xdotool getwindowfocus 2> /dev/null || true)" = "$window_id" ]; do
    tries=$((tries + 1)); [ $tries -lt 1200 ] || fail "the app's window did not take the keyboard when clicked"; sleep 0.05
done
xdotool key Prior
close_app first
"$driver" show "$settings" > "$work/after-change"

# Only the Beauty amount moved, by 10 %; the rest, and the audio setup, are as they were.
grep -q '^beauty 70.00$' "$work/after-change" || fail "the Beauty amount is not 70.00 after Page Up: $(head -n 1 "$work/after-change")"
grep -v '^beauty ' "$work/before" > "$work/before-rest"
grep -v '^beauty ' "$work/after-change" > "$work/after-rest"
cmp -s "$work/before-rest" "$work/after-rest" || fail "more than the Beauty amount changed: $(diff "$work/before-rest" "$work/after-rest")"
grep -q '^audio JACK in "system" out "system"$' "$work/after-change" || fail "the audio setup changed"

start_app second
close_app second
"$driver" show "$settings" > "$work/after-restart"
cmp -s "$work/after-change" "$work/after-restart" || fail "the next start did not restore the settings: $(diff "$work/after-change" "$work/after-restart")"
echo "restored after a restart:"
sed 's/^/  /' "$work/after-restart"

# Settings the app cannot use: it starts from its defaults, and quits cleanly.
"$tarnwell" state "$work/defaults.state" > /dev/null
"$driver" settings "$work/defaults.settings" "$work/defaults.state" system
"$driver" show "$work/defaults.settings" | grep -v '^audio\|^input' > "$work/defaults"

printf 'not a settings file\n\000\377' > "$work/damaged"
head -c 300 "$work/defaults.settings" > "$work/truncated"
printf 'not a state' > "$work/garbage.state"
# A state block in the framework's envelope whose document is not this version's.
text='<PARAMETERS_V9><PARAM id="beauty" value="80"/></PARAMETERS_V9>'
{ printf 'VC2!'; printf "\\$(printf '%03o' $((${#text} + 1)))\\000\\000\\000"; printf '%s\000' "$text"; } > "$work/other-version.state"

for case in damaged truncated garbage-state other-version; do
    case $case in
        damaged|truncated) cp "$work/$case" "$settings" ;;
        garbage-state) "$driver" settings "$settings" "$work/garbage.state" system ;;
        other-version) "$driver" settings "$settings" "$work/other-version.state" "A device of another version" ;;
    esac
    start_app "$case"
    close_app "$case"
    "$driver" show "$settings" | grep -v '^audio\|^input' > "$work/$case-values"
    cmp -s "$work/defaults" "$work/$case-values" || fail "after a $case settings file the app did not start from its defaults"
    echo "$case settings file: ignored, the app started from its defaults"
done

echo "PASS: the app keeps what the user set, and ignores settings it cannot use"

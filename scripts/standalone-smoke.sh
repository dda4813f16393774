#!/bin/sh
# Starts the Standalone app on a virtual display and checks that it opens its window with the
# editor and keeps running without printing errors.
#
#   scripts/standalone-smoke.sh <path to the Standalone binary> [seconds to run once shown, default 2]
#
# Needs xvfb-run (package xvfb) and xwininfo (package x11-utils). In a cross build the app runs
# through the emulator that TARNWELL_EMULATOR names. The app has as long as it needs to show its
# window (a minute at most, which only ends a hang): the verdict never depends on the machine's speed.
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <Standalone binary> [seconds]" >&2
    exit 2
fi
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${2:-2}
window_title="Tarn Well Tube Saturation"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh home, so the app starts from its defaults and leaves no settings behind.
mkdir -p "$work/home"

cat > "$work/inside.sh" <<'INSIDE'
#!/bin/sh
app=$1 seconds=$2 window_title=$3 log=$4
# shellcheck disable=SC2086 # the emulator's words, if any
${TARNWELL_EMULATOR:-} "$app" > "$log" 2>&1 &
pid=$!
# Until the window shows with the editor's size: the editor's 800 x 400 area plus the wrapper's
# frame and title bar.
windows="" tries=0
until printf '%s\n' "$windows" | grep "\"$window_title\"" | grep -Eq ' 80[0-9]x4[0-9][0-9]\+'; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && status=0 || status=$?
        echo "FAIL: the app exited before it showed its window, with status $status" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then
        echo "FAIL: no window titled \"$window_title\" with the editor's size within a minute; the display showed:" >&2
        printf '%s\n' "$windows" >&2
        kill "$pid"
        exit 1
    fi
    sleep 0.1
    windows=$(xwininfo -root -tree 2>/dev/null || true)
done
# Then it keeps running.
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "FAIL: the app exited ${seconds}s after showing its window, with status $status" >&2
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "window: $(printf '%s\n' "$windows" | grep "\"$window_title\"" | head -n 1 | sed 's/^ *//')"
INSIDE
chmod +x "$work/inside.sh"

status=0
HOME="$work/home" xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    "$work/inside.sh" "$app" "$seconds" "$window_title" "$work/app.log" || status=$?

if grep -Eiq 'error|assert|exception|segmentation|abort' "$work/app.log"; then
    echo "FAIL: the app printed:" >&2
    cat "$work/app.log" >&2
    status=1
fi

if [ "$status" -eq 0 ]; then
    echo "PASS: the Standalone app opened its window and ran on for ${seconds}s without errors"
fi
exit "$status"

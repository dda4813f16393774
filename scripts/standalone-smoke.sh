#!/bin/sh
# Starts the Standalone app on a virtual display and checks that it opens its window with the
# editor and keeps running without printing errors.
#
#   scripts/standalone-smoke.sh <path to the Standalone binary> [seconds to run, default 5]
#
# Needs xvfb-run (package xvfb) and xwininfo (package x11-utils). In a cross build the app runs
# through the emulator that TARNWELL_EMULATOR names, and gets longer to start by default.
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <Standalone binary> [seconds]" >&2
    exit 2
fi
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [ -n "${TARNWELL_EMULATOR:-}" ]; then
    seconds=${2:-30}
else
    seconds=${2:-5}
fi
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
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "FAIL: the app exited within ${seconds}s with status $status" >&2
    exit 1
fi
windows=$(xwininfo -root -tree 2>/dev/null || true)
kill "$pid"
wait "$pid" 2>/dev/null || true
if ! printf '%s\n' "$windows" | grep -q "\"$window_title\""; then
    echo "FAIL: no window titled \"$window_title\"; the display showed:" >&2
    printf '%s\n' "$windows" >&2
    exit 1
fi
# The editor's 800 x 400 area plus the wrapper's frame and title bar.
if ! printf '%s\n' "$windows" | grep "\"$window_title\"" | grep -Eq ' 80[0-9]x4[0-9][0-9]\+'; then
    echo "FAIL: the window does not have the editor's size:" >&2
    printf '%s\n' "$windows" | grep "\"$window_title\"" >&2
    exit 1
fi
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
    echo "PASS: the Standalone app opened its window and ran for ${seconds}s without errors"
fi
exit "$status"

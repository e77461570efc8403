#!/bin/sh
# The headless demonstration: with no DISPLAY at all, scripts/demo runs the given program on a
# private virtual screen and must leave an animated GIF whose snapshots differ and show the
# stage's ground, and a PNG of the stage strip.
# Usage: tests/demo_test.sh PROGRAM
# Exit status 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -eu

program=${1:?usage: demo_test.sh PROGRAM}
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool import convert identify compare; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoplarkette-demotest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! env -u DISPLAY "$here/scripts/demo" --program "$program" "$scratch/out" >"$scratch/paths" 2>"$scratch/log"; then
    cat "$scratch/log"
    echo "FAIL: scripts/demo failed"
    exit 1
fi
cat "$scratch/log"
gif="$scratch/out/hoplarkette-demo.gif"
png="$scratch/out/hoplarkette-demo.png"
printf '%s\n%s\n' "$gif" "$png" | cmp -s - "$scratch/paths" || fail "printed paths are: $(cat "$scratch/paths")"
[ -s "$gif" ] || { echo "FAIL: no $gif"; exit 1; }
[ -s "$png" ] || { echo "FAIL: no $png"; exit 1; }

# The still is one snapshot of the 150 px stage strip, 1280 px wide by default.
[ "$(identify -format '%wx%h' "$png")" = 1280x150 ] || fail "PNG is $(identify -format '%wx%h' "$png"), not 1280x150"

# Whole frames of the animation (each stored frame holds only what changed).
convert "$gif" -coalesce "$scratch/frame-%02d.png"
frames=$(find "$scratch" -name 'frame-*.png' | wc -l)
[ "$frames" -ge 8 ] || fail "only $frames frames in the GIF"
echo "GIF: $frames frames, $(wc -c <"$gif") bytes; PNG: $(wc -c <"$png") bytes"

# Pixels that change between the first snapshot (at rest) and later ones: the show moves.
first="$scratch/frame-00.png"
moving=0
for f in "$scratch"/frame-*.png; do
    [ "$f" = "$first" ] && continue
    diff=$(compare -metric AE "$first" "$f" null: 2>&1 || true)
    diff=${diff%% *}
    [ "${diff%.*}" -gt 0 ] 2>/dev/null && moving=$((moving + 1))
done
[ "$moving" -eq $((frames - 1)) ] || fail "only $moving of $((frames - 1)) later frames differ from the first"

# The ground band (#5C3A1E, stage y 137-149): unlit at rest, gold for a while after each click,
# so it shows plainly in the first snapshot and again in those between the flashes.
ground() {  # ground-coloured pixels in the bottom rows of $1
    convert "$1" -crop 1280x10+0+139 +repage -fill black +opaque '#5C3A1E' -fill white -opaque '#5C3A1E' \
        -format '%[fx:round(mean*w*h)]' info:
}
[ "$(convert "$first" -format '%[hex:p{300,146}]' info:)" = 5C3A1E ] || fail "first frame's ground at (300, 146) is not #5C3A1E"
unlit=0
for f in "$scratch"/frame-*.png; do
    [ "$(ground "$f")" -gt 5000 ] && unlit=$((unlit + 1))
done
[ "$unlit" -ge 3 ] || fail "the ground colour shows plainly in only $unlit frames"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "demo checks passed"

#!/usr/bin/env bash
# Draws the program's pictures into ui/res: the icon (Quorvane.ico: 256 x 256
# PNG and 48, 32, 16 px 32-bit images) and the 24-bit bitmaps (logo, donation
# button, flag, plus and minus). The donation button, the flag and the plus
# and minus come also at 1.5 and 2 times their size (NAME-150.bmp,
# NAME-200.bmp), for screens of 144 and 192 pixels per inch; at higher DPI the
# window draws the logo from the icon's 256-pixel image. The results are
# committed, so building needs none of this; run it again after changing a
# picture here.
# Needs ImageMagick's convert, the DejaVu fonts and python3 (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=ui/res
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for tool in convert python3; do
  command -v "$tool" >/dev/null || { echo "make-artwork: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -r "$font" ] || { echo "make-artwork: $font is missing (bash scripts/setup.sh)" >&2; exit 1; }

# The window's background (button face): the bitmaps are drawn on it, so that
# they look right whether the window paints them plainly or keys out the
# colour of their bottom-left pixel.
face='rgb(240,240,240)'
# No time stamps or other varying chunks, so the output is the same on every run.
# shellcheck disable=SC2054  # the comma belongs to the option
png_opts=(-strip -define png:exclude-chunks=date,time)

# The monitor with its resolution grid and nested aspect rectangles, drawn on
# a 512 x 512 canvas. "full" adds the grid and three rectangles; "simple" (for
# the small icon sizes) keeps the outline and one rectangle so it stays legible.
monitor_mvg() {
  local detail=$1
  cat <<MVG
stroke none
fill '#2B3A4A'
roundrectangle 32,64 480,380 30,30
fill '#1D5F9E'
rectangle 60,92 452,352
MVG
  if [ "$detail" = full ]; then
    echo "stroke '#2C70B0' stroke-width 4"
    local x y
    for x in $(seq 92 32 444); do echo "line $x,92 $x,352"; done
    for y in $(seq 124 32 348); do echo "line 60,$y 452,$y"; done
    cat <<MVG
stroke '#FFFFFF' stroke-width 8
fill '#4FA3E8'
rectangle 84,134 416,328
fill '#8CC8F5'
rectangle 84,184 336,328
fill '#FFC940'
rectangle 84,220 276,328
MVG
  else
    cat <<MVG
stroke '#FFFFFF' stroke-width 24
fill '#FFC940'
rectangle 104,172 336,324
MVG
  fi
  cat <<MVG
stroke none
fill '#3C4D5F'
rectangle 220,380 292,428
fill '#2B3A4A'
roundrectangle 150,420 362,452 14,14
MVG
}

draw_monitor() { # detail, size, output PNG (transparent background)
  convert -size 512x512 xc:none -draw "$(monitor_mvg "$1")" \
    -filter Lanczos -resize "$2x$2" "${png_opts[@]}" "PNG32:$3"
}

to_bmp24() { # input picture, output .bmp: flattened on the face colour, 24 bpp
  convert "$1" -background "$face" -alpha remove -alpha off -type TrueColor "BMP3:$2"
}

# Logo, 128 x 128.
draw_monitor full 128 "$work/logo.png"
to_bmp24 "$work/logo.png" "$out/logo.bmp"

# Icon images.
draw_monitor full 256 "$work/icon256.png"
draw_monitor full 48 "$work/icon48.png"
draw_monitor simple 32 "$work/icon32.png"
draw_monitor simple 16 "$work/icon16.png"
for s in 48 32 16; do convert "$work/icon$s.png" -depth 8 "RGBA:$work/icon$s.rgba"; done
python3 - "$out/Quorvane.ico" "$work/icon256.png" "$work"/icon{48,32,16}.rgba <<'PY'
# Packs an .ico: the first image stored as PNG, the others as 32-bit DIBs
# (BITMAPINFOHEADER, bottom-up BGRA rows, then a 1-bit AND mask).
import struct, sys, os
ico, png, raws = sys.argv[1], sys.argv[2], sys.argv[3:]
images = [(256, open(png, 'rb').read())]
for path in raws:
    size = int(os.path.basename(path)[4:-5])
    rgba = open(path, 'rb').read()
    assert len(rgba) == size * size * 4, path
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = rgba[y * size * 4:(y + 1) * size * 4]
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    images.append((size, header + bytes(xor) + bytes(mask)))
data = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, blob in images:
    dim = 0 if size == 256 else size
    data += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
for _, blob in images:
    data += blob
open(ico, 'wb').write(data)
PY

# Donation button, 53 x 31: an amber pill with "Donate".
draw_donate() { # width, height, point size, output .bmp
  convert -size 212x124 xc:none -stroke '#D99A00' -strokewidth 4 -fill '#FFC439' \
    -draw 'roundrectangle 6,16 205,107 45,45' -filter Lanczos -resize "$1x$2!" \
    -font "$font" -pointsize "$3" -fill '#16325C' -stroke none -gravity center \
    -annotate +0+0 'Donate' "${png_opts[@]}" "PNG32:$work/donate.png"
  to_bmp24 "$work/donate.png" "$4"
}
draw_donate 53 31 9 "$out/donate.bmp"
draw_donate 80 47 13.5 "$out/donate-150.bmp"
draw_donate 106 62 18 "$out/donate-200.bmp"

# Flag of Switzerland, 15 x 10: a white cross on a red field. The cross is
# centred; its arms are about a fifth of the height thick and together about
# three fifths of it long.
draw_flag() { # width, height, vertical bar "x0,y0 x1,y1", horizontal bar, output .bmp
  convert -size "$1x$2" xc:'#DA291C' -fill '#FFFFFF' -draw "rectangle $3" -draw "rectangle $4" \
    "${png_opts[@]}" "PNG32:$work/flag.png"
  to_bmp24 "$work/flag.png" "$5"
}
draw_flag 15 10 '6,2 8,7' '4,4 10,5' "$out/flag.bmp"
draw_flag 23 15 '10,3 12,11' '7,6 15,8' "$out/flag-150.bmp"
draw_flag 30 20 '13,4 16,15' '9,8 20,11' "$out/flag-200.bmp"

# Plus and minus, 9 x 9, on the face colour (its bottom-left pixel): bars of
# a third of the side, a side's ninth in from the edges.
draw_sign() { # side, margin, bar thickness, colour, plus|minus, output .bmp
  local side=$1 margin=$2 thick=$3 from to
  from=$(((side - thick) / 2))
  to=$((from + thick - 1))
  local draw=(-draw "rectangle $margin,$from $((side - 1 - margin)),$to")
  [ "$5" = plus ] && draw+=(-draw "rectangle $from,$margin $to,$((side - 1 - margin))")
  convert -size "${side}x$side" xc:"$face" -fill "$4" "${draw[@]}" "${png_opts[@]}" "PNG32:$work/sign.png"
  to_bmp24 "$work/sign.png" "$6"
}
for variant in '9 1 3' '14 2 4 -150' '18 2 6 -200'; do
  read -r side margin thick suffix <<<"$variant"
  draw_sign "$side" "$margin" "$thick" '#2E7D32' plus "$out/plus${suffix:-}.bmp"
  draw_sign "$side" "$margin" "$thick" '#C62828' minus "$out/minus${suffix:-}.bmp"
done

echo "make-artwork: wrote $out/Quorvane.ico, $out/logo.bmp and $out/{donate,flag,plus,minus}{,-150,-200}.bmp"

#!/bin/sh
# make-icons.sh -- draw nivora's program icon with ImageMagick.
#
# Usage: doc/icons/make-icons.sh   (from the repository's root)
#
# The picture: a polar ocean disc with land at its rim, the pack ice
# (white) in the middle, the marginal ice (aqua) around it, and the red
# cross of a queried point.  It is drawn once at 32x32 without
# anti-aliasing and mapped onto the 16 colours of the standard Windows
# palette, so that the same pixels make
#   doc/icons/nivora-32.png   the desktop icon (hicolor 32x32)
#   doc/icons/nivora-64.png   the same pixels doubled (hicolor 64x64)
#   app/nivora.ico            the Windows icon: 32x32, 16 colours, mask
# The outputs are committed; running the script again gives the same bytes.
set -e

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The 16 colours of the standard Windows palette, one pixel each.
palette=""
x=0
for colour in 000000 800000 008000 808000 000080 800080 008080 c0c0c0 \
              808080 ff0000 00ff00 ffff00 0000ff ff00ff 00ffff ffffff; do
    palette="$palette -fill '#$colour' -draw 'point $x,0'"
    x=$((x + 1))
done
eval convert -size 16x1 xc:black $palette "$tmp/palette.png"

# Ocean, land, marginal ice, pack ice, query cross; then exactly those
# palette colours and a fully opaque or fully clear alpha.
convert -size 32x32 xc:none +antialias \
    -fill black -draw 'circle 15.5,15.5 15.5,0' \
    -fill '#000080' -draw 'circle 15.5,15.5 15.5,1.2' \
    -fill '#808000' -draw 'polygon 2,18 7,17 10,21 11,26 8,29 4,25' \
                    -draw 'polygon 19,1 25,3 27,7 23,7 20,5' \
                    -draw 'polygon 29,17 30,22 26,21' \
    -fill '#00ffff' -draw 'polygon 15,5 19,5 24,9 27,13 25,18 22,22 18,25 14,23 10,20 7,15 8,10 11,7' \
    -fill '#ffffff' -draw 'polygon 15,8 19,8 22,11 24,14 22,18 18,21 14,20 11,17 10,13 12,10' \
    -fill '#ff0000' -draw 'line 20,26 24,26' -draw 'line 22,24 22,28' \
    +dither -remap "$tmp/palette.png" -channel A -threshold 50% +channel \
    "$tmp/icon.png"

png="-strip -define png:exclude-chunks=date,time"
convert "$tmp/icon.png" $png doc/icons/nivora-32.png
convert "$tmp/icon.png" -filter point -resize 200% $png doc/icons/nivora-64.png
convert "$tmp/icon.png" ico:app/nivora.ico

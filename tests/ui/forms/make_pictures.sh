#!/bin/sh
# Picture fixtures of the UI tests, made by the host's image tools into the folder given: 5 x 4 pixels
# in every stored format the layer reads (colour ones red with a blue right edge, grey ones white with
# a black right edge) and one fully transparent PNG.
set -e
mkdir -p "$1"
cd "$1"
colour() { convert -size 5x4 xc:'#FF0000' -fill '#0000FF' -draw 'rectangle 4,0 4,3' "$@"; }
grey() { convert -size 5x4 xc:white -fill black -draw 'rectangle 4,0 4,3' "$@"; }
colour -define png:color-type=2 -depth 8 rgb8.png
colour -define png:color-type=2 -depth 16 rgb16.png
colour -define png:color-type=6 -depth 8 rgba8.png
colour -define png:color-type=3 palette.png
colour -interlace PNG -define png:color-type=2 interlaced.png
grey -define png:color-type=0 -depth 8 grey8.png
grey -define png:color-type=0 -depth 16 grey16.png
grey -define png:color-type=0 -depth 1 grey1.png
convert -size 2x2 xc:'rgba(0,0,255,0)' -define png:color-type=6 clear.png
colour -quality 100 picture.jpg
colour -type TrueColor picture.bmp
colour -type Palette -depth 8 bmp3:picture8.bmp
colour picture.ico
colour -interlace Plane progressive.jpg

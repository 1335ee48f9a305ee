#!/usr/bin/env bash
# Takes a screenshot of each form of the user-interface layer for review, into out/screenshots/:
#   init.png        the start-up progress form alone (centred; text 67; bar at 2 of 4)
#   splash.png      the splash from a setup.bmp with the progress form placed below it
#   language.png    the language form
#   dialog.png      a stored dialog (written by kvtdfm from tools/form_shots/demo_dialog.txt) with every
#                   control class of the layer
#   progress.png    a progress dialog that a worker's reports move (a 2.5 GB copy, shown in kilobytes)
#   balloon.png     the tray icon's own balloon, pointing at a place on the screen
#   html.png        the HTML viewer's window test page (title, text, list, link, picture), held on screen
#   wizard-welcome.png, wizard-target.png
#                   the two pages of the demo wizard (tools/demo), bound and shown by the dialog runtime
# Needs the x86_64 build (make x86_64). Runs the forms inside a Wine virtual desktop, which draws title bars.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
bin=$root/out/x86_64
shots=$root/out/screenshots
work=$(mktemp -d)
mkdir -p "$shots"
"$root/tools/wine-prefix.sh" >/dev/null

xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/tools/xvfb.sh"
kvt_start_xvfb
xvfb=$KVT_XVFB_PID

winpath() { /usr/lib/wine/wine64 winepath -w "$1" 2>/dev/null; }

# The demo dialog: its picture is a PNG made here and stored as Picture.Data.
mkdir -p "$work/plain" "$work/splash"
convert -size 64x64 gradient:'#3060C0'-'#A0C0F0' -fill white -draw 'circle 32,32 32,12' -define png:color-type=6 "$work/logo.png"
convert -size 100x25 gradient:'#F0F4FC'-'#98B0DC' "bmp3:$work/face.bmp"
convert -size 420x180 gradient:'#203070'-'#5080D0' -fill white -pointsize 28 -annotate +30+100 'Kovalta Setup' "bmp3:$work/splash/setup.bmp"
python3 - "$work/logo.png" "$root/tools/form_shots/demo_dialog.txt" "$work/demo.txt" "$work/face.bmp" <<'PY'
import struct, sys
def braces(data):
    hexed = data.hex().upper()
    return '{\n' + '\n'.join('        ' + hexed[i:i + 64] for i in range(0, len(hexed), 64)) + '}'
png = open(sys.argv[1], 'rb').read()
face = open(sys.argv[4], 'rb').read()
text = open(sys.argv[2]).read().replace('{PICTURE}', braces(bytes([9]) + b'TPngImage' + png))
# A bitmap property stores the BMP file's size before the file.
text = text.replace('{BUTTONFACE}', braces(struct.pack('<I', len(face)) + face))
open(sys.argv[3], 'w').write(text)
PY
/usr/lib/wine/wine64 "$bin/kvtdfm.exe" "$(winpath "$work/demo.txt")" "$(winpath "$work/demo.dfm")"

# On a busy machine Wine may take far longer than usual to start: the picture is taken once something
# besides the bare desktop shows, and a moment later, when it is drawn.
capture_when_drawn() { # png
  for _ in $(seq 60); do
    sleep 0.5
    xwd -root -silent -display "$DISPLAY" | convert xwd:- "$1"
    [ "$(convert "$1" -format %k info:)" -gt 8 ] && break
  done
  sleep 1
  xwd -root -silent -display "$DISPLAY" | convert xwd:- "$1"
}

shoot() { # name, arguments of kvtformshow; KVT_HOLD_MS and KVT_READY_FILE (see kvtformshow) may be given
  local name=$1; shift
  KVT_HOLD_MS=${KVT_HOLD_MS:-8000} /usr/lib/wine/wine64 explorer /desktop=kvtshots,1024x768 "$bin/kvtformshow.exe" "$@" >/dev/null 2>&1 &
  local pid=$!
  if [ -n "${KVT_READY_FILE:-}" ]; then
    # The program says when its form is ready; a loaded machine can take many seconds to start it.
    for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
    sleep 0.5
    xwd -root -silent -display "$DISPLAY" | convert xwd:- "$shots/$name.png"
  else
    capture_when_drawn "$shots/$name.png"
  fi
  wait "$pid" || true
  echo "$shots/$name.png"
}

shoot init init "$(winpath "$work/plain")"
shoot splash init "$(winpath "$work/splash")"
shoot language language
shoot dialog dialog "$(winpath "$work/demo.dfm")"
# The progress dialog after three of its one-second refreshes, the balloon once it has faded in.
ready=$work/ready
rm -f "$ready"
KVT_HOLD_MS=12000 KVT_READY_FILE=$(winpath "$ready") shoot progress progress
rm -f "$ready"
KVT_HOLD_MS=8000 KVT_READY_FILE=$(winpath "$ready") shoot balloon balloon

# The demo wizard's pages, each with its rule file and the readme beside it.
mkdir -p "$work/wizard"
cp "$root/tools/demo/readme.txt" "$work/wizard/"
for page in Welcome Target; do
  /usr/lib/wine/wine64 "$bin/kvtdfm.exe" "$(winpath "$root/tools/demo/$page.txt")" "$(winpath "$work/wizard/$page.dfm")"
  cp "$root/tools/demo/$page.dfm.kvtf" "$work/wizard/"
done
shoot wizard-welcome wizard "$(winpath "$work/wizard/Welcome.dfm")"
shoot wizard-target wizard "$(winpath "$work/wizard/Target.dfm")"

# The HTML viewer: its window test holds the page on screen while the picture is taken.
KVT_HOLD_MS=8000 /usr/lib/wine/wine64 explorer /desktop=kvtshots,1024x768 "$root/build/x86_64/tests/ui_html_tests.exe" \
  --gtest_filter=HtmlViewer.ShowsAPageAndReportsItsRefresh >/dev/null 2>&1 &
pid=$!
capture_when_drawn "$shots/html.png"
wait "$pid" || true
echo "$shots/html.png"

#!/usr/bin/env bash
# The real program on a private X server: its window opens with the background, the header and
# the selected tab, it writes no file of its own, and closing the window ends it with status 0.
set -euo pipefail
# A Mac always has its display and no X server: this is about X11 and SDL's offscreen driver.
[[ "$(uname -s)" == "Darwin" ]] && { echo "skip: a Linux (X11) check"; exit 77; }
app="${BVD_APP:?BVD_APP names the program}"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window: $*" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 960x660x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"

mkdir "$work/cwd"
# Started in the "C" locale, the hardest case for the UTF-8 title.
(cd "$work/cwd" && exec env -u LC_ALL -u LC_CTYPE -u LANG "$app") >"$work/out" 2>"$work/err" &
app_pid=$!
wid="$(timeout 30 xdotool search --sync --name '^Brimvolder' | head -1)" || true
[[ -n "$wid" ]] || fail "no window appeared; stderr: $(cat "$work/err")"

# Count exact palette colours on screen (BG behind everything, PINK on the selected tab).
count() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean*w*h]' info:; }
pink=0
for _ in $(seq 50); do
  import -window root "$work/shot.png"
  pink="$(count "$work/shot.png" '#FF74F3')"
  (( ${pink%.*} > 3000 )) && break
  sleep 0.2
done
bg="$(count "$work/shot.png" '#08090D')"
(( ${bg%.*} > 20000 )) || fail "background colour BG covers only ${bg} pixels"
(( ${pink%.*} > 3000 )) || fail "PINK covers only ${pink} pixels"

# Bounding box of one colour inside a strip of the screen: "width height x y".
box() { convert "$1" -crop "$2" +repage -fill black +opaque "$3" -trim -format '%w %h %X %Y' info:; }
# The selected tab "Explorar" is a 170 × 36 pink pill in the row below the header.
read -r tab_w tab_h _ _ <<<"$(box "$work/shot.png" 960x60+0+140 '#FF74F3')"
(( tab_w >= 169 && tab_w <= 171 && tab_h >= 35 && tab_h <= 37 )) || fail "selected tab is ${tab_w}x${tab_h}"
# The product name, in TEXT, centred on the window.
read -r name_w _ name_x _ <<<"$(box "$work/shot.png" 960x40+0+78 '#F4F4F5')"
name_x="${name_x#+}"
centre=$(( name_x * 2 + name_w ))  # twice the centre
(( name_w > 60 && centre >= 952 && centre <= 968 )) || fail "title at x=${name_x}, width ${name_w}: not centred"
# The logo's pink hexagon sits above it, centred too.
read -r logo_w _ logo_x _ <<<"$(box "$work/shot.png" 960x56+0+20 '#FF74F3')"
logo_x="${logo_x#+}"
(( logo_w > 30 && logo_x * 2 + logo_w >= 952 && logo_x * 2 + logo_w <= 968 )) || fail "logo at x=${logo_x}, width ${logo_w}"

# The title window managers show is the UTF-8 _NET_WM_NAME, dash and all; the older WM_NAME holds
# the same text in a type any reader converts (the search above found the window by it).
for property in _NET_WM_NAME WM_NAME; do
  title="$(LC_ALL=C.UTF-8 xprop -id "$wid" "$property")"
  [[ "$title" == "$property"'(UTF8_STRING) = "Brimvolder — Descifrador"' ]] || fail "window title: $title"
done

# Close the window the way a window manager does: WM_DELETE_WINDOW through WM_PROTOCOLS.
python3 - "$wid" <<'EOF'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
EOF

status=0
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$app_pid" || status=$?
app_pid=""
(( status == 0 )) || fail "exit status ${status}; stderr: $(cat "$work/err")"
[[ ! -s "$work/err" && ! -s "$work/out" ]] || fail "unexpected console output: $(cat "$work/out" "$work/err")"
[[ -z "$(ls -A "$work/cwd")" ]] || fail "files written into the working directory: $(ls -A "$work/cwd")"
echo "window: ok (BG ${bg%.*} px, PINK ${pink%.*} px, tab ${tab_w}x${tab_h}, title centre $((centre / 2)))"

#!/usr/bin/env bash
# The tray on both kinds of panel, with the real program on a private X
# server, session bus and sound server:
#  - a StatusNotifierItem panel (the tests' own watcher and host on the bus,
#    read and clicked as a panel does by sni_host.py) beside an XEmbed tray
#    (trayer), as Xfce's panel offers both: the item is on the bus with the
#    program's name, its menu exported with the same items as the XEmbed
#    menu, and it is the only icon; "Minimizar" from the exported menu,
#    a click on the item (Activate) and a second start each do what they say;
#    off air the item asks for attention; with the watcher gone the icon
#    docks in the XEmbed tray, and leaves it when the watcher is back;
#  - no tray host at all: a start in the tray leaves a minimised window on
#    the taskbar, not only the hot-key.
#
# usage: tray_test.sh <espera binary> <artefact folder>
# Prints the walk-through's figures as "FIGURE: ..." lines, and leaves the
# item's icon at panel size, on air and off air (bandeja-no-ar-24.png,
# bandeja-fora-do-ar-24.png), in the artefact folder for a look by eye.
set -u

prog=${1:?usage: tray_test.sh <espera binary> <artefact folder>}
artefacts=${2:?usage: tray_test.sh <espera binary> <artefact folder>}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
title='Quindra - VIZUDU'

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

for tool in Xvfb xdotool xwininfo xprop trayer sox sqlite3 dbus-daemon; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps installs it)"
done
"$py" -c 'import dbus, gi' 2>/dev/null || die "python3-dbus or python3-gi is missing"
[ -x "$prog" ] || die "no program at $prog"
mkdir -p "$artefacts" || die "cannot create $artefacts"

work=$(mktemp -d "${TMPDIR:-/tmp}/quindra-tray.XXXXXX") || die "mktemp failed"
xvfb_pid="" bus_pid="" services_pid="" trayer_pid="" app_pid="" second_pid=""
hold_device="$(cd "$here/../../scripts" && pwd)/virtual-hold-device"
sound=""

cleanup() {
  [ -n "$sound" ] && "$hold_device" stop "$sound" >/dev/null 2>&1
  local pid
  for pid in "$second_pid" "$app_pid" "$trayer_pid" "$services_pid" "$bus_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  done
  for pid in "$second_pid" "$app_pid" "$trayer_pid" "$services_pid" "$bus_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=tests/support/settings-store.sh
. "$here/../support/settings-store.sh"
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }
now_ms() { date +%s%3N; }

mkdir -p "$work/home/Vizudu Telefônica" "$work/config" "$work/runtime" "$work/quindra/Audio" ||
  die "cannot create the private folders"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"
export QUINDRA_INSTANCE_TAG="tray-test-$$" QUINDRA_HOME="$work/quindra"
export QUINDRA_REGISTRY="$work/registry.db"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
sox -n -r 44100 -b 16 -c 1 "$QUINDRA_HOME/Audio/boas-vindas.wav" synth 3 sine 440 vol 0.5 ||
  die "cannot make the message with sox"

# --- X server -------------------------------------------------------------------
display_no=""
for n in $(seq 300 399); do
  { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  xvfb_up() { DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; }
  if wait_for 100 xvfb_up; then display_no=$n; break; fi
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
done
[ -n "$display_no" ] || die "could not start Xvfb"
export DISPLAY=":$display_no"

# --- session bus, with only what this test runs on it --------------------------------
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/session.conf" --nofork >"$work/bus.log" 2>&1 &
bus_pid=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
wait_for 50 test -S "$work/bus" || die "the session bus did not start"

items="$work/notices.log.items"
start_watcher() {
  : >"$work/notices.log"
  rm -f "$items"
  "$py" "$here/desktop_services.py" "$work/notices.log" >"$work/services.out" 2>&1 &
  services_pid=$!
  wait_for 100 grep -q ready "$work/services.out" || die "the watcher did not start: $(cat "$work/services.out")"
}
stop_watcher() {
  kill "$services_pid" 2>/dev/null; wait "$services_pid" 2>/dev/null; services_pid=""
}
start_trayer() {
  trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
    >"$work/trayer.log" 2>&1 &
  trayer_pid=$!
}
stop_trayer() {
  kill "$trayer_pid" 2>/dev/null; wait "$trayer_pid" 2>/dev/null; trayer_pid=""
}

sound="$work/sound"
mkdir -p "$sound" && chmod 700 "$sound"
eval "$("$hold_device" start "$sound")" || die "could not start the private sound server"

sni() { "$py" "$here/sni_host.py" "$items" "$@" 2>>"$work/sni.err"; }
prop_is() { sni props | grep -qxF "$1"; }
registered() { [ -s "$items" ] && sni props >/dev/null; }

# The program's icon docked in trayer: a window of the program inside it.
docked_icon() {
  local panel
  for panel in $(xdotool search --class trayer 2>/dev/null); do
    xwininfo -id "$panel" -tree 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) "quindra": ("espera" "quindra").*/\1/p' | head -n 1
  done | head -n 1
}
docked() { [ -n "$(docked_icon)" ]; }
not_docked() { [ -z "$(docked_icon)" ]; }

main_windows() { xdotool search --maxdepth 1 --onlyvisible --name "^${title}\$" 2>/dev/null; }
one_window() { [ "$(main_windows | wc -l)" -eq 1 ]; }
no_window() { [ -z "$(main_windows)" ]; }
box_up() { xdotool search --onlyvisible --name '^Confirmação$' >/dev/null 2>&1; }

run_program() { # run name
  "$prog" >"$work/$1.out" 2>"$work/$1.err" &
  app_pid=$!
}
end_program() {
  kill -TERM "$app_pid" 2>/dev/null
  wait_for 100 gone "$app_pid" || kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}
on_air() { grep -q "Stream inicializado com sucesso." "$work/$1.out"; }
show_logs() {
  echo "--- program stdout ($1)"; tail -n 20 "$work/$1.out"
  echo "--- program stderr ($1)"; tail -n 20 "$work/$1.err"
  echo "--- host errors (tail)"; tail -n 5 "$work/sni.err" 2>/dev/null
}

# Times a step: the milliseconds from now until the check holds.
timed() { # tenths check...
  local t0 tenths=$1
  shift
  t0=$(now_ms)
  wait_for "$tenths" "$@" || return 1
  elapsed=$(($(now_ms) - t0))
}

# --- a StatusNotifierItem panel beside an XEmbed tray ---------------------------------
start_watcher
start_trayer
run_program sni
if wait_for 150 registered && wait_for 300 on_air sni; then
  pass "the item registered with the panel's watcher"
else
  fail "no item on the bus (items: $(cat "$items" 2>/dev/null | tr '\n' ' '))"
  show_logs sni
fi
# On air once the channel is open and the message plays.
wait_for 100 prop_is "Status=Active"
props=$(sni props)
echo "INFO: item properties: $(echo "$props" | tr '\n' ' ')"
if echo "$props" | grep -qxF "Title=Quindra" && echo "$props" | grep -qxF "Status=Active" &&
  echo "$props" | grep -q '^ToolTip=Quindra|No ar · boas-vindas.wav' &&
  ! echo "$props" | grep -q 'NO_DBUSMENU'; then
  pass "on air the item is \"Quindra\", Active, its tooltip names the program and the line, and it has a menu"
else
  fail "item properties: $(echo "$props" | tr '\n' ' ')"
fi
echo "$props" | grep -q '^IconSizes=16,22,24,32,48$' ||
  fail "the item's icon sizes: $(echo "$props" | grep IconSizes)"

menu=$(sni menu | tr '\n' '|')
expected='Maximizar+icon|Minimizar+icon|Ocultar|-|Manual+icon|-|Fechar+icon|'
if [ "$menu" = "$expected" ]; then
  pass "the exported menu has the XEmbed menu's items, texts and glyphs: $menu"
else
  fail "the exported menu is \"$menu\", expected \"$expected\""
fi
if wait_for 30 not_docked; then
  pass "with a StatusNotifierItem panel the icon is not docked in the XEmbed tray as well"
else
  fail "the icon is both on the bus and docked in the XEmbed tray"
fi

sni png 24 "$artefacts/bandeja-no-ar-24.png" || fail "the on-air icon could not be read"

# Opening the menu brings the window forward; "Minimizar" sends it to the tray.
one_window || fail "the window is not shown at start"
win=$(main_windows | head -n 1)
sni open || fail "the menu could not be opened"
sni click Minimizar || fail "no item \"Minimizar\" to click"
if timed 50 no_window; then
  pass "\"Minimizar\" from the exported menu puts the window in the tray"
  echo "FIGURE: SNI menu \"Minimizar\" to the window gone: ${elapsed} ms"
else
  fail "\"Minimizar\" from the exported menu left the window on screen"
fi
sni activate || fail "Activate could not be called"
if timed 50 one_window; then
  pass "a click on the item (Activate) restores the window"
  echo "FIGURE: SNI Activate to the window shown: ${elapsed} ms"
else
  fail "Activate did not restore the window"
  show_logs sni
fi

# A second start by the same user brings the running program's window back.
sni click Minimizar && wait_for 50 no_window || fail "the window did not go back to the tray"
"$prog" >"$work/second.out" 2>"$work/second.err" &
second_pid=$!
t0=$(now_ms)
if wait_for 100 gone "$second_pid"; then
  wait "$second_pid"
  rc=$?
  second_pid=""
  [ "$rc" -eq 0 ] || fail "a second start exits with code $rc"
else
  fail "a second start is still running after 10 s"
fi
if wait_for 50 one_window; then
  pass "a second start brings the running program's window back from the tray"
  echo "FIGURE: second start to the window shown: $(($(now_ms) - t0)) ms (SNI panel)"
else
  fail "after a second start no window is shown ($(cat "$work/second.err"))"
fi
alive "$app_pid" || fail "the first program ended"

# "Fechar" asks first; the answer "Não" leaves everything running.
sni click Fechar || fail "no item \"Fechar\" to click"
if wait_for 50 box_up; then
  pass "\"Fechar\" from the exported menu asks \"Confirmação\""
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Confirmação$' | head -n 1)" 2>/dev/null
  xdotool key Escape
  wait_for 30 eval '! box_up' && alive "$app_pid" || fail "after \"Não\" the program is not running alone"
else
  fail "\"Fechar\" from the exported menu opened no box"
fi

# Off air the item asks for the operator's attention.
"$hold_device" unplug "$sound" >/dev/null || fail "could not take the hold device out"
if timed 150 prop_is "Status=NeedsAttention"; then
  pass "off air the item's status is NeedsAttention"
  echo "FIGURE: hold device out to NeedsAttention: ${elapsed} ms"
  sni png 24 "$artefacts/bandeja-fora-do-ar-24.png" || fail "the off-air icon could not be read"
  sni props | grep -q '^ToolTip=Quindra|Fora do ar' || fail "off-air tooltip: $(sni props | grep ToolTip)"
else
  fail "off air the item's status stays \"$(sni props | grep Status)\""
fi
"$hold_device" replug "$sound" >/dev/null || fail "could not put the hold device back"
if wait_for 300 prop_is "Status=Active"; then
  pass "back on air the item is Active again"
else
  fail "back on air the item's status is \"$(sni props | grep Status)\""
fi

# The watcher goes away (the panel restarts): the icon docks in the XEmbed
# tray meanwhile, and leaves it once the item is on the bus again.
stop_watcher
if wait_for 100 docked; then
  pass "with the watcher gone the icon docks in the XEmbed tray"
else
  fail "with the watcher gone the icon is nowhere"
fi
start_watcher
if wait_for 100 registered && wait_for 50 not_docked; then
  pass "with the watcher back the item registers again and the docked icon leaves"
else
  fail "after the watcher came back: registered=$(registered && echo yes || echo no), docked=$(docked && echo yes || echo no)"
fi
end_program
stop_trayer
stop_watcher

# --- no tray host at all -------------------------------------------------------------
# Started in the tray with neither panel: once the wait for a panel is over
# the window is on the taskbar, minimised.
rm -f "$QUINDRA_REGISTRY"
write_store "$QUINDRA_REGISTRY" "EstadoJanela=-1" "HideMode=0" || die "cannot preset the settings store"
run_program bare
iconic() {
  local w
  for w in $(xdotool search --maxdepth 1 --name "^${title}\$" 2>/dev/null); do
    xprop -id "$w" WM_HINTS 2>/dev/null | grep -q 'Initial state is Iconic' && return 0
  done
  return 1
}
t0=$(now_ms)
if wait_for 150 iconic; then
  pass "with no tray host a start in the tray leaves a minimised window on the taskbar"
  echo "FIGURE: start in the tray with no tray host to the taskbar entry: $(($(now_ms) - t0)) ms"
else
  fail "with no tray host the start in the tray left no window on the taskbar"
  show_logs bare
fi
alive "$app_pid" || fail "the program ended"
end_program

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures check(s) failed"
  exit 1
fi
echo "PASS: all tray checks"

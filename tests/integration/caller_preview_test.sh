#!/usr/bin/env bash
# "Ouvir como no telefone" on the real program: a private X server with its
# own session bus and accessibility bus, and a private sound server with the
# virtual hold device and a second device, the operator's own output, as the
# default. The buttons are pressed through the accessibility tree (AT-SPI).
# What the operator's output played is compared with the message's
# telephone path, sample for sample, and what the hold device played
# meanwhile with the message looping, sample for sample. A file chosen in the
# file dialog is played the same way, and an unplug of the hold device stops
# it.
#
# usage: caller_preview_test.sh <espera binary> <preview_check helper> <artefact folder>
# Leaves ouvir-como-no-telefone.png in the artefact folder, for a look by eye.
set -u

prog=${1:?usage: caller_preview_test.sh <espera binary> <preview_check> <artefact folder>}
check=${2:?usage: caller_preview_test.sh <espera binary> <preview_check> <artefact folder>}
artefacts=${3:?usage: caller_preview_test.sh <espera binary> <preview_check> <artefact folder>}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

for tool in Xvfb xdotool import sox dbus-daemon pactl; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps installs it)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || die "at-spi2-core is not installed"
"$py" -c 'import pyatspi' 2>/dev/null || die "python3-pyatspi is missing"
[ -x "$prog" ] || die "no program at $prog"
[ -x "$check" ] || die "no preview_check at $check"
mkdir -p "$artefacts" || die "cannot create $artefacts"

work=$(mktemp -d "${TMPDIR:-/tmp}/quindra-preview.XXXXXX") || die "mktemp failed"
xvfb_pid="" bus_pid="" a11y_pid="" app_pid="" operator_pid=""
hold_device="$(cd "$here/../../scripts" && pwd)/virtual-hold-device"
sound=""

cleanup() {
  [ -n "$sound" ] && "$hold_device" stop "$sound" >/dev/null 2>&1
  local pid
  for pid in "$app_pid" "$operator_pid" "$a11y_pid" "$bus_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  done
  for pid in "$app_pid" "$operator_pid" "$a11y_pid" "$bus_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # tenths command...
  local tries=$1
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
alive() { kill -0 "$1" 2>/dev/null; }

mkdir -p "$work/home/Vizudu Telefônica" "$work/config" "$work/runtime" "$work/quindra/Audio" || die "cannot create the private folders"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QUINDRA_INSTANCE_TAG="preview-test-$$" QUINDRA_HOME="$work/quindra"
export QUINDRA_REGISTRY="$work/registry.db"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

# The message on air: a sweep through the band and past it, with noise, so
# the telephone path changes nearly every sample. A longer file waits to be
# chosen in the dialog.
message="$QUINDRA_HOME/Audio/espera.wav"
sox -n -r 44100 -b 16 -c 1 "$message" synth 3 sine 80-7000 synth 3 whitenoise amod 0.3 0.3 vol 0.5 ||
  die "cannot make the message with sox"
long="$work/home/promo longa.wav"
sox -n -r 44100 -b 16 -c 1 "$long" synth 30 sine 300-3000 vol 0.4 || die "cannot make the long file with sox"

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

# --- session bus and accessibility bus ------------------------------------------------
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
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
a11y_pid=$!
a11y_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 100 a11y_up || die "the accessibility bus did not start ($(tail -n 3 "$work/a11y.log"))"

# --- sound: the hold device, and the operator's output as the default ---------------
sound="$work/sound"
mkdir -p "$sound" && chmod 700 "$sound"
eval "$("$hold_device" start "$sound")" || die "could not start the private sound server"
# At the telephone rate, one stream at full volume: the server hands the
# stream's samples to the device as they are.
pactl load-module module-pipe-sink sink_name=operator_out file="$sound/operator.fifo" \
  format=s16le rate=8000 channels=1 use_system_clock_for_timing=yes \
  "sink_properties=\"device.description='Alto-falantes do operador'\"" >/dev/null ||
  die "could not add the operator's output"
pactl set-default-sink operator_out || die "could not make the operator's output the default"
record_operator() { # file
  [ -n "$operator_pid" ] && { kill "$operator_pid" 2>/dev/null; wait "$operator_pid" 2>/dev/null; }
  cat "$sound/operator.fifo" >"$1" &
  operator_pid=$!
}
record_operator "$work/operator-1.raw"

controls() { "$py" "$here/atspi_controls.py" "$@" 2>>"$work/atspi.err"; }
shows() { [ "$(controls has "$1")" = yes ]; }
enabled() { [ "$(controls enabled "$1")" = yes ]; }
press() { [ "$(controls press "$1")" = pressed ]; }
on_air() { grep -q "Stream inicializado com sucesso." "$work/main.out"; }
ouvir='Ouvir como no telefone'
show_logs() {
  echo "--- program stdout"; cat "$work/main.out"
  echo "--- program stderr"; tail -n 20 "$work/main.err"
  echo "--- accessibility errors (tail)"; tail -n 5 "$work/atspi.err" 2>/dev/null
}

"$prog" >"$work/main.out" 2>"$work/main.err" &
app_pid=$!
wait_for 300 on_air || { show_logs; die "the program did not go on air"; }
wait_for 100 enabled "$ouvir" || { show_logs; die "no enabled \"$ouvir\" button on the main page"; }
# A few passes on the hold device before the preview.
sleep 2

# --- the message on air, from the main page ------------------------------------------------
press "$ouvir" || fail "could not press \"$ouvir\""
if wait_for 50 shows 'Parar'; then
  pass "the button reads \"Parar\" while the message plays as on the phone"
  win=$(xdotool search --maxdepth 1 --onlyvisible --name '^Quindra - VIZUDU$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && import -window "$win" "$artefacts/ouvir-como-no-telefone.png" 2>/dev/null
else
  fail "the button never read \"Parar\""
  show_logs
fi
if wait_for 150 shows "$ouvir"; then
  pass "once played, the button reads \"$ouvir\" again"
else
  fail "the button did not come back to \"$ouvir\""
fi
sleep 1
cp "$sound/played.raw" "$work/hold.raw"
if out=$("$check" caller "$message" "$work/operator-1.raw"); then
  pass "the operator's output played the message's telephone path, once: $out"
else
  fail "the operator's output: $out"
fi
# The hold device never stopped, and not a sample of it changed: it played
# the message from before the press to after the preview's end (the copy was
# taken then), pass after pass.
if out=$("$check" hold "$message" "$work/hold.raw" 2); then
  pass "the hold device meanwhile: $out"
else
  fail "the hold device: $out"
fi

# --- a file in the dialog, stopped by an unplug ---------------------------------------------
record_operator "$work/operator-2.raw"
[ "$(controls tab 'Configurações')" = pressed ] || fail "could not open the settings page"
# The dialog runs in the button's own press, which answers only once the
# dialog closes: pressed in the background.
browse='Clique no botão para selecionar um arquivo de áudio'
wait_for 50 shows "$browse" || fail "no browse button on the settings page"
controls press "$browse" >/dev/null &
type_name() { [ "$(controls filename "$long")" = typed ]; }
if wait_for 100 shows "$ouvir" && wait_for 50 type_name &&
  wait_for 20 press "$ouvir"; then
  if wait_for 50 shows 'Parar'; then
    pass "in the file dialog, \"$ouvir\" plays the chosen file and reads \"Parar\""
  else
    fail "the file dialog's button never read \"Parar\""
  fi
  sleep 2
  "$hold_device" unplug "$sound" >/dev/null || fail "could not take the hold device out"
  if wait_for 200 shows "$ouvir" && ! shows 'Parar'; then
    pass "an unplug of the hold device stopped the preview"
  else
    fail "the preview went on after the unplug"
  fi
  sleep 0.5
  cp "$work/operator-2.raw" "$work/operator-2-copy.raw"
  if out=$("$check" caller "$long" "$work/operator-2-copy.raw"); then
    fail "the whole file played despite the unplug: $out"
  elif grep -q ' 0 of them different' <<<"$out" && ! grep -q ' played 0 of' <<<"$out"; then
    pass "the operator's output played the start of the file's telephone path: $out"
  else
    fail "the operator's output for the chosen file: $out"
  fi
  for cancel in Cancelar Cancel; do press "$cancel" && break; done
  "$hold_device" replug "$sound" >/dev/null || fail "could not put the hold device back"
else
  fail "no \"$ouvir\" in the file dialog, or no file name field ($(controls has "$ouvir"))"
  show_logs
fi

alive "$app_pid" || fail "the program ended"
kill -TERM "$app_pid" 2>/dev/null
wait_for 100 eval '! alive "$app_pid"' || kill -KILL "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures check(s) failed"
  exit 1
fi
echo "PASS: all preview checks"

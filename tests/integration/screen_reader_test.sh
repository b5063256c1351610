#!/usr/bin/env bash
# The window as a screen reader gets it, from the real program on a private
# X server with its own session bus, accessibility bus and sound server: each
# value has a name of its own (an empty one says so, rather than taking the
# title of the group around it), and while the message is on air, with the
# status panel refreshing and the views moving, no value's name changes more
# than once a second, nor changes to the name it already had.
#
# usage: screen_reader_test.sh <espera binary>
set -u

prog=${1:?usage: screen_reader_test.sh <espera binary>}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
listen_seconds=6

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

for tool in Xvfb xdotool sox dbus-daemon; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps installs it)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || die "at-spi2-core is not installed"
"$py" -c 'import pyatspi' 2>/dev/null || die "python3-pyatspi is missing"
[ -x "$prog" ] || die "no program at $prog"

work=$(mktemp -d "${TMPDIR:-/tmp}/quindra-reader.XXXXXX") || die "mktemp failed"
xvfb_pid="" bus_pid="" a11y_pid="" app_pid="" sound=""
hold_device="$(cd "$here/../../scripts" && pwd)/virtual-hold-device"

cleanup() {
  [ -n "$sound" ] && "$hold_device" stop "$sound" >/dev/null 2>&1
  local pid
  for pid in "$app_pid" "$a11y_pid" "$bus_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=tests/support/settings-store.sh
. "$here/../support/settings-store.sh"

mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/quindra/Audio" || die "cannot create the private folders"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QUINDRA_INSTANCE_TAG="reader-test-$$" QUINDRA_HOME="$work/quindra"
export QUINDRA_REGISTRY="$work/registry.db"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
sox -n -r 44100 -b 16 -c 1 "$QUINDRA_HOME/Audio/boas-vindas.wav" synth 3 sine 440 vol 0.5 ||
  die "cannot make the message with sox"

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

sound="$work/sound"
mkdir -p "$sound" && chmod 700 "$sound"
eval "$("$hold_device" start "$sound")" || die "could not start the private sound server"

"$prog" >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
opened() { grep -q "Stream inicializado com sucesso." "$work/out.txt"; }
names() { "$py" "$here/screen_reader.py" names 2>>"$work/read.err"; }
found() { names | grep -qxF "$1"; }
wait_for 300 opened || { cat "$work/out.txt" "$work/err.txt"; die "the program did not go on air"; }
wait_for 100 found "label|Arquivo Atual: boas-vindas.wav" ||
  { names; tail -n 5 "$work/read.err"; die "the file panel cannot be read"; }

names >"$work/names.txt"
for expected in "label|Arquivo Anterior: em branco" "label|Entrada do Arquivo Anterior: em branco" \
  "label|Saída do Arquivo Anterior: em branco"; do
  if grep -qxF "$expected" "$work/names.txt"; then
    pass "an empty field reads \"${expected#label|}\""
  else
    fail "no \"${expected#label|}\" among: $(grep 'Anterior' "$work/names.txt" | tr '\n' '/')"
  fi
done
if grep -qxF "label|Informações dos arquivos de áudio" "$work/names.txt"; then
  fail "a value reads as the file panel's title"
else
  pass "no value reads as the file panel's title"
fi
unnamed=$(grep -cE '^(label|text|password text)\|$' "$work/names.txt")
if [ "$unnamed" -eq 0 ]; then
  pass "every label and field has a name"
else
  fail "$unnamed labels or fields have no name"
fi

"$py" "$here/screen_reader.py" listen "$listen_seconds" >"$work/heard.txt" 2>>"$work/read.err"
most=$((listen_seconds + 1))
noisy=$(awk -F'\t' -v most="$most" '$2 > most || $3 > 0' "$work/heard.txt")
echo "name changes in ${listen_seconds} s (subject, changes, repeats):"
sed 's/^/  /' "$work/heard.txt"
if [ -z "$noisy" ]; then
  pass "no name changed more than once a second, nor to what it already was"
else
  fail "too many name changes: $(echo "$noisy" | tr '\n' '/')"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all passed"

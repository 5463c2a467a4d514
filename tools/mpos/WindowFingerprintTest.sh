#!/bin/sh
# Fingerprint sign-in after the fingers were deleted in the desktop's settings: `mpos run` in a
# window on a virtual X server, its fingerprint sensor fprintd's (a stand-in on a bus of the test's
# own, with one finger enrolled). A tap on 指纹登录 is checked and matches. The person goes to
# another window (the desktop's settings), which deletes the fingers through fprintd on a
# connection of its own, then comes back to the application's window: the application reads
# fprintd again, and the first tap on 指纹登录 shows the alert inviting them to set a finger up.
# Every wait is for a condition, polled, within a budget that only bounds a hang.
# Usage: WindowFingerprintTest.sh MPOS WINDOW_MATCH WORKDIR SERVICES (the stand-in services' folder)
set -u
mpos=$1
match=$2
work=$3/mpos-window-fingerprint
services=$4
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
. "$(dirname "$0")/WindowTestLib.sh"
command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null && command -v xmessage >/dev/null ||
    fail "dbus-daemon, dbus-send or xmessage is missing (scripts/setup installs them)"
start_xvfb

# The machine's system bus, played by a bus of the test's own.
dbus-daemon --session --fork --print-address=4 --print-pid=5 4>"$work/bus.address" 5>"$work/bus.pid" ||
    fail "no bus of its own"
bus=$(cat "$work/bus.address")
others="$(cat "$work/bus.pid")"
# fprintd with one finger enrolled for the user, kept in a file; deleting the fingers empties it.
fingers="$work/fingers"
echo right-index-finger >"$fingers"
cat >"$work/fprintd.json" <<EOF
{"device": "ret = '/net/reactivated/Fprint/Device/0'",
 "fingers": "ret = open('$fingers').read().split()\nif not ret:\n    raise dbus.exceptions.DBusException('No prints', name='net.reactivated.Fprint.Error.NoEnrolledPrints')",
 "delete": "open('$fingers', 'w').close()",
 "verify": ["verify-match"]}
EOF
DBUS_SYSTEM_BUS_ADDRESS=$bus DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 -m dbusmock \
    --template "$services/fprintd.py" -p "$(cat "$work/fprintd.json")" >"$work/fprintd.out" 2>&1 &
others="$others $!"
sim="$others"
fprintd_up() {
    dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:net.reactivated.Fprint 2>/dev/null | grep -q "boolean true"
}
until_true 60 "the stand-in fprintd on the bus" fprintd_up
# settings METHOD [ARGUMENT]: the desktop's settings call fprintd's device on a connection of their own.
settings() {
    method=$1
    shift
    dbus-send --bus="$bus" --print-reply --dest=net.reactivated.Fprint /net/reactivated/Fprint/Device/0 \
        "net.reactivated.Fprint.Device.$method" "$@" >>"$work/settings.out" 2>&1 ||
        fail "fprintd refused the settings' $method: $(cat "$work/settings.out")"
}

config="$work/client.json"
"$mpos" sim --port 0 --mall-port 0 --write-config "$config" >"$work/sim.out" 2>&1 &
sim="$! $others"
until_true 60 "the simulator started" grep -q "Ctrl-C stops" "$work/sim.out"
sed '/"biometrics": {/,/}/ s/"simulated"/"fprintd"/' "$config" >"$work/till.json"
DBUS_SYSTEM_BUS_ADDRESS=$bus "$mpos" run --config "$work/till.json" --shots "$work/shots" >"$work/run.out" 2>&1 &
run=$!
until_true 120 "the window showed the sign-in screen" shown LoginViewController
wid=$(sed -n 's/^window //p' "$log")
[ -n "$wid" ] && [ "$wid" != 0 ] || fail "the window's X11 id is not known"
xdotool windowfocus "$wid"
until_true 120 "fprintd's finger read" said "fprintd's reader with 1 enrolled finger"

# A tap on 指纹登录: the finger matches (no password is remembered yet, which the box says).
n=$(lines)
click touchidBtn
until_true 120 "the finger checked" said_after "$n" "指纹正确"
click_text 确认
until_true 60 "the box closed" sh -c "! grep -q '^text .* 指纹登录失败,请用密码登录\$' '$log'"

# The desktop's settings, in a window of their own, delete the fingers.
another_window settings "the desktop's settings"
settings Claim string:
settings DeleteEnrolledFingers2
settings Release
[ ! -s "$fingers" ] || fail "the settings did not delete the fingers"

# Back to the application's window: it reads fprintd again, and the first tap shows the alert.
n=$(lines)
xdotool windowfocus "$wid"
until_true 60 "the window in front again" said_after "$n" "^window: in front again$"
until_true 60 "fprintd read again, with no finger" said_after "$n" "no finger is enrolled with fprintd"
click touchidBtn
until_true 60 "the alert inviting to set a finger up" has_text "你手机还没有设置指纹,去设置手势密码吧"
has_text 温馨提示 || fail "the alert has no title 温馨提示"
said_after "$n" "指纹正确" && fail "the finger was checked again"
end_run
stop
echo "mpos run in a window: after the fingers were deleted in the settings, the first tap on 指纹登录 shows the alert"

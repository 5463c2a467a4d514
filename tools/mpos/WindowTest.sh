#!/bin/sh
# `mpos run` in a window on a virtual X server (Xvfb) against `mpos sim`: xdotool clicks into
# the account and password fields, types the seeded merchant's number and pass word and clicks
# sign-in, all while the application is stopped; the window then shows the tab root, pixel for
# pixel as the renderer draws that screen. Closing (SIGTERM, as a desktop session ends) ends the
# application cleanly. With a signing key the platform refuses, the window's run ends with status 1.
# Every wait is for a condition, polled, within a budget; a failure says what did not happen.
# Usage: WindowTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
xvfb="" sim="" run=""
stop() {
    # A stopped application takes the signal once it runs again.
    for p in $run $sim $xvfb; do kill "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; done
    for p in $run $sim $xvfb; do wait "$p" 2>/dev/null; done
}
fail() {
    echo "FAIL: $*"
    [ -s "$work/match.out" ] && { echo "--- the last comparison said:"; cat "$work/match.out"; }
    echo "--- mpos run said:"; cat "$work/run.out" 2>/dev/null
    stop
    exit 1
}
# until_true SECONDS WHAT COMMAND...: polls COMMAND every tenth of a second for SECONDS of real
# time (counted by the clock, not by tries: on a loaded machine one try of the pixel comparison
# takes far longer than the pause between tries).
until_true() {
    budget=$1 what=$2
    shift 2
    deadline=$(($(date +%s) + budget))
    until "$@"; do
        [ "$(date +%s)" -le $deadline ] || fail "$what (within $budget s)"
        sleep 0.1
    done
}
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

# A virtual X server on a free display number, which it reports once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.out" &
xvfb=$!
until_true 60 "Xvfb started" test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

config="$work/client.json"
"$mpos" sim --port 0 --mall-port 0 --write-config "$config" >"$work/sim.out" 2>&1 &
sim=$!
until_true 60 "the simulator started" grep -q "Ctrl-C stops" "$work/sim.out"

"$mpos" run --config "$config" --shots "$work/shots" >"$work/run.out" 2>&1 &
run=$!
shown() { grep -q "^screen .*$1" "$work/shots/shown.txt" 2>/dev/null; }
until_true 120 "the window showed the sign-in screen" shown LoginViewController
wid=$(sed -n 's/^window //p' "$work/shots/shown.txt")
[ -n "$wid" ] && [ "$wid" != 0 ] || fail "the window's X11 id is not known"

# Clicks at the centre of a named view of the screen shown now.
click() {
    box=$(grep "^view $1 " "$work/shots/shown.txt" | tail -n 1)
    [ -n "$box" ] || fail "$1 is not on the screen"
    set -- $box
    xdotool mousemove --window "$wid" $(($3 + $5 / 2)) $(($4 + $6 / 2)) click 1
}
xdotool windowfocus "$wid"
# The clicks and keys are queued while the application is stopped, so it reads them all in one
# go, as it does on a busy machine: each key must still reach the field clicked before it.
kill -STOP "$run"
click accountTextField
xdotool type --delay 30 13800138000
click passwordTextField
xdotool type --delay 30 123456
click LogintoButton
kill -CONT "$run"
until_true 180 "the tab root was shown after signing in" shown MarovellTabBarController
# The window shows the renderer's drawing of the screen (once toasts and HUDs have settled).
same() { "$match" "$wid" "$work/shots/shown.png" >"$work/match.out" 2>&1; }
until_true 120 "the window's pixels matched the renderer's PNG" same

kill -TERM "$run"
wait "$run"
status=$?
run=""
[ $status = 0 ] || fail "mpos run ended with status $status"
grep -q "^window closed" "$work/run.out" || fail "the window did not close cleanly"
grep -rq 13800138000 "$XDG_DATA_HOME" || fail "the signed-in account was not saved in the settings"

# A signing key the platform refuses: the window says so at once on stderr, in one line, and
# the run ends with status 1 when the window is closed.
sed 's/"signingKey": *"[a-z0-9]*"/"signingKey": "00000000000000000000000000000000"/' "$config" >"$work/wrong-key.json"
"$mpos" run --config "$work/wrong-key.json" >"$work/run.out" 2>"$work/run.err" &
run=$!
refused() { grep -q "^mpos run: the payment platform refused .*(respCode 9001)$" "$work/run.err"; }
until_true 120 "the refused start-up was said on stderr" refused
kill -TERM "$run"
wait "$run"
status=$?
run=""
[ $status = 1 ] || fail "mpos run with a refused key ended with status $status"
[ "$(grep -c "^mpos run:" "$work/run.err")" = 1 ] || fail "not one line saying why: $(cat "$work/run.err")"
stop
echo "mpos run in a window: signed in to the tab root, pixels as drawn; a refused start-up ends with status 1"

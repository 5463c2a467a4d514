#!/bin/sh
# `mpos run` in a window on a virtual X server (Xvfb) against `mpos sim`: xdotool clicks into
# the account and password fields and types the seeded merchant's number and pass word, all
# while the application is stopped; once it runs again the fields hold what was typed into each,
# and after sign-in is clicked the window shows the tab root, pixel for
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
. "$(dirname "$0")/WindowTestLib.sh"
start_xvfb

config="$work/client.json"
"$mpos" sim --port 0 --mall-port 0 --write-config "$config" >"$work/sim.out" 2>&1 &
sim=$!
until_true 60 "the simulator started" grep -q "Ctrl-C stops" "$work/sim.out"

"$mpos" run --config "$config" --shots "$work/shots" >"$work/run.out" 2>&1 &
run=$!
until_true 120 "the window showed the sign-in screen" shown LoginViewController
wid=$(sed -n 's/^window //p' "$work/shots/shown.txt")
[ -n "$wid" ] && [ "$wid" != 0 ] || fail "the window's X11 id is not known"

xdotool windowfocus "$wid"
# The clicks and keys are queued while the application is stopped, so it reads them all in one
# go, as it does on a busy machine: each key must still reach the field clicked before it. The
# fields are clicked where the window showed them before it was stopped.
until_true 60 "the account field shown to be clicked" still view_box accountTextField
until_true 60 "the password field shown to be clicked" still view_box passwordTextField
account=$(view_box accountTextField) password=$(view_box passwordTextField)
kill -STOP "$run"
click_at $account
xdotool type --delay 30 13800138000
click_at $password
xdotool type --delay 30 123456
kill -CONT "$run"
until_true 120 "the account field holding what was typed into it" shows accountTextField 13800138000
until_true 120 "the password field holding what was typed into it" shows passwordTextField 123456
click LogintoButton
until_true 180 "the tab root was shown after signing in" shown MarovellTabBarController
# The window shows the renderer's drawing of the screen (once toasts and HUDs have settled).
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

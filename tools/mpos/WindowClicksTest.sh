#!/bin/sh
# Double clicks in `make run`'s window, as a quick hand makes them (two clicks 120 ms apart):
# `mpos run --simulated` on a virtual X server, driven by xdotool.
# - On the enlarged payment code of 付款码收款: a double click on the code opens one overlay, a
#   double click on the open overlay closes it and reopens nothing.
# - On the recharge form's 确认 with the audio reader kind: the checkout comes with the reminder
#   to turn Bluetooth off right under the second click, which does not answer it (its 关闭 would
#   have the opener open the Bluetooth settings); a deliberate click on 取消 once it is in place
#   puts it away.
# Each step waits for what the application's screen log (shown.txt) shows.
# Usage: WindowClicksTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window-clicks
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
. "$(dirname "$0")/WindowTestLib.sh"
start_xvfb

# double_click X Y: two clicks 120 ms apart at a point of the window, in pixels.
double_click() { xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 120 1; }
# The number of enlarged codes over the screen.
overlays() { grep -c "^view avatarBrowser " "$log" 2>/dev/null; }
# at_most_one_overlay: never two overlays at one look.
at_most_one_overlay() { [ "$(overlays)" -le 1 ] || fail "$(overlays) enlarged codes over the screen at once"; }
# opened / closed: at rest with the overlay up / gone, no look showing two. Both clicks are
# taken by then: the second reaches the window while the first one's fade runs, and the window
# takes what reached it before it draws the next frame.
opened() {
    at_most_one_overlay
    has_view avatarBrowser && at_rest
}
closed() {
    at_most_one_overlay
    ! has_view avatarBrowser && at_rest
}

start_run
sign_in

# The payment code: a wallet and an amount, then the code, which a click enlarges.
click fukuaiButton
until_true 60 "the payment-code form" shown JingDongFViewController
click JingDongbtn
type_into money 20
click comfirt
until_true 60 "the payment code" shown JingDongCodeViewController
until_true 60 "the code shown still" still view_box Qcode
set -- $(view_box Qcode)
code_x=$(($1 + $3 / 2)) code_y=$(($2 + $4 / 2))

double_click $code_x $code_y
until_true 60 "the enlarged code at rest" opened
[ "$(overlays)" = 1 ] || fail "$(overlays) enlarged codes after a double click on the code"

# On the open overlay: closed, and the second click reopens nothing (the code screen under it
# would take it to open another).
double_click $code_x $code_y
until_true 60 "the enlarged code closed, not reopened, after a double click on it" closed
shown JingDongCodeViewController || fail "the code screen left after a double click on the enlarged code"

# Back to the service home: ‹ leaves the code screen and the form.
click backButton
until_true 60 "the payment-code form again" sh -c "grep -q '^screen .*JingDongFViewController$' '$log'"
click backButton
until_true 60 "the service home" home

# The recharge form with the audio reader kind, what was typed checked before it is confirmed.
recharge_form itavoPlugeButton
shows finalPrice 12.34 || fail "the amount field shows \"$(field_text finalPrice)\", not 12.34"
until_true 60 "确认 shown to be clicked" still view_box comfirt
set -- $(view_box comfirt)
# The right half of 确认, where the reminder's 关闭 comes.
spot_x=$(($1 + $3 * 3 / 4)) spot_y=$(($2 + $4 / 2))
double_click $spot_x $spot_y
# The reminder is presented over the whole window; answered, it leaves the checkout.
checkout_at_rest() { { shown AlertController || shown OrderViewController; } && at_rest; }
until_true 60 "the checkout at rest after the double click" checkout_at_rest
has_text 使用音频前,请关闭系统蓝牙 || fail "the second click answered the reminder to turn Bluetooth off"
set -- $(text_box 关闭)
[ $# = 4 ] && [ $spot_x -ge $1 ] && [ $spot_x -lt $(($1 + $3)) ] && [ $spot_y -ge $2 ] && [ $spot_y -lt $(($2 + $4)) ] ||
    fail "the double click at $spot_x $spot_y is not where the reminder's 关闭 lies ($*)"
said "^opened: " && fail "the opener was asked for $(sed -n 's/^opened: //p' "$work/run.out")"

# A deliberate click on 取消 once the reminder is in place puts it away; nothing was opened.
click_text 取消
reminder_gone() { shown OrderViewController && ! has_text 使用音频前,请关闭系统蓝牙; }
until_true 60 "the reminder put away" reminder_gone
said "^opened: " && fail "the opener was asked for $(sed -n 's/^opened: //p' "$work/run.out")"

end_run
stop
echo "make run in a window: double clicks open one enlarged code and close it for good; the second click of a double click on 确认 answers no reminder"

#!/bin/sh
# Double clicks in `make run`'s window, as a quick hand makes them (two clicks 120 ms apart):
# `mpos run --simulated` on a virtual X server, driven by xdotool.
# - On the enlarged payment code of 付款码收款: a double click on the code opens one overlay, a
#   double click on the open overlay closes it and reopens nothing.
# - On the recharge form's 确认 with the audio reader kind: the checkout comes with the reminder
#   to turn Bluetooth off right under the second click, which does not answer it (its 关闭 would
#   have the opener open the Bluetooth settings); a deliberate click on 取消 once it is in place
#   puts it away.
# - On the reminder's 取消 once it is in place: the first click answers it, the second taps nothing,
#   not the checkout's 确认支付 beneath, which would read the card.
# - On a contact of the phone top-up's contact picker: its number is taken, and the amount row of
#   the form beneath is not tapped (it would open the amount picker).
# - On the sign-out alert's 取消: the 修改密码 row beneath stays shut; on its 确定: signed out, and
#   the sign-in screen's 指纹登录, which then lies there, is not tapped.
# - A click that brings the window back to the front (another window had it) is taken.
# Each step waits for what the application's screen log (shown.txt) shows. A double click that
# reaches the window further apart than its double-click time (a crowded machine can delay the
# second click) tells nothing of it: the step is made again, once what the late click did is put
# back as a person would, and the test says so on stderr.
# Usage: WindowClicksTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window-clicks
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
. "$(dirname "$0")/WindowTestLib.sh"
start_xvfb

# double_click X Y: two clicks 120 ms apart at a point of the window, in pixels, once the window
# has taken both. False, said on stderr, when the window took them further apart than its double
# click (the desktop's times of the presses tell).
double_click() {
    deliberately_at "$1" "$2"
    pair_before=$(presses)
    xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 120 1
    clicked "$1" "$2" 2 "$pair_before"
    settled
    [ "$(presses)" = $((pair_before + 2)) ] ||
        fail "the window took $(($(presses) - pair_before)) presses of the double click at $1 $2"
    set -- "$1" "$2" $(last_presses 2 | cut -d' ' -f3) $(double_click_time)
    [ $# = 6 ] || fail "the window did not say when the presses of the double click at $1 $2 were made"
    [ $(($4 - $3)) -lt $5 ] && return 0
    echo "the double click at $1 $2 reached the window $(($4 - $3)) ms apart, past its $5 ms: made again" >&2
    return 1
}
# stretched STEP: another try of the step whose double click came apart; the fifth is not made.
stretched_step="" step_tries=0
stretched() {
    [ "$1" = "$stretched_step" ] || stretched_step=$1 step_tries=0
    step_tries=$((step_tries + 1))
    [ $step_tries -lt 5 ] || fail "$1: the double click reached the window apart five times (the machine is too busy)"
}
# The number of enlarged codes over the screen.
overlays() { grep -c "^view avatarBrowser " "$log" 2>/dev/null; }
# at_most_one_overlay: never two overlays at one look.
at_most_one_overlay() { [ "$(overlays)" -le 1 ] || fail "$(overlays) enlarged codes over the screen at once"; }
# opened / closed: at rest with the overlay up / gone, no look showing two.
opened() {
    at_most_one_overlay
    has_view avatarBrowser && at_rest
}
closed() {
    at_most_one_overlay
    ! has_view avatarBrowser && at_rest
}
overlay_at_rest() {
    at_most_one_overlay
    at_rest
}
# on_top SCREEN: the screen is the last of the chain shown.
on_top() { grep -q "^screen .*> $1\$" "$log" 2>/dev/null; }
# back_to SCREEN: ‹ until the screen is shown at rest.
back_to() {
    settled
    until_true 60 "the window at rest" at_rest
    until on_top "$1"; do
        click backButton
        settled
        until_true 60 "the screen before at rest" at_rest
    done
}
# inside X Y BOX...: the point lies in the box (x y width height).
inside() { [ $# = 6 ] && [ $1 -ge $3 ] && [ $1 -lt $(($3 + $5)) ] && [ $2 -ge $4 ] && [ $2 -lt $(($4 + $6)) ]; }
# centre_of_text TEXT: sets spot_x and spot_y to the centre of the text's box.
centre_of_text() {
    set -- $(text_box "$1")
    [ $# = 4 ] || fail "no \"$1\" shown"
    spot_x=$(($1 + $3 / 2)) spot_y=$(($2 + $4 / 2))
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

# A late second click finds the overlay fading in, or closes it; closed by a click, it is tried again.
until double_click $code_x $code_y; do
    stretched "a double click on the code"
    until_true 60 "the code screen at rest" overlay_at_rest
    if has_view avatarBrowser; then
        click_at $code_x $code_y 0 0
        until_true 60 "the enlarged code closed" closed
    fi
done
until_true 60 "the enlarged code at rest" opened
[ "$(overlays)" = 1 ] || fail "$(overlays) enlarged codes after a double click on the code"

# On the open overlay: closed, and the second click reopens nothing (the code screen under it
# would take it to open another). A late second click reopens it; a closed one is opened again.
until double_click $code_x $code_y; do
    stretched "a double click on the enlarged code"
    until_true 60 "the code screen at rest" overlay_at_rest
    if ! has_view avatarBrowser; then
        click_at $code_x $code_y 0 0
        until_true 60 "the enlarged code at rest" opened
    fi
done
until_true 60 "the enlarged code closed, not reopened, after a double click on it" closed
shown JingDongCodeViewController || fail "the code screen left after a double click on the enlarged code"

# Back to the service home: ‹ leaves the code screen and the form.
back_to ConvenientServiceViewController

# The recharge form with the audio reader kind, what was typed checked before it is confirmed.
recharge_form itavoPlugeButton
settled
shows finalPrice 12.34 || fail "the amount field shows \"$(field_text finalPrice)\", not 12.34"
until_true 60 "确认 shown to be clicked" still view_box comfirt
set -- $(view_box comfirt)
# The right half of 确认, where the reminder's 关闭 comes.
spot_x=$(($1 + $3 * 3 / 4)) spot_y=$(($2 + $4 / 2))
# The reminder is presented over the whole window; answered, it leaves the checkout.
checkout_at_rest() { { shown AlertController || shown OrderViewController; } && at_rest; }
reminder_gone() { shown OrderViewController && ! has_text 使用音频前,请关闭系统蓝牙; }
# A late second click may answer the reminder: put away if it is still up, and ‹ back to the form.
n=$(lines)
until double_click $spot_x $spot_y; do
    stretched "a double click on 确认"
    until_true 60 "the checkout at rest" checkout_at_rest
    if has_text 使用音频前,请关闭系统蓝牙; then
        click_text 取消
        until_true 60 "the reminder put away" reminder_gone
    fi
    back_to RechargeViewController
    n=$(lines)
done
until_true 60 "the checkout at rest after the double click" checkout_at_rest
has_text 使用音频前,请关闭系统蓝牙 || fail "the second click answered the reminder to turn Bluetooth off"
set -- $(text_box 关闭)
[ $# = 4 ] && [ $spot_x -ge $1 ] && [ $spot_x -lt $(($1 + $3)) ] && [ $spot_y -ge $2 ] && [ $spot_y -lt $(($2 + $4)) ] ||
    fail "the double click at $spot_x $spot_y is not where the reminder's 关闭 lies ($*)"
said_after "$n" "^opened: " && fail "the opener was asked for $(sed -n 's/^opened: //p' "$work/run.out")"

# A deliberate click on 取消 once the reminder is in place puts it away; nothing was opened.
click_text 取消
until_true 60 "the reminder put away" reminder_gone
said_after "$n" "^opened: " && fail "the opener was asked for $(sed -n 's/^opened: //p' "$work/run.out")"

# The reminder again, from one click on the form's 确认, and at rest a double click on its 取消,
# right over the checkout's 确认支付.
reminder_over_pay() {
    back_to RechargeViewController
    shows finalPrice 12.34 || fail "the amount field shows \"$(field_text finalPrice)\", not 12.34"
    click comfirt
    until_true 60 "the reminder to turn Bluetooth off" has_text 使用音频前,请关闭系统蓝牙
    until_true 60 "the reminder's 取消 shown to be clicked" still text_box 取消
    centre_of_text 取消
    inside $spot_x $spot_y $(view_box comfirt) || fail "取消 at $spot_x $spot_y is not over 确认支付 ($(view_box comfirt))"
    n=$(lines)
}
# A late second click taps 确认支付: the card in the reader is read and, new, asked its holder's
# check, which ‹ leaves, and the checkout.
read_ended() { { shown BankCarCheckViewController || ! has_view swiperingView; } && at_rest; }
reminder_over_pay
until double_click $spot_x $spot_y; do
    stretched "a double click on the reminder's 取消"
    until_true 120 "the card read by the late second click" read_ended
    reminder_over_pay
done
until_true 60 "the checkout at rest after the double click on the reminder's 取消" at_rest
shown OrderViewController || fail "the checkout left after a double click on the reminder's 取消"
has_text 使用音频前,请关闭系统蓝牙 && fail "the reminder stayed after a double click on its 取消"
has_view swiperingView && fail "the second click on the reminder's 取消 read the card"
said_after "$n" "^opened: " && fail "the opener was asked for $(sed -n 's/^opened: //p' "$work/run.out")"

# The phone top-up's 通讯录: the contact picker over the form, and a double click on the row of a
# contact that lies over the form's amount row (a click there opens the amount picker). The first
# click takes the contact's number and puts the picker away; the second opens nothing.
back_to ConvenientServiceViewController
click_text 手机充值
until_true 60 "the phone top-up" on_top PhoneRechargeViewController
until_true 60 "the amount row shown still" still view_box payAmountButton
amount_box=$(view_box payAmountButton)
scale=$(sed -n 's/^window open on .* at \([0-9.]*\) pixels a point.*/\1/p' "$work/run.out")
[ -n "$scale" ] || fail "the window did not say its scale"
# number_of NAME: the number the address book holds for the person, as the form shows it.
number_of() {
    case $1 in
        同事) echo 13900139000 ;; 家里) echo 13700137000 ;; 邻居) echo 13600136000 ;;
        朋友) echo 13500135000 ;; 老师) echo 13300133000 ;;
    esac
}
# contact_over_amount: the contact picker open and at rest, spot_x spot_y in the middle of where the
# row of a contact meets the form's amount row (rows are 56 points high), $contact that contact.
contact_over_amount() {
    click addressBookButton
    until_true 60 "the contact picker" on_top PeoplePickerNavigationController
    settled
    until_true 60 "the contact picker at rest" at_rest
    set -- $(for name in 同事 家里 邻居 朋友 老师; do
        text_box "$name" | awk -v n="$name" -v s="$scale" -v box="$amount_box" '{
            split(box, a, " "); cy = $2 + $4 / 2; top = cy - 28 * s; bottom = cy + 28 * s
            if (a[2] > top) top = a[2]; if (a[2] + a[4] < bottom) bottom = a[2] + a[4]
            if (bottom - top > 8) printf "%s %d %d\n", n, $1 + $3 / 2, (top + bottom) / 2 }'
    done | head -n 1)
    [ $# = 3 ] || fail "no contact's row lies over the amount row ($amount_box)"
    contact=$1 spot_x=$2 spot_y=$3
}
amount_picker_closed() { ! has_view pickerViewA && at_rest; }
contact_over_amount
# A late second click opens the amount picker, which a click on the amount row closes again.
until double_click $spot_x $spot_y; do
    stretched "a double click on a contact"
    settled
    until_true 60 "the phone top-up at rest" at_rest
    has_view pickerViewA && click payAmountButton
    until_true 60 "the amount picker closed" amount_picker_closed
    contact_over_amount
done
until_true 60 "the phone top-up at rest after a double click on a contact" at_rest
on_top PhoneRechargeViewController || fail "the contact picker stayed after a double click on $contact"
shows phoneNumberTextField "$(number_of "$contact")" ||
    fail "the number field shows \"$(field_text phoneNumberTextField)\" after $contact was chosen"
has_view pickerViewA && fail "the second click on the contact $contact opened the amount picker beneath"
# A deliberate click there now reaches the amount row.
click_at $spot_x $spot_y 0 0
until_true 60 "the amount picker opened by a deliberate click" has_view pickerViewA

# The sign-out alert: from the service home, 我的, the table wheeled down to 退出登录.
back_to ConvenientServiceViewController
click tab2
until_true 60 "the account hub" shown MyAccountViewController
# sign_out_alert: the table wheeled down, 退出登录 clicked, its alert at rest.
sign_out_alert() {
    until_true 60 "the account table shown still" still view_box myAccountTableView
    set -- $(view_box myAccountTableView)
    xdotool mousemove --window "$wid" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click --repeat 10 --delay 30 5
    click tuichu
    until_true 60 "the sign-out alert" has_text 确定要退出登录吗?
    until_true 60 "the sign-out alert's buttons shown to be clicked" still text_box 确定
}
sign_out_alert
centre_of_text 取消
inside $spot_x $spot_y $(text_box 修改密码 | { read x y w h; echo 0 $y 100000 $h; }) ||
    fail "取消 at $spot_x $spot_y is not over the 修改密码 row ($(text_box 修改密码))"
# A late second click opens 修改密码, which ‹ leaves.
until double_click $spot_x $spot_y; do
    stretched "a double click on the sign-out alert's 取消"
    back_to MyAccountViewController
    sign_out_alert
done
until_true 60 "the account hub at rest after a double click on the sign-out alert's 取消" at_rest
has_text 确定要退出登录吗? && fail "the sign-out alert stayed after a double click on its 取消"
shown MyChangePasswordViewController && fail "a double click on the sign-out alert's 取消 opened 修改密码"
shown MyAccountViewController || fail "the account hub left after a double click on the sign-out alert's 取消"

# Its 确定: signed out; the sign-in screen's 指纹登录 then lies under the second click. A late
# second click taps it, and its alert (no finger set up) is put away; signed in again, 我的.
sign_out_alert
centre_of_text 确定
until double_click $spot_x $spot_y; do
    stretched "a double click on the sign-out alert's 确定"
    settled
    until_true 60 "the sign-in screen at rest" at_rest
    if shown AlertController; then
        click_text 取消
        until_true 60 "the sign-in screen" on_top LoginViewController
    fi
    sign_in
    click tab2
    until_true 60 "the account hub" shown MyAccountViewController
    sign_out_alert
    centre_of_text 确定
done
until_true 60 "the sign-in screen at rest after a double click on the sign-out alert's 确定" at_rest
has_text 确定要退出登录吗? && fail "the sign-out alert stayed after a double click on its 确定"
shown AlertController && fail "the second click on the sign-out alert's 确定 tapped 指纹登录: $(grep "^text" "$log" | tail -n 3)"
shown LoginViewController || fail "not signed out after a double click on the sign-out alert's 确定"
inside $spot_x $spot_y $(text_box 指纹登录) || fail "确定 at $spot_x $spot_y is not over 指纹登录 ($(text_box 指纹登录))"

# Another window takes the front; a click that brings this one back to the front, made at the very
# moment it does, is taken (注册账号 opens the sign-up screen).
until_true 60 "注册账号 shown to be clicked" still view_box registeredButton
set -- $(view_box registeredButton)
another_window another "another window"
n=$(lines)
xdotool windowfocus "$wid" mousemove --window "$wid" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
until_true 60 "the window in front again" said_after "$n" "^window: in front again$"
until_true 60 "the sign-up screen opened by the click that brought the window to the front" shown SigninViewController

end_run
stop
echo "make run in a window: double clicks open one enlarged code and close it for good; the second click of a double click on 确认 answers no reminder, and the second click on the reminder's or the sign-out alert's buttons or on a contact taps nothing behind them; the click that brings the window to the front is taken"

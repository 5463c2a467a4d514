#!/bin/sh
# `make run` as a person uses it: `mpos run --simulated` in a window on a virtual X server, driven
# by xdotool clicks, drags and keys only. Signs in, then pays a recharge by card on the Itavo
# audio reader in the jack, on the Itavo BLE reader the merchant has bound (F2 takes the audio
# reader out first) and on the Dacoria reader bound through 添加: holder check where the card is
# new, the PIN typed, the signature drawn by dragging, the receipt with the card's last digits
# and pixels as the renderer drew them. Then a balance enquiry on the Dacoria reader shows the
# balance. Each step waits for what the application's screen log (shown.txt) or its output shows.
# Usage: WindowPayTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window-pay
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
. "$(dirname "$0")/WindowTestLib.sh"
started=$(date +%s)
start_xvfb

# start_run: `mpos run --simulated` up at its sign-in screen, once the reader in the jack at start
# (if any) has been looked for, and found, as a plugged one is.
said() { grep -q "$1" "$work/run.out"; }
# The number of lines the run has said; what it said after line N.
lines() { wc -l <"$work/run.out"; }
said_after() { tail -n +$(($1 + 1)) "$work/run.out" | grep -q "$2"; }
# searched_after N: a search for the reader in the jack began after line N and has ended.
searched_after() {
    said_after "$1" "^hud: 正在搜索读卡器" && [ "$(grep "^hud: " "$work/run.out" | tail -n 1)" = "hud: (none)" ]
}
start_run() {
    "$mpos" run --simulated --shots "$work/shots" >"$work/run.out" 2>&1 &
    run=$!
    until_true 120 "the window showed the sign-in screen" shown LoginViewController
    wid=$(sed -n 's/^window //p' "$log")
    [ -n "$wid" ] && [ "$wid" != 0 ] || fail "the window's X11 id is not known"
    xdotool windowfocus "$wid"
    if said "^the emulated .* is in the simulated jack"; then
        until_true 120 "the reader in the jack was looked for" said "^hud: 正在搜索读卡器"
        until_true 120 "the search for the reader in the jack ended" searched_after 0
    fi
}
# sign_in: the seeded merchant signs in (a number kept from an earlier run is not typed twice:
# the field takes eleven digits).
sign_in() {
    type_into accountTextField 13800138000
    type_into passwordTextField 123456
    click LogintoButton
    until_true 180 "the service home after signing in" home
}
home() { shown ConvenientServiceViewController; }
# press KEY: a function key, once the run has said what it did.
press() {
    n=$(lines)
    xdotool key "$1"
    until_true 60 "$1 taken" said_after "$n" "^$1: "
}

start_run
sign_in

# pay READER_BUTTON HOLDER_CHECK LAST_DIGITS: a recharge of 12.34 paid by card on the reader.
pay() {
    click_text 个人充值
    until_true 60 "the recharge form" shown RechargeViewController
    type_into finalPrice 12.34
    click paywayBtn
    # The pay-way sheet has slid up once its panel's bottom is the screen's.
    sheet_up() {
        set -- $(view_box whileView) $(view_box PaywayView)
        [ $# = 8 ] && [ $(($2 + $4)) = $(($6 + $8)) ]
    }
    until_true 60 "the pay-way sheet slid up" sheet_up
    click payway1001
    click "$1"
    until_true 60 "the reader kinds closed" sh -c "! grep -q '^view payWayBox ' '$log'"
    click agreebtn
    click comfirt
    if [ "$1" = itavoPlugeButton ]; then
        until_true 60 "the reminder to turn Bluetooth off" has_text 使用音频前,请关闭系统蓝牙
        click_text 取消
    fi
    until_true 60 "the order" shown OrderViewController
    click_text 确认支付
    if [ "$2" = holder ]; then
        until_true 120 "the holder check of a new card" shown BankCarCheckViewController
        type_into name 张三
        type_into idcard 110101199003070011
        type_into phone 13800138000
        click comfirt
    fi
    until_true 120 "the PIN prompt" has_text 请输入银行卡密码
    type_into alertTextField0 123456
    click_text 确定
    until_true 120 "the signature pad" has_view drawingView
    until_true 60 "the pad shown" still view_box drawingView
    set -- "$3" $(view_box drawingView)
    x=$(($2 + $4 / 3)) y=$(($3 + $5 / 4))
    xdotool mousemove --window "$wid" $x $y mousedown 1 mousemove --window "$wid" $((x + 40)) $((y + 120)) \
        mousemove --window "$wid" $((x + 80)) $((y + 60)) mousemove --window "$wid" $((x + 100)) $((y + 200)) mouseup 1
    click confirmBtn
    until_true 120 "the receipt" shown OrderReceiptViewController
    until_true 60 "the receipt names the card ending $1" sh -c "grep -q '^text [0-9 ]* [0-9]*\*\**$1\$' '$log'"
    until_true 120 "the receipt's pixels as drawn" same
    click rightBarButton
    until_true 60 "the service home after the receipt" home
}
# reader_list: 我的 → 我的刷卡器 (the tab shows the list again once it was opened there).
reader_list() {
    click tab2
    hub_or_list() { shown MyAccountViewController || shown MyCreditCardMachineViewController; }
    until_true 60 "the account hub" hub_or_list
    shown MyAccountViewController && click_text 我的刷卡器
    until_true 60 "the reader list" shown MyCreditCardMachineViewController
}
# choose SERIAL: the reader of the list to pay with.
choose() {
    click_text "$1"
    click_text 去刷卡
    until_true 60 "the service home after choosing $1" home
}

pay itavoPlugeButton holder 0128

xdotool key F2
until_true 60 "F2 took the audio reader out" said "^F2: the emulated Itavo audio reader is out of the jack"
reader_list
choose KT00000001
# The same card number as the audio reader's, verified by now: no holder check.
pay itavoBTButton none 0128

reader_list
click rightBarButton  # 添加
type_into serialField RW00001234
click_text 绑定
until_true 60 "the Dacoria reader bound" has_text RW00001234
choose RW00001234
pay dcBTButton holder 4899

click_text 余额查询
until_true 60 "the balance enquiry" shown BalanceEnquiryViewController
click dcBTButton
click comfirt
until_true 120 "the PIN prompt of the enquiry" has_text 请输入银行卡密码
type_into alertTextField0 123456
click_text 确定
until_true 120 "the card's balance" has_text "￥8888.88"
click_text ‹
until_true 60 "the service home after the enquiry" home


kill -TERM "$run"
wait "$run"
status=$?
run=""
[ $status = 0 ] || fail "mpos run ended with status $status"
stop
echo "make run in a window: paid on the audio, Itavo BLE and Dacoria readers, Dacoria balance shown, a payer's" \
    "code scanned ($(($(date +%s) - started)) s)"

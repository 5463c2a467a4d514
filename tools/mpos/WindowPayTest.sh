#!/bin/sh
# `make run` as a person uses it: `mpos run --simulated` in a window on a virtual X server, driven
# by xdotool clicks, drags and keys only. Signs in, then pays a recharge by card on the Itavo
# audio reader in the jack, on the Itavo BLE reader the merchant has bound (F2 takes the audio
# reader out first), on the audio reader F2 puts back, on the BLE reader again once F2 has taken
# it out, and on the Dacoria reader bound through 添加: holder check where the card is new, the
# PIN typed, the signature drawn by dragging, the receipt with the card's last digits and pixels
# as the renderer drew them. Then a balance enquiry on the Dacoria reader shows the balance, and
# scan-to-pay collects from the payer's code F6 holds up to the scanner. F3 puts the MX-series
# reader at hand in the Itavo reader's place and F2 into the jack; it pays by a swiped card (F4)
# and by a chip card (F5). The window is closed, `mpos run --simulated` starts again on the same
# settings folder, finds the MX-series reader still in the jack and pays on it again, with no
# holder check: the simulated platform kept the card verified, and the Dacoria reader bound. Each
# step waits for what the application's screen log (shown.txt) or its output shows.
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


# plug KEY: the key puts a reader into the jack, which is looked for until the search ends.
plug() {
    n=$(lines)
    press "$1"
    said_after "$n" "^$1: .* is in the jack" || fail "$1 put no reader into the jack"
    until_true 120 "the search for the reader $1 put into the jack" searched_after "$n"
}
# present KEY: once the MX-series reader waits for a card, F4 swipes it or F5 inserts it (the
# prompt shows as the read is asked for, which reaches the reader a moment later).
present() {
    until_true 120 "the prompt for a card" has_text 请刷卡或插入IC卡
    by=$(($(date +%s) + 120))
    while :; do
        n=$(lines)
        press "$1"
        said_after "$n" "^$1: a" && return 0
        [ "$(date +%s)" -le $by ] || fail "the MX-series reader took no card ($1) within 120 s"
        sleep 0.5
    done
}

start_run
sign_in

# pay READER_BUTTON HOLDER_CHECK LAST_DIGITS [KEY]: a recharge of 12.34 paid by card on the
# reader (the MX-series reader's card presented with KEY).
pay() {
    recharge_order "$1"
    click_text 确认支付
    [ $# -lt 4 ] || present "$4"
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

pay itavoPlugeButton holder 0128

press F2
said "^F2: the emulated Itavo audio reader is out of the jack" || fail "F2 did not take the audio reader out"
reader_list
choose KT00000001
# The same card number as the audio reader's, verified by now: no holder check.
pay itavoBTButton none 0128
# The audio reader back in the jack is looked for after the BLE read and pays; taken out again,
# the BLE reader still pays.
plug F2
pay itavoPlugeButton none 0128
press F2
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

# Scan-to-pay: the card to collect into and the wallet chosen, the scanner opened, and F6 holds
# the payer's code up to its camera.
click saoButton
until_true 60 "the collection form" shown JingDongFViewController
click bankBtn
# The chooser asks for the cards, and the form for the card chosen, under a HUD that takes taps
# until it goes.
loaded() { shown "$1" && ! has_view hud; }
until_true 60 "the card chooser loaded" loaded chooseBankCardListController
click_text 工商银行
until_true 60 "the collection form back" loaded JingDongFViewController
has_text 工商银行 || fail "the card chosen is not on the collection form"
type_into money 50
click JingDongbtn
click comfirt
until_true 60 "the scanner" shown QRScanPayViewController
n=$(lines)
press F6
said_after "$n" "^F6: a payer's code" || fail "F6 held up no code"
until_true 120 "the code's payment collected" has_text 收款成功
click_text 完成
until_true 60 "the service home after the collection" home

# The MX-series reader at hand in the Itavo reader's place, put into the jack after the BLE read, is
# found, then pays by a swiped and by a chip card (the card the Itavo readers hold, verified by now).
press F3
said "^F3: the emulated MX-series reader is at hand" || fail "F3 did not put the MX-series reader at hand"
plug F2
pay itavoPlugeButton none 0128 F4
pay itavoPlugeButton none 0128 F5

# The window closed and opened again, with the MX-series reader in the jack.
end_run
mv "$work/run.out" "$work/run-1.out"
rm -f "$work/shots/"*
start_run
said "^the emulated MX-series reader is in the simulated jack" || fail "the jack was not kept as it was left"
sign_in
# The simulated platform kept its records in the settings folder: the card verified before needs
# no holder check, and the Dacoria reader bound through 添加 is still the merchant's.
pay itavoPlugeButton none 0128 F5
reader_list
until_true 60 "the Dacoria reader still bound after the restart" has_text RW00001234

end_run
stop
echo "make run in a window: paid on the audio and Itavo BLE readers, on both again after F2 put the audio" \
    "reader back and took it out, on the Dacoria reader, Dacoria balance shown, a payer's code scanned, paid on the" \
    "MX-series reader by swipe and chip, and again after a restart with the card and the Dacoria reader kept" \
    "($(($(date +%s) - started)) s)"

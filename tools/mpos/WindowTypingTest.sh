#!/bin/sh
# Typing in `make run`'s window as a person with a keyboard does: `mpos run --simulated` on a
# virtual X server, driven by xdotool clicks and keys only. The quick-pay-code panel takes the
# 16 digits typed as it opens, without a click on its field, and binds them. The withdrawal's
# whole-yuan field takes "10.00" as 10 yuan: the trading-password panel asks for 10元, not 1000元.
# A toast shown on the way is listed in the screen log.
# Each step waits for what the application's screen log (shown.txt) shows.
# Usage: WindowTypingTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window-typing
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
. "$(dirname "$0")/WindowTestLib.sh"
start_xvfb

start_run

type_into accountTextField 13800138000
type_into passwordTextField 123456
click LogintoButton
until_true 180 "the service home after signing in" shown ConvenientServiceViewController

click tab2
until_true 60 "the account hub" shown MyAccountViewController

# The panel's field has the typing as the panel shows: no click on it.
click_text 快捷支付码
until_true 60 "the quick-pay-code panel" still view_box codeTextF
type_text codeTextF 6214000011112222
click binding
until_true 60 "the code bound" has_text 绑定成功
click_text 确定

# A decimal point ends the whole part of a whole-yuan amount.
click_text 可提现余额
until_true 60 "the withdrawal card list" shown WithdrawalViewController
# The list is asked for as it shows, under a HUD that takes taps until it goes.
until_true 60 "the card list loaded" sh -c "tail -n 1 -- '$work/run.out' | grep -q '^hud: (none)'"
click cellBG
until_true 60 "the withdrawal form" shown TakeCashViewController
# A code asked for before an amount: the toast saying so is in the screen log with its box.
# Asked three times, the toasts wait their turn: the text stays six seconds, however late a
# look at the log comes on a busy machine.
for i in 1 2 3; do click getCodeButton; done
until_true 60 "the toast listed in the screen log" has_text 提款金额不正确
type_into amountTextField 10.00 10
click getCodeButton
type_into mobileMacTextField 123456
type_into passwordTextField 123456
click takeCashButton
until_true 60 "the trading-password panel" has_view tradePwdPanel
until_true 60 "the panel asks for 10 yuan" has_text 10元
click tradePwdCancel
until_true 60 "the panel put away" sh -c "! grep -q '^view tradePwdPanel ' '$log'"

kill -TERM "$run"
wait "$run"
status=$?
run=""
[ $status = 0 ] || fail "mpos run ended with status $status"
stop
echo "make run in a window: a panel's field typed into as it opened; 10.00 typed as 10 yuan"

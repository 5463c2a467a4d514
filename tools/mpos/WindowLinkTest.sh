#!/bin/sh
# The window answers while a reader is looked for and linked: `mpos run --simulated` on a virtual X
# server, with the bound Itavo BLE reader in range but refusing every link. A card payment on it
# searches, finds the reader and tries its link three times (close to a minute) before it says the
# link failed; meanwhile F6 is answered within 2 s each time it is pressed. Then, during the link
# attempts of a second try, closing the window ends the run at once.
# Usage: WindowLinkTest.sh MPOS WINDOW_MATCH WORKDIR
set -u
mpos=$1
match=$2
work=$3/mpos-window-link
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
export XDG_DATA_HOME="$work/data"
export MPOS_SIM_ITAVO_BLE_REFUSES_LINKS=1
. "$(dirname "$0")/WindowTestLib.sh"
start_xvfb

# Milliseconds of the wall clock.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# answered KEY MS: KEY pressed, and said within MS milliseconds what it did.
answered() {
    n=$(lines) from=$(now_ms)
    xdotool key "$1"
    until said_after "$n" "^$1: "; do
        [ $(($(now_ms) - from)) -le "$2" ] || fail "$1 not answered within $2 ms"
        sleep 0.05
    done
}
# linking: the search for the bound reader is up (its HUD names the reader).
linking() { grep "^hud: " "$work/run.out" | tail -n 1 | grep -q "KT00000001 搜索中"; }
failed() { has_text "搜索到设备,但蓝牙连接失败,请重试"; }

start_run
said "^the emulated Itavo BLE reader refuses every link" || fail "the Itavo BLE reader does not refuse links"
sign_in
# The BLE road asks for the jack to be empty.
press F2
said "^F2: the emulated Itavo audio reader is out of the jack" || fail "F2 did not take the audio reader out"
reader_list
choose KT00000001
recharge_order itavoBTButton
click_text 确认支付
until_true 60 "the search for the bound reader" linking

# The reader is found within a second or two; its link is then tried until the third attempt's
# time is up. A key pressed every few seconds all along is answered at once.
started=$(date +%s) presses=0
until failed; do
    answered F6 2000
    said "F6: no scanner is open" || fail "F6 found a scanner open"
    presses=$((presses + 1))
    [ $(($(date +%s) - started)) -le 150 ] || fail "the link attempts did not end within 150 s"
    sleep 3
done
took=$(($(date +%s) - started))
[ $took -ge 40 ] || fail "the link was given up after $took s, not after its three attempts"
echo "F6 answered $presses times during $took s of search and link attempts"

# A second try; the window closed while its link is tried ends the run at once.
click_text 确认
until_true 60 "the message put away" sh -c "! grep -q '^text [0-9 -]* 搜索到设备' '$log'"
click_text 确认支付
until_true 60 "the second search for the bound reader" linking
sleep 5
linking || fail "the second search ended within 5 s"
from=$(now_ms)
kill -TERM "$run"
while kill -0 "$run" 2>/dev/null; do
    [ $(($(now_ms) - from)) -le 3000 ] || fail "the window closed during a link attempt did not end the run within 3 s"
    sleep 0.05
done
wait "$run"
status=$?
run=""
[ $status = 0 ] || fail "mpos run ended with status $status"
said "^window closed" || fail "the window did not close cleanly"
stop
echo "make run in a window: F6 answered within 2 s all through the search and link attempts for a reader" \
    "refusing links; closing the window during them ended the run at once"

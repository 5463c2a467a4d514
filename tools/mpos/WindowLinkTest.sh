#!/bin/sh
# The window answers while a reader is looked for and linked: `mpos run --simulated` on a virtual X
# server, with the bound Itavo BLE reader in range but refusing every link (the run says each
# refusal as the radio decides it). A card payment on it searches, finds the reader and tries its
# link three times, each attempt given up at its time-out (close to a minute in all), before it
# says the link failed. F6, pressed as an attempt has begun, is answered before the next attempt
# begins: a main thread held by the attempts answers only once they have all ended. Then, during
# the first attempt of a second try, closing the window ends the run before another attempt begins.
# The checks read the order of what the run says, not the time it takes: every wait is for a
# condition, within minutes that only bound a hang.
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

refusal="^the emulated Itavo BLE reader refused link request"
# asked: how many links the reader has been asked for (and refused) so far.
asked() { awk -v p="$refusal " '$0 ~ p { n = $NF } END { print n + 0 }' "$work/run.out"; }
asked_for() { said "$refusal $1\$"; }
# first_after N PATTERN: the number of the first line after line N that matches (none: empty).
first_after() { awk -v n="$1" -v p="$2" 'NR > n && $0 ~ p { print NR; exit }' "$work/run.out"; }
# linking: the search for the bound reader is up (its HUD names the reader).
linking() { grep "^hud: " "$work/run.out" | tail -n 1 | grep -q "KT00000001 搜索中"; }
failed() { has_text "搜索到设备,但蓝牙连接失败,请重试"; }
# answered_during ATTEMPT: F6, pressed once link request ATTEMPT has been refused (the attempt is
# under way) and before the next request, is answered before the next request: the next attempt
# begins after this one's time-out, which a main thread held by the attempt would wait for.
# Returns 1, checking nothing, when the next attempt began before the key was surely pressed.
answered_during() {
    next="$refusal $(($1 + 1))\$"
    until_true 300 "link request $1" asked_for "$1"
    before=$(lines)
    xdotool key F6
    pressed=$(lines)
    until_true 300 "F6 answered" said_after "$before" "^F6: "
    said_after "$before" "^F6: no scanner is open" || fail "F6 found a scanner open"
    answer=$(first_after "$before" "^F6: ")
    at=$(first_after 0 "$next")
    [ -z "$at" ] || [ "$at" -gt "$pressed" ] || return 1
    [ -z "$at" ] || [ "$answer" -lt "$at" ] ||
        fail "F6, pressed during link attempt $1, was answered only after attempt $(($1 + 1)) had begun"
    echo "F6 pressed during link attempt $1 was answered while it was under way"
}

start_run
said "^the emulated Itavo BLE reader refuses every link" || fail "the Itavo BLE reader does not refuse links"
sign_in
# The BLE road asks for the jack to be empty.
press F2
said "^F2: the emulated Itavo audio reader is out of the jack" || fail "F2 did not take the audio reader out"
reader_list
choose KT00000001
recharge_order itavoBTButton
first=$(($(asked) + 1))
click_text 确认支付
until_true 300 "the search for the bound reader" linking

# The reader is found within a second or two; its link is then tried three times, each attempt
# ended by its time-out. A key pressed during the first and during the second is answered at once.
started=$(date +%s)
checked=0
for attempt in $first $((first + 1)); do
    answered_during "$attempt" && checked=$((checked + 1))
done
[ $checked -gt 0 ] || fail "no F6 could be pressed during a link attempt"
until_true 300 "the link given up" failed
[ "$(asked)" = $((first + 2)) ] || fail "the link was given up after $(($(asked) - first + 1)) attempts, not 3"
echo "the link was given up after its three attempts, $(($(date +%s) - started)) s after the search began"

# A second try; the window closed while its first link attempt is under way ends the run before
# another begins (the next would begin after this one's time-out).
click_text 确认
until_true 60 "the message put away" sh -c "! grep -q '^text [0-9 -]* 搜索到设备' '$log'"
again=$(($(asked) + 1))
click_text 确认支付
until_true 300 "the second search for the bound reader" linking
until_true 300 "link request $again" asked_for "$again"
kill -TERM "$run"
closed=$(lines)
ended() { ! kill -0 "$run" 2>/dev/null; }
until_true 300 "the run ended after the window was closed" ended
wait "$run"
status=$?
run=""
[ -z "$(first_after "$closed" "$refusal")" ] ||
    fail "the window closed during a link attempt let the next attempt begin before the run ended"
[ $status = 0 ] || fail "mpos run ended with status $status"
said "^window closed" || fail "the window did not close cleanly"
stop
echo "make run in a window: F6 answered during the link attempts for a reader refusing links; closing" \
    "the window during an attempt ended the run before another began"

# What the window tests share: a virtual X server, waits for conditions, and clicks at the
# boxes of the application's screen log (--shots DIR: shown.txt). Sourced with $work set; the
# caller lists its processes in $xvfb, $sim and $run.
xvfb="" sim="" run=""
stop() {
    # A stopped application takes the signal once it runs again.
    for p in $run $sim $xvfb; do kill "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; done
    for p in $run $sim $xvfb; do wait "$p" 2>/dev/null; done
}
fail() {
    echo "FAIL: $*"
    [ -s "$work/match.out" ] && { echo "--- the last comparison said:"; cat "$work/match.out"; }
    [ -s "$work/shots/shown.txt" ] && { echo "--- the screen log shows:"; grep -v "^view" "$work/shots/shown.txt"; }
    echo "--- mpos run said:"; cat "$work/run.out" 2>/dev/null
    stop
    exit 1
}
# until_true SECONDS WHAT COMMAND...: polls COMMAND every tenth of a second for SECONDS of real
# time (counted by the clock, not by tries: on a loaded machine one try of the pixel comparison
# takes far longer than the pause between tries). Each try first notes the presses the window
# reported (note_presses, below).
until_true() {
    budget=$1 what=$2
    shift 2
    deadline=$(($(date +%s) + budget))
    until note_presses && "$@"; do
        [ "$(date +%s)" -le $deadline ] || fail "$what (within $budget s)"
        sleep 0.1
    done
}
for tool in Xvfb xdotool xmodmap iconv od; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

# A virtual X server on a free display number, which it reports once it accepts clients. It
# keeps its keyboard map when its last client goes (map_keys maps keys for the whole run).
start_xvfb() {
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.out" &
    xvfb=$!
    until_true 60 "Xvfb started" test -s "$work/display"
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
}

log="$work/shots/shown.txt"
# shown SCREEN: the screen's chain of controllers holds SCREEN.
shown() { grep -q "^screen .*$1" "$log" 2>/dev/null; }
# The box (x y width height, in pixels) of the named view, or of the view showing exactly TEXT;
# the last one listed is on top.
view_box() { grep "^view $1 " "$log" 2>/dev/null | tail -n 1 | cut -d' ' -f3-6; }
text_box() { grep "^text [0-9 -]* $1\$" "$log" 2>/dev/null | tail -n 1 | cut -d' ' -f2-5; }
has_view() { [ -n "$(view_box "$1")" ]; }
has_text() { [ -n "$(text_box "$1")" ]; }
# still KIND KEY: the box is there, nothing is on its way (a slide, a screen pushed: a
# navigation asked for meanwhile is not taken, and a bar's buttons stay where they are while
# their screen slides in), and the box is the same at three looks a tenth of a second apart.
at_rest() { grep -q "^moving 0$" "$log" 2>/dev/null; }
still() {
    at_rest || return 1
    a=$($1 "$2")
    [ -n "$a" ] || return 1
    sleep 0.1
    [ "$($1 "$2")" = "$a" ] || return 1
    sleep 0.1
    [ "$($1 "$2")" = "$a" ] && at_rest
}
# Clicks as the window takes them: with --shots it says each press of the primary button it takes
# ("window: press X Y at T", T the desktop's time of it) and the double click it goes by ("window:
# a double click is a press within N ms and P pixels of the one before", said again as the window
# comes back to the front). note_presses counts the presses reported and notes when the test first
# saw the last of them: the desktop had made that press by then, however late the window took it.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
presses_reported=0 press_seen_ms=0
presses() {
    press_count=$(grep -c "^window: press " "$work/run.out" 2>/dev/null)
    echo "${press_count:-0}"
}
note_presses() {
    press_count=$(presses)
    [ "$press_count" = $presses_reported ] || presses_reported=$press_count press_seen_ms=$(now_ms)
}
# The last COUNT presses reported, one a line: X Y T.
last_presses() {
    sed -n 's/^window: press \([0-9-]*\) \([0-9-]*\)\( at \([0-9]*\)\)\{0,1\}$/\1 \2 \4/p' "$work/run.out" |
        tail -n "$1"
}
# The double click the window goes by now: N P.
double_click_time() {
    sed -n 's/^window: a double click is a press within \([0-9]*\) ms and \([0-9]*\) pixels .*/\1 \2/p' \
        "$work/run.out" | tail -n 1
}
# near X Y X2 Y2 DISTANCE: the points lie within DISTANCE pixels of each other (and one more, for
# the window's rounding of its distance to pixels).
near() { [ $((($1 - $3) * ($1 - $3) + ($2 - $4) * ($2 - $4))) -le $((($5 + 1) * ($5 + 1))) ]; }
# clicked X Y COUNT BEFORE: COUNT presses were sent at X Y, while the window had reported BEFORE;
# click_at says so itself, other clicks after they are sent. start_run forgets them.
sent_x=-100 sent_y=-100 sent_presses=0
clicked() { sent_x=$1 sent_y=$2 sent_presses=$(($4 + $3)); }
took_sent() { [ $presses_reported -ge $sent_presses ]; }
# A deliberate click, as a person makes one: one near either of the last two presses (the second of
# a double click counts from the first one's place) waits until the window's double-click time,
# and a tenth of a second more, has passed since the test saw the last press reported, so that the
# window does not take it as the rest of that double click (which a click that put a panel away
# takes with it). A click sent near this one that the window has not reported yet is waited for
# first; one far from it ends any double click before it.
deliberately_at() {
    set -- "$1" "$2" $(double_click_time)
    [ $# = 4 ] || fail "the window has not said what a double click is"
    near "$1" "$2" $sent_x $sent_y $(($4 * 2)) && until_true 60 "the window taking the click before" took_sent
    note_presses
    last_presses 2 >"$work/last-presses"
    while read -r press_x press_y press_t; do
        near "$1" "$2" "$press_x" "$press_y" "$4" || continue
        while [ $(($(now_ms) - press_seen_ms)) -le $(($3 + 100)) ]; do sleep 0.05; done
        return 0
    done <"$work/last-presses"
}
click_at() {
    x=$(($1 + $3 / 2)) y=$(($2 + $4 / 2))
    deliberately_at $x $y
    click_before=$(presses)
    xdotool mousemove --window "$wid" $x $y click 1
    clicked $x $y 1 "$click_before"
}
# settled: the window has taken everything sent to it so far, and the screen log holds what that
# did: a function key is taken after all that came before it, the log written anew first, and one
# the window does not use (F12) is answered with nothing done.
settled() { press F12; }
# The window shows what the renderer drew for the screen last logged, pixel for pixel ($match:
# mpos_window_match).
same() { "$match" "$wid" "$work/shots/shown.png" >"$work/match.out" 2>&1; }
# click NAME / click_text TEXT: once the window has taken what was sent before (a box read
# earlier may be moved by a wheel, a key, a click), waits until it shows still, then clicks at its
# centre.
click() {
    settled
    until_true 60 "$1 shown to be clicked" still view_box "$1"
    click_at $(view_box "$1")
}
click_text() {
    settled
    until_true 60 "\"$1\" shown to be clicked" still text_box "$1"
    click_at $(text_box "$1")
}

# Typing. xdotool types a character the keyboard map lacks (Chinese) by mapping a spare key to
# it for the one press and taking the key back right after: an application that reads the key
# after that, as a busy one does, reads another character or none. map_keys TEXT maps a key of
# its own to each such character of TEXT, once: a key mapped is never changed again, so typing
# it is as sure as typing a letter. type_text maps what it types itself.
# The characters of TEXT as Unicode numbers in hexadecimal, one a line.
code_points() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-32BE | od -An -v -tx1 | tr -d ' \n' | fold -w 8; }
map_keys() {
    touch "$work/keys"
    for c in $(code_points "$1"); do
        [ $((0x$c)) -ge 128 ] || continue  # the keyboard map has every ASCII character
        keysym=U$(printf %04X $((0x$c)))
        grep -qx "$keysym" "$work/keys" && continue
        # The highest spare keycode: xdotool takes the lowest for what is still unmapped.
        keycode=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { k = $2 } END { print k }')
        [ -n "$keycode" ] || fail "no spare key left to map $keysym to"
        xmodmap -e "keycode $keycode = $keysym" || fail "$keysym could not be mapped to key $keycode"
        echo "$keysym" >>"$work/keys"
    done
}
# field_text NAME: what the named field shows (a secure one, a dot a character); editing NAME:
# typing reaches the field.
field_text() { sed -n "s/^field $1 //p" "$log" 2>/dev/null | tail -n 1; }
editing() { grep -qx "editing $1" "$log" 2>/dev/null; }
length() { echo $(($(printf '%s' "$1" | iconv -f UTF-8 -t UTF-32BE | wc -c) / 4)); }
dots() {
    dot_count=$(length "$1") d=""
    while [ $dot_count -gt 0 ]; do d="$d•" dot_count=$((dot_count - 1)); done
    echo "$d"
}
# shows NAME TEXT: the field shows exactly TEXT (as dots when it is secure).
shows() {
    grep -q "^field $1 " "$log" 2>/dev/null || return 1
    s=$(field_text "$1")
    [ "$s" = "$2" ] || [ "$s" = "$(dots "$2")" ]
}
# clear_field NAME COUNT: the backspace key COUNT times (none when 0), until the field shows nothing.
clear_field() {
    [ "$2" -gt 0 ] || return 0
    xdotool key --delay 30 --repeat "$2" BackSpace
    until_true 60 "$1 cleared" shows "$1" ""
}
# type_text NAME TEXT [SHOWN]: types TEXT into the field that typing reaches, NAME, and checks,
# once the window has taken every key, that the screen log shows it holding exactly SHOWN (TEXT
# unless given). What it held before is taken out first with the backspace key, as a person
# clears a field; what arrives otherwise than typed is said, taken out and typed again, twice at
# most.
type_text() {
    map_keys "$2"
    until_true 60 "$1 taking the typing" editing "$1"
    want=${3-$2}
    clear_field "$1" "$(length "$(field_text "$1")")"
    tries=0
    while :; do
        xdotool type --delay 30 "$2"
        settled
        shows "$1" "$want" && return 0
        tries=$((tries + 1))
        echo "typed \"$2\" into $1, which shows \"$(field_text "$1")\"" >&2
        [ $tries -lt 3 ] || fail "$1 shows \"$(field_text "$1")\" after typing \"$2\" three times"
        # Keys the field took without showing them (a decimal point) are taken out too.
        clear_field "$1" $(($(length "$(field_text "$1")") + $(length "$2")))
    done
}
# type_into NAME TEXT [SHOWN]: clicks the field, then types as type_text.
type_into() {
    click "$1"
    type_text "$@"
}

# What `mpos run --simulated` said (its output, run.out); start_run (below) starts it.
said() { grep -q "$1" "$work/run.out"; }
# The number of lines the run has said; what it said after line N.
lines() { wc -l <"$work/run.out"; }
said_after() { tail -n +$(($1 + 1)) "$work/run.out" | grep -q "$2"; }
# searched_after N: a search for the reader in the jack began after line N and has ended.
searched_after() {
    said_after "$1" "^hud: 正在搜索读卡器" && [ "$(grep "^hud: " "$work/run.out" | tail -n 1)" = "hud: (none)" ]
}
# start_run: `mpos run --simulated` up at its sign-in screen, once the reader in the jack at start
# (if any) has been looked for, and found, as a plugged one is.
start_run() {
    "$mpos" run --simulated --shots "$work/shots" >"$work/run.out" 2>&1 &
    run=$!
    presses_reported=0 sent_presses=0
    until_true 120 "the window showed the sign-in screen" shown LoginViewController
    wid=$(sed -n 's/^window //p' "$log")
    [ -n "$wid" ] && [ "$wid" != 0 ] || fail "the window's X11 id is not known"
    xdotool windowfocus "$wid"
    if said "^the emulated .* is in the simulated jack"; then
        until_true 120 "the reader in the jack was looked for" said "^hud: 正在搜索读卡器"
        until_true 120 "the search for the reader in the jack ended" searched_after 0
    fi
}

# another_window NAME TEXT: another X window (xmessage, its class NAME, showing TEXT) takes the
# front from the application's, which says so; $other is its id.
window_of_class() {
    other=$(xdotool search --onlyvisible --classname "$1" 2>/dev/null | head -n 1)
    [ -n "$other" ]
}
another_window() {
    command -v xmessage >/dev/null || fail "xmessage is missing (scripts/setup installs it)"
    xmessage -name "$1" "$2" >"$work/$1-window.out" 2>&1 &
    sim="$sim $!"
    until_true 60 "the window $1 shown" window_of_class "$1"
    n=$(lines)
    xdotool windowfocus "$other"
    until_true 60 "the application's window behind $1" said_after "$n" "^window: behind another$"
}

# The roads the window tests walk.
# end_run: the application ends as its window is closed, and says it ended well.
end_run() {
    kill -TERM "$run"
    wait "$run"
    status=$?
    run=""
    [ $status = 0 ] || fail "mpos run ended with status $status"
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
    key_line=$(lines)
    xdotool key "$1"
    until_true 60 "$1 taken" said_after "$key_line" "^$1: "
}
# recharge_form READER_BUTTON: from the service home, the recharge form filled in for 12.34 to be
# paid by card on the reader, up to its 确认.
recharge_form() {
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
}
# recharge_order READER_BUTTON: from the service home, a recharge of 12.34 to be paid by card on
# the reader, up to its order.
recharge_order() {
    recharge_form "$1"
    click comfirt
    if [ "$1" = itavoPlugeButton ]; then
        until_true 60 "the reminder to turn Bluetooth off" has_text 使用音频前,请关闭系统蓝牙
        click_text 取消
    fi
    until_true 60 "the order" shown OrderViewController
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

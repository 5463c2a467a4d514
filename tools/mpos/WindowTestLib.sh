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
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.out" &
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
click_at() { xdotool mousemove --window "$wid" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }
# The window shows what the renderer drew for the screen last logged, pixel for pixel ($match:
# mpos_window_match).
same() { "$match" "$wid" "$work/shots/shown.png" >"$work/match.out" 2>&1; }
# click NAME / click_text TEXT: waits until it shows still, then clicks at its centre.
click() {
    until_true 60 "$1 shown to be clicked" still view_box "$1"
    click_at $(view_box "$1")
}
click_text() {
    until_true 60 "\"$1\" shown to be clicked" still text_box "$1"
    click_at $(text_box "$1")
}
# type_into NAME TEXT [DELAY]: clicks the field and types.
type_into() {
    click "$1"
    xdotool type --delay "${3:-30}" "$2"
}

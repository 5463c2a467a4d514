#!/bin/sh
# `mpos sim` writes a client configuration readable by its owner only; `mpos run` with it
# (headless: no display, or --headless) exits 0 while the simulator answers (the desktop entry
# installed for it opens the application too), and non-zero with one line saying why once it is
# gone.
# Usage: CommandsTest.sh MPOS WORKDIR
set -u
mpos=$1
work=$2/mpos-commands
rm -rf "$work" && mkdir -p "$work" || exit 1
export XDG_DATA_HOME="$work/data"
config="$work/client.json"
fail() { echo "FAIL: $*"; kill -INT "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; exit 1; }

"$mpos" sim --port 0 --mall-port 0 --write-config "$config" > "$work/sim.out" 2>&1 &
sim=$!
tries=0
until grep -q "Ctrl-C stops" "$work/sim.out" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 1200 ] && kill -0 "$sim" 2>/dev/null || fail "the simulator did not start: $(cat "$work/sim.out")"
    sleep 0.1
done
mode=$(stat -c %a "$config")
[ "$mode" = 600 ] || fail "the configuration has mode $mode"

env -u DISPLAY -u WAYLAND_DISPLAY "$mpos" run --config "$config" > "$work/run.out" 2>&1 ||
    fail "mpos run against the simulator: $(cat "$work/run.out")"
grep -q "^BLE: simulated radio$" "$work/run.out" || fail "mpos run did not say which radio it uses: $(cat "$work/run.out")"
# The desktop entry installed for this configuration opens the application, started as a
# desktop's launcher starts it (gio reads the entry's Exec); its output is read until it ends.
"$(dirname "$0")/../../scripts/install-desktop-entry" --config "$config" "$mpos" > "$work/entry.out" 2>&1 ||
    fail "the desktop entry was not installed: $(cat "$work/entry.out")"
launched=$(env -u DISPLAY -u WAYLAND_DISPLAY gio launch "$XDG_DATA_HOME/applications/mpos.desktop" 2>&1)
echo "$launched" | grep -q "^BLE: simulated radio$" || fail "the desktop entry did not open the application: $launched"

kill -INT "$sim" && wait "$sim"
"$mpos" run --headless --config "$config" > /dev/null 2> "$work/gone.out" && fail "mpos run without a platform exited 0"
reasons=$(grep -c "^mpos run: nothing reached the payment platform: .*Couldn't connect" "$work/gone.out")
[ "$reasons" = 1 ] || fail "expected one line saying why: $(cat "$work/gone.out")"
# The .desktop id the configuration names reaches the location backend; a bus of the test's own
# stands in for the system bus (GeoClue is absent from it).
sed -e '/"location": {/,/}/ s/"simulated"/"geoclue"/' -e 's/"desktopId": "mpos"/"desktopId": "com.example.Till"/' \
    "$config" > "$work/till.json"
dbus-daemon --session --fork --print-address=4 --print-pid=5 4> "$work/bus.address" 5> "$work/bus.pid" ||
    fail "no bus of its own"
DBUS_SYSTEM_BUS_ADDRESS=$(cat "$work/bus.address") "$mpos" run --headless --config "$work/till.json" \
    > "$work/till.out" 2>&1
kill "$(cat "$work/bus.pid")"
grep -qx 'location: GeoClue2 (desktop id "com.example.Till")' "$work/till.out" ||
    fail "expected the configured desktop id: $(cat "$work/till.out")"
# A desktop backend the command does not know stops it before anything is sent.
sed '/"camera": {/,/}/ s/"simulated"/"webcam"/' "$config" > "$work/webcam.json"
"$mpos" run --config "$work/webcam.json" > "$work/webcam.out" 2>&1 && fail "mpos run with an unknown camera exited 0"
grep -qx 'mpos run: unknown camera backend "webcam" (simulated or gstreamer)' "$work/webcam.out" ||
    fail "expected the unknown camera named: $(cat "$work/webcam.out")"
echo "mpos sim and mpos run: as expected"

#!/bin/sh
# `mpos` given wrong words, wrong files and held ports: one line saying what is wrong, a
# non-zero status, no abort, and no file overwritten.
# Usage: BadInputTest.sh MPOS WORKDIR SOURCES
set -u
mpos=$1
work=$2/mpos-bad-input
sources=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
export XDG_DATA_HOME="$work/data"
sim=
copies=
fail() {
    echo "FAIL: $*"
    [ -n "$sim" ] && kill -INT "$sim" 2>/dev/null
    [ -n "$copies" ] && rm -rf "$copies"
    exit 1
}

# expect STATUS TEXT COMMAND...: the command exits with STATUS and its stderr holds TEXT.
expect() {
    want=$1 text=$2
    shift 2
    "$@" > "$work/out" 2> "$work/err"
    got=$?
    [ "$got" = "$want" ] || fail "$*: status $got, expected $want: $(cat "$work/err")"
    grep -q -- "$text" "$work/err" || fail "$*: stderr lacks \"$text\": $(cat "$work/err")"
}

expect 2 "unknown command foo" "$mpos" foo
expect 2 "no command given" "$mpos"
expect 2 "takes no arguments" "$mpos" demo extra
expect 2 "unknown option --bogus" "$mpos" sim --bogus
for port in 70001 abc -1 ""; do
    expect 2 "takes a port number" "$mpos" sim --port "$port"
    expect 2 "takes a port number" "$mpos" sim --mall-port "$port"
done
"$mpos" --help > "$work/out" 2>&1 || fail "--help exited $?"
grep -q "mpos sim" "$work/out" || fail "--help printed no usage"
"$mpos" run --help > "$work/out" 2>&1 || fail "run --help exited $?"
grep -q "^--shots DIR: " "$work/out" || fail "run --help did not say what --shots writes"

mkdir "$work/folder"
expect 2 "is a folder" "$mpos" sim --config "$work/folder"
"$mpos" run --config "$work/folder" > "$work/out" 2>&1
status=$?
[ "$status" = 1 ] || [ "$status" = 2 ] || fail "run --config FOLDER exited $status: $(cat "$work/out")"
grep -q "is a folder" "$work/out" || fail "run --config FOLDER says: $(cat "$work/out")"

# A configuration with a setting of the wrong type, or without a section, is refused naming it
# (a section of the wrong type is not called missing), in one line on stderr.
platform='"platform": {"host": "127.0.0.1", "port": 1}'
mall='"mall": {"host": "127.0.0.1", "port": 1}'
key='"signingKey": "0123456789abcdefghijklmnopqrstuv"'
# refused TEXT MEMBER...: the object of the MEMBERs is refused with TEXT, status 2.
refused() {
    what=$1
    shift
    (IFS=,; printf '{%s}\n' "$*") > "$work/wrong.json"
    expect 2 "^mpos run: .*wrong.json: $what" "$mpos" run --headless --config "$work/wrong.json"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "more than one line: $(cat "$work/err")"
    grep -q "missing" "$work/err" && [ "${what#missing}" = "$what" ] && fail "called it missing: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "wrote to stdout: $(cat "$work/out")"
}
refused '"platform" must be an object' '"platform": "127.0.0.1"' "$mall" "$key"
refused '"platform.port" must be an integer' '"platform": {"host": "127.0.0.1", "port": "7071"}' "$mall" "$key"
refused '"ble.adapter" must be a string' "$platform" "$mall" "$key" '"ble": {"adapter": 0}'
refused '"ble" must be an object' "$platform" "$mall" "$key" '"ble": "hci0"'
refused '"web.product" must be an object' "$platform" "$mall" "$key" '"web": {"product": "http://127.0.0.1/"}'
refused '"rsaPublicKeys" must be a list of strings' "$platform" "$mall" "$key" '"rsaPublicKeys": [1]'
refused '"audio.device" must be a string' "$platform" "$mall" "$key" '"audio": {"device": null}'
refused 'missing endpoint "mall"' "$platform" "$key"
refused 'signingKey must be' "$platform" "$mall" '"signingKey": "short"'
# The simulator reads its configuration the same way.
expect 2 "^mpos sim: .*wrong.json: signingKey must be" "$mpos" sim --port 0 --mall-port 0 --config "$work/wrong.json"

# --keys naming a file that holds something else leaves it untouched.
printf '{"platform": {"port": 1}}\n' > "$work/precious.json"
cp "$work/precious.json" "$work/precious.copy"
expect 1 "holds no keys" "$mpos" sim --port 0 --mall-port 0 --keys "$work/precious.json"
cmp -s "$work/precious.json" "$work/precious.copy" || fail "--keys overwrote a file that held no keys"

expect 1 "does not exist" "$mpos" sim --port 0 --mall-port 0 --write-config "$work/missing/client.json"
[ -e "$work/missing" ] && fail "--write-config made the missing folder"

# The demo refuses an ./out that is a file before it starts anything.
mkdir "$work/cwd" && : > "$work/cwd/out"
(cd "$work/cwd" && "$mpos" demo > "$work/out" 2> "$work/err")
status=$?
[ "$status" = 1 ] || fail "demo with ./out a file exited $status"
grep -q "./out is a file" "$work/err" || fail "demo with ./out a file says: $(cat "$work/err")"

# A port held by a running simulator is refused, naming it.
"$mpos" sim --port 0 --mall-port 0 --keys "$work/keys.pem" --write-config "$work/client.json" > "$work/sim.out" 2>&1 &
sim=$!
tries=0
until grep -q "Ctrl-C stops" "$work/sim.out" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 1200 ] && kill -0 "$sim" 2>/dev/null || fail "the simulator did not start: $(cat "$work/sim.out")"
    sleep 0.1
done
port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/unifiedAction.do.*|\1|p' "$work/sim.out")
[ -n "$port" ] || fail "no port in: $(cat "$work/sim.out")"
expect 1 "port $port" "$mpos" sim --port "$port" --mall-port 0
[ "$(stat -c %a "$work/keys.pem")" = 600 ] || fail "the new key file is not private"

# mpos run whose signing key the platform refuses: status 1 and one line saying so.
sed 's/"signingKey": *"[a-z0-9]*"/"signingKey": "00000000000000000000000000000000"/' "$work/client.json" \
    > "$work/wrong-key.json"
cmp -s "$work/client.json" "$work/wrong-key.json" && fail "no signing key in $work/client.json"
expect 0 "" env -u DISPLAY -u WAYLAND_DISPLAY "$mpos" run --headless --config "$work/client.json"
expect 1 "^mpos run: the payment platform refused [A-Za-z0-9]*: .*(respCode 9001)$" \
    env -u DISPLAY -u WAYLAND_DISPLAY "$mpos" run --headless --config "$work/wrong-key.json"
[ "$(grep -c "^mpos run:" "$work/err")" = 1 ] || fail "run with a wrong key: not one line: $(cat "$work/err")"

# No display for the window of the simulated run: one line on stderr, nothing on stdout, status 1;
# also for an X display that names no server (whose look-up of the session bus through it must
# leave no report behind).
for display in "" ":$(( $$ % 1000 + 7000 ))"; do
    if [ -n "$display" ]; then
        expect 1 "^mpos run: no display" env -u WAYLAND_DISPLAY DISPLAY="$display" "$mpos" run --simulated
    else
        expect 1 "^mpos run: no display" env -u DISPLAY -u WAYLAND_DISPLAY "$mpos" run --simulated
    fi
    [ "$(wc -l < "$work/err")" = 1 ] || fail "run --simulated on \"$display\": not one line: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "run --simulated on \"$display\" wrote to stdout: $(cat "$work/out")"
done

# The program finds mpos.json and resources/ beside it (or MPOS_HOME), not in these sources: a
# copy outside the build tree with them works from any folder, a copy alone says what it misses.
grep -q -F "$sources/mpos.json" "$mpos" && fail "the sources' mpos.json is compiled in"
copies=$(mktemp -d)
mkdir "$copies/app" "$copies/bare"
cp "$mpos" "$copies/app/mpos" && cp "$mpos" "$copies/bare/mpos" || fail "cannot copy $mpos"
cp -R "$sources/mpos.json" "$sources/resources" "$copies/app/" || fail "cannot copy the resources"
expect 1 "no mpos.json and resources/ in $copies/bare" "$copies/bare/mpos" sim --keys "$work/precious.json"
# The defaults are read (the key file is refused only after them) and the resources found.
expect 1 "holds no keys" env -C / "$copies/app/mpos" sim --port 0 --mall-port 0 --keys "$work/precious.json"
expect 0 "" env -C / -u DISPLAY -u WAYLAND_DISPLAY "$copies/app/mpos" run --headless --config "$work/client.json"
expect 1 "holds no keys" env MPOS_HOME="$copies/app" "$copies/bare/mpos" sim --port 0 --mall-port 0 \
    --keys "$work/precious.json"
rm -rf "$copies"
copies=

kill -INT "$sim" && wait "$sim"
sim=
echo "mpos with bad input: as expected"

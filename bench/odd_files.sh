#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's start with odd settings files beside it, against the file of five 100,000-entry
# lists: the time until its window is mapped, and per MB of the file the time it adds to the
# start with no settings file; the peak memory above that start. Each file is tried ROUNDS times (3 unless told); medians are shown.
#
#   bench/odd_files.sh BUILD_DIR [ROUNDS]
set -euo pipefail

program=$(realpath "$1")/mirelo
rounds=${2:-3}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
source "$(dirname "$0")/../tools/lib/xserver.sh"
work=$(mktemp -d)
trap 'xserver_stop; rm -rf "$work"' EXIT
xserver_start "$work/xvfb.log" || exit 1

# The files, made once.
python3 - "$work" <<'PY'
import sys, os
work = sys.argv[1]
def put(name, data):
    os.makedirs(os.path.join(work, name), exist_ok=True)
    with open(os.path.join(work, name, "Mirelo.ini"), "wb") as f:
        f.write(data)
lists = [("Font", "UserTag"), ("Seikei", "Tags"), ("Image", "Server"), ("Link", "Url"), ("Link", "Mail")]
sections = {}
for section, key in lists:
    lines = sections.setdefault(section, [])
    lines.append("%s.Count=100000" % key)
    lines += ['%s.%d=<a href="http://example.jp/%s/%d">見本0</a>' % (key, i, key, i) for i in range(100000)]
text = "".join("[%s]\r\n" % s + "".join(l + "\r\n" for l in lines) for s, lines in sections.items())
put("default", b"")  # no file: the start with the defaults
put("five-lists", text.encode("cp932"))
put("lone-CRs", b"\r" * (20 << 20))
put("empty-lines", b"\r\n" * (20 << 20))
put("one-line", b"a" * (100 << 20))
put("sections", b"".join(b"[S%06d]\r\nk=1\r\n" % i for i in range(1000000)))
put("keys", b"[Keys]\r\n" + b"".join(b"Key%06d=v\r\n" % i for i in range(1000000)))
put("long-entry", b"[Font]\r\nUserTag.Count=1\r\nUserTag.0=" + b"a" * (100 << 20) + b"\r\n")
PY

# start DIR: prints "SECONDS PEAK_KIB" for one start of the program in DIR.
start() {
    local dir=$1 begin pid window= hwm
    [ -s "$dir/Mirelo.ini" ] || rm -f "$dir/Mirelo.ini"
    begin=$(date +%s%N)
    (cd "$work" && QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" exec "$dir/mirelo") \
        >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Mirelo$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.02
    done
    local elapsed=$(($(date +%s%N) - begin))
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    [ -n "$window" ] || { echo "no window for $dir" >&2; exit 1; }
    echo "$elapsed $hwm"
}
mkdir -m 700 "$work/runtime"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

printf '%-12s %8s %10s %10s %12s\n' file MB "ms" "+ms/MB" "peak+ MiB"
base_kib=0
base_ms=0
for name in default five-lists lone-CRs empty-lines one-line sections keys long-entry; do
    dir=$work/$name
    size=$(stat -c %s "$dir/Mirelo.ini")
    cp "$dir/Mirelo.ini" "$work/$name.ini"
    # One copy of the program for all the rounds: writing over a copy that was just killed can
    # meet it still mapped ("Text file busy").
    cp "$program" "$dir/mirelo"
    times=() peaks=()
    for _ in $(seq "$rounds"); do
        cp "$work/$name.ini" "$dir/Mirelo.ini"
        read -r ns kib < <(start "$dir")
        times+=("$ns")
        peaks+=("$kib")
    done
    ms=$(printf '%s\n' "${times[@]}" | median | awk '{printf "%.0f", $1 / 1e6}')
    kib=$(printf '%s\n' "${peaks[@]}" | median)
    [ "$name" = default ] && base_kib=$kib && base_ms=$ms
    mb=$(awk -v s="$size" 'BEGIN {printf "%.1f", s / 1048576}')
    per=$(awk -v t="$((ms - base_ms))" -v m="$mb" 'BEGIN {if (m > 0) printf "%.1f", t / m; else print "-"}')
    printf '%-12s %8s %10s %10s %12s\n' "$name" "$mb" "$ms" "$per" \
        "$(((kib - base_kib) / 1024))"
done

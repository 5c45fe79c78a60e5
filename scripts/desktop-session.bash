# Sourced, not run: what the scripts that drive the real ferrowind on a virtual X server share
# (desktop-run, readme-examples).
#
# desktop_session BINARY SCRIPT [VARIABLE...]
#   Runs `SCRIPT --inside BINARY SCRATCH` on a virtual X server of 1600 × 1000 with a private session bus, in a
#   clean environment whose HOME and XDG folders lie in SCRATCH, a temporary folder removed afterwards; of the
#   caller's environment only PATH and the VARIABLEs named (when set) pass. Exits with the script's status.
# Inside, with `binary` set to the program:
#   wait_for_window PID          the X window id of the first window of class ferrowind, within 30 s
#   start_with_window LOG CMD... starts CMD in the background, its output appended to LOG, and waits for its
#                                window: sets `app` (its pid) and `window` (the id, or why there is none), and
#                                `refused_app` (the pid of a start the X server refused, or nothing)
#   wait_for_idle PID            until the agent socket answers that nothing is open, within 30 s
#   wait_for_scan PATH SECONDS   until the agent socket reports the scan of PATH done
#   quit_program PID             SIGTERM, then until it ends (10 s); fails unless it ends with status 0
#   permissions_bind             sets the array `bound` to what a program is started under so that file
#                                permissions bind it as they bind an ordinary user: nothing for one; for root,
#                                setpriv without the capabilities that pass permissions. Fails, saying why on
#                                standard error, where root here cannot give them up.

desktop_session() {
    local program=$1 script=$2 name passed=()
    shift 2
    for name in "$@"; do
        [[ -n "${!name+set}" ]] && passed+=("$name=${!name}")
    done
    # A short folder name: the sockets inside it must stay within 103 bytes. Global, for the trap at exit.
    desktop_session_scratch=$(mktemp -d /tmp/fw-run.XXXXXX)
    trap 'rm -rf "$desktop_session_scratch"' EXIT
    local scratch=$desktop_session_scratch
    mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    # The session bus runs on a configuration of its own: no service folders, so a notification server or
    # file manager installed on the machine is never started on the virtual screen.
    cat >"$scratch/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    # The display's number starts at random: the server of a session that just ended may still be going away
    # under its number (xvfb-run signals it and does not wait), and a client of the next session must never
    # reach it. The script starts only once its own server answers; the server's messages stay in the scratch
    # folder for wait_for_window to show.
    local status=0 first=$((100 + RANDOM % 800))
    env -i PATH="$PATH" LANG=C.UTF-8 TZ=UTC HOME="$scratch/home" "${passed[@]}" \
        XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
        XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb \
        xvfb-run --server-num="$first" --auto-servernum --error-file="$scratch/xvfb.log" \
        --server-args="-screen 0 1600x1000x24 -nolisten tcp -noreset" \
        bash -c 'log=$1; shift; for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && exec "$@"; sleep 0.1; done
                 echo "the virtual X server $DISPLAY did not answer within 10 s:" >&2; tail -n 20 "$log" >&2; exit 1' \
        desktop-session "$scratch/xvfb.log" dbus-run-session --config-file="$scratch/session.conf" -- \
        "$script" --inside "$program" "$scratch" || status=$?
    exit "$status"
}

wait_for_window() {
    local window=""
    for _ in $(seq 1 300); do
        if ! kill -0 "$1" 2>/dev/null; then
            echo "ferrowind ended before showing a window" >&2
            xwininfo -root >/dev/null 2>&1 ||
                { echo "the virtual X server $DISPLAY no longer answers; its messages:" >&2; tail -n 20 "${scratch:-}/xvfb.log" >&2 2>/dev/null; }
            return 1
        fi
        window=$(xwininfo -root -tree 2>/dev/null | grep -m1 '("ferrowind" ' || true)
        [[ -n "$window" ]] && { awk '{print $1}' <<<"$window"; return 0; }
        sleep 0.1
    done
    echo "no window of class ferrowind within 30 s" >&2
    return 1
}

# A program's first connection to the fresh virtual server is refused now and then ("could not connect to
# display"; the server answers before and after), which no desktop does: such a start is made once more, and
# said, rather than failing the run on the server's account. The reset of a server whose last client left
# (which -noreset above turns off) is the likely cause; the server's messages are shown each time it happens.
start_with_window() {
    local log=$1 attempt from
    shift
    refused_app=""
    for attempt in 1 2; do
        from=$(stat -c %s "$log" 2>/dev/null || echo 0)
        "$@" >>"$log" 2>&1 &
        app=$!
        window=$(wait_for_window "$app" 2>&1) && return 0
        ((attempt == 1)) && tail -c +$((from + 1)) "$log" | grep -q 'could not connect to display' &&
            xwininfo -root >/dev/null 2>&1 || return 1
        wait "$app" 2>/dev/null || true
        refused_app=$app
        echo "the virtual X server $DISPLAY refused the program's connection and answers again: started once more;" \
             "its messages:" >&2
        tail -n 20 "${scratch:-}/xvfb.log" >&2 2>/dev/null || true
    done
    return 1
}

wait_for_idle() {
    for _ in $(seq 1 300); do
        kill -0 "$1" 2>/dev/null || { echo "ferrowind ended before its agent socket answered" >&2; return 1; }
        grep -q '"state": "idle"' <<<"$(timeout 10 "$binary" status --json 2>/dev/null || true)" && return 0
        sleep 0.1
    done
    echo "the agent socket did not answer within 30 s" >&2
    return 1
}

wait_for_scan() {
    local deadline=$((SECONDS + $2)) status=""
    while ((SECONDS < deadline)); do
        timeout 40 "$binary" wait --timeout 30 --json >/dev/null 2>&1 || true
        status=$(timeout 10 "$binary" status --json 2>&1 || true)
        grep -q '"state": "done"' <<<"$status" && grep -qF "\"$1\"" <<<"$status" && return 0
        sleep 0.2
    done
    echo "last status: $status" >&2
    return 1
}

quit_program() {
    local status=""
    kill -TERM "$1"
    for _ in $(seq 1 100); do
        if ! kill -0 "$1" 2>/dev/null; then
            status=0
            wait "$1" || status=$?
            break
        fi
        sleep 0.1
    done
    [[ -n "$status" ]] || { kill -KILL "$1"; echo "ferrowind did not quit within 10 s of SIGTERM" >&2; return 1; }
    [[ $status -eq 0 ]] || { echo "ferrowind quit with status $status" >&2; return 1; }
}

permissions_bind() {
    bound=()
    ((EUID == 0)) || return 0
    command -v setpriv >/dev/null || { echo "the program runs as root, and setpriv is not installed" >&2; return 1; }
    local passing=-dac_override,-dac_read_search probe seen
    local dropped=(setpriv "--inh-caps=$passing" "--bounding-set=$passing")
    # Proven on a folder of mode 000: root without those capabilities may not list it, as its owner may not.
    # A setpriv that fails prints nothing, and counts as no way.
    probe=$(mktemp -d /tmp/fw-probe.XXXXXX)
    chmod 000 "$probe"
    seen=$("${dropped[@]}" sh -c 'test -r "$1" && test -x "$1" && echo readable || echo refused' sh "$probe" 2>&1 || true)
    rmdir "$probe"
    [[ "$seen" == refused ]] ||
        { echo "the program runs as root, and root here keeps reading a folder of mode 000 under setpriv (${seen:-no answer})" >&2; return 1; }
    bound=("${dropped[@]}")
}

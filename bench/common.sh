# Shared by the benchmarks that watch programs on a virtual screen; sourced, never run.

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# User + system clock ticks the processes used so far, summed; a process gone by now counts nothing.
cpu_ticks() { # pid...
    local p stat fields total=0
    for p in "$@"; do
        stat=$(cat "/proc/$p/stat" 2>/dev/null) || continue
        stat=${stat##*) } # after the command's name
        read -r -a fields <<<"$stat"
        total=$((total + fields[11] + fields[12]))
    done
    echo "$total"
}
ticks_per_second=$(getconf CLK_TCK)
seconds_of() { awk -v t="$1" -v h="$ticks_per_second" 'BEGIN { printf "%.3f", t / h }'; }

# A virtual screen on the first free display, with a tray (trayer) for the icons, and with "compositor"
# a compositor too, as on a desktop. Sets DISPLAY and xvfb_pid; adds what it starts to the caller's pids.
start_screen() { # [compositor]
    local n=90 _
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    pids+=($!)
    if [ "${1:-}" = compositor ]; then
        xcompmgr >/dev/null 2>&1 &
        pids+=($!)
    fi
    for _ in $(seq 50); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.1; done
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
}

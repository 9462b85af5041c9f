# Sourced: start_xvfb runs a virtual X display on a free number, which the server picks
# itself (-displayfd), so displays started side by side never meet; it exports DISPLAY.
# stop_xvfb ends it.
start_xvfb() {
    local number_file
    number_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
    MG_XVFB_PID=$!
    # The server writes its number once it accepts connections.
    for _ in $(seq 100); do
        if [ -n "$(head -n 1 "$number_file")" ]; then
            export DISPLAY=":$(head -n 1 "$number_file")"
            rm -f "$number_file"
            return 0
        fi
        kill -0 "$MG_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    echo "xvfb: no virtual display started" >&2
    return 1
}

# It waits for the server to end: a server still ending removes its socket after a new one
# may have taken its number, and the new display then cannot be reached.
stop_xvfb() {
    if [ -n "${MG_XVFB_PID:-}" ]; then
        kill "$MG_XVFB_PID" 2>/dev/null
        wait "$MG_XVFB_PID" 2>/dev/null
    fi
    MG_XVFB_PID=
}

# Sourced by the packaging tests: a screen of the test's own (Xvfb), stopped
# when the script ends, however it ends (a signal, or the script killed: the
# server gets SIGTERM when its parent goes).
#   start_own_screen WIDTHxHEIGHT FOLDER   sets own_display (":N")
own_screen_pid=""
stop_own_screen() {
  [ -n "$own_screen_pid" ] && kill "$own_screen_pid" 2>/dev/null && wait "$own_screen_pid" 2>/dev/null
  own_screen_pid=""
}
trap stop_own_screen EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
start_own_screen() {
  local file="$2/display"
  rm -f "$file"
  setpriv --pdeathsig TERM Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$file" 2>/dev/null &
  own_screen_pid=$!
  # The server names its display once it is ready.
  until [ -s "$file" ]; do
    kill -0 "$own_screen_pid" 2>/dev/null || { echo "Xvfb did not start"; return 1; }
    sleep 0.1
  done
  own_display=":$(cat "$file")"
}

#!/bin/sh
# Runs a command on an X display of its own: a fresh Xvfb on a display number
# the server picks itself, so that any number of these run side by side, with
# openbox managing the windows, as on a learner's desktop, unless
# --no-window-manager is given. Both are stopped when the command ends.
#   on_own_display.sh [--no-window-manager] <command> [argument...]
# Exits 77 (skipped) when Xvfb or openbox is not installed.
set -u
manager=openbox
if [ "${1:-}" = "--no-window-manager" ]; then
  manager=""
  shift
fi
for tool in Xvfb xprop $manager; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on_own_display: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done

work=$(mktemp -d)
server=""
manager_pid=""
stop() {
  [ -z "$manager_pid" ] || kill "$manager_pid" 2>/dev/null
  [ -z "$server" ] || kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT

# Polls `condition` for up to 10 s while process `pid` lives; gives up with its log.
#   wait_until <pid> <name> <log> <condition...>
wait_until() {
  pid=$1 name=$2 log=$3
  shift 3
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "on_own_display: $name did not start" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.05
  done
}
has_display_number() { [ -s "$work/display" ]; }
has_window_manager() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# Xvfb writes the display's number to the descriptor once it takes clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
wait_until "$server" Xvfb "$work/xvfb.log" has_display_number
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

if [ -n "$manager" ]; then
  # The system's own settings, whatever the user's may say.
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/wm.log" 2>&1 &
  manager_pid=$!
  # Managing once it has announced itself on the root window.
  wait_until "$manager_pid" openbox "$work/wm.log" has_window_manager
fi

QT_QPA_PLATFORM=xcb "$@"

# Sourced: starts a private virtual display and exports DISPLAY; the caller kills $KVT_XVFB_PID when done.
# Xvfb picks a free display number itself and reports it on a pipe (-displayfd), so two runs started at
# the same moment never race for the same number, as they could when choosing one from the lock files.
kvt_start_xvfb() {
  local fifo number=
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 </dev/null &
  KVT_XVFB_PID=$!
  # The read ends once Xvfb has written the number (or has died, closing the pipe).
  read -r number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "xvfb: the virtual display did not start" >&2
    return 1
  fi
  export DISPLAY=:$number
}

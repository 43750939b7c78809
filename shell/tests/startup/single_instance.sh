#!/usr/bin/env bash
# A second shell started while one runs ends at once with exit code 1, also through the
# supervisor, which says why; the first keeps running with no window, and a plain kill ends it as
# a quit does. A supervised shell that dies of a signal comes back holding the lock; a stop signal
# to the supervisor ends both and frees the lock; a plain kill of a supervised shell ends both as
# well.
set -euo pipefail
shell_binary=$1
supervisor_binary=$2
scratch=$(mktemp -d)
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export LOCALAPPDATA="$scratch/localappdata" XDG_RUNTIME_DIR="$scratch/runtime"
# How long a start may take: a machine busy with other suites loads the shell slowly.
patience=60
mkdir -p "$LOCALAPPDATA" "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

# The first shell runs under a watcher that writes how it ended: "exit N" or "signal N".
python3 -c '
import subprocess, sys
code = subprocess.call(sys.argv[2:])
open(sys.argv[1], "w").write("signal %d" % -code if code < 0 else "exit %d" % code)
' "$scratch/first.ended" "$shell_binary" >"$scratch/first.log" 2>&1 &
watcher=$!
pids+=("$watcher")
lock="$XDG_RUNTIME_DIR/Local.VornikWinSidebar.lock"
# Whether a process holds the lock, as the kernel lists it: trying the lock would take it for a
# moment and turn away a shell that starts just then.
lock_held() {
  [ -e "$lock" ] || return 1
  awk -v inode="$(stat -c %i "$lock")" '$2 == "FLOCK" && $6 ~ (":" inode "$") { held = 1 }
    END { exit !held }' /proc/locks
}
wait_for_lock() {
  for _ in $(seq $((patience * 10))); do
    if lock_held; then return 0; fi
    sleep 0.1
  done
  echo "$1 never took the lock"
  exit 1
}
wait_for_lock "the first shell"
first=$(pgrep -P "$watcher" -x vornik-sidebar)
# The shell takes the lock before it sets up the rest; a kill before it catches stop signals
# would end it by the signal. The kernel lists the signals a process catches in SigCgt.
catches_stop_signal() {
  local caught
  caught=$(awk '$1 == "SigCgt:" { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && (( (16#$caught >> (15 - 1)) & 1 ))
}
for _ in $(seq $((patience * 10))); do
  if catches_stop_signal "$first"; then break; fi
  sleep 0.1
done
catches_stop_signal "$first" || { echo "the first shell never caught the stop signal"; exit 1; }

for program in "$shell_binary" "$supervisor_binary"; do
  set +e
  timeout "$patience" "$program" 2>"$scratch/second.err"
  second=$?
  set -e
  [ "$second" -eq 1 ] || { echo "second start of $program ended with $second, not 1"; exit 1; }
done
# The supervisor says why it ends.
grep -qx "another sidebar shell is running" "$scratch/second.err" || {
  echo "the second supervisor did not say why it ended:"; cat "$scratch/second.err"; exit 1; }
sleep 1
kill -0 "$first" || { echo "the first shell did not keep running"; cat "$scratch/first.log"; exit 1; }
kill "$first"
wait "$watcher"
[ "$(cat "$scratch/first.ended")" = "exit 143" ] || {
  echo "a plain kill ended the shell by $(cat "$scratch/first.ended"), not as a quit"; exit 1; }

# The supervisor runs the shell beside it; one killed outright is started again.
supervised_shell() { pgrep -P "$supervisor" -x vornik-sidebar || true; }
bin="$scratch/bin"
mkdir -p "$bin"
cp "$shell_binary" "$bin/vornik-sidebar"
cp "$supervisor_binary" "$bin/vornik-sidebar-supervisor"
"$bin/vornik-sidebar-supervisor" >"$scratch/supervised.log" 2>&1 &
supervisor=$!
pids+=("$supervisor")
wait_for_lock "the supervised shell"
killed=$(supervised_shell)
[ -n "$killed" ] || { echo "the supervisor runs no shell"; exit 1; }
kill -KILL "$killed"
for _ in $(seq $((patience * 10))); do
  again=$(supervised_shell)
  if [ -n "$again" ] && [ "$again" != "$killed" ] && lock_held; then break; fi
  sleep 0.1
done
[ -n "$again" ] && [ "$again" != "$killed" ] || {
  echo "the killed shell was not started again"; cat "$scratch/supervised.log"; exit 1; }
wait_for_lock "the shell started again"

set +e
kill -TERM "$supervisor"
timeout 30 tail --pid="$supervisor" -f /dev/null
wait "$supervisor"
stopped=$?
set -e
[ "$stopped" -eq 143 ] || [ "$stopped" -eq 0 ] || { echo "the supervisor ended with $stopped"; exit 1; }
if kill -0 "$again" 2>/dev/null; then echo "the shell outlived its stopped supervisor"; exit 1; fi
! lock_held || { echo "the lock is still held"; exit 1; }

"$bin/vornik-sidebar-supervisor" >"$scratch/killed.log" 2>&1 &
supervisor=$!
pids+=("$supervisor")
wait_for_lock "the shell of another supervisor"
shell=$(supervised_shell)
kill "$shell"
set +e
timeout "$patience" tail --pid="$supervisor" -f /dev/null || kill -KILL "$supervisor"
wait "$supervisor"
ended=$?
set -e
[ "$ended" -eq 143 ] || { echo "after a plain kill of its shell the supervisor ended with $ended"
  cat "$scratch/killed.log"; exit 1; }
! lock_held || { echo "a shell was started again after a plain kill"; exit 1; }

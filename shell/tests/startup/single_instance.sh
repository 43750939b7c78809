#!/usr/bin/env bash
# A second shell started while one runs ends at once with exit code 1; the first keeps running
# with no window.
set -euo pipefail
shell_binary=$1
scratch=$(mktemp -d)
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export LOCALAPPDATA="$scratch/localappdata" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$LOCALAPPDATA" "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

"$shell_binary" >"$scratch/first.log" 2>&1 &
first=$!
pids+=("$first")
lock="$XDG_RUNTIME_DIR/Local.VornikWinSidebar.lock"
for _ in $(seq 100); do
  if [ -e "$lock" ] && ! flock -n "$lock" true; then break; fi
  sleep 0.1
done
if flock -n "$lock" true; then
  echo "the first shell never took the lock"
  exit 1
fi

set +e
timeout 10 "$shell_binary"
second=$?
set -e
[ "$second" -eq 1 ] || { echo "second start ended with $second, not 1"; exit 1; }
sleep 1
kill -0 "$first" || { echo "the first shell did not keep running"; cat "$scratch/first.log"; exit 1; }

#!/usr/bin/env bash
# Compares the streams of two sweeps, part by part: the first command line's (the WebAssembly
# build under node) with the second's (the native build's, of the same back end).
set -euo pipefail
web=$1 native=$2
if [ ! -x "$native" ]; then
  echo "no native sweep at $native: build it with script/setup dev" >&2
  exit 1
fi
failed=0
for part in rotation projection; do
  ours=$($web "$part" | sha256sum | cut -d' ' -f1)
  theirs=$("$native" "$part" | sha256sum | cut -d' ' -f1)
  if [ "$ours" = "$theirs" ]; then
    echo "same stream: $part $ours"
  else
    echo "DIFFERENT: $part $ours (native $theirs)"
    failed=1
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Makes the sample store in the home folder when it is missing, runs the rsi2_pullback example on
# it and prints the headline figures and where the run folder is.
#   usage: scripts/run-sample.sh <build folder>
set -euo pipefail

build=${1:-build}
qlm="$build/engine/qlm"
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${QUILLMAR_HOME:-}" ]; then
  home=$QUILLMAR_HOME
else
  data_home=${XDG_DATA_HOME:-}
  case "$data_home" in
    /*) ;;
    *) data_home="$HOME/.local/share" ;;
  esac
  home="$data_home/Quillmar"
fi

store="$home/Data/Sample/store"
if [ ! -f "$store/store.json" ]; then
  if [ -d "$store" ] && [ -n "$(ls -A "$store")" ]; then
    echo "$store holds files but no complete store: move it away to make the sample again." >&2
    exit 1
  fi
  echo "Making the sample store in $store"
  mkdir -p "$(dirname "$store")"
  "$qlm" synth sample "$store" > /dev/null
fi

out="$home/runs/$(date -u +%Y%m%d-%H%M%S)-rsi2_pullback"
"$qlm" run "$root/resources/examples/rsi2_pullback.qlm" --store "$store" --out "$out"

#!/usr/bin/env bash
# Starts Quillmar on the sample project, made in <home>/Projects/Sample when it is missing. A
# Quillmar already running on this home folder is brought forward with the sample instead.
# Without a display, says so and runs the sample backtest in the terminal.
#   usage: scripts/run-app.sh <build folder>
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quillmar needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); running the sample backtest in the terminal instead."
  exec bash "$root/scripts/run-sample.sh" "$build"
fi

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

# An existing sample is opened as any project is; a missing one is made by Quillmar itself, as
# the welcome window's "Create Sample Project" makes it.
if [ -e "$home/Projects/Sample" ]; then
  exec "$build/app/quillmar" "$home/Projects/Sample"
fi
exec "$build/app/quillmar" --sample

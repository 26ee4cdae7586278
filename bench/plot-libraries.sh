#!/usr/bin/env bash
# Qt Charts beside QCustomPlot on the Analysis window's trend plot with 86 400 points: the time to
# fill it, the time per appended point (append, drop the oldest, rescale, draw 800 x 300), and the
# resident memory it adds. Each library runs in a process of its own.
#
# Usage: bench/plot-libraries.sh
#   Needs libqcustomplot-dev (a dependency of Tavric) and qt6-charts-dev (not one: QCustomPlot
#   drew the trend about twice as fast with less memory, and has error bars and log axes;
#   install it by hand to run this comparison again).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags=(-std=c++20 -O2 -fPIC)
g++ "${flags[@]}" -DPLOT_QTCHARTS PlotLibraries.cpp -o "$work/qtcharts" \
  $(pkg-config --cflags Qt6Charts Qt6Widgets) -lQt6Charts -lQt6Widgets -lQt6Gui -lQt6Core
g++ "${flags[@]}" -DPLOT_QCUSTOMPLOT PlotLibraries.cpp -o "$work/qcustomplot" \
  $(pkg-config --cflags Qt6Widgets Qt6PrintSupport) -lQCustomPlotQt6 -lQt6PrintSupport -lQt6Widgets -lQt6Gui \
  -lQt6Core

export QT_QPA_PLATFORM=offscreen
printf '%-12s %12s %20s %14s\n' library "fill (ms)" "per point (ms)" "memory (MB)"
for library in qtcharts qcustomplot; do
  read -r name fill append before after < <("$work/$library" 2>/dev/null)
  awk -v n="$name" -v f="$fill" -v a="$append" -v b="$before" -v r="$after" \
    'BEGIN { printf "%-12s %12.1f %20.3f %14.1f\n", n, f, a, r - b }'
done

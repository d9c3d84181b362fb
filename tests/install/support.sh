# shellcheck shell=bash
# What the install tests share: their start under a private Xvfb, their
# steps and failures, the tree an install must leave, and the checks of the
# installed program. Sourced by each test; then `begin_test SCRIPT ARGS...`.

source_root=$(cd "$here/../.." && pwd)
current_step=
[ -z "${INSTALL_ARTEFACTS:-}" ] || mkdir -p "$INSTALL_ARTEFACTS"
step() { current_step=$1; echo "== step: $1"; }
# fail MESSAGE — ends the test at the current step, with a screenshot when it has a display.
fail() {
  if [ -n "${DISPLAY:-}" ] && [ -n "${INSTALL_ARTEFACTS:-}" ]; then
    import -window root "$INSTALL_ARTEFACTS/failed-${current_step// /-}.png" 2>/dev/null
  fi
  echo "INSTALL TEST FAILED at step \"$current_step\": $*" >&2
  exit 1
}

# The files an install leaves below its prefix, sorted, one a line.
expected_tree() { LC_ALL=C sort "$here/expected-tree.txt"; }

# installed_tree ROOT -> the files and links below ROOT, as expected_tree gives them
installed_tree() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }

# check_depends_cover EXECUTABLE DEPENDS — every library the executable links
# directly belongs to a package that DEPENDS (a control field) names.
check_depends_cover() {
  local lib owners named
  # The package names of the field, alternatives included, without versions.
  named=$(tr ',|' '\n\n' <<<"$2" | sed 's/^ *//; s/[ :(].*//' | sort -u)
  for lib in $(objdump -p "$1" | awk '/NEEDED/ {print $2}'); do
    owners=$(dpkg -S "*/$lib" 2>/dev/null | cut -d: -f1 | tr ',' '\n' | sed 's/^ *//' | sort -u)
    [ -n "$(comm -12 <(echo "$owners") <(echo "$named"))" ] ||
      fail "$lib (from $(echo ${owners:-no package})) is in no package of Depends: $2"
  done
}

# wait_for_exit PID SECONDS -> the program's exit status; fails when it still runs
wait_for_exit() {
  for _ in $(seq $(( $2 * 10 ))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "the program still runs $2 s after Escape"
  wait "$1"
}

# close_main_window WID — Escape with the focus in "Tag Filter:" (the render
# pane keeps every key it gets).
close_main_window() { xdo_focus "$1"; xdo_click "$1" 120 460; xdotool key Escape; }

# begin_test SCRIPT BUILD_FOLDER — runs SCRIPT again under its own Xvfb with
# a fresh HOME (scripts/xrun.sh) unless it already is, then sets `build`,
# `work` (a scratch folder removed at the end) and the xdo helpers. A program
# the test started as `pid` is killed at the end.
begin_test() {
  local script=$1
  shift
  if [ -z "${DRAVENMOSS_INSTALL_DISPLAY:-}" ]; then
    DRAVENMOSS_INSTALL_DISPLAY=1 exec "$source_root/scripts/xrun.sh" -- bash "$script" "$@"
  fi
  [ $# -eq 1 ] || { echo "usage: $(basename "$script") BUILD_FOLDER" >&2; exit 2; }
  build=$(realpath "$1")
  . "$source_root/tests/e2e/xdo.sh"
  work=$(mktemp -d /tmp/dravenmoss-install.XXXXXX)
  pid=
  trap end_test EXIT
}
end_test() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null; fi
  rm -rf "$work"
}

# start_from_menu PREFIX — runs the command of PREFIX's menu entry as the menu
# does (from HOME, PREFIX/bin on the PATH), with its output in `out` and
# `err`; waits for the main window (`wid`) at the shipped config.ini's size.
start_from_menu() {
  local command
  # started with no file chosen, the menu drops its field codes (%F and the like)
  command=$(sed -n 's/^Exec=//p' "$1/share/applications/org.dravenmoss.Dravenmoss.desktop" | sed 's/ *%[fFuU]//g')
  out=$work/stdout.txt
  err=$work/stderr.txt
  # shellcheck disable=SC2086  # the command line splits into words as the menu splits it
  (cd "$HOME" && PATH=$1/bin:$PATH exec $command >"$out" 2>"$err") &
  pid=$!
  wid=$(xdo_window '^Dravenmoss$') || fail "no main window; stderr: $(cat "$err")"
  [ "$(xdo_size "$wid")" = 1010x720 ] || fail "main window is $(xdo_size "$wid"), the shipped config.ini says 1010x720"
}

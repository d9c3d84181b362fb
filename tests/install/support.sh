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

# The files an install leaves below its prefix, sorted, one a line; the command
# line program and its manual page once the build has it.
expected_tree() {
  { cat "$here/expected-tree.txt"
    [ ! -e "$build/dravenmoss-cli" ] || grep -qx bin/dravenmoss-cli "$here/expected-tree.txt" || echo bin/dravenmoss-cli
    [ ! -e "$build/dravenmoss-cli" ] || echo share/man/man1/dravenmoss-cli.1.gz
  } | LC_ALL=C sort -u
}

# check_manual_pages PREFIX — every command in PREFIX/bin has a manual page in
# share/man/man1 that man reads without a warning and whose NAME line names it.
check_manual_pages() {
  local command page name
  for command in "$1"/bin/*; do
    command=$(basename "$command")
    page=$1/share/man/man1/$command.1.gz
    [ -f "$page" ] || fail "no manual page for $command"
    name=$(lexgrog "$page" 2>&1) || fail "lexgrog: $name"
    [[ $name == *"\"$command - "* ]] || fail "the manual page of $command names \"$name\""
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man-warnings.txt" ||
      fail "man -l $page failed: $(cat "$work/man-warnings.txt")"
    [ ! -s "$work/man-warnings.txt" ] || fail "man warns about $command.1: $(cat "$work/man-warnings.txt")"
    grep -q "^SYNOPSIS" "$work/man.txt" || fail "the manual page of $command has no SYNOPSIS"
    [ "$command" != dravenmoss-cli ] || check_cli_page "$1/bin/$command"
  done
}

# check_cli_page PROGRAM — the command line's page (rendered in $work/man.txt)
# lists the very commands its --help lists, and describes every option there.
check_cli_page() {
  local help listed described option
  help=$("$1" --help) || fail "$1 --help failed"
  # "tag add" is one command of two words.
  listed=$(sed -n '/^Commands:/,/^$/{/^  [a-z]/p}' <<<"$help" | awk '{print ($1 == "tag") ? $1 " " $2 : $1}')
  described=$(sed -n '/^COMMANDS/,/^EXIT STATUS/{/^       [a-z]/p}' "$work/man.txt" |
    awk '{print ($1 == "tag") ? $1 " " $2 : $1}')
  [ -n "$listed" ] && [ "$described" = "$listed" ] ||
    fail "the page of dravenmoss-cli describes the commands \"$(echo $described)\", its --help lists \"$(echo $listed)\""
  for option in $(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -o '^  --[a-z-]*'); do
    grep -q -- "^       $option\b" "$work/man.txt" || fail "the page of dravenmoss-cli does not describe $option"
  done
}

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
# check_thumbnailer PREFIX — the thumbnailer entry names the installed program,
# which draws a model from the shaders under PREFIX/share with no display, and
# refuses a damaged model with a non-zero status and no output.
check_thumbnailer() {
  local entry=$1/share/thumbnailers/dravenmoss.thumbnailer models=$work/thumbnailer-models
  [ "$(head -1 "$entry")" = "[Thumbnailer Entry]" ] || fail "the thumbnailer entry has no [Thumbnailer Entry] group"
  grep -qxF "TryExec=dravenmoss-thumbnailer" "$entry" || fail "the thumbnailer entry's TryExec is not dravenmoss-thumbnailer"
  grep -qxF "Exec=dravenmoss-thumbnailer -s %s %u %o" "$entry" || fail "the thumbnailer entry's Exec differs"
  python3 "$source_root/tests/e2e/make_fixture.py" "$models" || fail "fixture generator failed"
  (cd / && env -u DISPLAY "$1/bin/dravenmoss-thumbnailer" -s 128 "file://$models/Printer/bracket.stl" "$work/thumb.png") ||
    fail "the installed thumbnailer failed"
  [ "$(identify -format %wx%h "$work/thumb.png")" = 128x128 ] || fail "the thumbnail is not 128x128"
  local centre
  centre=$(python3 "$source_root/tests/e2e/pixels.py" not-colour "$work/thumb.png" 32 32 64 64 127,127,255) ||
    fail "pixels.py failed"
  [ "$centre" -gt 1000 ] || fail "the thumbnail shows no model ($centre pixels drawn)"
  printf 'solid broken\nfacet\n' >"$work/broken.stl"
  if env -u DISPLAY "$1/bin/dravenmoss-thumbnailer" -s 128 "$work/broken.stl" "$work/broken.png" 2>/dev/null; then
    fail "the thumbnailer succeeded on a damaged model"
  fi
  [ ! -e "$work/broken.png" ] || fail "the thumbnailer left an output for a damaged model"
}

# check_mime_types PREFIX — the menu entry and the thumbnailer entry list the four
# model types, each known to the MIME database once PREFIX's definitions are in
# it (as shared-mime-info's trigger on share/mime/packages puts them on a real
# system; here in a copy, so the install stays as the package left it), and a
# .ply file is found to be model/x-ply.
check_mime_types() {
  local entry type data=$work/mime-data
  mkdir -p "$data/mime"
  cp -r "$1/share/mime/packages" "$data/mime/"
  update-mime-database "$data/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
  for entry in "$1/share/applications/org.dravenmoss.Dravenmoss.desktop" "$1/share/thumbnailers/dravenmoss.thumbnailer"; do
    [ "$(sed -n 's/^MimeType=//p' "$entry")" = "model/stl;model/obj;model/3mf;model/x-ply;" ] ||
      fail "$(basename "$entry") lists $(sed -n 's/^MimeType=//p' "$entry")"
    for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
      cat "$data/mime/types" /usr/share/mime/types | grep -qxF "$type" || fail "no MIME type $type in the database"
    done
  done
  # Only what the system's database lacks is defined here.
  for type in $(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$1/share/mime/packages/dravenmoss.xml"); do
    ! grep -qxF "$type" /usr/share/mime/types || fail "$type is defined again; the system's database has it"
  done
  printf 'ply\nformat ascii 1.0\nelement vertex 0\nend_header\n' >"$work/found.ply"
  type=$(XDG_DATA_DIRS=$data:/usr/share gio info -a standard::content-type "$work/found.ply" | sed -n 's/.*content-type: //p')
  [ "$type" = model/x-ply ] || fail "gio finds $type for a .ply file"
}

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

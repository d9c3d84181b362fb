#!/usr/bin/env bash
# The installer under Wine, as a user meets it: a silent install, the program
# started with the Start-menu entry's command, the user's folder it makes, a
# catalogue created there through the program's own chooser (checked with
# sqlite3), and a silent uninstall that leaves that folder. Needs a display: run it
# under scripts/xrun.sh.
#
#   tests/windows/install-journey.sh BUILD_FOLDER
set -uo pipefail
build=$(cd "${1:?usage: install-journey.sh BUILD_FOLDER}" && pwd)
installer=$build/dravenmoss-1.0-win64.exe
work=$build/wine-journey
rm -rf "$work"
mkdir -p "$work"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/prefix
wineboot -i >/dev/null 2>&1

failures=0
check() {  # description command...
  local what=$1
  shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
unix() { winepath -u "$1" 2>/dev/null; }
. "$(dirname "$0")/../e2e/xdo.sh"
programs=$(unix 'C:\Program Files\Dravenmoss')
data=$(unix "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Dravenmoss")

echo "== install (silent)"
wine "$installer" /S
wineserver -w
check "the program, its launcher and thumbnailer, shaders, config.ini and licenses.txt are under Program Files" \
  test -f "$programs/dravenmoss.exe" -a -f "$programs/dravenmoss-launch.exe" -a -f "$programs/dravenmoss-thumbnailer.exe" \
  -a -f "$programs/shaders/model_loading.vs" -a -f "$programs/config.ini" -a -f "$programs/licenses.txt"
link=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Dravenmoss.lnk' | head -1)
check "the Start menu has a Dravenmoss entry" test -n "$link"
check "the entry runs the launcher" grep -aq 'dravenmoss-launch.exe' "$link"
for extension in .stl .obj .3mf .ply; do
  check "\"Open with Dravenmoss\" is offered for $extension" \
    sh -c "wine reg query 'HKLM\\Software\\Classes\\$extension\\OpenWithProgids' 2>/dev/null | grep -q Dravenmoss.Model"
  check "$extension keeps its default program" \
    sh -c "! wine reg query 'HKLM\\Software\\Classes\\$extension' /ve 2>/dev/null | grep -q Dravenmoss"
done

echo "== start from the Start-menu entry's command"
wine "$programs/dravenmoss-launch.exe" &
for _ in $(seq 100); do
  xdotool search --name '^Dravenmoss$' >/dev/null 2>&1 && break
  sleep 0.2
done
check "the main window opens" sh -c "xdotool search --name '^Dravenmoss$' >/dev/null 2>&1"
check "the user's folder got the shipped config.ini" cmp -s "$programs/config.ini" "$data/config.ini"

echo "== create a catalogue"
# The chooser opens in the working folder, the user's: a bare name lands there.
wid=$(xdotool search --name '^Dravenmoss$' | head -1)
sleep 1
xdo_menu "$wid" 1 2
chooser=$(xdo_window '^Open or Create Database$')
check "File/Select Database opens the chooser" test -n "$chooser"
if [ -n "$chooser" ]; then
  sleep 1   # Wine maps the dialog a moment after it names it
  xdo_focus "$chooser" 2>/dev/null
  xdo_type catalogue
  eval "$(xdotool getwindowgeometry --shell "$chooser")"
  xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 55)) click 1   # Save
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + 487)) $((Y + 305)) click 1                   # the question's "Create"
  sleep 2
fi
echo "[Settings]" >>"$data/config.ini"   # the user's edit, which must survive
wineserver -k
wait
# Read once the program is gone: Wine's file locks are its own, not the ones sqlite3 honours.
check "the catalogue is made in the user's folder with its three tables" \
  sh -c "[ \"\$(sqlite3 '$data/catalogue.db' \"SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)\")\" = 'FileTagIntersection Files Tags' ]"

echo "== uninstall (silent)"
wine "$programs/Uninstall.exe" /S
wineserver -w
sleep 2   # the uninstaller finishes from a copy of itself
wineserver -w
check "the program is gone" test ! -e "$programs/dravenmoss.exe"
check "the Open-with entries are gone" sh -c "! wine reg query 'HKLM\\Software\\Classes\\Dravenmoss.Model' >/dev/null 2>&1"
check "the user's catalogue and config.ini stay" sh -c "[ \"\$(sqlite3 '$data/catalogue.db' 'SELECT count(*) FROM sqlite_master')\" -ge 3 ] && grep -q '^\[Settings\]$' '$data/config.ini'"
wineserver -k 2>/dev/null

echo "install journey under Wine: $failures failed"
[ "$failures" = 0 ]

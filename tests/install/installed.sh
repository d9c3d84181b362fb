#!/usr/bin/env bash
# The program as `cmake --install` leaves it: the tree in a DESTDIR, the menu
# entry and metadata as the desktop's validators see them, the launcher's
# data folder, and the menu entry's command run with a fresh HOME under its
# own Xvfb: the window at the shipped size, a catalogue created, an import,
# a model shown (the shaders found under share/), and every file the program
# writes under $XDG_DATA_HOME/dravenmoss/. With INSTALL_ARTEFACTS set, a
# failed step leaves a screenshot there.
#
#   installed.sh BUILD_FOLDER
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/support.sh"
begin_test "$0" "$@"
root=$work/root
prefix=$root/usr
app_id=org.dravenmoss.Dravenmoss

step "install into a DESTDIR"
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -5 "$work/install.log")"
diff <(expected_tree) <(installed_tree "$prefix") >"$work/tree.diff" || fail "installed tree differs (< expected, > installed):
$(cat "$work/tree.diff")"
[ -x "$prefix/bin/dravenmoss" ] && [ -x "$prefix/bin/dravenmoss-launch" ] && [ -x "$prefix/bin/dravenmoss-thumbnailer" ] && [ -x "$prefix/bin/dravenmoss-cli" ] || fail "bin/ holds a file that is not executable"
cmp -s "$source_root/config.ini" "$prefix/share/dravenmoss/config.ini" || fail "the installed config.ini is not the shipped one"
version=$("$prefix/bin/dravenmoss" --version) || fail "the installed program's --version failed"
[[ $version =~ ^Dravenmoss\ [0-9]+(\.[0-9]+)+$ ]] || fail "--version printed \"$version\""
version=${version#Dravenmoss }
[ "$("$prefix/bin/dravenmoss-cli" --version)" = "dravenmoss-cli $version" ] || fail "the installed dravenmoss-cli --version differs from the program's"

step "menu entry and metadata"
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not version $version"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metadata launches no $app_id.desktop"
grep -qF "<project_license>MIT</project_license>" "$metainfo" || fail "the metadata states no MIT licence"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$app_id" ] || fail "the menu entry's icon is not $app_id"
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format %wx%h "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png")" = "${size}x$size" ] ||
    fail "the ${size}x$size icon has another size"
done
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "dravenmoss-launch %F" ] || fail "the menu entry runs \"$exec_line\", not the launcher with the chosen files"

step "launcher: the default data folder, copied once"
home=$work/home-default
mkdir -p "$home"
shipped=$prefix/share/dravenmoss/config.ini
out=$(cd / && env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/dravenmoss-launch" --version) || fail "the launcher failed"
[ "$out" = "Dravenmoss $version" ] || fail "the launcher's --version printed \"$out\""
cmp -s "$shipped" "$home/.local/share/dravenmoss/config.ini" || fail "no copy of the shipped config.ini in ~/.local/share/dravenmoss"
echo "; the user's own line" >>"$home/.local/share/dravenmoss/config.ini"
(cd / && HOME="$home" XDG_DATA_HOME=relative/place "$prefix/bin/dravenmoss-launch" --version >/dev/null) || fail "the second start failed"
grep -qF "; the user's own line" "$home/.local/share/dravenmoss/config.ini" || fail "a second start replaced the user's config.ini"
[ ! -e /relative ] && [ ! -e "$home/relative" ] || fail "a relative XDG_DATA_HOME was used"
ln -s "$prefix/bin/dravenmoss-launch" "$work/linked-launch"
out=$(HOME="$home" "$work/linked-launch" --version) && [ "$out" = "Dravenmoss $version" ] ||
  fail "the launcher started through a link printed \"$out\""

step "launcher: an old config.ini gains the shipped keys it lacks"
home=$work/home-old
old=$home/.local/share/dravenmoss/config.ini
mkdir -p "$(dirname "$old")"
printf '[Window]\nwidth = 1200\nheight = 720\n[Library]\nextensions = stl\n; mine\n[Library]\nextensions = obj\n' >"$old"
out=$(cd / && env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/dravenmoss-launch" --version) || fail "the launcher failed"
# What it adds is every key of the shipped config.ini the user's lacks, in the shipped order.
shipped=$prefix/share/dravenmoss/config.ini
added=$(awk '/^\[/{section=$0; next} /^[a-z_]+ *=/{key=$1; if (!(section == "[Window]" && (key == "width" || key == "height")) &&
                                                    !(section == "[Library]" && key == "extensions")) { printf "%s%s %s", sep, section, key; sep = ", " }}' "$shipped")
[ -n "$added" ] || fail "no keys read from $shipped"
[ "$out" = "dravenmoss-launch: added to $old what the shipped one has and it lacked: $added
Dravenmoss $version" ] || fail "the launcher printed \"$out\""
# The user's lines stay as they were; the new key lands in the [Library] the program reads (the last).
awk '/^\[/{next} /^[a-z_]+ *=/{print "^" $1 " ="}' "$shipped" | grep -v -e '^^width' -e '^^height' -e '^^extensions' \
  >"$work/added-keys"
diff <(grep -v -e '^;' -e '^\[View\]' "$old" | grep -v -f "$work/added-keys") \
  <(printf '[Window]\nwidth = 1200\nheight = 720\n[Library]\nextensions = stl\n[Library]\nextensions = obj\n') ||
  fail "the user's config.ini changed: $(cat "$old")"
grep -qxF '; mine' "$old" || fail "the user's comment is gone: $(cat "$old")"
[ "$(sed -n '/^reopen = last$/=' "$old")" -gt "$(grep -n 'extensions = obj' "$old" | cut -d: -f1)" ] ||
  fail "reopen was not added to the last [Library]: $(cat "$old")"
for key in 'thumbnails = on' 'up = z' 'grid = on'; do
  grep -qxF "$key" "$old" || fail "no [View] $key added: $(cat "$old")"
done
out=$(cd / && env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/dravenmoss-launch" --version) && [ "$out" = "Dravenmoss $version" ] ||
  fail "a second start printed \"$out\""
[ -z "$(ls "$(dirname "$old")" | grep -v '^config.ini$')" ] || fail "the launcher left $(ls "$(dirname "$old")")"

step "launcher: a data folder that cannot be made"
: >"$work/a-file"
if XDG_DATA_HOME=$work/a-file "$prefix/bin/dravenmoss-launch" >"$work/out.txt" 2>"$work/err.txt"; then
  fail "the launcher succeeded without its folder"
fi
grep -qxF "dravenmoss-launch: cannot make the folder $work/a-file/dravenmoss" "$work/err.txt" || fail "stderr: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] && ! grep -q "config.ini" "$work/err.txt" || fail "the program was started anyway"

step "thumbnailer"
check_thumbnailer "$prefix"

step "manual pages"
check_manual_pages "$prefix"

step "start from the menu"
python3 "$source_root/tests/e2e/make_fixture.py" "$work/models" || fail "fixture generator failed"
export XDG_DATA_HOME=$HOME/data
data=$XDG_DATA_HOME/dravenmoss
start_from_menu "$prefix"

wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$wid" WM_CLASS | grep -qF "\"$wm_class\"" || fail "the window's $(xprop -id "$wid" WM_CLASS) lacks the menu entry's \"$wm_class\""

step "create a catalogue in the data folder"
xdo_menu "$wid" 1 2
chooser=$(xdo_dialog "$wid") || fail "no database chooser"
xdo_choose "$chooser" save "$data/mine" || fail "the database chooser did not take the name"
question=$(xdo_dialog "$wid") || fail "no question whether to create the database"
xdo_focus "$question"; xdotool key Return
xdo_gone "$question" || fail "the question stayed open"
for _ in $(seq 50); do [ -s "$data/mine.db" ] && break; sleep 0.1; done
[ -s "$data/mine.db" ] || fail "no catalogue $data/mine.db; files there: $(ls "$data")"

step "import and show a model"
xdo_menu "$wid" 1 1
chooser=$(xdo_dialog "$wid") || fail "no folder chooser"
xdo_choose "$chooser" dir "$work/models" || fail "the folder chooser did not take the path"
for _ in $(seq 100); do grep -q '^Files processed: ' "$out" && break; sleep 0.1; done
grep -q '^Files processed: ' "$out" || fail "the import did not end; stdout: $(tail -5 "$out")"
sleep 0.5
xdo_click "$wid" 370 80     # line 1 of "Files"
for _ in $(seq 20); do
  xdo_shot "$work/pane.png" "$wid" || fail "no screenshot"
  n=$(python3 "$source_root/tests/e2e/pixels.py" not-colour "$work/pane.png" 500 30 500 580 127,127,255) || fail "pixels.py failed"
  [ "$n" -gt 2000 ] && break
  sleep 0.25
done
[ "$n" -gt 2000 ] || fail "the render pane differs from the clear colour in only $n pixels; stdout: $(tail -5 "$out")"
! grep -q 'ERROR::SHADER' "$out" || fail "shader errors: $(grep 'ERROR::SHADER' "$out")"
echo "   render pane: $n pixels drawn"

step "close, and where the files are"
close_main_window "$wid"
wait_for_exit "$pid" 15; status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status, expected 0"
for f in config.ini mine.db InsertErrors.log insertFilesDebugLog.txt insertFileTagIntersectionsDebugLog.txt intersect.sql output.txt; do
  [ -f "$data/$f" ] || fail "no $f in $data (it holds: $(ls "$data"))"
done
stray=$(find "$HOME" -maxdepth 1 -type f)
[ -z "$stray" ] || fail "files beside the data folder in HOME: $stray"
echo "Install test passed"

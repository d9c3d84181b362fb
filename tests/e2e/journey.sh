#!/usr/bin/env bash
# The user's journey through the real executable, driven from outside through
# the X server only: start, the alert before any catalogue, creating a
# catalogue, importing a generated model tree, the file filter, a tag, showing
# a model, stepping to the next file with a key, tagging two files, tagging a right-clicked line after a refill,
# the Properties of a known model, the About window, cancelling the import of a large tree, correcting a
# typo tag (added, merged by a rename, removed from a file, undone, deleted) and "all" narrowing the list, and closing.
#
#   journey.sh DRAVENMOSS_EXE ARTEFACT_FOLDER [SCREENSHOT_FILE]
#
# With DRAVENMOSS_E2E_STORE=server the catalogue is one on a private
# PostgreSQL server (tests/pg/test-server.sh), chosen with "File/Connect to
# Catalogue Server…" instead of created as a file, and read back with psql.
#
# Runs under its own Xvfb with a fresh HOME (scripts/xrun.sh), so other GUI
# tests on a shared display and chooser state left in a HOME cannot disturb it.
# On a failure it names the step and keeps a screenshot and the program's
# console output in ARTEFACT_FOLDER.  With DRAVENMOSS_UPDATE_SCREENSHOT=1 the
# main window with a model shown and thumbnails in "Files" is saved to SCREENSHOT_FILE.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
if [ -z "${DRAVENMOSS_E2E_DISPLAY:-}" ]; then
  DRAVENMOSS_E2E_DISPLAY=1 exec "$source_root/scripts/xrun.sh" -- bash "$0" "$@"
fi

[ $# -ge 2 ] || { echo "usage: journey.sh DRAVENMOSS_EXE ARTEFACT_FOLDER [SCREENSHOT_FILE]" >&2; exit 2; }
exe=$(realpath "$1")
artefacts=$2
screenshot_out=${3:-}
. "$here/xdo.sh"

rm -rf "$artefacts"
mkdir -p "$artefacts"
artefacts=$(realpath "$artefacts")
work=$(mktemp -d /tmp/dravenmoss-e2e.XXXXXX)
out=$work/stdout.txt
err=$work/stderr.txt
pid=
wid=
current_step=

store=${DRAVENMOSS_E2E_STORE:-file}
server=$work/pg

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null; sleep 0.5; kill -9 "$pid" 2>/dev/null
  fi
  cp "$out" "$err" "$artefacts/" 2>/dev/null
  [ "$store" = server ] && bash "$source_root/tests/pg/test-server.sh" stop "$server" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE — ends the journey at the current step, keeping what shows it.
fail() {
  local shot="$artefacts/failed-${current_step// /-}.png"
  echo "E2E FAILED at step \"$current_step\": $*" >&2
  xdo_shot "$shot" 2>/dev/null
  cp "$out" "$err" "$artefacts/" 2>/dev/null
  [ -n "${db:-}" ] && [ -f "$db" ] && cp "$db" "$artefacts/"
  echo "--- stdout of the program:" >&2; tail -n 30 "$out" >&2
  echo "--- stderr of the program:" >&2; tail -n 30 "$err" >&2
  echo "Artefacts (screenshot, console output, catalogue): $artefacts" >&2
  exit 1
}

step() { current_step=$1; echo "== step: $1"; }

# wait_for_line FIXED_TEXT [SECONDS] — until the program's stdout holds it
wait_for_line() {
  for _ in $(seq $(( ${2:-15} * 10 ))); do
    grep -qF -- "$1" "$out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    sleep 0.1
  done
  fail "no line \"$1\" on stdout"
}

px() { python3 "$here/pixels.py" "$@" || fail "pixels.py $* failed"; }
if [ "$store" = server ]; then
  conninfo="host=$server dbname=postgres user=dravenmoss"
  # psql prints rows as the sqlite3 shell does: unaligned, '|' between columns.
  sql() { printf '%s\n' "$1" | psql -X -q -A -t -F '|' -v ON_ERROR_STOP=1 "$conninfo"; }
  # The server's lists come in key order; its own order for a bare query is its plan's.
  list_order=" ORDER BY FileUID"
else
  list_order=""
  sql() { sqlite3 -batch -noheader "$db" "$@" </dev/null; }
fi
shot() { xdo_shot "$artefacts/$1.png" "$wid" || fail "no screenshot of the main window"; echo "$artefacts/$1.png"; }

# Widgets of the main window (window coordinates); the boxes leave out the
# widgets' borders.  FLTK's browsers draw 18 px lines at their default text
# size in the program's font; the import step's line count checks that.
line_height=18
files_box=(273 72 194 493)         # "Files"
tags_x=100; first_line_y=80        # centre of line 1 in "Tags" and "Files"
files_x=370
selected_tags_box=(23 302 194 96)  # "Selected Tags"
tags_for_file_box=(273 603 194 94) # "Tags for File"
name_box=(182 32 96 26)            # the catalogue's name beside the caption
pane_box=(500 30 500 580)          # render pane
clear_colour=127,127,255
line_y() { echo $(( first_line_y + line_height * ($1 - 1) )); }

# shown_lines SHOT BOX... -> number of lines a list shows, or "gap" when its
# inked lines are not one block from the top
shown_lines() {
  local shot=$1 counts leading total; shift
  counts=$(px lines "$shot" "$@" "$line_height") || exit 1
  read -r leading total <<<"$counts"
  if [ "$leading" = "$total" ]; then echo "$total"; else echo gap; fi
}
# expect_lines WHAT EXPECTED SHOT_NAME BOX... — the list in BOX comes to show
# EXPECTED lines within five seconds (the redraw may lag behind the event).
# Leaves the last screenshot in $last_shot.
expect_lines() {
  local what=$1 expected=$2 name=$3 n; shift 3
  for _ in $(seq 20); do
    last_shot=$(shot "$name") || exit 1
    n=$(shown_lines "$last_shot" "$@") || exit 1
    [ "$n" = "$expected" ] && { echo "   $what: $n lines"; return 0; }
    sleep 0.25
  done
  fail "$what shows $n lines, expected $expected (screenshot $last_shot)"
}

# add_tags TEXT SHOT_NAME — in the "Add New Tag" dialog the context menu has
# just opened: type TEXT, Save, expect the green success in a 300x100 result
# window, then close both windows.
add_tags() {
  local dialog result green red_free area=$((200 * 25))
  dialog=$(xdo_window '^Add New Tag$') || fail "\"Add Tags\" did not open the dialog"
  xdo_focus "$dialog"
  xdo_click "$dialog" 150 62
  xdo_type "$1"
  xdo_click "$dialog" 100 112     # Save
  result=$(xdo_window '^Tag Save Results$') || fail "no result window after Save"
  [ "$(xdo_size "$result")" = 300x100 ] || fail "result window is $(xdo_size "$result"), expected 300x100"
  sleep 0.5
  xdo_shot "$artefacts/$2.png" "$result"
  green=$(px not-colour "$artefacts/$2.png" 50 40 200 25 0,255,0) || exit 1
  [ $(( area - green )) -gt 20 ] || fail "the result window shows no green text (\"Tags saved successfully\")"
  red_free=$(px not-colour "$artefacts/$2.png" 50 40 200 25 255,0,0) || exit 1
  [ "$red_free" = "$area" ] || fail "the result window shows red text (\"Failed to save tags\")"
  xdo_click "$result" 150 82      # OK
  xdo_gone "$result" || fail "OK did not close the result window"
  xdo_click "$dialog" 220 112     # Close
  xdo_gone "$dialog" || fail "Close did not close the dialog"
}
tagged_with() { sql "SELECT f.FileName FROM Files f JOIN FileTagIntersection i ON i.FileUID = f.FileUID
  JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = '$1'" | LC_ALL=C sort | tr '\n' '|'; }

# ---------------------------------------------------------------------------
step "fixture"
python3 "$here/make_fixture.py" "$work/models" || fail "fixture generator failed"
# The shipped config.ini, as a user gets it; the main window must take its size.
cp "$source_root/config.ini" "$work/config.ini" || fail "no config.ini in $source_root"
ini_value() { sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p" "$work/config.ini" | head -1; }
configured_size=$(ini_value width)x$(ini_value height)
[ "$(ini_value width)" -ge 1000 ] && [ "$(ini_value height)" -ge 700 ] ||
  fail "config.ini gives $configured_size: the journey needs at least 1000x700 to reach every widget"
files_total=$(find "$work/models" -type f | wc -l)
# Model files are .stl and .obj in any letter case (CAD tools write .STL).
find "$work/models" -type f \( -iname '*.stl' -o -iname '*.obj' \) | LC_ALL=C sort >"$work/expected-models.txt"
models_total=$(wc -l <"$work/expected-models.txt")
db=$work/e2e-catalogue.db

step "start"
mkdir -p "$XDG_DATA_HOME"           # GTK's chooser keeps its recent files there
(cd "$work" && exec "$exe" >"$out" 2>"$err") &
pid=$!
wid=$(xdo_window '^Dravenmoss$') || fail "no main window"
size=$(xdo_size "$wid")
[ "$size" = "$configured_size" ] || fail "main window is $size, config.ini says $configured_size"
sleep 1
expect_lines '"Files" at start' 0 start "${files_box[@]}"
n=$(px not-colour "$last_shot" "${pane_box[@]}" "$clear_colour") || exit 1
[ "$n" = 0 ] || fail "before any model the render pane has $n pixels not in the clear colour"
name_width_before=$(px ink-width "$last_shot" "${name_box[@]}") || exit 1
# The shipped config.ini turns thumbnails on; the steps below count "Files" by
# its lines of names alone, which "View/Thumbnails" gives until the last steps.
xdo_menu "$wid" 4 1
# It sorts both lists by name too; the steps below compare them with the
# catalogue's order, which the View menu's sort items give back.
xdo_menu "$wid" 4 2
xdo_menu "$wid" 4 3

step "file loader before a catalogue"
xdo_menu "$wid" 1 1
alert=$(xdo_dialog "$wid") || fail "no alert appeared"
title=$(xdo_title "$alert")
[ "$title" != "Select Top Level Directory" ] || fail "the folder chooser opened instead of the alert"
[ "$(xdo_chooser_kind "$alert")" = fltk ] || fail "a GTK dialog opened instead of the alert"
sleep 0.5
xdo_shot "$artefacts/alert.png" "$alert"
xdo_focus "$alert"; xdotool key Return
xdo_gone "$alert" || fail "Return did not dismiss the alert"
sleep 0.3
[ ! -s "$out" ] || fail "the refused command wrote on stdout: $(head -3 "$out")"
xdotool search --onlyvisible --name '^Select Top Level Directory$' >/dev/null 2>&1 && fail "a folder chooser is open"

if [ "$store" = server ]; then
step "connect to a catalogue server"
# The server's owner must reach its folder; the journey's folder is private.
chmod o+x "$work"
bash "$source_root/tests/pg/test-server.sh" start "$server" >/dev/null || fail "the PostgreSQL server did not start"
# What the journey's checks ask in the file's SQL.
sql "CREATE FUNCTION instr(text, text) RETURNS int LANGUAGE sql AS 'SELECT strpos(\$1, \$2)'" >/dev/null ||
  fail "could not prepare the server"
xdo_menu "$wid" 1 4
dialog=$(xdo_window '^Connect to Catalogue Server$') || fail "no \"Connect to Catalogue Server\" dialog"
xdo_focus "$dialog"
xdo_click "$dialog" 250 27       # Connection:
xdotool key ctrl+a BackSpace
xdo_type "$conninfo"
xdo_click "$dialog" 317 147      # Connect
xdo_gone "$dialog" || fail "Connect did not close the dialog"
wait_for_line "FileTagIntersection Table does not exist."
[ "$(grep -E 'Catalogue server|Table' "$out")" = "Catalogue server: $conninfo"$'\nFiles Table does not exist.\nTag Table does not exist, creating.\nFileTagIntersection Table does not exist.' ] ||
  fail "stdout of the connection: $(cat "$out")"
[ "$(sql "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename" | tr '\n' ' ')" = "dravenmosscatalogue filefingerprints files filetagintersection tags " ] ||
  fail "tables on the server: $(sql "SELECT tablename FROM pg_tables WHERE schemaname = 'public'")"
sleep 0.3
s=$(shot connected) || exit 1
name_width=$(px ink-width "$s" "${name_box[@]}") || exit 1
[ "$name_width" -gt $(( name_width_before + 30 )) ] ||
  fail "the name box did not change from \"None\" to dbname@host (text width $name_width_before -> $name_width px)"
else
step "create a catalogue"
xdo_menu "$wid" 1 2
chooser=$(xdo_dialog "$wid") || fail "no database chooser"
[ "$(xdo_title "$chooser")" = "Open or Create Database" ] || fail "chooser titled \"$(xdo_title "$chooser")\""
xdo_choose "$chooser" save "$work/e2e-catalogue" || fail "the database chooser did not take the name"
question=$(xdo_dialog "$wid") || fail "no question whether to create the database"
xdo_focus "$question"; xdotool key Return      # the Return button is "Create"
xdo_gone "$question" || fail "the question stayed open"
wait_for_line "FileTagIntersection Table does not exist."
expected_open=$'Opened SQLite3 database successfully.\nFiles Table does not exist.\nTag Table does not exist, creating.\nFileTagIntersection Table does not exist.'
[ "$(grep -E 'SQLite3|Table' "$out")" = "$expected_open" ] || fail "stdout of the creation: $(cat "$out")"
grep -q 'Selected Database: ' "$out" && fail "a new catalogue was reported as selected, not created"
[ -f "$db" ] || fail "no file $db (\".db\" appended to the typed name)"
[ ! -e "$work/e2e-catalogue" ] || fail "a file without \".db\" was created"
[ "$(sql "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name" | tr '\n' ' ')" = "FileFingerprints FileTagIntersection Files Tags " ] ||
  fail "tables in the new catalogue: $(sql .tables)"
sleep 0.3
s=$(shot created) || exit 1
name_width=$(px ink-width "$s" "${name_box[@]}") || exit 1
[ "$name_width" -gt $(( name_width_before + 30 )) ] ||
  fail "the name box did not change from \"None\" to the catalogue's name (text width $name_width_before -> $name_width px)"
fi

step "import the model tree"
xdo_menu "$wid" 1 1
chooser=$(xdo_dialog "$wid") || fail "no folder chooser"
[ "$(xdo_title "$chooser")" = "Select Top Level Directory" ] || fail "chooser titled \"$(xdo_title "$chooser")\""
xdo_choose "$chooser" dir "$work/models" || fail "the folder chooser did not take the path"
wait_for_line "Files processed: " 60
# The import's lines, in order (catalogue lines in between are not checked here).
sequence=$(grep -E '^(Memory Usage \(in KB\): [0-9]+ KB|At end of STL File Grab|It took this long to run the full file grab and display \(in milliseconds\): [0-9]+|Files processed: [0-9]+)$' "$out" |
  sed -E 's/[0-9]+ KB$/N KB/; s/milliseconds\): [0-9]+$/milliseconds): N/')
expected_sequence="Memory Usage (in KB): N KB
Memory Usage (in KB): N KB
At end of STL File Grab
It took this long to run the full file grab and display (in milliseconds): N
Files processed: $files_total"
[ "$sequence" = "$expected_sequence" ] || fail "import lines were:
$sequence
expected:
$expected_sequence"
sql "SELECT FileLocation FROM Files" | LC_ALL=C sort >"$work/catalogued.txt"
diff "$work/expected-models.txt" "$work/catalogued.txt" >"$artefacts/catalogued.diff" ||
  fail "catalogued locations differ from the model files of the tree (see catalogued.diff)"
[ "$(sql "SELECT count(*) FROM Files WHERE FileLocation LIKE '%/' || FileName")" = "$models_total" ] ||
  fail "a FileName is not the last component of its FileLocation"
# Every file carries one tag per folder of its location, from the chosen
# folder down (the shipped config.ini's folder_tags = chosen).
while IFS= read -r location; do
  expected=$(dirname "${location#"$(dirname "$work/models")"}" | tr '/' '\n' | grep -v '^$' | LC_ALL=C sort -u | tr '\n' '|')
  carried=$(sql "SELECT t.TagName FROM Files f JOIN FileTagIntersection i ON i.FileUID = f.FileUID
    JOIN Tags t ON t.TagUID = i.TagUID WHERE f.FileLocation = '$location'" | LC_ALL=C sort | tr '\n' '|')
  [ "$carried" = "$expected" ] || fail "$location carries the tags \"$carried\", expected its folders \"$expected\""
done <"$work/expected-models.txt"
[ "$(sql "SELECT count(*) FROM Tags WHERE TagName IN ('empty', '')")" = 0 ] || fail "an empty folder or an empty text became a tag"
expect_lines '"Files" after the import' "$models_total" imported "${files_box[@]}"

step "file filter"
xdo_click "$wid" 120 510
matching() { sql "SELECT count(*) FROM Files WHERE instr(lower(FileName), lower('$1')) > 0"; }
[ "$(matching Ra)" -lt "$(matching R)" ] && [ "$(matching R)" -lt "$models_total" ] ||
  fail "the fixture does not narrow the list at each letter of \"Ra\""
xdo_type R
expect_lines '"Files" filtered by "R"' "$(matching R)" filter-R "${files_box[@]}"
xdo_type a
expect_lines '"Files" filtered by "Ra"' "$(matching Ra)" filter-Ra "${files_box[@]}"
xdotool key BackSpace BackSpace
expect_lines '"Files" with the filter cleared' "$models_total" filter-cleared "${files_box[@]}"

step "double-click a tag"
tag=Modèles
k=$(sql "SELECT TagName FROM Tags" | grep -nxF "$tag" | cut -d: -f1)
visible=$(( 196 / line_height ))     # lines "Tags" shows without scrolling
[ -n "$k" ] && [ "$k" -le "$visible" ] || fail "tag \"$tag\" is not among the first $visible lines of \"Tags\" (line ${k:-none})"
sleep 1.1
xdo_dclick "$wid" "$tags_x" "$(line_y "$k")"
# The files carrying the tag, in the order the catalogue returns them: the list's order.
sql "SELECT FileName FROM Files WHERE FileUID IN (SELECT FileUID FROM FileTagIntersection WHERE TagUID IN
  (SELECT TagUID FROM Tags WHERE TagName = '$tag'))$list_order" >"$work/tagged.txt"
tagged=$(wc -l <"$work/tagged.txt")
[ "$tagged" -ge 2 ] && [ "$tagged" -lt "$models_total" ] ||
  fail "the fixture gives tag $tag $tagged files: no narrowing to two or more lines"
expect_lines '"Selected Tags"' 1 tag-selected "${selected_tags_box[@]}"
expect_lines "\"Files\" narrowed to tag $tag" "$tagged" tag-selected "${files_box[@]}"
# The textured OBJ is the one to show; the other file of the tag is tagged with it.
model_line=$(grep -nxF robot.obj "$work/tagged.txt" | cut -d: -f1)
[ -n "$model_line" ] || fail "robot.obj does not carry the tag $tag"
other_line=$(( model_line == 1 ? 2 : 1 ))
first=robot.obj; second=$(sed -n "${other_line}p" "$work/tagged.txt")

step "show a model"
ink=$(px ink "$last_shot" "${tags_for_file_box[@]}") || exit 1
[ "$ink" = 0 ] || fail "\"Tags for File\" shows text before any click"
xdo_click "$wid" "$files_x" "$(line_y "$model_line")"
# The pane redraws on its timer: give the model a few seconds to appear.
for _ in $(seq 20); do
  s=$(shot model-shown) || exit 1
  n=$(px not-colour "$s" "${pane_box[@]}" "$clear_colour") || exit 1
  [ "$n" -gt 2000 ] && break
  sleep 0.25
done
echo "   render pane: $n pixels drawn for $first"
[ "$n" -gt 2000 ] || fail "after clicking $first the render pane differs from the clear colour in only $n pixels"
yellow=$(px yellowish "$s" "${pane_box[@]}") || exit 1
[ "$yellow" -gt 200 ] || fail "the model shows no yellow squares of its PNG texture ($yellow pixels)"
ink=$(px ink "$s" "${tags_for_file_box[@]}") || exit 1
[ "$ink" -gt 50 ] || fail "\"Tags for File\" shows nothing for $first"

step "step through the files with a key"
# The click gave "Files" the focus: Down (Up from the last line) shows the
# neighbouring line as a click on it does, its line alone highlighted.
listed=$(wc -l <"$work/tagged.txt")
if [ "$model_line" -lt "$listed" ]; then key=Down; next_line=$(( model_line + 1 )); else key=Up; next_line=$(( model_line - 1 )); fi
xdotool key "$key"
highlighted() { px not-colour "$1" 273 $(( $(line_y "$2") - 8 )) 194 16 255,255,255; }
for _ in $(seq 20); do
  s=$(shot key-step) || exit 1
  [ "$(highlighted "$s" "$next_line")" -gt 2000 ] && [ "$(highlighted "$s" "$model_line")" -lt 1000 ] && break
  sleep 0.25
done
[ "$(highlighted "$s" "$next_line")" -gt 2000 ] || fail "$key in \"Files\" did not highlight line $next_line"
[ "$(highlighted "$s" "$model_line")" -lt 1000 ] || fail "$key in \"Files\" left line $model_line highlighted"
ink=$(px ink "$s" "${tags_for_file_box[@]}") || exit 1
[ "$ink" -gt 50 ] || fail "\"Tags for File\" shows nothing after $key"
xdo_click "$wid" "$files_x" "$(line_y "$model_line")"  # back to $first alone for the steps below

step "tag two files"
sleep 1.1
xdo_ctrlclick "$wid" "$files_x" "$(line_y "$other_line")"
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y "$other_line")" 3
sleep 0.5
xdotool key Down Return        # two files chosen: the menu holds "Add Tags", then "Remove Tags…"
add_tags "e2e-one, e2e-two" tag-result
expected_tagged=$(printf '%s\n%s\n' "$first" "$second" | LC_ALL=C sort | tr '\n' '|')
for t in e2e-one e2e-two; do
  [ "$(tagged_with "$t")" = "$expected_tagged" ] || fail "files tagged $t: \"$(tagged_with "$t")\", expected \"$expected_tagged\""
done

step "tag a right-clicked line after a refill"
# Typing in "File Filter:" refills "Files", which forgets the chosen lines; a
# right click on a line not chosen then chooses it alone, and Add Tags tags it.
grep -i r "$work/tagged.txt" >"$work/tagged-r.txt"
[ "$(wc -l <"$work/tagged-r.txt")" -ge 2 ] || fail "fewer than two files carrying $tag have an \"r\" in their name"
right_line=$(grep -nxF "$first" "$work/tagged-r.txt" | cut -d: -f1)
xdo_click "$wid" 120 510
xdo_type r
expect_lines "\"Files\" with tag $tag filtered by \"r\"" "$(wc -l <"$work/tagged-r.txt")" refilled "${files_box[@]}"
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y "$right_line")" 3
sleep 0.5
xdotool key Down Down Down Return   # one file chosen: "Open", "Open File", "Add Tags", "Properties"
add_tags e2e-right right-click-result
[ "$(tagged_with e2e-right)" = "$first|" ] ||
  fail "files tagged e2e-right: \"$(tagged_with e2e-right)\", expected only the right-clicked $first"

step "properties of a known model"
# The right-clicked line is still the one chosen: its menu's fourth item is
# "Properties". The facts come from a worker; the Extent field is read the way
# a user takes text from it, selected and copied to the clipboard.
xdo_click "$wid" "$files_x" "$(line_y "$right_line")" 3
sleep 0.5
xdotool key Down Down Down Down Return
props=$(xdo_window '^Properties$') || fail "\"Properties\" did not open its window"
expected_extent=$(python3 - "$work/models/Modèles/日本/robot.obj" <<'PY'
import struct, sys
f32 = lambda v: struct.unpack("f", struct.pack("f", v))[0]
corners = [[f32(float(w)) for w in line.split()[1:4]] for line in open(sys.argv[1]) if line.startswith("v ")]
text = lambda v: ("%.3f" % v).rstrip("0").rstrip(".")
sizes = [text(f32(max(c[a] for c in corners) - min(c[a] for c in corners))) for a in range(3)]
print("X %s \u00d7 Y %s \u00d7 Z %s units" % tuple(sizes))
PY
)
# copied_field X Y — the text of the window's field at (X, Y), through the clipboard
copied_field() {
  printf '' | xclip -selection clipboard 2>/dev/null
  xdo_click "$props" "$1" "$2"
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null
}
for _ in $(seq 20); do
  extent=$(copied_field 300 172)
  [ "$extent" = "$expected_extent" ] && break
  sleep 0.25
done
xdo_shot "$artefacts/properties.png" "$props"
[ "$extent" = "$expected_extent" ] || fail "Properties shows the extent \"$extent\", expected \"$expected_extent\""
echo "   extent of $first: $extent"
textures=$(copied_field 300 292)
[ "$textures" = "robot_tex.png (found)" ] || fail "Properties shows the textures \"$textures\", expected \"robot_tex.png (found)\""
xdo_click "$props" 260 357      # Close
xdo_gone "$props" || fail "Close did not close the Properties window"

step "about window"
xdo_menu "$wid" 3 1
about=$(xdo_window '^About$') || fail "no About window"
[ "$(xdo_size "$about")" = 400x220 ] || fail "About window is $(xdo_size "$about"), expected 400x220"
xdo_shot "$artefacts/about.png" "$about"
xdo_click "$about" 200 195      # Close
xdo_gone "$about" || fail "Close did not close the About window"

step "cancel an import"
# 10,000 model files in 500 folders three levels deep. The program is held
# (SIGSTOP) the moment its progress window shows, so the press on "Cancel"
# waits in the X queue and lands while the import still runs.
python3 - "$work/large" <<'PY' || fail "could not write the large tree"
import os, sys
for f in range(500):
    folder = os.path.join(sys.argv[1], "shelf%d" % (f % 10), "box%d" % (f % 50), "lot%d" % f)
    os.makedirs(folder, exist_ok=True)
    for i in range(20):
        open(os.path.join(folder, "part%d.stl" % i), "w").close()
PY
content() { sql "SELECT * FROM Files ORDER BY FileUID; SELECT * FROM Tags ORDER BY TagUID;
  SELECT * FROM FileTagIntersection ORDER BY FileUID, TagUID" | md5sum; }
before=$(content)
lines_before=$(grep -c '' "$out")
xdo_menu "$wid" 1 1
chooser=$(xdo_dialog "$wid") || fail "no folder chooser"
( for _ in $(seq 3000); do
    w=$(xdotool search --onlyvisible --name '^Importing$' 2>/dev/null | head -1)
    if [ -n "$w" ]; then kill -STOP "$pid"; echo "$w" >"$work/progress-window"; exit 0; fi
  done ) &
watcher=$!
xdo_choose "$chooser" dir "$work/large" || fail "the folder chooser did not take the path"
wait "$watcher"
progress=$(cat "$work/progress-window" 2>/dev/null)
[ -n "$progress" ] || { kill -CONT "$pid"; fail "no progress window \"Importing\" while the import ran"; }
[ "$(xdo_size "$progress")" = 320x125 ] || { kill -CONT "$pid"; fail "progress window is $(xdo_size "$progress")"; }
xdotool mousemove --window "$progress" 265 102 click 1
kill -CONT "$pid"
wait_for_line "Import cancelled: nothing was stored." 30
tail -n +"$((lines_before + 1))" "$out" | grep -qF "Files processed: " &&
  fail "the cancelled import went on to refresh the lists"
xdo_gone "$progress" || fail "the progress window stayed after the import ended"
[ "$(content)" = "$before" ] || fail "the cancelled import changed the catalogue"
expect_lines '"Files" after the cancelled import, as before it' "$(wc -l <"$work/tagged-r.txt")" cancelled "${files_box[@]}"

step "thumbnails in the list"
# "View/Thumbnails" again: each line of "Files" gets its model's picture, drawn
# on the list's own background (the pictures are transparent around the model),
# in the column before the names.
xdo_click "$wid" 120 510; xdotool key BackSpace   # the filter emptied
sleep 1.1
xdo_dclick "$wid" 120 311                         # the tag removed: every file
expect_lines '"Files" with neither filter nor tag' "$models_total" all-files "${files_box[@]}"
icons_box=(275 72 48 493)
progress_box=(834 615 166 20)   # the right third of the line below the pane
[ "$(px ink "$(shot thumbnails-off)" "${progress_box[@]}")" = 0 ] || fail "a thumbnail progress line shows while they are off"
xdo_menu "$wid" 4 1
icons_area=$(( 48 * 493 ))
# Until the pictures stop changing (the progress line too): all are made.
previous=
for _ in $(seq 60); do
  s=$(shot thumbnails) || exit 1
  drawn=$(px model-colour "$s" "${icons_box[@]}") || exit 1
  now="$drawn $(px ink "$s" "${progress_box[@]}")"
  [ "$drawn" -gt 1000 ] && [ "$now" = "$previous" ] && break
  previous=$now
  sleep 1
done
echo "   \"Files\": $drawn pixels of models in the thumbnails beside the names"
[ "$drawn" -gt 1000 ] || fail "\"Files\" shows no thumbnails beside its names ($drawn pixels of models)"
[ "$(px not-colour "$s" "${icons_box[@]}" "$clear_colour")" = "$icons_area" ] ||
  fail "the thumbnails show a background of their own"
[ "$(px ink "$s" "${progress_box[@]}")" -gt 20 ] || fail "no \"Thumbnails:\" progress line below the render pane"
[ "$(px not-colour "$s" "${pane_box[@]}" "$clear_colour")" -gt 2000 ] || fail "the render pane lost its model"
if [ "${DRAVENMOSS_UPDATE_SCREENSHOT:-}" = 1 ] && [ -n "$screenshot_out" ]; then
  mkdir -p "$(dirname "$screenshot_out")"
  cp "$s" "$screenshot_out" && echo "   saved $screenshot_out"
fi

step "a renamed folder keeps its file's typed tag"
# The fingerprints are made in the background after the imports; wait for all.
for _ in $(seq 300); do
  [ "$(sql "SELECT count(*) FROM FileFingerprints")" = "$(sql "SELECT count(*) FROM Files")" ] && break
  sleep 0.1
done
# A file tagged "e2e-one" whose content no other catalogued file has (a
# copy would be a duplicate, not a move).
followed=$(sql "SELECT f.FileLocation FROM Files f JOIN FileTagIntersection i ON i.FileUID = f.FileUID
  JOIN Tags t ON t.TagUID = i.TagUID JOIN FileFingerprints p ON p.FileUID = f.FileUID WHERE t.TagName = 'e2e-one'
  AND (SELECT count(*) FROM FileFingerprints q WHERE q.Size = p.Size AND q.SampleHigh = p.SampleHigh) = 1
  ORDER BY f.FileUID LIMIT 1")
[ -n "$followed" ] || fail "no tagged file with a content of its own to follow"
old_folder=$(dirname "$followed")
new_folder="$(dirname "$old_folder")/renamed-$(basename "$old_folder")"
mv "$old_folder" "$new_folder" || fail "could not rename $old_folder"
moved_to="$new_folder/$(basename "$followed")"
xdo_menu "$wid" 1 1
chooser=$(xdo_dialog "$wid") || fail "no folder chooser"
xdo_choose "$chooser" dir "$work/models" || fail "the folder chooser did not take the path"
wait_for_line "Moved: $followed -> $moved_to" 60
[ "$(sql "SELECT count(*) FROM Files WHERE FileName = '$(basename "$followed")' AND FileLocation IN ('$followed', '$moved_to')")" = 1 ] ||
  fail "$(basename "$followed") is not listed once after its folder was renamed"
[ "$(sql "SELECT count(*) FROM Files f JOIN FileTagIntersection i ON i.FileUID = f.FileUID JOIN Tags t ON
  t.TagUID = i.TagUID WHERE f.FileLocation = '$moved_to' AND t.TagName = 'e2e-one'")" = 1 ] ||
  fail "$moved_to lost its typed tag e2e-one"

step "a print model stands on its base"
# pyramid.stl stands Z up with its apex up, as slicers show it; the pane draws
# it apex up above its bed grid, and the line below the pane names it.
grid_colour=107,107,219
name_line_box=(503 615 325 20)   # the shown model, left of the work's third
# show_alone NAME — the file filter narrowed to NAME, its one line clicked
show_alone() {
  xdo_click "$wid" 120 510; xdotool key ctrl+a BackSpace; xdo_type "$1"
  sleep 1.1
  xdo_click "$wid" "$files_x" "$first_line_y"
}
show_alone "$first"
for _ in $(seq 20); do
  s=$(shot robot-named) || exit 1
  [ "$(px yellowish "$s" "${pane_box[@]}")" -gt 200 ] && break
  sleep 0.25
done
robot_line=$(px digest "$s" "${name_line_box[@]}") || exit 1
[ "$(px ink "$s" "${name_line_box[@]}")" -gt 20 ] || fail "the line below the pane does not name $first"
show_alone pyramid
for _ in $(seq 20); do
  s=$(shot print-model) || exit 1
  read -r rows top base <<<"$(px silhouette "$s" "${pane_box[@]}" "$clear_colour" "$grid_colour")" || exit 1
  [ "$rows" -gt 100 ] && [ "$(px digest "$s" "${name_line_box[@]}")" != "$robot_line" ] && break
  sleep 0.25
done
echo "   pyramid.stl: $rows rows, $top pixels wide near its top, $base near its base"
[ "$rows" -gt 100 ] || fail "clicking pyramid.stl drew $rows rows in the pane"
[ $(( 3 * top )) -lt "$base" ] || fail "pyramid.stl is not drawn apex up ($top pixels wide near the top, $base near the base)"
[ "$(px not-colour "$s" "${pane_box[@]}" "$grid_colour")" -lt $(( 500 * 580 )) ] || fail "no bed grid under the model"
[ "$(px digest "$s" "${name_line_box[@]}")" != "$robot_line" ] || fail "the line below the pane still names $first"
[ "$(px ink "$s" "${name_line_box[@]}")" -gt 20 ] || fail "the line below the pane does not name pyramid.stl"

step "correct a typo tag"
# The file filter emptied again; names alone in "Files", which lists every file in catalogue order.
xdo_click "$wid" 120 510; xdotool key ctrl+a BackSpace
sleep 1.1
xdo_menu "$wid" 4 1
expect_lines '"Files" without thumbnails' "$models_total" typo-start "${files_box[@]}"
first_two=$(sql "SELECT FileName FROM Files ORDER BY FileUID LIMIT 2" | LC_ALL=C sort | tr '\n' '|')
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y 1)"
sleep 1.1
xdo_ctrlclick "$wid" "$files_x" "$(line_y 2)"
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y 2)" 3
sleep 0.5
xdotool key Down Return        # "Add Tags"
add_tags Frod typo-added
[ "$(tagged_with Frod)" = "$first_two" ] || fail "files tagged Frod: \"$(tagged_with Frod)\", expected \"$first_two\""
# Rename Frod to e2e-one, which exists: the question offers the merge.
carrying_one=$(sql "SELECT count(*) FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = 'e2e-one'")
xdo_click "$wid" 120 460; xdo_type Frod   # "Tag Filter:" leaves Frod on line 1
sleep 1.1
xdo_click "$wid" "$tags_x" "$(line_y 1)" 3
sleep 0.5
xdotool key Down Return        # "Rename Tag…"
asked=$(xdo_dialog "$wid") || fail "Rename Tag… asked for no name"
xdo_focus "$asked"; xdotool key End BackSpace BackSpace BackSpace BackSpace; xdo_type e2e-one; xdotool key Return
xdo_gone "$asked" || fail "the name question stayed open"
question=$(xdo_dialog "$wid") || fail "no question whether to merge Frod into e2e-one"
xdo_focus "$question"; xdotool key Return      # the Return button is "Merge"
xdo_gone "$question" || fail "the merge question stayed open"
sleep 0.5
[ "$(sql "SELECT count(*) FROM Tags WHERE TagName = 'Frod'")" = 0 ] || fail "the merge left the tag Frod"
merged=$(sql "SELECT count(*) FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = 'e2e-one'")
for f in $(echo "$first_two" | tr '|' ' '); do
  tagged_with e2e-one | grep -q "$f|" || fail "$f does not carry e2e-one after the merge"
done
# Off the first file again with "Remove Tags…", its fifth menu item.
first_file=$(sql "SELECT FileName FROM Files ORDER BY FileUID LIMIT 1")
k=$(sql "SELECT t.TagName FROM Tags t JOIN FileTagIntersection i ON i.TagUID = t.TagUID WHERE i.FileUID =
  (SELECT min(FileUID) FROM Files) ORDER BY t.TagUID" | grep -nxF e2e-one | cut -d: -f1)
xdo_click "$wid" 120 460; xdotool key BackSpace BackSpace BackSpace BackSpace
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y 1)"
sleep 1.1
xdo_click "$wid" "$files_x" "$(line_y 1)" 3
sleep 0.5
xdotool key Down Down Down Down Down Return
remove=$(xdo_window '^Remove Tags$') || fail "\"Remove Tags…\" did not open its window"
xdo_focus "$remove"
xdo_click "$remove" 100 $(( 10 + 16 * (k - 1) + 8 ))   # the line of e2e-one checks it
xdo_click "$remove" 197 297                          # Remove
xdo_gone "$remove" || fail "Remove did not close the Remove Tags window"
tagged_with e2e-one | grep -q "^$first_file|\||$first_file|" && fail "$first_file still carries e2e-one"
[ "$(sql "SELECT count(*) FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = 'e2e-one'")" = $(( merged - 1 )) ] ||
  fail "Remove Tags took e2e-one off more than the one file"
xdo_menu "$wid" 2 1                                  # "Undo Remove Tags (1 tag from 1 file)"
sleep 0.5
[ "$(sql "SELECT count(*) FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = 'e2e-one'")" = "$merged" ] ||
  fail "Edit/Undo did not put e2e-one back on $first_file"
# Delete e2e-one, after its question.
xdo_click "$wid" 120 460; xdo_type e2e-one
sleep 1.1
xdo_click "$wid" "$tags_x" "$(line_y 1)" 3
sleep 0.5
xdotool key Down Down Return   # "Delete Tag…"
question=$(xdo_dialog "$wid") || fail "no question before deleting e2e-one"
xdo_focus "$question"; xdotool key Return      # the Return button is "Delete"
xdo_gone "$question" || fail "the delete question stayed open"
sleep 0.5
[ "$(sql "SELECT count(*) FROM Tags WHERE TagName = 'e2e-one'")" = 0 ] || fail "e2e-one was not deleted"
[ "$carrying_one" -ge 1 ] || fail "the fixture had no file carrying e2e-one"
# "all" (the shipped match) narrows: e2e-two and e2e-right together are the right-clicked file's alone.
xdo_click "$wid" 120 460; xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdo_type e2e-
sleep 1.1
xdo_dclick "$wid" "$tags_x" "$(line_y 1)"
expect_lines '"Files" with e2e-two' "$(tagged_with e2e-two | tr '|' '\n' | grep -c .)" all-one "${files_box[@]}"
sleep 1.1
xdo_dclick "$wid" "$tags_x" "$(line_y 2)"
both=$(sql "SELECT count(*) FROM (SELECT i.FileUID FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID
  WHERE t.TagName IN ('e2e-two', 'e2e-right') GROUP BY i.FileUID HAVING count(*) = 2) AS b")
[ "$both" -lt "$(tagged_with e2e-two | tr "|" "\n" | grep -c .)" ] || fail "the fixture gives \"all\" nothing to narrow ($both of $(tagged_with e2e-two); e2e-right: $(tagged_with e2e-right))"
expect_lines '"Files" with all of e2e-two and e2e-right' "$both" all-two "${files_box[@]}"

step "close the main window"
# The render pane takes every key while it has the focus: put the focus into
# "Tag Filter:", which leaves Escape to the window.
xdo_focus "$wid"; xdo_click "$wid" 120 460; xdotool key Escape
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 15 s after Escape"
wait "$pid"; status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status, expected 0"

step "start again: the last catalogue is open"
# The shipped config.ini says [Library] reopen = last; recent.txt is in the working folder.
grep -qx 'reopen = last' "$work/config.ini" || fail "the shipped config.ini does not reopen the last catalogue"
[ -s "$work/recent.txt" ] || fail "no recent.txt in the working folder"
(cd "$work" && exec "$exe" >"$out" 2>"$err") &
pid=$!
wid=$(xdo_window '^Dravenmoss$') || fail "no main window at the second start"
if [ "$store" = server ]; then wait_for_line "Catalogue server: "; else wait_for_line "Selected Database: $db"; fi
sleep 1
s=$(shot reopened) || exit 1
name_width=$(px ink-width "$s" "${name_box[@]}") || exit 1
[ "$name_width" -gt $(( name_width_before + 30 )) ] ||
  fail "the name box still says \"None\" at the second start (text width $name_width px)"
ink=$(px ink "$s" "${files_box[@]}") || exit 1
[ "$ink" -gt 500 ] || fail "\"Files\" is empty at the second start ($ink pixels drawn)"
grep -q "not found" "$err" && fail "the last catalogue was not found: $(cat "$err")"

step "quit from the menu"
xdo_menu "$wid" 1 7             # File/Quit, after Find Duplicates and Recent Catalogues
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 15 s after File/Quit"
wait "$pid"; status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after File/Quit, expected 0"

current_step=
echo "E2E journey passed; artefacts in $artefacts"

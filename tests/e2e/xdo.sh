# shellcheck shell=bash
# Shell helpers that drive an FLTK 1.3 program like a user does: X input
# events through xdotool, windows found by title or as dialogs, screenshots.
# Sourced by journey.sh.  Every wait is bounded; a helper that gives up says
# why on stderr and returns 1.
#
# Without a window manager the X focus follows the pointer (PointerRoot), so
# keys are sent only after `xdotool windowfocus --sync`; windowactivate would
# need a window manager.  Escape on the main window quits the program.

XDO_T=${XDO_T:-15}      # seconds any wait may take

# xdo_window REGEX -> id of a visible window whose title matches REGEX
xdo_window() {
  local w
  for _ in $(seq $((XDO_T * 10))); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "xdo_window: no window titled /$1/ after ${XDO_T}s" >&2; return 1
}

# xdo_dialogs -> ids of all visible transient windows, now (may print nothing)
xdo_dialogs() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && echo "$w"
  done
}

# xdo_dialog [NOT_WID...] -> id of a visible transient window (file chooser,
# alert, question) other than the ones given.  Their titles may be empty, so
# they are found by WM_TRANSIENT_FOR.
xdo_dialog() {
  local w n skip
  for _ in $(seq $((XDO_T * 10))); do
    for w in $(xdo_dialogs); do
      skip=0
      for n in "$@"; do [ "$w" = "$n" ] && skip=1; done
      [ $skip = 0 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  echo "xdo_dialog: no dialog after ${XDO_T}s" >&2; return 1
}

# xdo_gone WID -> waits until WID is no longer mapped
xdo_gone() {
  for _ in $(seq $((XDO_T * 10))); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  echo "xdo_gone: window $1 still shown after ${XDO_T}s" >&2; return 1
}

xdo_title() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }
xdo_size()  { xwininfo -id "$1" | awk '/^  Width:/{w=$2} /^  Height:/{h=$2} END{print w "x" h}'; }

xdo_focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }

# xdo_menu WID TITLE_INDEX ITEM_INDEX
# Opens menu title number TITLE_INDEX (1 = leftmost) of the menu bar at the
# top of the window and picks item ITEM_INDEX (1 = first) with the keyboard.
xdo_menu() {
  local wid=$1 t=$2 n=$3
  xdo_focus "$wid"
  xdotool mousemove --window "$wid" 20 12 click 1; sleep 0.4
  for _ in $(seq 2 "$t"); do xdotool key Right; sleep 0.1; done
  for _ in $(seq 1 "$n"); do xdotool key Down; sleep 0.1; done
  xdotool key Return; sleep 0.3
}

# Window-relative clicks.  FLTK counts two presses of one button less than
# 1 s and 5 px apart as a double click: keep single clicks on one spot apart.
xdo_click()     { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; sleep 0.3; }
xdo_dclick()    { xdotool mousemove --window "$1" "$2" "$3" click --repeat 2 --delay 80 1; sleep 0.3; }
xdo_ctrlclick() { xdotool mousemove --window "$1" "$2" "$3" keydown ctrl click 1 keyup ctrl; sleep 0.3; }

# xdo_type TEXT — into the focused widget; UTF-8 works.
xdo_type() { xdotool type --delay 20 -- "$1"; }

# xdo_chooser_kind DLG -> "gtk" or "fltk"
xdo_chooser_kind() {
  if xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then echo gtk; else echo fltk; fi
}

# xdo_choose DLG MODE PATH — fill a native file chooser and accept it.
#   MODE: dir (pick a folder) or save (name a file).
# Handles GTK 2's dialog (what FLTK shows when libgtk2 is present) and FLTK's
# own chooser.  Returns once the chooser has gone.
xdo_choose() {
  local dlg=$1 mode=$2 path=$3 kind clip
  kind=$(xdo_chooser_kind "$dlg")
  xdo_focus "$dlg"; sleep 0.5
  if [ "$kind" = gtk ]; then
    if [ "$mode" = dir ]; then
      # A fresh folder dialog opens in "Recently Used", where a typed path is
      # ignored: go to Places (Alt+P) -> its last entry "File System" first,
      # then '/' opens the location entry (Ctrl+L would toggle it).
      xdotool key alt+p; sleep 0.3; xdotool key End Return; sleep 0.8
      xdotool type '/'; sleep 0.8
    fi
    xdotool key ctrl+a
    xdotool type --delay 20 -- "$path"; sleep 0.3
    xdotool key Delete                     # drops an inline completion GTK may have selected
    sleep 0.2; xdotool key Return
  else
    # FLTK's chooser completes each typed character: paste the path instead.
    [ "$mode" = dir ] && path=${path%/}
    printf '%s' "$path" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    clip=$!
    sleep 0.3; xdotool key ctrl+a ctrl+v; sleep 0.4
    kill "$clip" 2>/dev/null; wait "$clip" 2>/dev/null
    xdotool key Delete; sleep 0.2; xdotool key Return
    # in folder mode the first Enter enters the folder, the second accepts it
    [ "$mode" = dir ] && { sleep 0.8; xdotool key Return; }
  fi
  xdo_gone "$dlg"
}

# xdo_shot FILE [WID] — PNG of the whole screen or of one window
xdo_shot() { if [ -n "${2:-}" ]; then import -window "$2" "$1"; else import -window root "$1"; fi; }

#!/usr/bin/env bash
# xrun.sh — run one command under a private Xvfb, then stop that Xvfb by its PID.
#
#   scripts/xrun.sh [-s WxHxD] [-H HOME_DIR] [-l XVFB_LOG] [-w] -- COMMAND [ARGS...]
#
#   -s WxHxD   screen size (default 1280x1024x24, or $XRUN_SCREEN)
#   -H DIR     use DIR as HOME (kept); default: a fresh empty HOME, deleted afterwards
#   -l FILE    write Xvfb's own log to FILE
#   -w         also start openbox as window manager (apt-get install -y openbox)
#
# * Xvfb picks a free display number itself (-displayfd): parallel runs never
#   collide and no /tmp/.X*-lock guessing is needed.
# * Exported to COMMAND: DISPLAY, HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
#   XDG_DATA_HOME (all inside that HOME), XRUN_XVFB_PID.  A fresh HOME matters:
#   GTK's file chooser stores its mode in ~/.config/gtk-2.0/gtkfilechooser.ini and
#   FLTK its options in ~/.fltk, so a reused HOME changes what the dialogs do.
# * Exit code: COMMAND's; 90 if Xvfb did not come up.
# * Xvfb (and openbox) are killed by PID on any exit; nothing is killed by name.
# Needs: Debian package xvfb; x11-utils (xdpyinfo) optional.
set -u

size=${XRUN_SCREEN:-1280x1024x24}
xlog=
home=
wm=0
while [ $# -gt 0 ]; do
  case "$1" in
    -s) size=$2; shift 2 ;;
    -H) home=$2; shift 2 ;;
    -l) xlog=$2; shift 2 ;;
    -w) wm=1; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "xrun.sh: no command given (see --help)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "xrun.sh: Xvfb missing: apt-get install -y xvfb" >&2; exit 90; }

tmp=$(mktemp -d /tmp/xrun.XXXXXX)
[ -n "$xlog" ] || xlog=$tmp/xvfb.log
xpid=
wpid=

cleanup() {
  for p in $wpid $xpid; do
    if kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null
      for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$p" 2>/dev/null
      wait "$p" 2>/dev/null
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -nolisten tcp: unix socket only.  -noreset: don't reset when the last client leaves.
# No -auth: local clients of any uid may connect (a test may run the program as
# another user for the unreadable-folder case); the socket is local only.
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$tmp/display" >"$xlog" 2>&1 &
xpid=$!

for _ in $(seq 200); do            # up to 20 s; Xvfb writes the number once it accepts clients
  [ -s "$tmp/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "xrun.sh: Xvfb did not start; its log:" >&2; cat "$xlog" >&2
  exit 90
fi
export DISPLAY=":$(tr -dc 0-9 <"$tmp/display")"
export XRUN_XVFB_PID=$xpid
if command -v xdpyinfo >/dev/null; then   # belt and braces: wait until it answers
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

if [ -z "$home" ]; then home=$tmp/home; fi
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share

if [ "$wm" = 1 ]; then
  command -v openbox >/dev/null || { echo "xrun.sh: -w needs openbox: apt-get install -y openbox" >&2; exit 90; }
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wpid=$!
  sleep 1
fi

"$@"
rc=$?
exit $rc

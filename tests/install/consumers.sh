#!/usr/bin/env bash
# The installed thumbnailer as the desktop's own consumers run it, none of them
# written here: Xfce's thumbnail service (tumblerd on a private session bus this
# test starts and stops, asked over D-Bus as a file manager asks it) and GNOME's
# thumbnail factory (through its Python bindings; it runs thumbnailers in a
# sandbox that sees only /usr, so the installed tree is laid over /usr in a
# mount namespace of this test's own, unprivileged). Each must give a picture of
# the model for an STL, an OBJ, a 3MF and a PLY, in the cache where it keeps them.
#
#   consumers.sh BUILD_FOLDER
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/support.sh"
begin_test "$0" "$@"
root=$work/root
prefix=$root/usr
python=/usr/bin/python3  # the system's, which has the desktop's bindings
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -1)
[ -x "$tumblerd" ] || fail "no tumblerd (scripts/setup.sh --test installs tumbler)"

step "install into a DESTDIR"
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || fail "cmake --install: $(tail -5 "$work/install.log")"
"$python" "$here/consumers.py" models "$work/models" || fail "the models were not written"
models=("$work/models/box.stl" "$work/models/box.obj" "$work/models/box.3mf" "$work/models/box.ply")

# check_pictures REPORT SIDE — every line OK and each cached PNG SIDE pixels a side
# with the model drawn in its middle.
check_pictures() {
  local line png drawn
  [ "$(grep -c '^OK ' "$1")" = 4 ] || fail "$(grep -v '^OK ' "$1")"
  while read -r _ _ png; do
    [ "$(identify -format %wx%h "$png")" = "${2}x$2" ] || fail "$png is $(identify -format %wx%h "$png")"
    drawn=$(python3 "$source_root/tests/e2e/pixels.py" not-colour "$png" $(($2 / 4)) $(($2 / 4)) $(($2 / 2)) $(($2 / 2)) 127,127,255) ||
      fail "pixels.py failed on $png"
    [ "$drawn" -gt $(($2 * $2 / 16)) ] || fail "$png shows no model ($drawn pixels drawn)"
  done <"$1"
}

step "tumbler"
cat >"$work/tumbler.sh" <<SCRIPT
"$tumblerd" >"$work/tumblerd.log" 2>&1 &
service=\$!
"$python" "$here/consumers.py" tumbler ${models[*]} >"$work/tumbler.txt" 2>"$work/tumbler-err.txt"
status=\$?
kill \$service
wait \$service
exit \$status
SCRIPT
XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CACHE_HOME=$work/tumbler-cache PATH=$prefix/bin:$PATH \
  timeout 150 dbus-run-session -- bash "$work/tumbler.sh" 2>/dev/null ||
  fail "tumbler gave no thumbnails: $(cat "$work/tumbler.txt" "$work/tumbler-err.txt") $(tail -5 "$work/tumblerd.log")"
check_pictures "$work/tumbler.txt" 128

step "GNOME's thumbnail factory"
XDG_CACHE_HOME=$work/gnome-cache timeout 150 unshare --user --map-root-user --mount sh -c \
  'usr=$1 python=$2 script=$3; shift 3
   mount -t overlay overlay -o lowerdir="$usr":/usr /usr && exec "$python" "$script" gnome "$@"' sh "$prefix" "$python" \
  "$here/consumers.py" "${models[@]}" >"$work/gnome.txt" 2>&1 ||
  fail "GNOME's factory gave no thumbnails: $(cat "$work/gnome.txt")"
check_pictures "$work/gnome.txt" 256
echo "Consumers test passed"

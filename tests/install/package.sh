#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` builds it: its control fields
# (dpkg-deb -I) with a Depends that covers every library the program links,
# its files (dpkg-deb -c) as an install leaves them, then `dpkg -i` into a
# throwaway root whose package database is this machine's (so dpkg checks the
# Depends against what is really installed, and nothing of the machine
# changes), the menu entry's command started from there under its own Xvfb,
# and `dpkg -r` taking every file away again.
#
#   package.sh BUILD_FOLDER
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/support.sh"
begin_test "$0" "$@"
version=$("$build/dravenmoss" --version) || fail "the program's --version failed"
version=${version#Dravenmoss }

step "build the package"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$work/package/dravenmoss_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/package")"

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -I "$deb" >"$work/info.txt" || fail "dpkg-deb -I failed"
[ "$(field Package)" = dravenmoss ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program says $version"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "   Depends: $depends"
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x failed"
check_depends_cover "$work/unpacked/usr/bin/dravenmoss" "$depends"
check_depends_cover "$work/unpacked/usr/bin/dravenmoss-thumbnailer" "$depends"
check_depends_cover "$work/unpacked/usr/bin/dravenmoss-cli" "$depends"
# libepoxy opens EGL only at run time, out of sight of the computed Depends.
[[ $depends =~ (^|, )libegl1(,|$| ) ]] || fail "Depends names no libegl1 for the offscreen renderer"

step "files"
dpkg-deb -c "$deb" >"$work/contents.txt" || fail "dpkg-deb -c failed"
diff <(expected_tree) <(awk '$1 !~ /^d/ {sub(/^\.\/usr\//, "", $6); print $6}' "$work/contents.txt" | LC_ALL=C sort) \
  >"$work/files.diff" || fail "packaged files differ (< expected, > packaged):
$(cat "$work/files.diff")"
awk '$2 != "root/root" {print; bad = 1} END {exit bad}' "$work/contents.txt" >"$work/owners.txt" ||
  fail "files not owned by root: $(cat "$work/owners.txt")"
for f in dravenmoss dravenmoss-launch dravenmoss-thumbnailer; do
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$f$" "$work/contents.txt" || fail "usr/bin/$f is not mode 0755"
done

step "lintian"
# Any error or warning fails; a finding that has to stay is overridden, with its
# reason, in the package's own lintian overrides file, and shown here.
lintian --fail-on error,warning --show-overrides "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.txt")"
grep '^O:' "$work/lintian.txt"
[ -z "$(grep -E '^[EW]:' "$work/lintian.txt")" ] || fail "lintian: $(grep -E '^[EW]:' "$work/lintian.txt")"
overrides=$work/unpacked/usr/share/lintian/overrides/dravenmoss
if [ -f "$overrides" ]; then
  awk '!/^#/ && NF && previous !~ /^#/ {print; bad = 1} {previous = $0} END {exit bad}' "$overrides" >"$work/bare.txt" ||
    fail "lintian overrides without a reason above them: $(cat "$work/bare.txt")"
fi
zcat "$work/unpacked/usr/share/doc/dravenmoss/changelog.gz" | head -1 | grep -qF "dravenmoss ($version)" ||
  fail "the changelog's first entry is not version $version"
grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$work/unpacked/usr/share/doc/dravenmoss/copyright" || fail "the copyright file is not machine-readable"
check_manual_pages "$work/unpacked/usr"

step "dpkg -i into a throwaway root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The other packages' file lists stay behind: dpkg says so once for each.
dpkg_root() { dpkg --root="$root" --force-not-root --log=/dev/null "$@" 2> >(grep -v 'files list file for package' >&2); }
dpkg_root -i "$deb" >"$work/dpkg.log" || fail "dpkg -i: $(cat "$work/dpkg.log")"
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' dravenmoss >"$work/status.txt" 2>/dev/null
[ "$(cat "$work/status.txt")" = "install ok installed $version" ] || fail "dpkg says: $(cat "$work/status.txt")"

step "the installed thumbnailer"
check_thumbnailer "$root/usr"

step "the model types"
check_mime_types "$root/usr"

step "start the installed program from the menu entry's command"
start_from_menu "$root/usr"
sleep 1
! grep -q 'ERROR::SHADER' "$out" || fail "shader errors: $(grep 'ERROR::SHADER' "$out")"
[ -f "$XDG_DATA_HOME/dravenmoss/config.ini" ] || fail "no config.ini in $XDG_DATA_HOME/dravenmoss"
close_main_window "$wid"
wait_for_exit "$pid" 15; status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status, expected 0; stderr: $(cat "$err")"

step "dpkg -r"
dpkg_root -r dravenmoss >"$work/dpkg.log" || fail "dpkg -r: $(cat "$work/dpkg.log")"
left=$(find "$root/usr" -type f 2>/dev/null)
[ -z "$left" ] || fail "files left after dpkg -r: $left"
echo "Package test passed"

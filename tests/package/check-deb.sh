#!/bin/sh
# Builds the Debian package, checks what it installs where and runs lintian on it (any error or
# warning fails), then unpacks it and uses the unpacked program on a virtual display: it signs in
# with its settings in the XDG folders, asks no update question although a newer version is
# published, receives a push and ends on SIGTERM.
#   check-deb.sh BUILD_DIR VIRTUAL_SESSION
set -u
build=$1
virtual_session=$2
here=$(cd "$(dirname "$0")" && pwd)
folder=/usr/lib/zr-nuvik
shared=/usr/share/zr-nuvik
doc=/usr/share/doc/zr-nuvik
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nuvik-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

rm -f "$build"/zr-nuvik_*.deb
if ! cmake --build "$build" --target package >"$scratch/package.log" 2>&1; then
    cat "$scratch/package.log"
    echo "FAIL: the package target failed"
    exit 1
fi
deb=$(ls "$build"/zr-nuvik_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb in $build"; exit 1; }
echo "package: $deb"

# ---- what goes where
dpkg-deb --contents "$deb" >"$scratch/contents"
for path in "$folder/Nuvik" "$shared/main.html" "$shared/popup.html" "$shared/about.html" \
    "$shared/sounds/nuvik-alert.wav" "$shared/images/nuvikOnline16.ico" /usr/bin/nuvik \
    /usr/share/applications/zr-nuvik.desktop /usr/share/icons/hicolor/scalable/apps/zr-nuvik.svg \
    "$doc/copyright" "$doc/changelog.gz" /usr/share/man/man1/nuvik.1.gz; do
    grep -q " \.$path\( \|$\)" "$scratch/contents" || fail "the package lacks $path"
done
grep -q " \./usr/bin/nuvik -> \.\./lib/zr-nuvik/Nuvik$" "$scratch/contents" ||
    fail "/usr/bin/nuvik does not point at $folder/Nuvik"
# Nothing in /opt, no resources or share/ left beside the program, and no updater: a package's
# folder is the package manager's.
grep -q -e " \./opt/" -e " \.$folder/resources" -e " \.$folder/share" -e "UpdateNuvik" \
    "$scratch/contents" && fail "stray files: $(grep -e ' \./opt/' -e "$folder/resources" \
    -e "$folder/share" -e UpdateNuvik "$scratch/contents" | head -n 3)"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libcanberra0 libdbusmenu-gtk3-4 libcurl4 libsqlite3-0 \
    fonts-nanum; do
    case "$depends" in
    *"$needed"*) ;;
    *) fail "Depends lacks $needed: $depends" ;;
    esac
done
case "$(dpkg-deb --field "$deb" Recommends)" in
*fonts-noto-color-emoji*) ;;
*) fail "Recommends lacks fonts-noto-color-emoji" ;;
esac
dpkg-deb --field "$deb" Description | awk 'length > 80 { bad = 1 } END { exit bad }' ||
    fail "the description has lines over 80 columns"

# ---- the unpacked files
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "cannot unpack the package"
grep -qx "Exec=nuvik" "$root/usr/share/applications/zr-nuvik.desktop" ||
    fail "the desktop entry does not start nuvik: $(grep ^Exec= "$root/usr/share/applications/zr-nuvik.desktop")"
version=$(dpkg-deb --field "$deb" Version)
gzip -dc "$root$doc/changelog.gz" | head -n 1 | grep -q "^zr-nuvik ($version) " ||
    fail "the changelog's latest entry is not version $version"
head -n 1 "$root$doc/copyright" |
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not in the machine-readable format"
if ! LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/nuvik.1.gz" >/dev/null 2>"$scratch/man.err" || [ -s "$scratch/man.err" ]; then
    cat "$scratch/man.err"
    fail "the manual page does not format cleanly"
fi

# ---- lintian: no error and no warning
if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (scripts/lib/packages.sh lists it)"
else
    echo "lintian $(lintian --version | sed 's/^Lintian v//'):"
    lintian --fail-on error,warning --display-info "$deb" 2>&1 |
        grep -v "running with root privileges" | tee "$scratch/lintian.out"
    grep -q "^[EW]: " "$scratch/lintian.out" && fail "lintian reports errors or warnings"
fi

# ---- the unpacked program in use (its folder is read-only to it: a system install). An updater
# beside it, as earlier packages had, must not bring the question back.
cp "$build/tools/UpdateNuvik/UpdateNuvik" "$root$folder/" || fail "cannot add the updater"
if ! bash "$virtual_session" bash "$here/installed-session.sh" "$root$folder/Nuvik" \
    "$build/tools/nuvik-devserver/nuvik-devserver"; then
    fail "the unpacked program did not work as installed"
fi

[ "$failures" -eq 0 ] && echo "package ok" && exit 0
exit 1

#!/bin/sh
# Builds the Debian package, checks what it installs where, unpacks it and starts its program on a
# virtual display: the program must still run after a few seconds and end on SIGTERM.
#   check-deb.sh BUILD_DIR RUN_UNDER_XVFB
set -u
build=$1
run_under_xvfb=$2
folder=/opt/zr-nuvik
stay_up_seconds=3
end_seconds=10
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

dpkg-deb --contents "$deb" >"$scratch/contents"
for path in "$folder/Nuvik" "$folder/UpdateNuvik" "$folder/resources/main.html" \
    /usr/bin/nuvik /usr/share/applications/zr-nuvik.desktop \
    /usr/share/icons/hicolor/scalable/apps/zr-nuvik.svg; do
    grep -q " \.$path\( \|$\)" "$scratch/contents" || fail "the package lacks $path"
done
grep -q " \./usr/bin/nuvik -> $folder/Nuvik$" "$scratch/contents" ||
    fail "/usr/bin/nuvik does not point at $folder/Nuvik"
grep -q " \./opt/zr-nuvik/share" "$scratch/contents" && fail "share/ left in the program folder"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libcanberra0 libdbusmenu-gtk3-4 libcurl4 libzip4 \
    fonts-nanum; do
    case "$depends" in
    *"$needed"*) ;;
    *) fail "Depends lacks $needed: $depends" ;;
    esac
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "cannot unpack the package"
grep -qx "Exec=\"\?$folder/Nuvik\"\?" "$root/usr/share/applications/zr-nuvik.desktop" ||
    fail "the desktop entry does not start $folder/Nuvik: $(grep ^Exec= "$root/usr/share/applications/zr-nuvik.desktop")"

# The unpacked program on a virtual display and a private session bus: it must come up and stay.
cat >"$scratch/start.sh" <<SCRIPT
#!/bin/sh
"$root$folder/Nuvik" >"$scratch/program.log" 2>&1 &
pid=\$!
sleep $stay_up_seconds
if ! kill -0 \$pid 2>/dev/null; then
    wait \$pid
    echo "the program ended by itself with status \$?"
    exit 1
fi
kill -TERM \$pid
i=0
while kill -0 \$pid 2>/dev/null && [ \$i -lt $((end_seconds * 10)) ]; do sleep 0.1; i=\$((i + 1)); done
if kill -0 \$pid 2>/dev/null; then
    kill -KILL \$pid
    echo "the program did not end on SIGTERM"
    exit 1
fi
exit 0
SCRIPT
if ! bash "$run_under_xvfb" sh "$scratch/start.sh"; then
    cat "$scratch/program.log"
    fail "the unpacked program did not run"
fi

[ "$failures" -eq 0 ] && echo "package ok" && exit 0
exit 1

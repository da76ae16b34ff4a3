#!/usr/bin/env bash
# Builds the Debian package from the build folder's own install rules (cpack reads the build's
# CPackConfig.cmake and installs what the build has already compiled, so nothing is built again),
# checks its files, dependencies, desktop entry and metadata, has Debian's lintian find no error
# and no warning in it, unpacks it into a temporary root and
# starts the unpacked program there as a player would: it must find a game in a Lutris prefix and
# install the addon shipped beside it.
#
# package_test.sh CPACK BUILD_DIR SOURCE_DIR APP_ID VERSION (on a display, with a Secret Service)
set -uo pipefail
cpack=$1 build=$2 source=$3 app_id=$4 version=$5
work=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
fi
deb=$work/out/mondrivak-companion_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb: $(ls "$work/out")"

# Every file and link of the package, and nothing else.
app=./usr/lib/mondrivak-companion
{
  echo "./usr/bin/mondrivak-companion -> ../lib/mondrivak-companion/mondrivak-companion"
  echo "$app/mondrivak-companion"
  echo "$app/mondrivak-companion-window"
  (cd "$source/addon" && find Mondrivak -type f | sed "s|^|$app/addon/|")
  echo "./usr/share/applications/$app_id.desktop"
  echo "./usr/share/doc/mondrivak-companion/changelog.gz"
  echo "./usr/share/doc/mondrivak-companion/copyright"
  echo "./usr/share/man/man1/mondrivak-companion.1.gz"
  echo "./usr/share/metainfo/$app_id.metainfo.xml"
  for size in 32x32 128x128 256x256; do
    echo "./usr/share/icons/hicolor/$size/apps/$app_id.png"
  done
} | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  sort >"$work/files"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ"

# The dependencies come from the linked libraries, plus the platform plugins.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6core6 libqt6webenginecore6 libqt6keychain1 qt6-qpa-plugins; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# A Secret Service keeps the token; the package names who provides one.
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == *gnome-keyring* ]] || fail "Recommends names no Secret Service: $recommends"

# Debian's own judge: errors and warnings fail; informational tags are listed in docs/releases.md.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian finds errors or warnings in the package"
fi

dpkg-deb -x "$deb" "$work/root" || fail "the package does not unpack"
man --warnings -l -Tutf8 "$work/root/usr/share/man/man1/mondrivak-companion.1.gz" >/dev/null \
  2>"$work/man.log"
[ -s "$work/man.log" ] && fail "the manual page has faults: $(cat "$work/man.log")"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry is not valid"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
fi

# A player of their own, whose game lives in a Lutris prefix.
user=$work/user
mkdir -p "$user"/{home,data,config,cache,run}
chmod 700 "$user/run"
prefix=$user/home/Games/world-of-warcraft
game="$prefix/drive_c/Program Files (x86)/World of Warcraft"
mkdir -p "$game/_retail_" "$user/data/lutris/games"
printf '#Flavor\nwow\n' >"$game/_retail_/.flavor.info"
printf 'game:\n  exe: %s\n  prefix: %s\nwine:\n  version: system\n' \
  "$game/World of Warcraft Launcher.exe" "$prefix" >"$user/data/lutris/games/wow-1700000000.yml"

[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
HOME=$user/home XDG_DATA_HOME=$user/data XDG_CONFIG_HOME=$user/config \
  XDG_CACHE_HOME=$user/cache XDG_RUNTIME_DIR=$user/run QT_QPA_PLATFORM=xcb BROWSER=true \
  "$work/root/usr/bin/mondrivak-companion" >"$work/program.log" 2>&1 &
program=$!

installed="$game/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc"
for _ in $(seq 600); do
  [ -f "$installed" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if ! cmp -s "$installed" "$source/addon/Mondrivak/Mondrivak.toc"; then
  cat "$work/program.log" >&2
  fail "the installed program did not install its shipped addon into the game"
fi
kill -0 "$program" 2>/dev/null || fail "the installed program ended early"
# A first start shows the window, which runs in the installed window process.
for _ in $(seq 200); do
  pgrep -P "$program" -x mondrivak-compa >/dev/null && break
  sleep 0.1
done
pgrep -P "$program" -f "$work/root/usr/lib/mondrivak-companion/mondrivak-companion-window" \
  >/dev/null || fail "the installed program did not start its window process"
echo "package: $(basename "$deb") checked and run"

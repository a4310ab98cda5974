#!/usr/bin/env bash
# Builds the Debian package with CPack and tests it (and cmake --install): lintian
# finds no error and no warning in it; it installs with dpkg into a clean
# directory (a root of its own with an empty package database), then runs what
# it installed there: both programs' --version, a conversion by gkdxf-batch
# compared with the build's own, both manual pages, the copyright file that
# holds the licence and the changelog of this version.
#
#   packaging/test-deb.sh [BUILD_DIR]      (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v lintian >/dev/null || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "test-deb: missing Debian packages: ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target gkdxf gkdxf-batch gkdxf_manpages gkdxf_changelog >/dev/null
rm -f "$build"/gkdxf_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/gkdxf_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\):/  \1:/p'

fail() { echo "test-deb: $*" >&2; exit 1; }
# Errors and warnings fail; the informational tags (hardening flags that
# only Debian's own build flags give) are shown.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$build/lintian.txt" 2>&1 || status=$?
grep -v "^running with root privileges" "$build/lintian.txt" | sed 's/^/  lintian: /' || true
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $deb"
echo "  lintian: no error, no warning"
for f in ./usr/bin/gkdxf ./usr/bin/gkdxf-batch ./usr/share/man/man1/gkdxf.1.gz \
         ./usr/share/man/man1/gkdxf-batch.1.gz ./usr/share/doc/gkdxf/README.md \
         ./usr/share/doc/gkdxf/copyright ./usr/share/doc/gkdxf/changelog.gz; do
  dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -qx "$f" || fail "the package lacks $f"
done
dpkg-deb --field "$deb" Depends | grep -q libc6 || fail "the package names no libc6 dependency"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The clean root has no libc6 of its own in its database: the programs run on
# this machine's libraries, which the Depends line asks for.
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 ||
  dpkg --root="$root" --force-depends -i "$deb" >/dev/null
dpkg --root="$root" -s gkdxf | grep -q "^Status: install ok installed" || fail "dpkg did not install it"

# The commit the build was made from, as its configuration recorded it.
# cmake --install puts the same files in place under any prefix.
cmake --install "$build" --prefix "$root/opt" >/dev/null
for f in bin/gkdxf bin/gkdxf-batch share/man/man1/gkdxf.1.gz share/man/man1/gkdxf-batch.1.gz; do
  [ -f "$root/opt/$f" ] || fail "cmake --install did not put $f in place"
done

commit=$(sed -n 's/^#define GKDXF_COMMIT "\(.*\)"$/\1/p' "$build/generated/gkdxf_version.hpp")
[ -n "$commit" ] || fail "no commit recorded in $build/generated/gkdxf_version.hpp"
for p in gkdxf gkdxf-batch; do
  v=$("$root/usr/bin/$p" --version)
  echo "  $v"
  grep -q "0\.[0-9]" <<<"$v" && grep -q "$commit" <<<"$v" || fail "$p --version: $v"
done

work="$root/work"
mkdir -p "$work"
printf '  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n 30\r\n0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n' >"$work/plan.dxf"
"$root/usr/bin/gkdxf-batch" "$work/plan.dxf" "$work/installed.dxf"
"$build/apps/gkdxf-batch" "$work/plan.dxf" "$work/built.dxf"
cmp -s "$work/installed.dxf" "$work/built.dxf" || fail "the installed gkdxf-batch converts differently"
grep -q "^ 2382077.186421631 " "$work/installed.dxf" || fail "the converted pair is not in the output"
status=0
"$root/usr/bin/gkdxf-batch" "$work/none.dxf" "$work/x.dxf" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q "error 53 (file not found)" "$work/err" || fail "a missing input: status $status"

for page in gkdxf gkdxf-batch; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | groff -ww -man -Tutf8 -P-cbou 2>"$work/warnings" | grep -q "EXIT STATUS" ||
    fail "the manual page $page(1) does not render"
  [ ! -s "$work/warnings" ] || { cat "$work/warnings" >&2; fail "groff warns about $page(1)"; }
done
doc="$root/usr/share/doc/gkdxf"
head -n 1 "$doc/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -q "^License: Expat$" "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
# The licence paragraph is LICENSE after its copyright line, word for word.
awk 'found { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ && ++n == 2 { found = 1 }' \
  "$doc/copyright" >"$work/licence"
tail -n +5 LICENSE | cmp -s - "$work/licence" || fail "the copyright file does not hold LICENSE"
version=$(sed -n 's/^project(gkdxf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^gkdxf ($version) " ||
  fail "the changelog does not begin with version $version"
echo "test-deb: installed in a clean root, both programs run, gkdxf-batch converts as built, manual pages render, licence and changelog in place"

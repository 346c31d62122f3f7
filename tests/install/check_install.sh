#!/usr/bin/env bash
# Checks Velmora as a user gets it, from a finished build:
#   check_install.sh tree BUILD WORK DOCS_FROM_BIN     cmake --install into WORK/root/usr
#   check_install.sh package BUILD WORK DOCS_FROM_BIN  the Debian package from CPack, checked
#                                                      by lintian and unpacked into WORK/root
# Either way the root must hold exactly the files of installed-files.txt, the desktop entry,
# metadata and manual pages must pass their checkers, the programs must start, and the help
# must be where the installed program looks for it (DOCS_FROM_BIN, from its own folder).
set -euo pipefail

mode=$1 build=$2 work=$3 docs_from_bin=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$work/root
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$root"
case $mode in
  tree)
    cmake --install "$build" --prefix "$root/usr" >/dev/null
    ;;
  package)
    cpack -G DEB -B "$work/cpack" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log" >&2; exit 1; }
    shopt -s nullglob
    debs=("$work"/cpack/*.deb)
    [[ ${#debs[@]} -eq 1 ]] || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
    deb=${debs[0]}
    echo "package: $(basename "$deb")"
    # Errors fail the check; warnings are shown for a person to judge.
    lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
      fail "lintian reports errors"
    depends=$(dpkg-deb -f "$deb" Depends)
    recommends=$(dpkg-deb -f "$deb" Recommends)
    [[ $depends == *libqt6widgets6* ]] || fail "Depends lacks the computed Qt libraries: $depends"
    [[ $recommends == *xchm* ]] || fail "Recommends lacks the CHM viewer: $recommends"
    dpkg -x "$deb" "$root"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

if ! diff -u --label expected --label installed "$here/installed-files.txt" \
  <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); then
  fail "the installed files differ from installed-files.txt"
fi

usr=$root/usr
desktop-file-validate "$usr/share/applications/velmora.desktop" ||
  fail "desktop-file-validate rejects velmora.desktop"
if ! appstreamcli validate --no-net --pedantic "$usr"/share/metainfo/*.metainfo.xml \
  >"$work/appstream.log" 2>&1; then
  cat "$work/appstream.log" >&2
  fail "appstreamcli rejects the metadata"
fi
for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man --warnings on $(basename "$page"): $warnings"
done

version=$("$usr/bin/velmora-extract" --version) || fail "velmora-extract --version failed"
[[ $version == "velmora-extract "[0-9]* ]] || fail "velmora-extract --version said: $version"
version=$(QT_QPA_PLATFORM=offscreen "$usr/bin/velmora" --version) || fail "velmora --version failed"
[[ $version == "Velmora "[0-9]* ]] || fail "velmora --version said: $version"

docs=$usr/bin/$docs_from_bin
for help in velmora.chm html/index.htm; do
  [[ -f $docs/$help ]] || fail "the installed program would not find $help in $docs"
done

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed ($mode)"

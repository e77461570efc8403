#!/bin/sh
# Installs the build into a scratch folder and checks the tree, then makes the Debian package,
# unpacks it into another scratch folder and checks the program, desktop entry, icon, manual
# page and the package's fields.
# Usage: tests/package_test.sh BUILD_DIR
# Exit status 77 (skipped) when cpack or dpkg-deb is missing.
set -eu

build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
for tool in cpack dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoplarkette-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# Checks the installed files under the prefix $1 ($2 names where they came from).
check_tree() {
    usr=$1
    from=$2
    if [ -x "$usr/bin/hoplarkette" ]; then ok "$from: bin/hoplarkette"; else fail "$from: no executable bin/hoplarkette"; fi
    helper="$usr/libexec/hoplarkette/hoplarkette-input"
    if [ -x "$helper" ]; then ok "$from: libexec/hoplarkette/hoplarkette-input"; else fail "$from: no input helper"; fi

    desktop="$usr/share/applications/hoplarkette.desktop"
    if [ -f "$desktop" ]; then
        for line in '[Desktop Entry]' 'Type=Application' 'Name=Hoplarkette' 'Exec=hoplarkette' \
                    'Icon=hoplarkette' 'NoDisplay=false' 'Terminal=false'; do
            grep -qxF "$line" "$desktop" || fail "$from: desktop entry lacks '$line'"
        done
        grep -q '^Categories=\(.*;\)\{0,1\}Game;' "$desktop" || fail "$from: desktop entry is not in Game"
        if command -v desktop-file-validate >/dev/null 2>&1; then
            if desktop-file-validate "$desktop"; then
                ok "$from: desktop entry validates"
            else
                fail "$from: desktop-file-validate objects"
            fi
        fi
        ok "$from: share/applications/hoplarkette.desktop"
    else
        fail "$from: no share/applications/hoplarkette.desktop"
    fi

    icon="$usr/share/icons/hicolor/scalable/apps/hoplarkette.svg"
    if [ -f "$icon" ] && grep -q '<svg' "$icon" && grep -q '</svg>' "$icon"; then
        ok "$from: hicolor scalable icon"
    else
        fail "$from: no SVG icon at share/icons/hicolor/scalable/apps/hoplarkette.svg"
    fi

    man="$usr/share/man/man6/hoplarkette.6"
    if [ -f "$man" ]; then
        for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' FILES; do
            grep -q "^\.SH \"\{0,1\}$section" "$man" || fail "$from: manual page lacks $section"
        done
        grep -q '@[A-Z_]*@' "$man" && fail "$from: manual page keeps an unfilled @placeholder@"
        if command -v groff >/dev/null 2>&1; then
            warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
            [ -z "$warnings" ] || fail "$from: groff warns about the manual page: $warnings"
        fi
        ok "$from: share/man/man6/hoplarkette.6"
    else
        fail "$from: no share/man/man6/hoplarkette.6"
    fi
}

# --- cmake --install into a scratch DESTDIR ---------------------------------------------------
if DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    check_tree "$scratch/dest/usr" install
else
    cat "$scratch/install.log"
    fail "cmake --install failed"
fi

# --- the Debian package -----------------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    fail "cpack failed"
    exit 1
fi
set -- "$scratch"/pkg/hoplarkette_*.deb
[ -f "$1" ] || { fail "cpack made no hoplarkette_*.deb"; exit 1; }
deb=$1
ok "package $(basename "$deb"), $(wc -c <"$deb") bytes"

dpkg-deb -x "$deb" "$scratch/root"
check_tree "$scratch/root/usr" package

# Staged by cmake --install, the helper keeps 0755; in the package it is setgid input, 2755,
# and nothing is setuid. The group is made before the package is unpacked.
mode=$(stat -c %a "$scratch/dest/usr/libexec/hoplarkette/hoplarkette-input" 2>/dev/null || echo none)
[ "$mode" = 755 ] && ok "staged helper is 0755" || fail "staged helper's mode is $mode"
entry=$(dpkg-deb -c "$deb" | grep ' \./usr/libexec/hoplarkette/hoplarkette-input$' || true)
case "$entry" in
    "-rwxr-sr-x root/input "*) ok "package: the helper is setgid input, 2755" ;;
    *) fail "package: the helper's entry is '$entry'" ;;
esac
special=$(dpkg-deb -c "$deb" | awk '$1 ~ /^...[sS]/ || $1 ~ /^......[sS]/ { print $1, $2, $NF }')
[ "$special" = "-rwxr-sr-x root/input ./usr/libexec/hoplarkette/hoplarkette-input" ] &&
    ok "package: nothing else is setuid or setgid" || fail "package: setuid or setgid entries: $special"
if dpkg-deb -I "$deb" preinst 2>/dev/null | grep -q 'groupadd --system input'; then
    ok "package: preinst makes the group input"
else
    fail "package: no preinst that makes the group input"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hoplarkette ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
field Maintainer | grep -q '^[^<]\+ <[^>]\+@[^>]\+>$' || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
has_dep() {  # whether Depends names package $1, with or without a version
    case ", $depends," in
        *", $1,"* | *", $1 ("*) return 0 ;;
    esac
    return 1
}
before=$failures
for lib in libtk8.6 libtcl8.6 libx11-6; do
    has_dep "$lib" || fail "Depends lacks $lib: $depends"
done
[ "$failures" -gt "$before" ] || ok "Depends: $depends"

# Every shared library the packaged program is linked against belongs to a package in Depends.
if command -v readelf >/dev/null 2>&1; then
    before=$failures
    for soname in $(readelf -d "$scratch/root/usr/bin/hoplarkette" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owners=$(dpkg -S "*/$soname" 2>/dev/null | sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u)
        [ -n "$owners" ] || { echo "note: no installed package owns $soname"; continue; }
        covered=no
        for p in $owners; do
            if has_dep "$p"; then covered=yes; fi
        done
        [ $covered = yes ] || fail "$soname (from $(printf '%s' "$owners" | tr '\n' ' ')) is not covered by Depends"
    done
    [ "$failures" -gt "$before" ] || ok "linked libraries are covered by Depends"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"

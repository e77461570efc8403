#!/bin/sh
# Installs the build into a scratch folder and checks the tree, then makes the Debian package,
# unpacks it into another scratch folder and checks the program, desktop entry, icon, manual
# page, AppStream metadata, copyright, changelog and the package's fields, and lets lintian and
# appstreamcli judge them. Last, as root, the package is installed, reinstalled and purged in a
# throw-away copy of the system (an overlay over /, in a mount namespace of its own): the input
# helper's group and mode come from dpkg-statoverride, an administrator's own override is kept,
# and purge leaves none.
# Usage: tests/package_test.sh BUILD_DIR
# Exit status 77 (skipped) when cpack or dpkg-deb is missing, or, when every other check passed,
# when not root (for the install).
set -eu

helper_path=/usr/libexec/hoplarkette/hoplarkette-input
metainfo_name=io.hoplarkette.Hoplarkette.metainfo.xml

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# --- inside the throw-away copy of the system --------------------------------------------------
# Run as `package_test.sh --throwaway-install DEB DIR` in a mount namespace of its own: mounts a
# tmpfs on DIR, over it an overlay whose lower layer is /, and drives dpkg there through chroot.
# Nothing it writes reaches the host; the mounts go with the namespace.
if [ "${1:-}" = --throwaway-install ]; then
    deb=$2
    dir=$3
    mount -t tmpfs hoplarkette-test "$dir" || { fail "cannot mount a tmpfs on $dir"; exit 1; }
    mkdir "$dir/upper" "$dir/work" "$dir/root"
    root=$dir/root
    mount -t overlay hoplarkette-test -o "lowerdir=/,upperdir=$dir/upper,workdir=$dir/work" "$root" ||
        { fail "cannot mount an overlay over / on $root"; exit 1; }
    for d in proc sys dev; do
        mount --rbind "/$d" "$root/$d" || { fail "cannot bind /$d into the copy"; exit 1; }
    done
    cp "$deb" "$root/hoplarkette-test.deb"
    in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@"; }
    # The helper's owner, group and mode, and its override ("" when there is none).
    helper_stat() { in_root stat -c '%U:%G %a' "$helper_path" 2>&1 || true; }
    helper_override() { in_root dpkg-statoverride --list "$helper_path" || true; }
    dpkg_step() {  # WHAT ARGS...: runs dpkg in the copy, shows its output when it fails
        what=$1
        shift
        if in_root dpkg "$@" >"$dir/dpkg.log" 2>&1; then
            ok "copy: $what"
            return 0
        fi
        cat "$dir/dpkg.log"
        if grep -q 'dependency problems' "$dir/dpkg.log"; then
            fail "copy: $what: a dependency of the package is missing on this machine (install it, then rerun)"
        else
            fail "copy: $what: dpkg failed"
        fi
        return 1
    }

    # A system without the package, its override and, where nothing else names it, the group.
    in_root dpkg --purge hoplarkette >/dev/null 2>&1 || true
    in_root dpkg-statoverride --remove "$helper_path" >/dev/null 2>&1 || true
    made_group=no
    if ! in_root getent group input >/dev/null; then
        made_group=yes
    elif ! in_root dpkg-statoverride --list | awk '$2 == "input" { found = 1 } END { exit !found }'; then
        in_root groupdel input && made_group=yes
    fi
    [ $made_group = yes ] || echo "note: the group input stays in the copy: the group's creation is not exercised"

    # Installed anew: postinst makes the system group and grants the helper root:input 2755.
    if dpkg_step "dpkg -i" -i /hoplarkette-test.deb; then
        gid=$(in_root getent group input | cut -d: -f3)
        if [ -n "$gid" ] && [ "$gid" -lt 1000 ]; then
            ok "copy: the system group input exists (gid $gid)"
        else
            fail "copy: no system group input after install (gid '$gid')"
        fi
        s=$(helper_stat)
        [ "$s" = "root:input 2755" ] && ok "copy: the helper is root:input 2755" || fail "copy: the helper is '$s'"
        o=$(helper_override)
        [ "$o" = "root input 2755 $helper_path" ] && ok "copy: dpkg-statoverride lists '$o'" ||
            fail "copy: the helper's override is '$o'"
        # The desktop entry starts the program, which finds its helper at ../libexec/hoplarkette.
        exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/hoplarkette.desktop")
        if [ -x "$root$exec_line" ] && [ "$exec_line" = /usr/games/hoplarkette ]; then
            ok "copy: the desktop entry's Exec $exec_line"
        else
            fail "copy: the desktop entry's Exec '$exec_line' is no program"
        fi
        [ "$(stat -L -c %i "$root/usr/games/../libexec/hoplarkette/hoplarkette-input" 2>/dev/null)" = \
          "$(stat -c %i "$root$helper_path")" ] && ok "copy: the program's ../libexec/hoplarkette holds the helper" ||
            fail "copy: no helper at /usr/games/../libexec/hoplarkette"
        # Installed again (configure runs once more): the override stays one, unchanged.
        if dpkg_step "dpkg -i, again" -i /hoplarkette-test.deb; then
            s=$(helper_stat)
            o=$(helper_override)
            [ "$s" = "root:input 2755" ] && [ "$o" = "root input 2755 $helper_path" ] &&
                ok "copy: reinstalled, the helper stays root:input 2755" || fail "copy: reinstalled, the helper is '$s', override '$o'"
        fi
    fi
    if dpkg_step "dpkg --purge" --purge hoplarkette; then
        o=$(helper_override)
        [ -z "$o" ] && ok "copy: purge leaves no override" || fail "copy: after purge the override is '$o'"
        [ ! -e "$root$helper_path" ] || fail "copy: after purge the helper is still there"
        in_root getent group input >/dev/null && ok "copy: the group input stays after purge" ||
            fail "copy: purge removed the group input"
    fi

    # An administrator's override made before the install is kept, and purge removes it.
    if ! in_root dpkg-statoverride --add root root 0755 "$helper_path"; then
        fail "copy: cannot add an administrator's override"
    elif dpkg_step "dpkg -i over an administrator's override" -i /hoplarkette-test.deb; then
        s=$(helper_stat)
        o=$(helper_override)
        [ "$s" = "root:root 755" ] && [ "$o" = "root root 755 $helper_path" ] &&
            ok "copy: the administrator's override root root 0755 is kept" ||
            fail "copy: over the administrator's override the helper is '$s', override '$o'"
        if dpkg_step "dpkg --purge" --purge hoplarkette; then
            o=$(helper_override)
            [ -z "$o" ] && ok "copy: purge removes the administrator's override too" ||
                fail "copy: after purge the override is '$o'"
        fi
    fi
    exit $((failures > 0))
fi

build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
for tool in cpack dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool not found"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoplarkette-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Whether FILE is gzip at -9 without a name or a time stamp (gzip -9n): its header is 1f 8b,
# deflate, no flags, time 0, best compression, Unix.
plain_gzip() {
    [ "$(od -An -tx1 -N10 "$1" | tr -d ' \n')" = 1f8b0800000000000203 ] && gzip -t "$1" 2>/dev/null
}

# Checks the installed files under the prefix $1 ($2 names where they came from; $3 is the
# program's folder under the prefix, $4 the desktop entry's Exec).
check_tree() {
    usr=$1
    from=$2
    if [ -x "$usr/$3/hoplarkette" ]; then ok "$from: $3/hoplarkette"; else fail "$from: no executable $3/hoplarkette"; fi
    helper="$usr/libexec/hoplarkette/hoplarkette-input"
    if [ -x "$helper" ]; then ok "$from: libexec/hoplarkette/hoplarkette-input"; else fail "$from: no input helper"; fi

    desktop="$usr/share/applications/hoplarkette.desktop"
    if [ -f "$desktop" ]; then
        for line in '[Desktop Entry]' 'Type=Application' 'Name=Hoplarkette' "Exec=$4" \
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

    man_gz="$usr/share/man/man6/hoplarkette.6.gz"
    man="$scratch/$from.6"
    if [ -f "$man_gz" ] && plain_gzip "$man_gz" && gzip -dc "$man_gz" >"$man"; then
        for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' FILES; do
            grep -q "^\.SH \"\{0,1\}$section" "$man" || fail "$from: manual page lacks $section"
        done
        grep -q '@[A-Z_]*@' "$man" && fail "$from: manual page keeps an unfilled @placeholder@"
        if command -v groff >/dev/null 2>&1; then
            warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
            [ -z "$warnings" ] || fail "$from: groff warns about the manual page: $warnings"
        fi
        ok "$from: share/man/man6/hoplarkette.6.gz"
    else
        fail "$from: no share/man/man6/hoplarkette.6.gz compressed with gzip -9n"
    fi

    metainfo="$usr/share/metainfo/$metainfo_name"
    if [ -f "$metainfo" ]; then
        grep -q '<launchable type="desktop-id">hoplarkette.desktop</launchable>' "$metainfo" ||
            fail "$from: the metainfo does not launch hoplarkette.desktop"
        if command -v appstreamcli >/dev/null 2>&1; then
            if appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 &&
               appstreamcli validate-tree --no-net "${usr%/usr}" >>"$scratch/appstream.log" 2>&1; then
                ok "$from: appstreamcli accepts share/metainfo/$metainfo_name and the tree"
            else
                cat "$scratch/appstream.log"
                fail "$from: appstreamcli objects to the AppStream metadata"
            fi
        else
            fail "appstreamcli not found (Debian package appstream)"
        fi
    else
        fail "$from: no share/metainfo/$metainfo_name"
    fi

    copyright="$usr/share/doc/hoplarkette/copyright"
    if [ -f "$copyright" ] &&
       [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]; then
        # The licence of every file is the one the metainfo states.
        licence=$(awk '/^Files: \*$/ { f = 1 } f && /^License: / { print $2; exit }' "$copyright")
        [ -n "$licence" ] && grep -qxF "  <project_license>$licence</project_license>" "$metainfo" 2>/dev/null &&
            ok "$from: machine-readable copyright, $licence as in the metainfo" ||
            fail "$from: the copyright's licence '$licence' is not the metainfo's project_license"
    else
        fail "$from: no machine-readable share/doc/hoplarkette/copyright"
    fi
}

# --- cmake --install into a scratch DESTDIR ---------------------------------------------------
if DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    check_tree "$scratch/dest/usr" install bin hoplarkette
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
check_tree "$scratch/root/usr" package games /usr/games/hoplarkette
[ ! -e "$scratch/root/usr/bin/hoplarkette" ] || fail "package: the program is in /usr/bin as well"
[ ! -e "$scratch/dest/usr/games/hoplarkette" ] || fail "install: the program is in games as well"

# The helper is 0755 root:root wherever it is staged or archived; nothing in the package is
# setuid or setgid. Its group and mode come from postinst, through dpkg-statoverride.
mode=$(stat -c %a "$scratch/dest/usr/libexec/hoplarkette/hoplarkette-input" 2>/dev/null || echo none)
[ "$mode" = 755 ] && ok "staged helper is 0755" || fail "staged helper's mode is $mode"
entry=$(dpkg-deb -c "$deb" | grep " \.$helper_path\$" || true)
case "$entry" in
    "-rwxr-xr-x root/root "*) ok "package: the helper is 0755 root/root" ;;
    *) fail "package: the helper's entry is '$entry'" ;;
esac
special=$(dpkg-deb -c "$deb" | awk '$1 ~ /^...[sS]/ || $1 ~ /^......[sS]/ { print $1, $2, $NF }')
[ -z "$special" ] && ok "package: nothing is setuid or setgid" || fail "package: setuid or setgid entries: $special"
for script in postinst postrm; do
    dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$scratch" "./$script" 2>/dev/null || { fail "package: no $script"; continue; }
    sh -n "$scratch/$script" || fail "package: $script is no valid shell script"
    [ "$(stat -c %a "$scratch/$script")" = 755 ] || fail "package: $script's mode is $(stat -c %a "$scratch/$script")"
done
dpkg-deb -I "$deb" preinst >/dev/null 2>&1 && fail "package: a preinst is left"
if grep -q "dpkg-statoverride --update --add root input 2755 \"\$helper\"" "$scratch/postinst" 2>/dev/null &&
   grep -q "^helper=$helper_path\$" "$scratch/postinst" && grep -q 'dpkg-statoverride --remove' "$scratch/postrm" 2>/dev/null; then
    ok "package: postinst grants, postrm removes the helper's override"
else
    fail "package: postinst and postrm do not manage the helper's override"
fi

field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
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
# adduser for postinst's addgroup.
for lib in libtk8.6 libtcl8.6 libx11-6 adduser; do
    has_dep "$lib" || fail "Depends lacks $lib: $depends"
done
[ "$failures" -gt "$before" ] || ok "Depends: $depends"

# The changelog's latest entry and the metainfo's latest release are the package's version.
changelog="$scratch/root/usr/share/doc/hoplarkette/changelog.gz"
if [ -f "$changelog" ] && plain_gzip "$changelog"; then
    top=$(gzip -dc "$changelog" | sed -n '1s/^hoplarkette (\([^)]*\)) .*/\1/p')
    [ "$top" = "$version" ] && ok "package: changelog.gz, latest entry $top" ||
        fail "package: the changelog's latest entry is '$top', the package's version $version"
else
    fail "package: no share/doc/hoplarkette/changelog.gz compressed with gzip -9n"
fi
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$scratch/root/usr/share/metainfo/$metainfo_name" 2>/dev/null | head -n 1)
[ "$release" = "$version" ] || fail "package: the metainfo's latest release is '$release', the package's version $version"

# Every shared library the packaged program is linked against belongs to a package in Depends.
if command -v readelf >/dev/null 2>&1; then
    before=$failures
    for soname in $(readelf -d "$scratch/root/usr/games/hoplarkette" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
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

# lintian: no error and no warning (a warning that must stay is overridden in the package, with
# its reason). As root it wants --allow-root.
if command -v lintian >/dev/null 2>&1; then
    allow_root=
    [ "$(id -u)" = 0 ] && allow_root=--allow-root
    status=0
    lintian $allow_root "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" || status=$?
    tags=$(grep -E '^[EW]: ' "$scratch/lintian.log" || true)
    if [ "$status" -gt 1 ]; then
        cat "$scratch/lintian.log" "$scratch/lintian.err"
        fail "lintian could not check the package (exit status $status)"
    elif [ -n "$tags" ]; then
        fail "lintian reports:
$tags"
    else
        ok "lintian: no error, no warning"
    fi
else
    fail "lintian not found (Debian package lintian)"
fi

# --- install, reinstall and purge in a throw-away copy of the system --------------------------
if [ "$(id -u)" != 0 ]; then
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "SKIP: installing the package needs root; every other package check passed"
    exit 77
fi
host_had_helper=no
[ -e "$helper_path" ] && host_had_helper=yes
host_override=$(dpkg-statoverride --list "$helper_path" || true)
mkdir "$scratch/copy"
if unshare -m --propagation private sh "$0" --throwaway-install "$deb" "$scratch/copy" >"$scratch/copy.log" 2>&1; then
    cat "$scratch/copy.log"
else
    cat "$scratch/copy.log"
    grep -q '^FAIL: ' "$scratch/copy.log" || fail "the install in a throw-away copy of the system failed"
fi
failures=$((failures + $(grep -c '^FAIL: ' "$scratch/copy.log" || true)))
# The host is as it was.
if [ "$host_had_helper" = no ] && [ -e "$helper_path" ]; then
    fail "the host has $helper_path now"
fi
[ "$(dpkg-statoverride --list "$helper_path" || true)" = "$host_override" ] ||
    fail "the host's override of $helper_path changed"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"

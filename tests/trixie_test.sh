#!/bin/sh
# Today's desktops: the program of this build, packaged with CPack and installed with apt in a
# throw-away view of a Debian 13 root (scripts/trixie-root, scripts/trixie-run), then
#   - the layer stage end to end on sway 1.10 (wayland_tests, and gui_tests' WaylandSession cases
#     with the kernel's event devices), against the installed program;
#   - the layer stage at a fractional scale on KWin 6.3 (kwin_tests), against the installed program;
#   - the installed program on a headless GNOME Shell 48 through its Xwayland, as an overlay (gnome_tests);
#   - `make build-release` from a clean copy of the sources, as a newcomer on Debian 13 runs it,
#     then the unit tests built there.
# The test programs are those of this build (Debian 12), run inside the root.
# Usage: tests/trixie_test.sh BUILD_DIR SOURCE_DIR
# Exit status 77 (skipped) when not run as root; 1 when the root cannot be made or a step fails.
set -eu

if [ "${1:-}" = --inside ]; then
    # Inside the root: --inside BUILD_DIR SOURCE_TAR PACKAGE_DIR
    build=$2 source_tar=$3 packages=$4
    failures=0
    step_start=0
    step() { step_start=$(date +%s); echo "=== $*"; }
    passed() { echo "ok: $* ($(($(date +%s) - step_start)) s)"; }
    failed() { echo "FAIL: $* ($(($(date +%s) - step_start)) s)"; failures=$((failures + 1)); }
    . /etc/os-release
    echo "Debian $VERSION_ID ($VERSION_CODENAME); $(sway --version); $(gnome-shell --version);" \
         "$(kwin_wayland --version 2>/dev/null)"

    step "the package, installed with apt"
    set -- "$packages"/hoplarkette_*.deb
    # The root holds the package's dependencies, so apt installs it alone and downloads nothing;
    # should Depends name more, apt fetches them (with fresh package lists) and says which.
    more=$(apt-get install -s --no-install-recommends "$1" 2>&1 | sed -n 's/^Inst \([^ ]*\) .*/\1/p' | grep -vx hoplarkette || true)
    [ -z "$more" ] || { echo "note: the root lacks dependencies of the package, fetching:" $more; apt-get update -qq; }
    if apt-get install -y --no-install-recommends "$1" >/tmp/apt.log 2>&1; then
        passed "installed $(basename "$1")${more:+, and }$(echo $more)"
    else
        cat /tmp/apt.log
        failed "apt-get install of the package"
    fi
    program=/usr/games/hoplarkette
    if [ -x "$program" ]; then
        missing=$(ldd "$program" | grep 'not found' || true)
        [ -z "$missing" ] || failed "libraries of the installed program are missing: $missing"
        # Started without any display it loads, says why it cannot show, and ends with status 1.
        said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 >/dev/null </dev/null) && status=0 || status=$?
        case "$status $said" in
            "1 hoplarkette: cannot open the stage: "*) passed "the installed program starts: $said" ;;
            *) failed "the installed program without a display: status $status, '$said'" ;;
        esac
        helper=/usr/libexec/hoplarkette/hoplarkette-input
        mode=$(stat -c '%a %U:%G' "$helper" 2>/dev/null || echo none)
        [ "$mode" = "2755 root:input" ] && passed "the input helper is $mode" ||
            failed "the installed input helper is '$mode'"
    fi

    # The tests start the installed program; the build's own is hidden, so none can start it by
    # mistake.
    export HOP_TEST_PROGRAM=$program
    for built in "$build/hoplarkette" "$build/hoplarkette-input"; do
        [ ! -e "$built" ] || mount --bind /dev/null "$built"
    done
    # Each test program in turn, its summary kept and its full output on failure. Everything a
    # test needs is in the root: a test that skips fails the step.
    run_tests() {  # run_tests WHAT PROGRAM [ARGS...]
        what=$1; shift
        step "$what"
        if "$@" >/tmp/tests.log 2>&1 && ! grep -q '^\[  SKIPPED \]' /tmp/tests.log; then
            passed "$what: $(grep '^\[  PASSED  \]' /tmp/tests.log)"
        else
            cat /tmp/tests.log
            failed "$what"
        fi
    }
    run_tests "sway: the layer stage, installed program" "$build/tests/wayland_tests"
    run_tests "sway: the event devices on both stages, installed program" \
        "$build/tests/gui_tests" --gtest_filter='WaylandSession.*'
    run_tests "KWin: the layer stage at a fractional scale, installed program" "$build/tests/kwin_tests"
    # GNOME Shell 48: the overlay that reserves nothing, a full-screen window over it and the
    # "X" that quits (the band's own test is for shells before 44.2 and would skip here).
    run_tests "GNOME Shell: the installed program through Xwayland" "$build/tests/gnome_tests" \
        --gtest_filter='GnomeOverlay.*:GnomeDock.*'

    # A newcomer's `make run` builds the release first: from a clean copy of the sources, with
    # the packages the Makefile names (all present in the root: none is fetched).
    step "make build-release from a clean copy of the sources"
    mkdir -p /root/hoplarkette && tar -xf "$source_tar" -C /root/hoplarkette
    cd /root/hoplarkette
    if make build-release JOBS=2 >/tmp/build.log 2>&1; then
        passed "make build-release"
        step "the unit tests, built beside the release"
        if { cmake -S . -B build/release -DHOP_TESTS=ON &&
             cmake --build build/release -j 2 --target unit_tests &&
             (cd build/release && ctest --output-on-failure -R '^unit$'); } >/tmp/build.log 2>&1; then
            passed "$(grep -E 'tests passed|tests failed' /tmp/build.log)"
        else
            cat /tmp/build.log
            failed "the unit tests built on Debian 13"
        fi
    else
        cat /tmp/build.log
        failed "make build-release"
    fi

    [ "$failures" -eq 0 ] || { echo "$failures step(s) failed"; exit 1; }
    echo "all steps passed"
    exit 0
fi

build=$(cd "${1:?usage: trixie_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
src=$(cd "${2:?usage: trixie_test.sh BUILD_DIR SOURCE_DIR}" && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: the Debian 13 root is made and entered as root"; exit 77; }

started=$(date +%s)
root=$("$src/scripts/trixie-root") || { echo "FAIL: the Debian 13 root could not be made"; exit 1; }
echo "root: $root (ready after $(($(date +%s) - started)) s)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoplarkette-trixie-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
# The sources as a clone has them (tracked and new files, nothing ignored such as build/).
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    tar -cf "$scratch/source.tar" --null --files-from=- --ignore-failed-read 2>/dev/null) ||
    { echo "FAIL: cannot copy the sources"; exit 1; }

# The build folder at its own path inside (the test programs name their helpers by it), and the
# sources for the tests' scripts.
"$src/scripts/trixie-run" --bind "$src" --bind "$build" --bind "$scratch" "$root" \
    sh "$src/tests/trixie_test.sh" --inside "$build" "$scratch/source.tar" "$scratch/pkg" && status=0 || status=$?
echo "in all $(($(date +%s) - started)) s"
exit $status

# The commands of the README: `make run`, `make test`, `make package`, `make screenshot` and
# `make windows`.

RUN_PACKAGES  := cmake make g++ pkg-config tk8.6-dev libx11-dev libx11-xcb-dev libxcb1-dev
# Tk's pkg-config file requires Tcl's, which only tcl-dev installs on Debian 13.
RUN_PACKAGES  += tcl-dev
# The see-through stage under a compositing manager: the Shape and Render extensions.
RUN_PACKAGES  += libxext-dev libxrender-dev
RUN_PACKAGES  += libxrandr-dev
# The screen saver's state (MIT-SCREEN-SAVER); DPMS comes with libxext-dev.
RUN_PACKAGES  += libxss-dev
# The Wayland stage: a layer surface drawn with cairo, its protocol code generated at build time,
# and the keyboard's layout read with libxkbcommon.
RUN_PACKAGES  += libwayland-dev libcairo2-dev libfontconfig-dev librust-wayland-protocols-dev wayland-protocols
RUN_PACKAGES  += libxkbcommon-dev
# The input helper asks logind who is at the seat (sd-login); the program reads GNOME's session
# bus with sd-bus: the shell's version and its screen saver.
RUN_PACKAGES  += libsystemd-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev xvfb xdotool x11-apps x11-utils g++-mingw-w64-x86-64 imagemagick tk8.6 strace
TEST_PACKAGES += openbox tint2 wmctrl x11-xserver-utils
# The Wayland stage's tests, and the input read from the kernel's event devices in a Wayland
# session: a headless compositor with Xwayland, its screenshots, keys, a native window beneath.
TEST_PACKAGES += sway grim wtype xwayland foot
DEMO_PACKAGES := xvfb xdotool x11-utils imagemagick
BENCH_PACKAGES := $(RUN_PACKAGES) xvfb xdotool tk8.6 python3 python3-tk
# A compositing manager for the see-through stage's tests and its cost.
TEST_PACKAGES += picom libxcomposite-dev
# Window managers whose bars announce struts but no work area.
TEST_PACKAGES += i3-wm awesome
# The docked X11 stage under a private headless GNOME Shell with its Xwayland, driven over
# D-Bus (GIO) on buses of its own.
TEST_PACKAGES += gnome-shell dbus-daemon dbus-session-bus-common libglib2.0-dev
# The Wayland stage at a fractional scale: a private headless KWin (~38 MB), clicked through fake input.
TEST_PACKAGES += kwin-wayland plasma-wayland-protocols
# Keyboard layouts for the quit shortcut: keymaps compiled for the virtual keyboard, and an X
# server's layout set.
TEST_PACKAGES += libxkbcommon-tools x11-xkb-utils
BENCH_PACKAGES += picom
BENCH_PACKAGES += openbox wmctrl
BENCH_PACKAGES += sway
# The layer stage at whole and fractional scales under a private headless KWin.
BENCH_PACKAGES += kwin-wayland dbus-daemon
# The Debian package's checks: lintian, and appstreamcli for its AppStream metadata.
TEST_PACKAGES += lintian appstream
WINDOWS_PACKAGES := cmake make dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libgtest-dev librsvg2-bin imagemagick zip nsis
TEST_PACKAGES += $(WINDOWS_PACKAGES) wine wine64 unzip
# Today's desktops (GNOME Shell 48, KWin 6.3, sway 1.10): a Debian 13 root made once with
# debootstrap (scripts/trixie-root) and entered through a mount namespace (util-linux).
TEST_PACKAGES += debootstrap util-linux

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test package screenshot windows build-release build-test clean trixie-root

# In a Wayland session (WAYLAND_DISPLAY set) or with a reachable X display the circus starts; in
# a Wayland session whose input devices nothing can read, scripts/input-check first says what to do.
# Without either (DISPLAY unset, or xdpyinfo or xset cannot reach it) a ten-second demo is
# recorded on a virtual screen instead, as
# build/release/hoplarkette-demo.gif and .png. With neither tool to ask, the display is tried.
run: build-release
	@if [ -z "$$DISPLAY" ]; then reachable=no; \
	elif command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1 && reachable=yes || reachable=no; \
	elif command -v xset >/dev/null 2>&1; then xset q >/dev/null 2>&1 && reachable=yes || reachable=no; \
	else reachable=yes; fi; \
	if [ $$reachable = yes ] || [ -n "$$WAYLAND_DISPLAY" ]; then scripts/input-check; exec ./build/release/hoplarkette; fi; \
	echo "No X display$${DISPLAY:+ reachable at $$DISPLAY}: recording a short demo on a virtual screen instead."; \
	scripts/need-packages $(DEMO_PACKAGES) && scripts/demo build/release

# Every test in build/test; first the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/asan (the display tests run only in build/test). Between
# them every build type's warnings are met with -Werror: build/test is RelWithDebInfo (-O2) with
# the tests at -O3, build/asan a Release build (-O3) of the program's code and unit tests. The
# Windows checks come with it: build/test starts the ZIP's program under Wine, and the unit
# tests built for Windows run through Wine in build/windows. Today's desktops are checked in a
# Debian 13 root (the ctest entry trixie, as root): made once and cached, in the background
# while the rest builds (about 15 minutes the first time; its log is in the cache).
test: trixie-root build-test windows
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Release -DHOP_SANITIZE=ON -DHOP_WERROR=ON
	cmake --build build/asan -j $(JOBS) --target unit_tests
	cd build/asan && ctest --output-on-failure -R '^unit$$'
	cmake --build build/windows -j $(JOBS) --target unit_tests
	cd build/test && ctest --output-on-failure
	cd build/windows && ctest --output-on-failure

# The Debian package, made with CPack in the release build: build/release/hoplarkette_*.deb. It
# installs the program in /usr/games and the input helper 0755 root:root; its postinst makes the
# helper setgid `input` (2755) through dpkg-statoverride, unless an override is already set.
package: build-release
	cd build/release && cpack -G DEB

# The pictures of the README: docs/stage.png and docs/stage.gif, recorded on a virtual screen
# with a compositing manager, over a page of text.
screenshot: build-release
	@scripts/need-packages $(DEMO_PACKAGES) picom tk8.6
	scripts/demo --desktop --name stage docs

# The Windows program, cross-built with MinGW-w64 against Tcl/Tk 8.6 built from Debian's source
# packages (scripts/windows-tcltk; cached outside the clone, so only the first run takes long):
# build/windows/hoplarkette-<version>-win64.zip, a portable folder, and
# build/windows/hoplarkette-<version>-win64-setup.exe, an installer.
windows:
	@scripts/need-packages $(WINDOWS_PACKAGES)
	tcltk=$$(scripts/windows-tcltk) && cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DHOP_TCLTK_DIR="$$tcltk"
	cmake --build build/windows -j $(JOBS) --target windows_packages

.PHONY: bench build-bench

# Frame costs piece by piece, then CPU and memory of the program next to plain wish and
# tkinter loops drawing the same items, on virtual screens of 1920 and 3840 px (about 8 minutes);
# then the see-through stage under picom next to the band without a compositor (about 2 minutes),
# then the CPU while a full-screen window sends the stage aside or the screen saver is on, and the
# time to come back; then the input read from the kernel's event devices next to the X server's
# (about 2 minutes, as root);
# then the Wayland stage under a headless sway next to the X11 band (about 3 minutes); then the
# layer stage under a headless KWin at scales 1, 1.5 and 2 (about 2 minutes); last the layer
# stage on sway shown, covered (by the tests' client, once `make build-test` made it) and with its
# output switched off (about 2 minutes).
bench: build-bench
	./build/bench/bench/frame_bench
	python3 bench/cpu_bench.py --hold --program build/bench/hoplarkette --frame-bench build/bench/bench/frame_bench
	python3 bench/compositor_bench.py --program build/bench/hoplarkette
	python3 bench/soak_bench.py --program build/bench/hoplarkette
	./build/bench/bench/desktop_bench build/bench/hoplarkette
	python3 bench/evdev_bench.py --program build/bench/hoplarkette
	python3 bench/evdev_bench.py --helper --program build/bench/hoplarkette
	python3 bench/wayland_bench.py --program build/bench/hoplarkette
	python3 bench/kwin_scale_bench.py --program build/bench/hoplarkette
	python3 bench/layer_rest_bench.py --program build/bench/hoplarkette \
	    $$(test -x build/test/tests/wayland_test_client && echo --client build/test/tests/wayland_test_client)

build-bench:
	@scripts/need-packages $(sort $(BENCH_PACKAGES))
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DHOP_TESTS=OFF
	cmake --build build/bench -j $(JOBS) --target hoplarkette frame_bench desktop_bench

# Starts making the Debian 13 root of the trixie test in the background (as root only; its
# test waits for it).
trixie-root:
	@if [ "$$(id -u)" = 0 ]; then scripts/need-packages debootstrap util-linux && \
	    { scripts/trixie-root >/dev/null 2>&1 & }; fi

build-release:
	@scripts/need-packages $(RUN_PACKAGES)
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DHOP_TESTS=OFF
	cmake --build build/release -j $(JOBS)

build-test:
	@scripts/need-packages $(sort $(TEST_PACKAGES))
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOP_WERROR=ON -DHOP_TESTS_O3=ON
	cmake --build build/test -j $(JOBS)

clean:
	rm -rf build

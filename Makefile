# The two commands of the README: `make run` and `make test`.

RUN_PACKAGES  := cmake make g++ pkg-config tk8.6-dev libx11-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev xvfb xdotool x11-apps x11-utils g++-mingw-w64-x86-64

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build-release build-test clean

run: build-release
	./build/release/hoplarkette

test: build-test
	cd build/test && ctest --output-on-failure

build-release:
	@scripts/need-packages $(RUN_PACKAGES)
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DHOP_TESTS=OFF
	cmake --build build/release -j $(JOBS)

build-test:
	@scripts/need-packages $(TEST_PACKAGES)
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/test -j $(JOBS)

clean:
	rm -rf build

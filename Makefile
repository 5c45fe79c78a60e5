# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan

.PHONY: run test release bench bootstrap clean gallery

bootstrap:
	@scripts/bootstrap

# The tests run in the sanitised build only: the release build is the program and its benchmarks, and
# compiling the tests a second time there would double a cold build for nothing.
release: bootstrap
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROWIND_BUILD_BENCH=ON -DFERROWIND_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	$(RELEASE_DIR)/Ferrowind/ferrowind

# The sanitisers' reports need line tables, not the variables a debugger shows: the least debug information
# (-g1) takes a quarter off compiling the tests, most of a cold build.
TEST_CONFIGURE := -DCMAKE_BUILD_TYPE=Debug -DFERROWIND_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1

# No test takes more than a few minutes on two processors: one that waits for ever fails by its name, rather
# than holding the run until whatever runs it gives up on it.
test: bootstrap
	@cmake -S . -B $(TEST_DIR) -G Ninja $(TEST_CONFIGURE) >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

bench: release

# Every view state as build/gallery/<state>.png.
gallery: bootstrap
	@cmake -S . -B $(TEST_DIR) -G Ninja $(TEST_CONFIGURE) >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS) --target ferrowind_gallery
	QT_QPA_PLATFORM=offscreen $(TEST_DIR)/tests/ferrowind_gallery --out build/gallery --check

clean:
	rm -rf build

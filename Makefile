# The two commands of the README. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DMPOS_SANITIZE=address
# clang builds this tree about a third faster than g++, which keeps CI short on two cores.
COMPILERS ?= -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: setup configure configure-release build test tsan demo run bench fuzz clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(COMPILERS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900

# Thread-sanitizer run over the tests of the code that shares state between threads: only
# these runners are built, in their own build folder. Add a runner here when its code does.
# GLib and GStreamer, not built with the sanitizer, are left out of its reports (cmake/tsan.supp).
TSAN_TESTS ?= platform_core_tests platform_audio_tests platform_dbus_tests platform_device_tests platform_net_tests platform_events_tests itavo_session_tests mx_model_tests mx_event_tests platform_ble_tests dacoria_tests sim_platform_tests mx_link_tests mx_emv_tests readers_tests itavo_ble_tests mx_device_tests app_checkout_tests app_topup_tests app_mall_tests app_smoke_tests
empty :=
space := $(empty) $(empty)
tsan: setup
	@cmake -S . -B build-tsan -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DMPOS_SANITIZE=thread -DMPOS_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	@TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 300 -R '^($(subst $(space),|,$(TSAN_TESTS)))$$'

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target mpos
	@$(BUILD)/tools/mpos/mpos demo

# The optimised build (no sanitizers) of the benchmarks and of the window.
configure-release: setup
	@cmake -S . -B build-release -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Release -DMPOS_BENCH=ON >/dev/null

# The application in a window against the embedded simulators and the emulated readers, from the
# optimised build: the sanitizers' build draws the heaviest screens too slowly for 60 frames a
# second (`make bench` prints app_frames_bench).
run: configure-release
	@cmake --build build-release -j $(JOBS) --target mpos
	@build-release/tools/mpos/mpos run --simulated

bench: configure-release
	@cmake --build build-release -j $(JOBS)
	@cmake --build build-release --target run-benchmarks

# libFuzzer targets (clang, ASan+UBSan).
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMPOS_FUZZ=ON -DMPOS_SANITIZE=address >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-release build-fuzz build-tsan out

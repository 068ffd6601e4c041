# Entry point of the README's commands.
BUILD ?= build
JOBS ?= $(shell nproc)
OUT ?= out

.PHONY: setup configure build demo check gallery bench bench-tool bench-python fuzz sanitize clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@mkdir -p $(OUT)
	@$(BUILD)/bin/varnex render -o $(OUT)/demo.png
	@echo "demo image: $(abspath $(OUT)/demo.png)"

# Every example rendered into docs/gallery/: a small JPEG each and one contact sheet.
gallery: build
	@scripts/gallery.sh $(BUILD)/bin docs/gallery

# The farm tests start a one-node Slurm cluster from $(BUILD)/slurm-local and stop it after
# them (a ctest fixture); it is stopped here again should ctest itself be cut short.
check: build
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
	  VARNEX_SLURM_DIR=$(abspath $(BUILD))/slurm-local scripts/slurm-local.sh stop >/dev/null 2>&1 || true; \
	  exit $$status
	@if command -v blender >/dev/null 2>&1; then $(MAKE) --no-print-directory check-blender; \
	 else echo "check: blender is not installed: the client test (make check-blender) is skipped"; fi
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20

# The client test in Blender: its tangents of the project's meshes against ours, and our baked
# normal maps rendered through its Normal Map node against its Bump node on the baked height.
check-blender: build
	@tests/blender/run.sh $(BUILD)

bench: build
	@bench/compare --build $(BUILD) --all
	@$(BUILD)/bench/mesh_bake_scaling
	@$(BUILD)/bench/editor_preview_latency
	@$(BUILD)/bench/stream_memory
	@$(MAKE) --no-print-directory bench-python

# The batch noise calls from Python beside the C++ batch entry point, and their threaded speed-up.
bench-python: build
	@$(BUILD)/python/python3 bench/python/noise_batch.py --build $(BUILD)

# Whole-process time of varnex render on the demo, one thread and every core, unpinned.
bench-tool: build
	@$(BUILD)/bench/tool_process

FUZZ_SECONDS ?= 60
fuzz: setup
	@scripts/fuzz.sh $(FUZZ_SECONDS) $(BUILD)-fuzz $(JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer. Leaks are
# not checked: the image and mesh libraries leak on their own error paths, and the leak
# checker's tracer can fail as a process that ran the render threads exits. OpenImageIO frees
# its texture systems through a base class of another size, which is not ours to mend.
SANITIZE_OPTIONS ?= detect_leaks=0:new_delete_type_mismatch=0
sanitize: setup
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEX_SANITIZE=ON -DVARNEX_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@ASAN_OPTIONS=$(SANITIZE_OPTIONS) ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-sanitize

# The two commands of the README: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build bootstrap configure bench fuzz install package clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@$(MAKE) --no-print-directory build PRESET=release
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

# Runs each libFuzzer target for FUZZ_SECONDS on a copy of its seed corpus.
FUZZ_SECONDS ?= 60
fuzz:
	@$(MAKE) --no-print-directory build PRESET=fuzz
	@for t in build/fuzz/fuzz/fuzz_*; do \
	    name=$$(basename $$t); corpus=fuzz/corpus/$${name#fuzz_}; \
	    mkdir -p build/fuzz/corpus/$$name; \
	    echo "== $$name for $(FUZZ_SECONDS)s"; \
	    $$t -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus/$$name $$corpus || exit 1; \
	done

install:
	@$(MAKE) --no-print-directory build PRESET=release
	@cmake --install build/release

# The Debian package of the release build, quenlor_<version>_<arch>.deb, here.
PACKAGE_BUILD ?= build/release
package:
	@$(MAKE) --no-print-directory build PRESET=release BUILD=$(PACKAGE_BUILD)
	@rm -rf $(PACKAGE_BUILD)/package
	@cpack --config $(PACKAGE_BUILD)/CPackConfig.cmake -B $(PACKAGE_BUILD)/package >/dev/null
	@rm -f quenlor_*.deb
	@cp $(PACKAGE_BUILD)/package/quenlor_*.deb .
	@echo "Built $$(ls quenlor_*.deb); install it with: sudo apt install ./$$(ls quenlor_*.deb)"

clean:
	rm -rf build

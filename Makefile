# Front door: `make` builds, `make run` starts zankit, `make test` runs every test.
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

BUILD_FUZZ ?= build-fuzz
# How long `make fuzz` runs each fuzz target, and how many inputs `make test` gives each.
FUZZ_SECONDS    ?= 60
FUZZ_SMOKE_RUNS ?= 20000

.PHONY: all build run test test-normal test-sanitize test-fuzz fuzz fuzz-build bench deps format clean

all: build

deps:
	@scripts/install-deps.sh
	@scripts/install-toolchains.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/bin/zankit

test: deps test-normal test-sanitize test-fuzz

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(BUILD_SAN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DZANKIT_SANITIZE=ON $(CMAKE_ARGS)

test-sanitize: $(BUILD_SAN)/CMakeCache.txt
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang, coverage and the sanitizers.
$(BUILD_FUZZ)/CMakeCache.txt:
	@scripts/install-deps.sh
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DZANKIT_FUZZ=ON $(CMAKE_ARGS)

fuzz-build: $(BUILD_FUZZ)/CMakeCache.txt
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

# Each fuzz target for FUZZ_SECONDS on its seed corpus; fails when any of them finds a fault.
fuzz: fuzz-build
	scripts/fuzz.sh $(BUILD_FUZZ) -max_total_time=$(FUZZ_SECONDS)

test-fuzz: fuzz-build
	scripts/fuzz.sh $(BUILD_FUZZ) -runs=$(FUZZ_SMOKE_RUNS)

bench: build
	for b in $(BUILD)/bin/*_bench; do $$b; done

# Installs zankit and cymbrel, stripped, and their manual pages under $(DESTDIR)$(PREFIX), and
# lists the files installed, DESTDIR included, in $(BUILD)/installed-files.txt.
PREFIX  ?= /usr/local
DESTDIR ?=
INSTALLED ?= $(BUILD)/installed-files.txt
.PHONY: install uninstall pictures
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  case "$$file" in "$(DESTDIR)"/*) echo "$$file" ;; *) echo "$(DESTDIR)$$file" ;; esac; \
	done < $(BUILD)/install_manifest.txt > $(INSTALLED)

# Removes exactly the files the last `make install` from $(BUILD) installed; nothing else, no
# directory.
uninstall:
	@test -f $(INSTALLED) || \
	  { echo "make uninstall: no $(INSTALLED): nothing was installed from $(BUILD)" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file"; fi; \
	done < $(INSTALLED)
	@rm -f $(INSTALLED)

# Draws docs/*.png from zankit's own screens (installs ansilove when missing).
pictures: build
	scripts/make-pictures.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)

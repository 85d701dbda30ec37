# Front door: `make` builds the two programs, `make run` starts zankit, `make test` runs every test.
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

BUILD_FUZZ ?= build-fuzz
# How long `make fuzz` runs each fuzz target, and how many inputs `make test` gives each.
FUZZ_SECONDS    ?= 60
FUZZ_SMOKE_RUNS ?= 20000
# How many seconds `make test` gives the emulated terminal on top (0: none). libFuzzer sees nothing
# of libvterm's own code, so only a long run reaches its faults; CI sets it (.ci/run).
FUZZ_SMOKE_TERMINAL_SECONDS ?= 0

# The project's own checks build the tests and turn warnings into errors; a plain configure does
# neither, so that a packager's build needs no test framework and survives a newer compiler.
CHECK_OPTIONS = -DZANKIT_BUILD_TESTING=ON -DZANKIT_WERROR=ON

.PHONY: all build run test test-normal test-sanitize test-fuzz fuzz fuzz-build bench deps \
	build-deps test-deps deb-deps toolchains deb format clean

all: build

# What building the programs needs; what the tests add; the converter's toolchains; all of them.
build-deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh build test fuzz deb

deb-deps:
	@scripts/install-deps.sh build deb

toolchains:
	@scripts/install-toolchains.sh

deps: test-deps toolchains

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

# Only the programs, also where `make test` has configured the same directory with the tests.
build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zankit cymbrel

run: build-deps build
	$(BUILD)/bin/zankit

test: deps test-normal test-sanitize test-fuzz

# Each check configures its directory anew, so a directory first configured by a plain `make`
# (or before these options existed) gets the tests and -Werror too.
test-normal:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CHECK_OPTIONS) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DZANKIT_SANITIZE=ON $(CHECK_OPTIONS) \
	  $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang, coverage and the sanitizers.
fuzz-build: test-deps
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DZANKIT_FUZZ=ON $(CHECK_OPTIONS) $(CMAKE_ARGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

# Each fuzz target for FUZZ_SECONDS on its seed corpus; fails when any of them finds a fault.
fuzz: fuzz-build
	scripts/fuzz.sh $(BUILD_FUZZ) -max_total_time=$(FUZZ_SECONDS)

test-fuzz: fuzz-build
	scripts/fuzz.sh $(BUILD_FUZZ) -runs=$(FUZZ_SMOKE_RUNS)
	if [ "$(FUZZ_SMOKE_TERMINAL_SECONDS)" -gt 0 ]; then \
	  FUZZ_TARGETS=emulated_terminal_fuzz scripts/fuzz.sh $(BUILD_FUZZ) \
	    -max_total_time=$(FUZZ_SMOKE_TERMINAL_SECONDS); \
	fi

# The benchmarks are built with the tests; -Werror stays as the directory has it.
bench: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANKIT_BUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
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

# The Debian package zankit_<version>_<arch>.deb in $(BUILD)/, built with debhelper from a copy of
# the tree and checked with lintian.
deb: deb-deps
	@scripts/make-deb.sh $(BUILD) $(JOBS)

# Draws docs/*.png from zankit's own screens (installs ansilove when missing); the screen dumper
# is test code.
pictures: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANKIT_BUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target screen_picture
	scripts/make-pictures.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)

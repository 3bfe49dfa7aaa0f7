# make          build every build: win32 and win64 (mivo.ax for 32-bit and 64-bit hosts), native, fuzz
# make test     every test suite (native, and Windows under 32-bit and 64-bit Wine) and the lock check
# make check    the quick tier of the tests (label quick: native, the fuzz targets' short runs, win32, win64), under a minute (docs/TESTING.md)
# make lockcheck  clang's thread-safety analysis over every Windows source
# make dist     the release archive, build/dist/mivo-filters-VERSION.zip: both builds, headers, docs, INSTALL.txt
# make docs     each filter's settings table written into its docs page from its record (scripts/settings_docs)
# make demo     build, register mivo.ax in the private Wine prefix, run the demo graphs
# make bench    the native benchmarks against peer libraries
# make stress   every filter's platform graph cycled 1000 times in 8 parallel processes, in both builds; figures in docs/RELIABILITY.md
# make soak     hours of drifting, jittering audio through the audio resample filter in both builds; figures in docs/RELIABILITY.md
# make fuzz     the long hostile-input runs (cores fuzzed; each filter's hostile input, failing neighbours,
#               random state sequences); figures in docs/RELIABILITY.md
.PHONY: all bootstrap build win32 win64 native fuzzers lockcheck test check dist docs demo bench stress soak fuzz clean

all: build

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap win32 win64 native fuzzers

win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32

win64:
	cmake --preset win64 >/dev/null
	cmake --build --preset win64

native:
	cmake --preset native >/dev/null
	cmake --build --preset native

# The cores' libFuzzer targets (clang); the configure step stops with a message when the
# compiler has no libFuzzer.
fuzzers:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

lockcheck: bootstrap
	cmake --preset win32 >/dev/null
	@scripts/lockcheck

# A Windows test runs once more only when Wine died of SIGSEGV at exit after every test passed
# (scripts/wintest); every other failure counts at once.
test: build
	@status=0; \
	scripts/lockcheck || status=1; \
	ctest --preset native || status=1; \
	ctest --preset fuzz || status=1; \
	ctest --preset win32 || status=1; \
	ctest --preset win64 || status=1; \
	scripts/winerun --stop; \
	exit $$status

# The quick tier only: what a change is checked with before `make test` runs everything.
check: build
	@status=0; \
	ctest --preset native -L quick || status=1; \
	ctest --preset fuzz -L quick || status=1; \
	ctest --preset win32 -L quick || status=1; \
	ctest --preset win64 -L quick || status=1; \
	scripts/winerun --stop; \
	exit $$status

dist: bootstrap win32 win64
	cmake --build --preset win64 --target dist

docs: bootstrap win32
	@status=0; \
	scripts/settings_docs || status=1; \
	scripts/winerun --stop; \
	exit $$status

# The demo plays nothing: without Wine's ALSA driver the mapper's device scan stays quiet.
demo: build
	@status=0; \
	export WINEDLLOVERRIDES='mscoree,mshtml=;winealsa.drv='; \
	./mivo register || status=1; \
	if [ $$status -eq 0 ]; then echo "mivo.ax registered in build/wine/prefix"; ./mivo demo out || status=1; fi; \
	if [ $$status -eq 0 ]; then echo "demo outputs are in $$(pwd)/out/"; fi; \
	scripts/winerun --stop; \
	exit $$status

bench: bootstrap
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	@for b in build/bench/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

stress: build
	@status=0; \
	scripts/stress || status=1; \
	scripts/winerun --stop; \
	exit $$status

soak: build
	@status=0; \
	scripts/soak || status=1; \
	scripts/winerun --stop; \
	exit $$status

fuzz: build
	@status=0; \
	scripts/fuzz || status=1; \
	scripts/winerun --stop; \
	exit $$status

clean:
	rm -rf build

# Okaylight: `make run` and `make test` do all set-up on a fresh Debian 12.
# Stamps keep a second run from installing or rebuilding anything unchanged.

BUILD      := build
STAMPS     := $(BUILD)/stamps
UI         := ui
# Line tables only (-g1): backtraces keep their files and lines, the build
# takes a quarter less time, and installs strip debug information anyway.
# For a debugger's local variables: make CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug".
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DOKAYLIGHT_WERROR=ON

UI_SOURCES := $(shell find $(UI)/model $(UI)/checks $(UI)/views $(UI)/bridge $(UI)/assets \
                -type f -not -name '*.test.ts' -not -name '*.test.tsx' 2>/dev/null) \
              $(UI)/index.html $(UI)/main.tsx $(UI)/vite.config.ts $(UI)/tsconfig.json VERSION

.PHONY: all deps ui native run lint tidy test bench install deb clean

all: native

$(STAMPS)/debian: tools/debian-packages.txt tools/install-deps.sh
	@mkdir -p $(STAMPS)
	sh tools/install-deps.sh
	@touch $@

$(UI)/node_modules/.okaylight-stamp: $(UI)/package-lock.json $(STAMPS)/debian
	cd $(UI) && npm ci --no-audit --no-fund
	@touch $@

deps: $(STAMPS)/debian $(UI)/node_modules/.okaylight-stamp

$(UI)/dist/index.html: $(UI_SOURCES) $(UI)/node_modules/.okaylight-stamp
	cd $(UI) && npx vite build --logLevel warn
	@touch $@

ui: $(UI)/dist/index.html

$(BUILD)/CMakeCache.txt: CMakeLists.txt $(STAMPS)/debian
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	@touch $@

native: $(BUILD)/CMakeCache.txt ui
	cmake --build $(BUILD) -j2

run: native
	sh tools/run.sh $(ARGS)

# Formatters and Biome: needs the page's packages, not a build.
lint: deps
	sh tools/lint.sh

tidy: native
	sh tools/lint.sh --tidy

test: native lint tidy
	cd $(UI) && npx tsc --noEmit -p tsconfig.json
	cd $(UI) && npx vitest run
	cd $(BUILD) && ctest --output-on-failure -j2
	cd $(UI) && npx vitest run --config vitest.e2e.config.ts

bench: native
	sh bench/run.sh

# DESTDIR=/some/root stages the install; PREFIX defaults to /usr/local.
PREFIX ?= /usr/local
install: native
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

deb: native
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(UI)/dist

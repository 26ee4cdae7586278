# make run   installs what is missing, builds and starts Tavric
# make test  installs what is missing, builds, starts the audio test rig and runs every test
#            (under CI also the Debian package check, the AddressSanitizer build and 30 s of each
#            fuzz target)
# make package  builds build-package/tavric_<version>_amd64.deb, and nothing the package leaves out
# make fuzz  runs each fuzz target for FUZZ_SECONDS (default 300)
JOBS ?= 2
WERROR := $(if $(CI),ON,OFF)
FUZZ_SECONDS ?= 300

.PHONY: all deps build test package run asan tsan fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default -DTAVRIC_WERROR=$(WERROR) >/dev/null
	cmake --build --preset default -j $(JOBS)

test: build
	bash scripts/run-tests.sh default
	$(if $(CI),bash scripts/check-package.sh build)
	$(if $(CI),$(MAKE) asan)
	$(if $(CI),$(MAKE) fuzz FUZZ_SECONDS=30)

package: deps
	cmake --preset package -DTAVRIC_WERROR=$(WERROR) >/dev/null
	cmake --build --preset package -j $(JOBS)
	cmake --build --preset package --target package

asan: deps
	cmake --preset asan -DTAVRIC_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	bash scripts/run-tests.sh asan

fuzz: deps
	JOBS=$(JOBS) bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	bash scripts/run-tests.sh tsan

run: build
	./build/src/ui/tavric

clean:
	rm -rf build build-asan build-tsan build-package build-fuzz

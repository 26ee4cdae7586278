# make run   installs what is missing, builds and starts Tavric
# make test  installs what is missing, builds, starts the audio test rig and runs every test
#            (under CI also the Debian package check and the AddressSanitizer build)
# make package  builds build/tavric_<version>_amd64.deb
JOBS ?= 2
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build test package run asan tsan clean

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

package: build
	cmake --build --preset default --target package

asan: deps
	cmake --preset asan -DTAVRIC_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	bash scripts/run-tests.sh asan

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	bash scripts/run-tests.sh tsan

run: build
	./build/src/ui/tavric

clean:
	rm -rf build build-asan build-tsan

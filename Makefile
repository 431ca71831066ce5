# Front door for engine-testing frameworks and package builders. CMake stays
# the one description of what is compiled; this file only drives it.
#
#   make                          Release engine ./vespin (clang++, else g++)
#   make EXE=name CXX=g++         built with that compiler, under that name
#   make profile-build            profile-guided build, trained by `bench` and a few
#                                 searches (scripts/pgo_train.sh); measured no
#                                 faster than `make` (README)
#   make install PREFIX=/usr      installs ./$(EXE) (built first if missing)
#                                 as PREFIX/bin/vespin; DESTDIR is honoured
#   make test                     every test, Release and sanitizer builds
#   make windows                  ./vespin.exe for Windows, cross-compiled with
#                                 mingw-w64 (scripts/setup.sh windows installs it)
#
# NATIVE=OFF gives code for any x86-64 instead of this machine's CPU (for
# packages; `make windows` always builds for any x86-64 with POPCNT). LTO=ON adds link-time optimisation (no clear gain measured);
# JOBS sets the build's parallelism; BENCH_DEPTH the training run's depth.

EXE ?= vespin
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
NATIVE ?= ON
LTO ?= OFF
BENCH_DEPTH ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# clang++ when present (the faster engine, see README), else g++; a CXX
# the caller gave stands. Make's own default for CXX does not count.
ifeq ($(origin CXX),default)
  CXX := $(shell command -v clang++ >/dev/null 2>&1 && echo clang++ || echo g++)
endif
COMPILER_TAG := $(notdir $(firstword $(CXX)))
BUILD_DIR := build-make-$(COMPILER_TAG)
PGO_DIR := build-pgo-$(COMPILER_TAG)
PROFILE_DIR := $(CURDIR)/$(PGO_DIR)/pgo
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVESPIN_TESTS=OFF -DVESPIN_NATIVE=$(NATIVE) -DVESPIN_LTO=$(LTO) \
  -DCMAKE_CXX_COMPILER=$(firstword $(CXX))
# The tablebase library's C sources with the C compiler of the same family,
# whose profile and sanitizer runtimes the C++ link brings in.
CXX_NAME := $(firstword $(CXX))
ifneq ($(findstring clang++,$(CXX_NAME)),)
  CMAKE_FLAGS += -DCMAKE_C_COMPILER=$(subst clang++,clang,$(CXX_NAME))
else ifneq ($(findstring g++,$(CXX_NAME)),)
  CMAKE_FLAGS += -DCMAKE_C_COMPILER=$(subst g++,gcc,$(CXX_NAME))
endif

# Clang writes raw profiles that llvm-profdata of the same major version must
# merge; gcc reads its own .gcda files directly.
IS_CLANG := $(shell $(CXX) --version 2>/dev/null | grep -qi clang && echo yes)
ifeq ($(IS_CLANG),yes)
  CLANG_MAJOR := $(shell $(CXX) -dumpversion 2>/dev/null | cut -d. -f1)
  PROFDATA := $(shell command -v llvm-profdata-$(CLANG_MAJOR) 2>/dev/null || command -v llvm-profdata 2>/dev/null)
endif

# The Windows build is named vespin.exe unless the caller gave EXE.
WIN_EXE := $(if $(filter command line environment,$(origin EXE)),$(EXE),vespin.exe)
WIN_DIR := build-windows-make
MINGW_CXX := x86_64-w64-mingw32-g++-posix

.PHONY: all build profile-build install test windows clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DVESPIN_PGO= >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vespin
	cp $(BUILD_DIR)/vespin $(EXE)

ifeq ($(IS_CLANG)$(PROFDATA),yes)
# Without a merger the profile cannot be used: give a working engine anyway.
profile-build:
	@echo "profile-build: llvm-profdata-$(CLANG_MAJOR) (or llvm-profdata) not found;" \
	  "install it (Debian: apt-get install llvm) for a profile-guided build." >&2
	@echo "profile-build: building $(EXE) WITHOUT profile-guided optimisation." >&2
	$(MAKE) build
else
# One build folder for both phases: gcc names its profile files after the
# object paths, so the instrumented and the final objects must share them.
profile-build:
	rm -rf $(PROFILE_DIR)
	cmake -S . -B $(PGO_DIR) $(CMAKE_FLAGS) -DVESPIN_PGO=generate -DVESPIN_PGO_DIR=$(PROFILE_DIR) >/dev/null
	cmake --build $(PGO_DIR) -j $(JOBS) --target vespin --clean-first
	mkdir -p $(PROFILE_DIR)
	LLVM_PROFILE_FILE=$(PROFILE_DIR)/train-%p.profraw scripts/pgo_train.sh $(PGO_DIR)/vespin $(BENCH_DEPTH)
ifeq ($(IS_CLANG),yes)
	$(PROFDATA) merge -output=$(PROFILE_DIR)/default.profdata $(PROFILE_DIR)/*.profraw
endif
	cmake -S . -B $(PGO_DIR) $(CMAKE_FLAGS) -DVESPIN_PGO=use -DVESPIN_PGO_DIR=$(PROFILE_DIR) >/dev/null
	cmake --build $(PGO_DIR) -j $(JOBS) --target vespin --clean-first
	cp $(PGO_DIR)/vespin $(EXE)
endif

# Installs what `make` or `make profile-build` left in the project root, so
# that a profile-guided engine is not replaced by a plain one on the way.
install:
	@if [ ! -x $(EXE) ]; then $(MAKE) build; fi
	install -d $(DESTDIR)$(BINDIR)
	install -m 755 $(EXE) $(DESTDIR)$(BINDIR)/vespin

test:
	bash scripts/test.sh

windows:
	@command -v $(MINGW_CXX) >/dev/null 2>&1 || \
	  { echo "windows: $(MINGW_CXX) not found; scripts/setup.sh windows installs it" >&2; exit 1; }
	cmake -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVESPIN_NATIVE=OFF -DVESPIN_LTO=$(LTO) >/dev/null
	cmake --build $(WIN_DIR) -j $(JOBS) --target vespin
	cp $(WIN_DIR)/vespin.exe $(WIN_EXE)

clean:
	rm -rf build-make-* build-pgo-* $(WIN_DIR) $(EXE) $(WIN_EXE)

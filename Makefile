# make run: install what is missing, release build against the fake platform, open the window.
# make test: install, sanitizer build, every test under Xvfb.
# make bench: release build of bench/, figures printed.
JOBS ?= $(shell nproc)
PORT ?= 18080
# The startup bench starts its own fake platform there.
BENCH_PORT ?= 18090

.PHONY: deps test run bench clean

deps:
	bash scripts/install-deps

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_TESTS=ON -DKV_WERROR=ON \
	  -DKV_API_ORIGIN=http://127.0.0.1:1 -DKV_WEB_ORIGIN=http://127.0.0.1:1
	cmake --build build/test -j $(JOBS)
	bash scripts/run-tests build/test

run: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_TEST_FAKE=ON -DKV_TEST_SOURCES=ON \
	  -DKV_API_ORIGIN=http://127.0.0.1:$(PORT) -DKV_WEB_ORIGIN=http://127.0.0.1:$(PORT)
	cmake --build build/release -j $(JOBS)
	bash scripts/run-app build/release $(PORT)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCH=ON \
	  -DKV_API_ORIGIN=http://127.0.0.1:$(BENCH_PORT) -DKV_WEB_ORIGIN=http://127.0.0.1:$(BENCH_PORT)
	cmake --build build/bench -j $(JOBS)
	bash scripts/run-bench build/bench

clean:
	rm -rf build/test build/release build/bench

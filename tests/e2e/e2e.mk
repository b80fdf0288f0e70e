# End-to-end runs on real sound devices (tests/e2e). The Makefile includes this file and adds
# test-e2e-windows to its checks; the native end-to-end test runs with the others in
# test-native (label e2e).
#   make test-e2e            the native end-to-end tests alone (ctest label e2e)
#   make test-e2e-windows    the Windows test builds, made fresh, under Wine
.PHONY: test-e2e test-e2e-windows

test-e2e: deps-test build-release
	ctest --preset release -L e2e

test-e2e-windows: deps-test build-release
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	XM_E2E_WINDOWS=1 ctest --preset release -R '^e2e_wine_device$$'

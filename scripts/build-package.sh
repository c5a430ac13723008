#!/usr/bin/env bash
# Builds the Debian package of Quorvel from a release build in build-package/ and prints its
# path (build-package/quorvel_<version>_<arch>.deb). Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# dpkg-shlibdeps finds the package's dependencies; dpkg-buildflags gives Debian's hardening
# flags. Only the package build needs them.
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v dpkg-buildflags >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q dpkg-dev
fi
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS; --as-needed keeps libraries that nothing calls (Qt's OpenGL
# wrappers) out of the dependencies.
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS="$LDFLAGS -Wl,--as-needed"
# The tests stay configured, not built, so that the package check can build its sample writer
# in the same folder; cpack then must not build everything first (its preinstall step builds
# "all" unless told otherwise).
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package -j"$(nproc)" --target quorvel quorvel-read quorvel-decode ievision quorvel_package_files
rm -f build-package/quorvel_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/quorvel_*.deb

#!/usr/bin/env bash
# The Debian package: built with CPack from the release build, installed with
# dpkg into a clean root, its programs and manual pages tried there.
set -euo pipefail
cd "$(dirname "$0")/../.."
packaging/test-deb.sh build/release

#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each for about a minute from the seed
# corpus, as many at once as there are cores (on 2 cores the five targets take
# three minutes, on 8 one). Fails when a target crashes, hangs, leaks or breaks
# a property.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
# fuzz_trig's reference.
dpkg-query -W -f='${Status}' libmpfr-dev 2>/dev/null | grep -q "install ok installed" ||
  need+=(libmpfr-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "20-fuzz: missing Debian packages: ${need[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi

fuzz/run.sh --time "${GKDXF_FUZZ_SECONDS:-60}" --build build/fuzz

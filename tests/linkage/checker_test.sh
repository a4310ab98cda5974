#!/usr/bin/env bash
# Runs check_no_libm_trig.sh on one program and checks its verdict: the exit
# status and, for each expected finding, a line of the report that names it. A
# finding is a function name (reported as called from a shared library or linked
# in, whichever the platform does) or an instruction and its function ("fsin in
# main"). A clean program must be reported as clean.
#
#   checker_test.sh CHECKER NM OBJDUMP PROGRAM STATUS [FINDING...]
set -uo pipefail
checker=$1 nm=$2 objdump=$3 program=$4 expected=$5
shift 5

report=$(bash "$checker" --nm "$nm" --objdump "$objdump" "$program" 2>&1)
status=$?
printf '%s\n' "$report"
failed=0
if [ "$status" != "$expected" ]; then
  echo "FAIL: exit status $status, expected $expected"
  failed=1
fi
if [ "$expected" = 0 ] && ! printf '%s\n' "$report" | grep -qF ": clean ("; then
  echo "FAIL: not reported as clean"
  failed=1
fi
for finding in "$@"; do
  if ! printf '%s\n' "$report" | grep -qE -- ": ((calls|links in) |x87 instruction )$finding( |\$)"; then
    echo "FAIL: no line reporting $finding"
    failed=1
  fi
done
exit "$failed"

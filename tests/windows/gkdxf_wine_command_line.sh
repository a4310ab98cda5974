#!/usr/bin/env bash
# gkdxf.exe's command line under wine: --version, an argument (status 2, usage
# on standard error), and a start without a console (one line on standard
# error, nothing on standard output, status 1). Windows ends these lines with
# CR LF.
#
#   gkdxf_wine_command_line.sh GKDXF_EXE
set -uo pipefail
exe=${1:?gkdxf.exe}
here=$(cd "$(dirname "$0")" && pwd)
gkdxf() { "$here/wine-run.sh" "$exe" "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-wine-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(gkdxf --version </dev/null | tr -d '\r') || fail "--version failed"
echo "$out" | grep -Eq '^gkdxf [0-9]+\.[0-9]+\.[0-9]+ \(commit [0-9a-z]+\)$' ||
  fail "--version printed '$out'"
gkdxf extra </dev/null >"$work/out" 2>"$work/err"
[ $? = 2 ] || fail "an argument does not give status 2"
[ -s "$work/out" ] && fail "usage went to standard output"
grep -q usage "$work/err" || fail "no usage line"
setsid -w "$here/wine-run.sh" "$exe" </dev/null >"$work/out" 2>"$work/err"
[ $? = 1 ] || fail "without a console the status is not 1"
[ -s "$work/out" ] && fail "standard output was written"
[ "$(wc -l <"$work/err")" = 1 ] || fail "no one-line reason: $(cat "$work/err")"
grep -q "no console" "$work/err" || fail "the reason is '$(cat "$work/err")'"
echo "ok"

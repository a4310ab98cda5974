#!/usr/bin/env bash
# gkdxf-batch.exe as a user runs it, under wine: one drawing, a folder of
# drawings, failures, usage, point lists from a file and from standard input,
# the screen device, names in UTF-8 and with backslashes, bytes unchanged on
# standard input and output, "-" for them, names that differ only in case.
#
#   batch_wine_e2e.sh GKDXF_BATCH_EXE CASE
#
# GKDXF_BATCH_EXE is run through wine-run.sh next to this script.
set -uo pipefail

exe=${1:?gkdxf-batch.exe} case=${2:?case}
here=$(cd "$(dirname "$0")" && pwd)
batch() { "$here/wine-run.sh" "$exe" "$@"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-wine-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL ($case): $*" >&2
  for f in out err; do [ -s "$work/$f" ] && { echo "--- $f:" >&2; cat -A "$work/$f" >&2; }; done
  exit 1
}
expect_status() { [ "$1" = "$2" ] || fail "exit status $1, expected $2"; }
expect_file() {  # file, expected bytes (printf format)
  local want
  want=$(printf "$2" | od -An -tx1)
  [ "$(od -An -tx1 <"$1")" = "$want" ] || fail "$1 holds $(cat -A "$1"), expected $(printf "$2" | cat -A)"
}

# The pair (5500000, 5000000) and what the tool writes for it.
drawing='  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n'
converted='  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n 2382077.186421631 \r\n 20\r\n 5000094.269625946 \r\n'

case "$case" in
  one-drawing)
    printf "$drawing" >in.dxf
    batch in.dxf out.dxf >out 2>err
    expect_status $? 0
    expect_file out.dxf "$converted"
    [ -s err ] && fail "something on standard error"
    ;;

  failure-line)
    printf '  0\r\nSECTION\r\n  2\r\nHEADER\r\n' >plan.dxf
    batch plan.dxf out.dxf >out 2>err
    expect_status $? 1
    expected='gkdxf-batch: plan.dxf: error 62 (input ended before "ENTITIES") at pgm-ctr: 900'
    [ "$(tr -d '\r' <err)" = "$expected" ] || fail "the failure line is '$(cat err)'"
    expect_file out.dxf '  0\r\nSECTION\r\n  2\r\nHEADER\r\n'
    batch missing.dxf out2.dxf >out 2>err
    expect_status $? 1
    grep -q "missing.dxf: error 53 " err || fail "no line for code 53"
    [ -e out2.dxf ] && fail "an output was created for a missing input"
    ;;

  folder)
    mkdir -p src dst
    printf "$drawing" >src/a.dxf
    printf "$drawing" >src/b.dxf
    printf '  0\r\nEOF\r\n' >src/broken.dxf
    batch -j 2 -o dst 'src\a.dxf' src/b.dxf src/broken.dxf >out 2>err
    expect_status $? 1
    expect_file dst/a.dxf "$converted"
    expect_file dst/b.dxf "$converted"
    [ "$(grep -c "error 62" err)" = 1 ] || fail "one failure line expected"
    grep -q 'broken.dxf: error 62' err || fail "the failure names the file"
    ;;

  usage)
    batch >out 2>err
    expect_status $? 2
    grep -q usage err || fail "no usage on standard error"
    batch -j 0 -o dst a.dxf >out 2>err
    expect_status $? 2
    batch --version >out 2>err
    expect_status $? 0
    grep -Eq '^gkdxf-batch [0-9]+\.[0-9]+\.[0-9]+ \(commit [0-9a-z]+\)' out || fail "--version: $(cat out)"
    ;;

  points)
    # Standard input and output carry bytes: LF line ends stay LF.
    printf '5500000 5000000\n0,7\n\n' >pts.txt
    batch --points pts.txt >out 2>err
    expect_status $? 0
    expect_file out ' 2382077.186421631  5000094.269625946 \n 0  7 \n'
    printf '5500000 5000000\r\n' | batch --points >out2 2>err
    expect_status $? 0
    expect_file out2 ' 2382077.186421631  5000094.269625946 \n'
    ;;

  utf8-names)
    printf "$drawing" >'crtež.dxf'
    batch 'crtež.dxf' 'izlaz-ĐŠ.dxf' >out 2>err
    expect_status $? 0
    expect_file 'izlaz-ĐŠ.dxf' "$converted"
    mkdir -p 'mapa ž'
    batch -o 'mapa ž' 'crtež.dxf' >out 2>err
    expect_status $? 0
    expect_file 'mapa ž/crtež.dxf' "$converted"
    ;;

  screen-device)
    printf "$drawing" >in.dxf
    batch in.dxf SCRN: >out 2>err
    expect_status $? 0
    expect_file out "$converted"
    batch in.dxf null: >out 2>err
    expect_status $? 0
    [ -s out ] && fail "the null device wrote something"
    ;;

  ctrl-z-and-binary)
    # A Ctrl-Z ends the data where it stands; the bytes before it pass as they are.
    printf '  0\r\nSECTION\r\n  2\r\nENTITIES\r\n999\r\n\xe9\xf8\r\n\x1a 10\r\n5500000\r\n' >in.dxf
    batch in.dxf out.dxf >out 2>err
    expect_status $? 0
    expect_file out.dxf '  0\r\nSECTION\r\n  2\r\nENTITIES\r\n999\r\n\xe9\xf8\r\n'
    ;;

  case-names)
    # Windows takes names that differ only in the case of letters (any
    # letters) for one file: -o refuses two such drawings, as it refuses two
    # of the same name, and writes nothing.
    mkdir -p a b dst
    printf "$drawing" >a/Plan.dxf
    printf "$drawing" >b/PLAN.DXF
    printf "$drawing" >'a/Čvor.dxf'
    printf "$drawing" >'b/čvor.dxf'
    for pair in 'a/Plan.dxf b/PLAN.DXF' 'a/Čvor.dxf b/čvor.dxf'; do
      # shellcheck disable=SC2086
      batch -o dst $pair >out 2>err
      expect_status $? 2
      grep -q "two drawings would be written as" err || fail "no refusal for $pair: $(cat err)"
      [ -z "$(ls dst)" ] || fail "something was written for $pair: $(ls dst)"
    done
    ;;

  standard-streams)
    # "-" is standard input or output, carried as bytes.
    printf "$drawing" >in.dxf
    batch - - <in.dxf >out 2>err
    expect_status $? 0
    expect_file out "$converted"
    cat in.dxf | batch - out.dxf >out 2>err
    expect_status $? 0
    expect_file out.dxf "$converted"
    batch in.dxf - | cat >out2
    expect_file out2 "$converted"
    ;;

  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
echo "ok ($case)"

#!/usr/bin/env bash
# End-to-end runs of the real gkdxf in a real pseudo-terminal. tmux, on a
# private socket and with a window of 25 rows, is the terminal emulator: keys go
# in with send-keys, the screen as the user sees it comes out with capture-pane.
# The tool runs in a pane shell that records its exit status and the terminal's
# modes before and after it.
#
#   gkdxf_e2e.sh GKDXF GKDXF_BATCH CASE
#
# Cases: success, missing-input, enter-alone, item-rules, editing, output-dir,
# no-entities, output-pipe, interrupt, utf8-name, narrow, command-line. Exit 77 (skipped)
# when tmux is not installed.
set -uo pipefail

gkdxf=${1:?gkdxf binary} batch=${2:?gkdxf-batch binary} case=${3:?case}
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
gkdxf=$(absolute "$gkdxf") batch=$(absolute "$batch")
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 77; }
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/gkdxf-e2e.XXXXXX")
sock="$work/tmux.sock"
files="$work/files"
mkdir -p "$files"
printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"
cleanup() {
  [ -S "$sock" ] && tmux -S "$sock" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

tm() { tmux -u -S "$sock" -f "$work/tmux.conf" "$@"; }

session=""
screen() { tm capture-pane -p -t "$session"; }
row() { screen | sed -n "${1}p"; }
cursor() { tm display-message -p -t "$session" '#{cursor_y} #{cursor_x}'; }

fail() {
  echo "FAIL ($case): $*" >&2
  if [ -n "$session" ]; then
    echo "--- screen of $session (cursor row/column from 0: $(cursor 2>/dev/null)):" >&2
    screen 2>/dev/null | cat -n >&2
  fi
  [ -s "$work/$session.stderr" ] && { echo "--- stderr:" >&2; cat "$work/$session.stderr" >&2; }
  exit 1
}

# Polls until the command succeeds; a generous deadline, never a fixed sleep.
wait_until() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "timed out waiting for: $*"
    sleep 0.05
  done
}
row_is() { [ "$(row "$1")" = "$2" ]; }
status_written() { [ -e "$work/$session.status" ]; }

# The screen is read as tmux has it, and tmux reads the terminal's output on
# its own time (also after the tool has exited): every expectation is polled
# until it holds, and fails only after a deadline.
poll_deadline() { echo $((SECONDS + 15)); }
expect_row() {
  local deadline
  deadline=$(poll_deadline)
  until row_is "$1" "$2"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "row $1 is '$(row "$1")', expected '$2'"
    sleep 0.05
  done
}
cursor_at() { [ "$(cursor)" = "$(($1 - 1)) $(($2 - 1))" ]; }
expect_cursor() {  # row and column, from 1
  local deadline
  deadline=$(poll_deadline)
  until cursor_at "$1" "$2"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "cursor (from 0) is '$(cursor)', expected row $1 column $2"
    sleep 0.05
  done
}

# Starts gkdxf in a new pane of `columns` columns, in $files. The pane shell
# survives the interrupt key (its trap does nothing; the tool gets the default
# disposition back), writes the exit status, and stays open so that the last
# screen can be read.
start() {
  session=$1
  local columns=${2:-80}
  cat >"$work/$session.sh" <<EOF
trap : INT TERM HUP
cd "$files"
stty -g >"$work/$session.before"
"$gkdxf" 2>"$work/$session.stderr"
echo \$? >"$work/$session.tmp"
stty -g >"$work/$session.after"
mv "$work/$session.tmp" "$work/$session.status"
exec sleep 100000
EOF
  tm new-session -d -s "$session" -x "$columns" -y 25 "sh '$work/$session.sh'"
}

# Types a line (the text, then Enter).
type_line() {
  [ -n "$1" ] && tm send-keys -t "$session" -l -- "$1"
  tm send-keys -t "$session" Enter
}
keys() { tm send-keys -t "$session" "$@"; }

finish() {  # waits for the end; checks the status and that the modes are back
  wait_until status_written
  local status
  status=$(cat "$work/$session.status")
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
  cmp -s "$work/$session.before" "$work/$session.after" ||
    fail "terminal modes not restored: $(cat "$work/$session.before") -> $(cat "$work/$session.after")"
}

input_prompt="Upisi DXF datoteku za ulaz ?"
output_prompt="Upisi DXF datoteku za izlaz ?"
title1="              TRANSFORMACIJA DXF DATOTEKA"
title2="        IZ PROJEKCIJE GAUSS-KRUEGER 5. I 6. ZONA"
title3="            U PROJEKCIJU GAUSS-KRUEGER 16°30'"
failure1="          !!!!! NE POSTOJI DXF - DATOTEKA OVOG CRTEZA !!!!!"
failure2="                            PONOVI POSTUPAK"

expect_title() {
  expect_row 1 ""
  expect_row 2 "$title1"
  expect_row 3 "$title2"
  expect_row 4 "$title3"
  expect_row 5 ""
}
clock_on_row_10() { row 10 | grep -Eq '^ {43}([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$'; }
expect_clock() {
  local deadline
  deadline=$(poll_deadline)
  until clock_on_row_10; do
    [ "$SECONDS" -ge "$deadline" ] && fail "row 10 holds no time of day at columns 44-51: '$(row 10)'"
    sleep 0.05
  done
}
expect_failure_lines() {  # from row
  expect_row "$1" "$failure1"
  expect_row "$(($1 + 1))" "$failure2"
  expect_row "$(($1 + 2))" "?"
}

# A drawing with coordinates in the header (copied), zone 5 and 6 points, a
# line with a pass-through pair and a 3D vertex.
write_drawing() {
  printf '%s\r\n' "  0" SECTION "  2" HEADER "  9" '$EXTMIN' " 10" 5400000.0 " 20" 4900000.0 \
    "  0" ENDSEC "  0" SECTION "  2" ENTITIES "  0" POINT "  8" 0 " 10" 5500000.0 " 20" 5000000.0 \
    "  0" LINE "  8" 0 " 10" 6450000.5 " 20" 5010000.25 " 11" 0 " 21" 7 \
    "  0" VERTEX " 10" 5612345.678 " 20" 5123456.789 " 30" 123.5 "  0" ENDSEC "  0" EOF >"$1"
}

# What gkdxf-batch makes of the same input.
reference() {
  "$batch" "$1" "$2" || fail "gkdxf-batch failed on $1"
}

expect_same() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}

case "$case" in
  success)
    write_drawing "$files/in.dxf"
    reference "$files/in.dxf" "$work/ref.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    expect_cursor 6 30
    expect_title
    type_line in.dxf
    wait_until row_is 7 "$output_prompt"
    type_line out.dxf
    finish 0
    expect_title
    expect_row 6 "$input_prompt in.dxf"
    expect_row 7 "$output_prompt out.dxf"
    expect_row 8 ""
    expect_row 9 ""
    expect_clock
    expect_row 11 "KRAJ"
    expect_cursor 12 1
    expect_same "$files/out.dxf" "$work/ref.dxf"
    [ -s "$work/run.stderr" ] && fail "something was written to standard error"
    ;;

  missing-input)
    start run
    wait_until row_is 6 "$input_prompt"
    type_line missing.dxf
    wait_until row_is 9 "?"
    expect_row 6 "$input_prompt missing.dxf"
    expect_failure_lines 7
    expect_cursor 9 3
    type_line ""
    finish 1
    expect_cursor 10 1
    [ -z "$(ls -A "$files")" ] || fail "files were created: $(ls -A "$files")"
    ;;

  enter-alone)
    # An empty name (64) leaves the error state, so a number too large for a
    # double typed as the acknowledgement (6) shows the message once more.
    start run
    wait_until row_is 6 "$input_prompt"
    type_line ""
    wait_until row_is 9 "?"
    expect_failure_lines 7
    type_line 1000E306
    wait_until row_is 12 "?"
    expect_row 9 "? 1000E306"
    expect_failure_lines 10
    type_line ""
    finish 1
    # A missing directory (76) stays in the error state: the same failure of
    # the acknowledgement ends with the report.
    start second
    wait_until row_is 6 "$input_prompt"
    type_line nodir/in.dxf
    wait_until row_is 9 "?"
    type_line 1000E306
    finish 1
    expect_row 10 ""
    expect_row 11 "Error 6  at pgm-ctr: 812"
    expect_cursor 11 26
    [ -z "$(ls -A "$files")" ] || fail "files were created: $(ls -A "$files")"
    ;;

  item-rules)
    write_drawing "$files/in.dxf"
    reference "$files/in.dxf" "$work/ref.dxf"
    start quoted
    wait_until row_is 6 "$input_prompt"
    type_line '"in.dxf"'
    wait_until row_is 7 "$output_prompt"
    type_line '  "out one.dxf" and more'
    finish 0
    expect_same "$files/out one.dxf" "$work/ref.dxf"
    start comma
    wait_until row_is 6 "$input_prompt"
    type_line 'in.dxf,out.dxf'
    wait_until row_is 7 "$output_prompt"
    type_line 'two.dxf, ignored'
    finish 0
    expect_same "$files/two.dxf" "$work/ref.dxf"
    [ "$(ls "$files" | wc -l)" = 3 ] || fail "unexpected files: $(ls "$files")"
    ;;

  editing)
    write_drawing "$files/in.dxf"
    reference "$files/in.dxf" "$work/ref.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    tm send-keys -t "$session" -l "garbage"
    wait_until row_is 6 "$input_prompt garbage"
    keys Escape
    wait_until row_is 6 "$input_prompt"
    expect_cursor 6 30
    tm send-keys -t "$session" -l "in.dxq"
    wait_until row_is 6 "$input_prompt in.dxq"
    keys BSpace
    wait_until row_is 6 "$input_prompt in.dx"
    keys BSpace BSpace BSpace
    wait_until row_is 6 "$input_prompt in"
    type_line ".dxf"
    wait_until row_is 7 "$output_prompt"
    tm send-keys -t "$session" -l "out.dxz"
    wait_until row_is 7 "$output_prompt out.dxz"
    keys Left
    wait_until row_is 7 "$output_prompt out.dx"
    type_line "f"
    finish 0
    expect_row 6 "$input_prompt in.dxf"
    expect_row 11 "KRAJ"
    expect_same "$files/out.dxf" "$work/ref.dxf"
    ;;

  output-dir)
    write_drawing "$files/in.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    type_line in.dxf
    wait_until row_is 7 "$output_prompt"
    type_line nodir/out.dxf
    finish 1
    expect_row 8 ""
    expect_row 9 "Error 76  at pgm-ctr: 820"
    expect_cursor 9 27
    ;;

  no-entities)
    printf '%s\r\n' "  0" SECTION "  2" HEADER "  9" '$ACADVER' "  1" AC1009 "  0" ENDSEC "  0" EOF \
      >"$files/in.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    type_line in.dxf
    wait_until row_is 7 "$output_prompt"
    type_line out.dxf
    finish 1
    expect_clock
    expect_row 11 ""
    expect_row 12 "Error 62  at pgm-ctr: 900"
    expect_cursor 12 27
    expect_same "$files/out.dxf" "$files/in.dxf"
    ;;

  output-pipe)
    # The output is a FIFO whose reader takes 4 KiB and goes; the drawing's
    # output is far more than a pipe holds. The refused write (EPIPE) ends the
    # run with its report, not SIGPIPE: exit status 1, the terminal's modes
    # back, the input closed.
    awk 'BEGIN {
      printf "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      for (i = 0; i < 20000; i++)
        printf "  0\r\nPOINT\r\n 10\r\n%d.5\r\n 20\r\n%d.25\r\n", 5400000 + i, 4900000 + i
      printf "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"
    }' >"$files/in.dxf"
    mkfifo "$files/out.fifo"
    head -c 4096 "$files/out.fifo" >"$work/got" &
    reader=$!
    start run
    wait_until row_is 6 "$input_prompt"
    type_line in.dxf
    wait_until row_is 7 "$output_prompt"
    type_line out.fifo
    finish 1
    wait "$reader"
    expect_row 11 ""
    row 12 | grep -Eq '^Error 51  at pgm-ctr: 9[0-9][0-9]$' ||
      fail "row 12 is '$(row 12)', expected the report of error 51 at a write"
    expect_cursor 12 27
    [ "$(wc -c <"$work/got")" = 4096 ] || fail "the reader got $(wc -c <"$work/got") bytes"
    ;;

  interrupt)
    # A drawing long enough that the conversion is still going on when Ctrl+C
    # arrives.
    awk 'BEGIN {
      printf "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      for (i = 0; i < 400000; i++)
        printf "  0\r\nPOINT\r\n  8\r\n0\r\n 10\r\n%d.%03d\r\n 20\r\n%d.%03d\r\n",
          5400000 + (i * 7919) % 299999, i % 1000, 4900000 + (i * 104729) % 299999, (i * 7) % 1000
      printf "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"
    }' >"$files/in.dxf"
    reference "$files/in.dxf" "$work/ref.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    type_line in.dxf
    wait_until row_is 7 "$output_prompt"
    type_line out.dxf
    clock_shown() { row 10 | grep -Eq '[0-9]{2}:[0-9]{2}:[0-9]{2}$' && [ -s "$files/out.dxf" ]; }
    wait_until clock_shown
    keys C-c
    finish 1
    size=$(stat -c %s "$files/out.dxf")
    full=$(stat -c %s "$work/ref.dxf")
    [ "$size" -lt "$full" ] || fail "the conversion ended before the interrupt ($size of $full bytes)"
    cmp -s -n "$size" "$files/out.dxf" "$work/ref.dxf" || fail "the output is not a prefix of the full output"
    [ "$(tail -c 2 "$files/out.dxf" | od -An -tx1 | tr -d ' ')" = "0d0a" ] ||
      fail "the output does not end at a line end"
    expect_row 11 ""
    screen | grep -q "Error" && fail "a report was shown"
    ;;

  utf8-name)
    write_drawing "$files/crtež.dxf"
    reference "$files/crtež.dxf" "$work/ref.dxf"
    start run
    wait_until row_is 6 "$input_prompt"
    type_line "crtež.dxf"
    wait_until row_is 7 "$output_prompt"
    type_line "crtež-ĐŠ.dxf"
    finish 0
    expect_row 6 "$input_prompt crtež.dxf"
    expect_row 7 "$output_prompt crtež-ĐŠ.dxf"
    expect_row 11 "KRAJ"
    expect_same "$files/crtež-ĐŠ.dxf" "$work/ref.dxf"
    ;;

  narrow)
    start run 79
    finish 1
    grep -q "79 columns" "$work/run.stderr" || fail "no message about the width on standard error"
    [ "$(wc -l <"$work/run.stderr")" = 1 ] || fail "the message is not one line"
    screen | grep -q "TRANSFORMACIJA" && fail "the screen was drawn"
    ;;

  command-line)
    out=$("$gkdxf" --version) || fail "--version failed"
    echo "$out" | grep -Eq '^gkdxf [0-9]+\.[0-9]+\.[0-9]+ \(commit [0-9a-z]+\)$' ||
      fail "--version printed '$out'"
    "$gkdxf" extra >"$work/out" 2>"$work/err"
    [ $? = 2 ] || fail "an argument does not give status 2"
    [ -s "$work/out" ] && fail "usage went to standard output"
    grep -q usage "$work/err" || fail "no usage line"
    # No terminal to run on: one line on standard error, nothing on standard
    # output, status 1.
    setsid -w "$gkdxf" </dev/null >"$work/out" 2>"$work/err"
    [ $? = 1 ] || fail "without a terminal the status is not 1"
    [ -s "$work/out" ] && fail "standard output was written"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "no one-line reason: $(cat "$work/err")"
    ;;

  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
echo "ok ($case)"

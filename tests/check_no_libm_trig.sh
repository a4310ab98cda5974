#!/usr/bin/env bash
# Fails when a program uses the C library's trigonometry instead of the engine's
# own functions (numeric/trig): a reference to, or a linked-in copy of, sin, cos,
# tan, atan, atan2 or sincos of any floating type (sinl, cosf, sincosl, the
# _FloatN names and the libraries' internal variants), or an x87 instruction that
# computes one (fsin, fcos, fsincos, fptan, fpatan), which is what such a
# function compiles to when it is expanded inline.
#
#   check_no_libm_trig.sh [--nm NM] [--objdump OBJDUMP] PROGRAM...
#
# A Linux program (ELF) is inspected through its symbol tables: the dynamic one
# names what it imports from the shared C library, the static one what is linked
# in. A Windows program (PE, linked statically with mingw-w64) through its symbol
# table and its import table (a DLL's function, e.g. msvcrt.dll's sin). Both are
# disassembled for the x87 instructions. NM and OBJDUMP default to nm and objdump
# for ELF and to the mingw-w64 tools (x86_64-w64-mingw32-nm, -objdump) for PE.
#
# Prints every finding, one line each, or one line saying the program is clean.
# Exit status: 0 when every PROGRAM is clean, 1 when any uses such a function,
# 2 for bad usage or a program that cannot be inspected (not ELF or PE, no
# symbols, a tool missing).
set -uo pipefail

nm_tool="" objdump_tool=""
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --nm) nm_tool=${2:?--nm needs a program}; shift 2 ;;
    --objdump) objdump_tool=${2:?--objdump needs a program}; shift 2 ;;
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "check_no_libm_trig.sh: unknown option $1" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || { echo "usage: check_no_libm_trig.sh [--nm NM] [--objdump OBJDUMP] PROGRAM..." >&2; exit 2; }

# The function names: a C name as the linker sees it (no leading underscore on
# x86-64), after the version (sinl@GLIBC_2.2.5) and the import prefix
# (__imp_sinl) are taken off.
names='^(__)?(sin|cos|tan|atan|atan2|sincos)(f|l|f32|f64|f128|f32x|f64x)?(_finite|_internal)?$'
instructions='^(fsin|fcos|fsincos|fptan|fpatan)$'

format_of() {  # elf, pe or nothing
  case "$(head -c 4 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" in
    7f454c46) echo elf ;;
    4d5a*) echo pe ;;
  esac
}

tool_for() {  # kind (nm, objdump), format
  local given=$nm_tool
  [ "$1" = objdump ] && given=$objdump_tool
  if [ -n "$given" ]; then
    echo "$given"
  elif [ "$2" = pe ]; then
    echo "x86_64-w64-mingw32-$1"
  else
    echo "$1"
  fi
}

# "TYPE NAME" for every symbol nm lists (an undefined one has type U), the name
# without its version and import prefix.
symbols() {  # nm, nm options..., program
  "$@" 2>/dev/null | awk 'NF >= 2 { name = $NF; sub(/@.*/, "", name); sub(/^__imp_/, "", name);
                                     print $(NF - 1), name }'
}

# "DLL NAME" for every function a PE program imports.
imports() {  # objdump, program
  "$1" -p "$2" 2>/dev/null | awk '
    /^[[:space:]]*DLL Name:/ { dll = $3; next }
    /^[[:space:]]*$/ { dll = "" }
    dll != "" && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+$/ { print dll, $3 }'
}

# "INSTRUCTION FUNCTION" for every forbidden instruction in the code.
x87_uses() {  # objdump, program
  "$1" -d --no-show-raw-insn "$2" 2>/dev/null | awk -v re="$instructions" '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/^<|>:$/, "", fn); next }
    $2 ~ re { print $2, fn }' | sort | uniq -c | awk '{ print $2, $3, $1 }'
}

check() {  # program; prints findings, returns 0 clean, 1 found, 2 cannot inspect
  local program=$1 format nm objdump found=0 listing dynamic
  format=$(format_of "$program")
  if [ -z "$format" ]; then
    echo "$program: cannot inspect: not an ELF or PE program" >&2
    return 2
  fi
  nm=$(tool_for nm "$format") objdump=$(tool_for objdump "$format")
  for t in "$nm" "$objdump"; do
    command -v "$t" >/dev/null 2>&1 || { echo "$program: cannot inspect: $t not found" >&2; return 2; }
  done

  listing=$(symbols "$nm" "$program")
  dynamic=""
  [ "$format" = elf ] && dynamic=$(symbols "$nm" -D "$program")
  if [ -z "$listing" ] && [ -z "$dynamic" ]; then
    echo "$program: cannot inspect: no symbols (stripped)" >&2
    return 2
  fi
  [ -z "$listing" ] && echo "$program: note: no symbol table, only its imports from shared libraries checked"

  while read -r type name; do
    [ -n "$name" ] || continue
    [[ $name =~ $names ]] || continue
    if [ "$type" = I ]; then
      continue  # a PE import's pointer: the import table below names it with its DLL
    elif [ "$type" = U ]; then
      echo "$program: calls $name (from a shared library)"
    else
      echo "$program: links in $name"
    fi
    found=1
  done < <(printf '%s\n%s\n' "$listing" "$dynamic" | sort -u)

  if [ "$format" = pe ]; then
    while read -r dll name; do
      [[ $name =~ $names ]] || continue
      echo "$program: calls $name (imported from $dll)"
      found=1
    done < <(imports "$objdump" "$program")
  fi

  while read -r insn fn count; do
    [ -n "$insn" ] || continue
    echo "$program: x87 instruction $insn in $fn ($count)"
    found=1
  done < <(x87_uses "$objdump" "$program")

  [ "$found" = 0 ] && echo "$program: clean (no C library sine, cosine, tangent or arctangent)"
  return "$found"
}

status=0
for p in "${programs[@]}"; do
  check "$p"
  s=$?
  [ "$s" -gt "$status" ] && status=$s
done
exit "$status"

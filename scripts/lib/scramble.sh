# shellcheck shell=bash
# scramble TEXT: the password as the settings file stores it (XOR with a running 16-bit key,
# upper-case hexadecimal), the way the client reads it. For ASCII passwords such as the demo one.
# Sourced by scripts/run and the desktop tests that write a settings file.
scramble() {
  local text=$1 key=51733 out="" i byte c
  for ((i = 0; i < ${#text}; i++)); do
    printf -v byte '%d' "'${text:i:1}"
    c=$((byte ^ (key >> 8)))
    key=$((((key + c) * 5882 + 73100) & 0xFFFF))
    printf -v out '%s%02X' "$out" "$c"
  done
  echo "$out"
}

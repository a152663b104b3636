# Sourced by the screen benchmarks: two_line_records N writes a signature file of N records,
# each with one condition naming a destination offset, so that it lists as 2N lines of the
# usual two kinds.

le16() {  # a little-endian 16-bit word, without a subshell
  local low high
  printf -v low '%02x' $(($1 & 255))
  printf -v high '%02x' $((($1 >> 8) & 255))
  printf "\\x$low\\x$high"
}

two_line_records() {
  local i
  printf '9g8QP2Va\0\0'
  for ((i = 0; i < $1; i++)); do
    le16 $((i % 30000))
    printf 'SIGNATURE_%06d\0\x02\x01\0\0\x01' "$i"
    le16 $((i * 7))
    printf '\x02'
    le16 $((i * 13))
    printf '\0\0\0'
  done
}

#include "app/core/half_float.h"

#include <cstring>

namespace {

float Decode(std::uint16_t h) {
  const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
  const std::uint32_t exp = (h >> 10) & 0x1Fu;
  std::uint32_t man = h & 0x3FFu;
  std::uint32_t bits;
  if (exp == 0) {
    if (man == 0) {
      bits = sign;
    } else {
      // Subnormal half: normalise into a single-precision normal.
      int e = -1;
      do {
        ++e;
        man <<= 1;
      } while ((man & 0x400u) == 0);
      bits = sign | (std::uint32_t(127 - 15 - e) << 23) | ((man & 0x3FFu) << 13);
    }
  } else if (exp == 31) {
    bits = sign | 0x7F800000u | (man << 13);
  } else {
    bits = sign | ((exp + 127 - 15) << 23) | (man << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

struct Table {
  float v[65536];
  Table() {
    for (std::uint32_t i = 0; i < 65536; ++i) v[i] = Decode(std::uint16_t(i));
  }
};

}  // namespace

float HalfToFloat(std::uint16_t h) {
  static const Table* table = new Table;
  return table->v[h];
}

std::uint16_t FloatToHalf(float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, sizeof x);
  const std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000u);
  const std::uint32_t absx = x & 0x7FFFFFFFu;
  if (absx >= 0x7F800000u) {
    // Infinity, or NaN kept quiet with the top of its payload.
    if (absx == 0x7F800000u) return std::uint16_t(sign | 0x7C00u);
    return std::uint16_t(sign | 0x7E00u | ((absx >> 13) & 0x3FFu));
  }
  if (absx >= 0x477FF000u) return std::uint16_t(sign | 0x7C00u);  // rounds past 65504
  if (absx < 0x38800000u) {
    // Result is subnormal (or zero): shift the full significand into place.
    if (absx < 0x33000000u) return sign;  // below half the smallest subnormal
    const std::uint32_t e = absx >> 23;
    const std::uint32_t m = (absx & 0x7FFFFFu) | 0x800000u;
    const std::uint32_t shift = 126 - e;  // 14..24 bits, exact in 32-bit arithmetic
    std::uint32_t r = m >> shift;
    const std::uint32_t rem = m & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    if (rem > half || (rem == half && (r & 1u))) ++r;
    return std::uint16_t(sign | r);
  }
  std::uint32_t r = ((absx - 0x38000000u) >> 13);
  const std::uint32_t rem = absx & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (r & 1u))) ++r;  // carry into the exponent is correct
  return std::uint16_t(sign | r);
}

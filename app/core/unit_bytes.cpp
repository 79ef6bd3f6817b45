/*
 * The table is built once, on the first call, even when several threads race.
 */
#include "app/core/unit_bytes.h"

#include <array>
#include <cstddef>

const float* UnitFloatOfByte() {
  static const auto table = [] {
    std::array<float, 256> t{};
    for (std::size_t v = 0; v < 256; ++v) t[v] = static_cast<float>(v) / 255.0f;
    return t;
  }();
  return table.data();
}

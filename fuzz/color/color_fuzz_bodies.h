// One input for the colour file readers: an ASC CDL XML file and a ".cube"
// LUT. Each body returns an empty text, or a sentence naming a broken
// promise of the reader. Shared by the fuzz targets and the unit test that
// replays the kept inputs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "color/cdl.h"
#include "color/cdl_file.h"
#include "color/cube_lut.h"

namespace color_fuzz {

inline std::string CdlXmlFuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CdlLogic::CdlFile file;
  std::string error;
  const bool ok = CdlLogic::ParseCdlText(text, file, error);
  if (ok != error.empty()) return "the result and the error text disagree: " + error;
  if (!ok) return std::string();
  if (file.corrections.empty()) return "a file read without a correction";
  if (file.root > 2) return "an unknown root kind";
  for (const CdlLogic::Correction& c : file.corrections) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c.cdl.slope[i]) || !std::isfinite(c.cdl.offset[i]) || !std::isfinite(c.cdl.power[i]))
        return "a correction with a value that is not finite";
    }
    if (!std::isfinite(c.cdl.saturation)) return "a saturation that is not finite";
    // Applying what was accepted must not fault either.
    float rgb[3] = {0.18f, 0.5f, 1.0f};
    CdlLogic::ApplyCdlInAcesCct(c.cdl, rgb);
  }
  return std::string();
}

inline std::string CubeLutFuzzOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const CubeLutReadResult r = ParseCubeLutText(text);
  if (r.ok != r.problem.empty()) return "the result and the problem text disagree: " + r.problem;
  if (!r.ok) return std::string();
  if (!r.lut.Valid()) return "an accepted LUT that is not valid";
  if (r.lut.size > kCubeLutMaxSize) return "an accepted LUT larger than the limit";
  // Lookups of colours inside, outside and far outside the domain, and of
  // values that are not numbers, stay inside the table.
  const float probes[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f},    {0.5f, 0.25f, 0.75f},
                             {-1e30f, 2.0f, 1e30f}, {NAN, INFINITY, -INFINITY}};
  for (const auto& p : probes) {
    float rgb[3] = {p[0], p[1], p[2]};
    CubeLutApply(r.lut, rgb);
  }
  return std::string();
}

}  // namespace color_fuzz

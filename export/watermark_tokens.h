// Placeholders of watermark texts ("{user}", "{date}" ...). One table serves
// the live viewer (mask 1) and exports (mask 2); a token outside the mask
// stays as written.
#pragma once

#include <cstdint>
#include <string>

struct WatermarkTokenFacts {
  std::string user;
  std::string email;
  std::string ip;
  std::string date;
  std::string time;
  std::string shot;
  std::string clip;
  std::string version;
  std::string session;
  std::string recipient;
  std::string studio;
  bool has_frame = false;
  int32_t frame = 0;
  double fps = 24.0;
  std::string timecode;  // wins over the computed one when set
  bool drop_frame = false;
};

inline constexpr unsigned kWatermarkViewerTokens = 1;
inline constexpr unsigned kWatermarkExportTokens = 2;

std::string ExpandWatermarkTokens(const std::string& text, const WatermarkTokenFacts& facts, unsigned mask);

// The shot name without its last version tag and what follows it
// ("sh010_comp_v012_final" gives "sh010_comp").
std::string WatermarkShotName(const std::string& shot);

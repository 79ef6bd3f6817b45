// Placeholders of watermark texts ("{user}", "{date}" ...). One table serves
// the live viewer (mask 1) and exports (mask 2); a token outside the mask
// stays as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct WatermarkTokenRow {
  const char* name;  // lower case, no braces
  unsigned flags;    // 1 viewer, 2 export
  std::string (*value)(const WatermarkTokenFacts&);
};

// The thirteen tokens in their fixed order.
const std::vector<WatermarkTokenRow>& WatermarkTokenTable();
// The names whose flags share a bit with `mask`, in table order.
std::vector<std::string> WatermarkTokenNamesFor(unsigned mask);
// The export tokens' names.
const std::vector<std::string>& WatermarkTokenNames();

// The export facts of one frame.
struct WatermarkInfo {
  std::string recipient;
  std::string date;
  std::string time;
  std::string clip;
  std::string version;
  std::string session;
  std::string studio;
  bool has_frame = false;
  int32_t frame = 0;
  double fps = 24.0;
  bool drop_frame = false;
};

// The text with the export tokens filled (timecode always computed).
std::string ExpandWatermarkText(const std::string& text, const WatermarkInfo& info);

struct WatermarkTextPart {
  std::string text;  // a token's lower-case name, or literal text
  bool token = false;
};

// Literal runs and export tokens; neighbouring literals are one part.
std::vector<WatermarkTextPart> WatermarkTextParts(const std::string& text);

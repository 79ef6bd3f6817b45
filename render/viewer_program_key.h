// Builds of the viewer program with the stages a draw leaves neutral taken
// out and its colour spaces fixed. A driver that runs both sides of every
// branch (Mesa's llvmpipe) otherwise pays on every pixel for every stage,
// both tracks and all colour spaces, whatever the uniforms say. A build only
// drops code whose uniforms would skip it, so it draws the same picture as
// the full program, which stays the fallback. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "render/gl_ext.h"

struct GradingData;

struct ViewerProgramKey {
  // The parts of one track's grade a build keeps, in stage order; a clear
  // bit means the part leaves the colour unchanged in this draw.
  static constexpr int kBalance = 1;       // white balance and offset
  static constexpr int kGain = 2;          // RGB gain
  static constexpr int kExposure = 4;
  static constexpr int kLevels = 8;        // levels' black and white points
  static constexpr int kLevelsPower = 16;  // levels' gamma
  static constexpr int kContrast = 32;     // brightness and contrast
  static constexpr int kHueSat = 64;       // hue and saturation
  static constexpr int kHueRanges = 128;
  static constexpr int kCurves = 256;
  static constexpr int kGamma = 512;
  static constexpr int kCdl = 1024;
  static constexpr int kAllStages = 2047;
  int stages_a = 0;
  int stages_b = 0;
  // Built-in space indices 0 to 7 (0 also for a stage turned off or an index
  // outside 1 to 7: both leave the values as they are).
  int input_a = 0, display_a = 0;
  int input_b = 0, display_b = 0;
  bool ab = false;          // track B is read and graded
  bool difference = false;  // the A/B difference view
  bool lut = false;         // the view LUT

  std::uint64_t Packed() const;
  bool operator==(const ViewerProgramKey& o) const { return Packed() == o.Packed(); }
};

// The key of one draw of `data` with the built-in program; `difference` is
// the difference view as the draw sets it.
ViewerProgramKey ViewerProgramKeyFor(const GradingData& data, bool difference);

// `text` with the key's macros inserted after its "#version" line; "" when
// the text has no complete "#version" line.
std::string ViewerProgramTextFor(const std::string& text, const ViewerProgramKey& key);

// The build for the key of the kept viewer texts, made on first use; 0 when
// it cannot be built (the caller draws with the full program). At most
// kViewerProgramBuildsKept builds are kept, the least recently used goes.
GLuint ViewerProgramFor(const ViewerProgramKey& key);
constexpr int kViewerProgramBuildsKept = 24;

struct ViewerProgramBuildStats {
  std::uint64_t builds = 0;    // programs built
  std::uint64_t refused = 0;   // builds the driver refused
  std::uint64_t dropped = 0;   // builds deleted to make room
  double build_ms = 0;         // time spent building, in total
};
const ViewerProgramBuildStats& ViewerProgramBuilds();

// Off: every draw uses the full program (tests and the draw benchmark compare
// the two).
extern bool g_viewer_program_reduced;

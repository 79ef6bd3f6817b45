/*
 * Turns the grading values of a draw into a compact key and keeps one compiled shader program per
 * key. ViewerProgramKeyFor reduces each track to the stages that change the colour,
 * ViewerProgramTextFor writes the key into the fragment text as macros, and ViewerProgramFor looks
 * the packed key up or builds the program. The cache is tied to the kept shader texts and starts
 * empty again when either of them changes. A program of 0 tells the caller to draw with the full
 * one.
 */
#include "render/viewer_program_key.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "color/hue_ranges.h"
#include "color/tone_curves.h"
#include "render/grading_shader.h"

bool g_viewer_program_reduced = true;

namespace {

// ColorStage bits of a grade's stages_off.
constexpr std::uint32_t kOffInput = 1u << 0;
constexpr std::uint32_t kOffBalance = 1u << 1;
constexpr std::uint32_t kOffGain = 1u << 2;
constexpr std::uint32_t kOffExposure = 1u << 3;
constexpr std::uint32_t kOffLevels = 1u << 4;
constexpr std::uint32_t kOffContrast = 1u << 5;
constexpr std::uint32_t kOffHueSat = 1u << 6;
constexpr std::uint32_t kOffCurves = 1u << 7;
constexpr std::uint32_t kOffGamma = 1u << 8;
constexpr std::uint32_t kOffDisplay = 1u << 9;

// An unknown index shares key value 0 with "no conversion", so it cannot overflow the three bits
// Packed gives a space.
int Space(int index) { return index >= 1 && index <= 7 ? index : 0; }

// Exact comparisons: a NaN is never neutral, so it keeps its part.
bool Is(float v, float want) { return v == want; }

// The parts of one track the build keeps: cleared only for a stage that is
// off or whose values leave the colour as it is (the program's own tests,
// such as hue 0 and saturation 1, are repeated here on the same values).
int Stages(const GradingParams& g, bool cdl_on) {
  const std::uint32_t off = g.stages_off;
  int s = 0;
  if (!(off & kOffBalance) && !(Is(g.white_balance_temp, 0) && Is(g.white_balance_tint, 0) && Is(g.offset[0], 0) &&
                                Is(g.offset[1], 0) && Is(g.offset[2], 0)))
    s |= ViewerProgramKey::kBalance;
  if (!(off & kOffGain) && !(Is(g.rgb[0], 1) && Is(g.rgb[1], 1) && Is(g.rgb[2], 1))) s |= ViewerProgramKey::kGain;
  if (!(off & kOffExposure) && !Is(g.exposure, 0)) s |= ViewerProgramKey::kExposure;
  // One off bit removes both levels parts, but each is kept on its own: a gamma of 1.2 with
  // default black and white points sets only kLevelsPower.
  if (!(off & kOffLevels)) {
    if (!(Is(g.in_black, 0) && Is(g.in_white, 1) && Is(g.out_black, 0) && Is(g.out_white, 1)))
      s |= ViewerProgramKey::kLevels;
    if (!Is(g.in_gamma, 1)) s |= ViewerProgramKey::kLevelsPower;
  }
  if (!(off & kOffContrast) && !(Is(g.contrast, 1) && Is(g.brightness, 0))) s |= ViewerProgramKey::kContrast;
  if (!(off & kOffHueSat)) {
    if (!(Is(g.hue, 0) && Is(g.saturation, 1))) s |= ViewerProgramKey::kHueSat;
    if (!HueRangesNeutral(g.hue_ranges)) s |= ViewerProgramKey::kHueRanges;
  }
  if (!(off & kOffCurves) && !CurveSetIsIdentity(g.curves)) s |= ViewerProgramKey::kCurves;
  if (!(off & kOffGamma) && !Is(g.gamma, 1)) s |= ViewerProgramKey::kGamma;
  if (cdl_on) s |= ViewerProgramKey::kCdl;
  return s;
}

void Track(const GradingParams& g, bool cdl_on, int& stages, int& input, int& display) {
  stages = Stages(g, cdl_on);
  // A stage turned off gets the same 0 as a neutral space, so both cases share one build.
  input = (g.stages_off & kOffInput) ? 0 : Space(g.input_space);
  display = (g.stages_off & kOffDisplay) ? 0 : Space(g.display_space);
}

struct Build {
  std::uint64_t key = 0;
  GLuint program = 0;  // 0: refused
  std::uint64_t used = 0;
};

struct Builds {
  // Compared in full on each lookup, since a build is only valid for the texts it came from.
  std::string vs, fs;  // the texts the builds were made from
  std::vector<Build> list;
  std::uint64_t clock = 0;
  ViewerProgramBuildStats stats;
};

Builds& TheBuilds() {
  static Builds b;
  return b;
}

void DeleteProgram(GLuint p) {
  using Fn = void (*)(GLuint);
  // Looked up once, on the first call, so a GL context must be current by then. Program 0, a
  // refused build, is skipped.
  static auto fn = reinterpret_cast<Fn>(glfwGetProcAddress("glDeleteProgram"));
  if (fn && p) fn(p);
}

}  // namespace

std::uint64_t ViewerProgramKey::Packed() const {
  std::uint64_t v = 0;
  // Each field has its own bits: 11 per track's stages, 3 per space, then one per flag, ending at
  // bit 36. Equality and the cache compare only this number, so a new stage bit must widen
  // kAllStages and move all later shifts.
  v |= std::uint64_t(stages_a & kAllStages);
  v |= std::uint64_t(stages_b & kAllStages) << 11;
  v |= std::uint64_t(input_a & 7) << 22;
  v |= std::uint64_t(display_a & 7) << 25;
  v |= std::uint64_t(input_b & 7) << 28;
  v |= std::uint64_t(display_b & 7) << 31;
  v |= std::uint64_t(ab) << 34;
  v |= std::uint64_t(difference) << 35;
  v |= std::uint64_t(lut) << 36;
  return v;
}

ViewerProgramKey ViewerProgramKeyFor(const GradingData& d, bool difference) {
  ViewerProgramKey k;
  Track(d.grade_a, d.cdl_a_on, k.stages_a, k.input_a, k.display_a);
  k.ab = d.ab_mode == 1;
  // Without A/B, track B's fields stay 0, so changes to its grade do not lead to new builds.
  if (k.ab) Track(d.grade_b, d.cdl_b_on, k.stages_b, k.input_b, k.display_b);
  k.difference = k.ab && difference;
  k.lut = d.lut3d_on;
  return k;
}

std::string ViewerProgramTextFor(const std::string& text, const ViewerProgramKey& k) {
  const size_t v = text.find("#version");
  if (v == std::string::npos) return {};
  const size_t eol = text.find('\n', v);
  if (eol == std::string::npos) return {};
  auto line = [](const char* name, int value) {
    return std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  std::string defs = line("VR_STAGES_A", k.stages_a) + line("VR_STAGES_B", k.stages_b) +
                     line("VR_INPUT_SPACE_A", k.input_a) + line("VR_DISPLAY_SPACE_A", k.display_a) +
                     line("VR_INPUT_SPACE_B", k.input_b) + line("VR_DISPLAY_SPACE_B", k.display_b) +
                     line("VR_AB", k.ab ? 1 : 0) + line("VR_DIFF", k.difference ? 1 : 0) +
                     line("VR_LUT", k.lut ? 1 : 0);
  std::string out = text;
  // GLSL wants "#version" ahead of any other directive, so the macros go on the line right after
  // it; the text's own tests of them come later.
  out.insert(eol + 1, defs);
  return out;
}

GLuint ViewerProgramFor(const ViewerProgramKey& key) {
  Builds& b = TheBuilds();
  if (g_grading_fs_text.empty() || g_grading_vs_text.empty()) return 0;
  if (b.fs != g_grading_fs_text || b.vs != g_grading_vs_text) {
    // The kept texts changed (a rebuild of the full program): start again.
    for (const Build& e : b.list) DeleteProgram(e.program);
    b.list.clear();
    b.vs = g_grading_vs_text;
    b.fs = g_grading_fs_text;
  }
  const std::uint64_t packed = key.Packed();
  // The clock grows by one per lookup and stamps the entry used, so the smallest stamp marks the
  // least recently used build.
  ++b.clock;
  for (Build& e : b.list) {
    if (e.key != packed) continue;
    e.used = b.clock;
    return e.program;
  }
  // Room is made before building, so the list never holds more than kViewerProgramBuildsKept
  // entries; refused ones take a place too.
  if (b.list.size() >= size_t(kViewerProgramBuildsKept)) {
    size_t oldest = 0;
    for (size_t i = 1; i < b.list.size(); ++i)
      if (b.list[i].used < b.list[oldest].used) oldest = i;
    DeleteProgram(b.list[oldest].program);
    b.list.erase(b.list.begin() + long(oldest));
    ++b.stats.dropped;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const std::string fs = ViewerProgramTextFor(b.fs, key);
  // The CDL flag is read from the kept text, not from the key: it is true unless that text defines
  // VR_NO_CDL.
  GLuint p = fs.empty() ? 0
                        : BuildViewerProgram(b.vs, fs, b.fs.find("#define VR_NO_CDL") == std::string::npos,
                                             [](const std::string& l) { LogMsg(l); });
  b.stats.build_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ++b.stats.builds;
  if (!p) {
    ++b.stats.refused;
    LogMsg("[Shader] a reduced build of the viewer program was refused: the full program draws these settings");
  }
  // A refusal is stored as program 0, so later draws with this key get 0 at once instead of
  // compiling and logging again.
  b.list.push_back({packed, p, b.clock});
  return p;
}

const ViewerProgramBuildStats& ViewerProgramBuilds() { return TheBuilds().stats; }

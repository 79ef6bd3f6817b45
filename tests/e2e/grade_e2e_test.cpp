// The grade and CDL commands change the picture on screen as the processor
// grade and OCIO say: an EXR of four known stripes is shown, each command is
// sent, and the window read-back of every stripe is compared with the colour
// computed here from the grade the player reports.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "color/cpu_grade.h"
#include "color/grading_json.h"
#include "color/row_cdl.h"
#include "color/tone_curves.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Half floats hold these exactly, so the file is what the test computes from.
const float kStripes[4][3] = {{0.1875f, 0.0625f, 0.5f}, {0.75f, 0.375f, 0.125f}, {0.25f, 0.5f, 0.25f}, {0.5f, 0.5f, 0.5f}};

// Creates the folder on each call, so a caller can write into the returned path at once.
fs::path Dir() {
  const fs::path d = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "grade";
  fs::create_directories(d);
  return d;
}

// Returns the path of the stripe picture, or an empty string when it could not be made. A
// non-empty file left by an earlier run is used again, so after a change to kStripes the old file
// has to be deleted.
std::string StripesExr() {
  const fs::path out = Dir() / "stripes.exr";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  std::string cmd = "oiiotool --create 320x240 3";
  for (int i = 0; i < 4; ++i) {
    char fill[128];
    // Stripe i fills 80 columns from column 80 * i. For i = 2 this adds "
    // --fill:color=0.25,0.5,0.25 80x240+160+0", and the four stripes together cover the 320
    // columns.
    std::snprintf(fill, sizeof fill, " --fill:color=%g,%g,%g 80x240+%d+0", kStripes[i][0], kStripes[i][1],
                  kStripes[i][2], 80 * i);
    cmd += fill;
  }
  // The picture is written under a name of this process and then renamed, so a test process
  // running beside it never finds a half-written stripes.exr. The name still ends in .exr because
  // oiiotool picks the format from the ending.
  const fs::path tmp = Dir() / ("stripes.tmp" + std::to_string(::getpid()) + ".exr");
  cmd += " -d half -o '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before its path is returned.
std::string Write(const std::string& name, const std::string& text) {
  const fs::path p = Dir() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

using Expect = std::function<CPUVec3(CPUVec3 linear, const GradingParams& grade, const json& color)>;

// The processor grade of the reported grade, the row's CDL included.
CPUVec3 ProcessorGrade(CPUVec3 c, const GradingParams& g, const json& color) {
  CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
  CdlLogic::RowCdl row;
  // The CDL counts only if the status carries one that is not null, it parses with an empty error
  // text and it is switched on. Otherwise a null pointer goes to the stages and the result is the
  // grade alone, which the checks after switching off and clearing rely on.
  const bool cdl = color.contains("cdl") && !color["cdl"].is_null() && CdlLogic::RowCdlFromJson(color["cdl"], row).empty() &&
                   row.on;
  CPUVec3 out = ApplyGradeStages(c, g, 0, 9, &lut, cdl ? &row.cdl : nullptr, false);
  // Mask 5 puts the weighted sum of the graded channels into all three. The weights add up to 1,
  // so a grey of 0.5 stays 0.5.
  if (g.mask == 5) out.x = out.y = out.z = 0.2126f * out.x + 0.7152f * out.y + 0.0722f * out.z;
  return out;
}

// Clamps first, then rounds to the nearest 8-bit code: 0.5 gives 127.5 + 0.5 = 128, and anything
// above 1 gives 255.
int Code(float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Holds only a reference, so the player has to outlive the session.
struct Session {
  e2e::Player& p;

  // Gives a null value when the reply is no object or has no "color".
  json Color() {
    const json s = p.Request({{"cmd", "status"}});
    return s.is_object() && s.contains("color") ? s["color"] : json();
  }

  // Waits until every stripe on screen is within 2 codes of `expect`.
  ::testing::AssertionResult Shows(const std::string& what, const Expect& expect, double seconds = 15) {
    // Polls rather than looking once, because a command's effect may reach the screen some time
    // after its reply. A missing status reply ends the wait at once, while a wrong colour only
    // leads to another try until the time is up.
    const auto t0 = Clock::now();
    std::string detail;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
      // The status is asked for anew in each round, so the expected colour follows the grade
      // reported now. If the grade and the window read-back belong to different moments, the round
      // merely fails and the next one compares again.
      const json status = p.Request({{"cmd", "status"}});
      if (!status.is_object()) return ::testing::AssertionFailure() << what << ": no status reply";
      const json color = status.value("color", json());
      const json vp = status.value("viewport", json());
      const json rect = vp.is_object() ? vp["picture_rect"] : json();
      int w = 0, h = 0;
      std::vector<unsigned char> rgb;
      // Until the picture has a rectangle of some width and the window can be read there is
      // nothing to compare, and the round counts as not yet.
      if (color.is_object() && rect.is_array() && rect.size() == 4 && rect[2].get<double>() > 0 &&
          p.ReadWindow(w, h, rgb)) {
        const GradingParams g = GradingFromJson(color["grade"].is_object() ? color["grade"] : json::object());
        bool all = true;
        // Only the latest comparison is kept for the failure message.
        detail.clear();
        for (int i = 0; i < 4; ++i) {
          // Samples the middle of each stripe, away from the edges where scaling may blend
          // neighbours. With a picture 640 wide starting at 0, the columns are 80, 240, 400 and
          // 560.
          const int x = int(rect[0].get<double>() + rect[2].get<double>() * (i + 0.5) / 4);
          const int y = int(rect[1].get<double>() + rect[3].get<double>() / 2);
          const e2e::Rgb got = p.WindowPixel(rgb, w, x, y);
          const CPUVec3 e = expect({kStripes[i][0], kStripes[i][1], kStripes[i][2]}, g, color);
          const e2e::Rgb want{Code(e.x), Code(e.y), Code(e.z)};
          // The loop goes on after a mismatch so that the message lists all four stripes.
          if (!e2e::Near(got, want, 2)) all = false;
          detail += " stripe " + std::to_string(i) + ": screen " + e2e::Text(got) + " want " + e2e::Text(want);
        }
        if (all) return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << what << ":" << detail;
  }

  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test carries
  // on with its next line.
  void Ok(const json& request) {
    const json r = p.Request(request);
    ASSERT_TRUE(r.is_object()) << request.dump() << " -> " << r.dump();
    ASSERT_EQ(r.value("status", ""), "ok") << request.dump() << " -> " << r.dump();
  }
};

// OCIO's own CDL between linear ACEScg and ACEScct, around a transform.
OCIO::ConstCPUProcessorRcPtr AroundAcesCct(const OCIO::ConstTransformRcPtr& middle) {
  // A raw config is enough, since the built-in transforms carry their own maths and need no colour
  // spaces from it.
  auto cfg = OCIO::Config::CreateRaw();
  auto g = OCIO::GroupTransform::Create();
  auto ap1 = OCIO::BuiltinTransform::Create();
  ap1->setStyle("ACEScg_to_ACES2065-1");
  auto cct = OCIO::BuiltinTransform::Create();
  cct->setStyle("ACEScct_to_ACES2065-1");
  // The style is named from ACEScct to ACES2065-1, so the inverse is needed to go into ACEScct.
  // The group then runs ACEScg, ACES2065-1, ACEScct, the middle transform, and the same way back.
  cct->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  g->appendTransform(ap1);
  g->appendTransform(cct);
  // The group takes a transform it may change, so it gets a copy and the caller's stays as it was.
  g->appendTransform(OCIO::DynamicPtrCast<OCIO::Transform>(middle->createEditableCopy()));
  auto cct_back = OCIO::BuiltinTransform::Create();
  cct_back->setStyle("ACEScct_to_ACES2065-1");
  auto ap1_back = OCIO::BuiltinTransform::Create();
  ap1_back->setStyle("ACEScg_to_ACES2065-1");
  ap1_back->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  g->appendTransform(cct_back);
  g->appendTransform(ap1_back);
  return cfg->getProcessor(g)->getDefaultCPUProcessor();
}

// The grade's stages before the CDL, OCIO's transform, then the display.
Expect ThroughOcio(OCIO::ConstCPUProcessorRcPtr ocio) {
  // The lambda keeps its own shared pointer, so the processor lives as long as the expectation.
  // The reported colour state is ignored: the CDL comes from OCIO alone and not from the code
  // under test.
  return [ocio](CPUVec3 c, const GradingParams& g, const json&) {
    CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
    // Stages 0 to 8 run without a CDL, then OCIO's transform, then stage 9 by itself.
    // ProcessorGrade runs the same 0 to 9 in one call with the CDL handed in.
    CPUVec3 v = ApplyGradeStages(c, g, 0, 8, &lut, nullptr, false);
    float px[3] = {v.x, v.y, v.z};
    ocio->applyRGB(px);
    return ApplyGradeStages({px[0], px[1], px[2]}, g, 9, 9, &lut, nullptr, false);
  };
}

TEST(GradeE2e, CommandsChangeThePictureAsTheProcessorGradeAndOcioSay) {
  const std::string exr = StripesExr();
  ASSERT_FALSE(exr.empty()) << "oiiotool could not write the fixture";
  e2e::Player p((fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "grade").string(), {exr});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  Session s{p};

  // Shows that the picture matches before any command, so a later mismatch points to the command
  // just sent.
  ASSERT_TRUE(s.Shows("ungraded", ProcessorGrade));
  // Every stage command, one after the other, each on top of the last.
  const json steps[] = {
      {{"cmd", "set-exposure"}, {"value", 0.5}},
      {{"cmd", "set-gamma"}, {"value", 1.4}},
      {{"cmd", "set-white-balance"}, {"temp", 0.2}, {"tint", -0.1}},
      {{"cmd", "set-offset"}, {"value", {0.02, 0.0, -0.01}}},
      {{"cmd", "set-curve"}, {"channel", "master"}, {"points", {{0, 0}, {0.5, 0.6}, {1, 1}}}},
      {{"cmd", "set-hue-range"}, {"range", "reds"}, {"hue", 25}, {"saturation", 1.3}},
      {{"cmd", "set-stage"}, {"stage", "exposure"}, {"on", false}},
      {{"cmd", "set-stage"}, {"stage", "exposure"}, {"on", true}},
  };
  for (const json& step : steps) {
    s.Ok(step);
    // The expectation is the same for each step because it is computed from the reported grade,
    // which gathers the steps so far. EXPECT lets the later steps run after a mismatch.
    EXPECT_TRUE(s.Shows(step.dump(), ProcessorGrade));
  }
  const json color = s.Color();
  // Exposure was switched off and on again by the last two steps, and its value must have survived
  // that.
  EXPECT_FLOAT_EQ(color["grade"].value("exposure", 0.0f), 0.5f);
  // The comparison is exact and in double, so the reported number has to be the float 0.2f
  // widened, not the decimal 0.2.
  EXPECT_EQ(color["grade"].value("white_balance_temp", 0.0), 0.2f);

  // The CDL of the row: values first, computed here through OCIO's CDLTransform.
  const double slope[3] = {1.1, 0.9, 1.05}, offset[3] = {0.02, -0.01, 0.0}, power[3] = {0.95, 1.1, 1.0};
  s.Ok({{"cmd", "set-cdl"}, {"slope", slope}, {"offset", offset}, {"power", power}, {"saturation", 0.8}});
  auto cdl = OCIO::CDLTransform::Create();
  cdl->setSlope(slope);
  cdl->setOffset(offset);
  cdl->setPower(power);
  cdl->setSat(0.8);
  // Without clamping, values outside 0 to 1 pass through the CDL instead of being cut off.
  cdl->setStyle(OCIO::CDL_NO_CLAMP);
  EXPECT_TRUE(s.Shows("set-cdl values", ThroughOcio(AroundAcesCct(cdl))));

  // Then a .cc file read on the CDL worker, reported by its event and drawn
  // as OCIO reads the same file.
  const std::string cc = Write("look.cc",
                               "<ColorCorrection id=\"look_a\">\n"
                               "  <SOPNode><Slope>1.2 1.0 0.85</Slope><Offset>-0.02 0.01 0.03</Offset>"
                               "<Power>1.1 0.9 1.0</Power></SOPNode>\n"
                               "  <SatNode><Saturation>1.2</Saturation></SatNode>\n"
                               "</ColorCorrection>\n");
  // The whole reply is compared, so it is requested directly instead of through Ok. It comes as
  // pending, with the file's name but not its folder; the values follow in the event.
  const json pending = p.Request({{"cmd", "set-cdl"}, {"file", cc}});
  EXPECT_EQ(pending, (json{{"cmd", "set-cdl"}, {"file", "look.cc"}, {"pending", true}, {"row", 0}, {"status", "ok"}}));
  const json loaded = p.WaitEvent([](const json& e) { return e.value("event", "") == "cdl-loaded"; }, 15);
  ASSERT_TRUE(loaded.value("ok", false)) << loaded.dump();
  EXPECT_EQ(loaded["row"], 0);
  ASSERT_TRUE(loaded["cdl"].is_object()) << loaded.dump();
  EXPECT_EQ(loaded["cdl"].value("id", ""), "look_a");
  EXPECT_EQ(loaded["cdl"].value("source", ""), "look.cc");
  auto file = OCIO::FileTransform::Create();
  file->setSrc(cc.c_str());
  file->setCCCId("look_a");
  EXPECT_TRUE(s.Shows("set-cdl file", ThroughOcio(AroundAcesCct(file))));

  // A file that cannot be read changes nothing and says why in its event.
  p.events().clear();
  // Even a missing file is accepted as pending, and the failure is told only by the event.
  EXPECT_EQ(p.Request({{"cmd", "set-cdl"}, {"file", (Dir() / "missing.cc").string()}}).value("pending", false), true);
  // The events were emptied before the request, so the event of the look.cc load cannot satisfy
  // this wait.
  const json failed = p.WaitEvent([](const json& e) { return e.value("event", "") == "cdl-loaded"; }, 15);
  EXPECT_FALSE(failed.value("ok", true)) << failed.dump();
  EXPECT_NE(failed.value("reason", "").find("missing.cc"), std::string::npos) << failed.dump();
  // This reply is used to read the row's CDL back: the look loaded before must still be there.
  const json kept = p.Request({{"cmd", "set-cdl"}, {"on", true}})["cdl"];
  ASSERT_TRUE(kept.is_object()) << kept.dump();
  EXPECT_EQ(kept.value("id", ""), "look_a");

  // Switched off, then cleared: the picture is the grade alone again.
  EXPECT_EQ(p.Request({{"cmd", "set-cdl"}, {"on", false}})["cdl"].value("on", true), false);
  EXPECT_TRUE(s.Shows("set-cdl off", ProcessorGrade));
  EXPECT_TRUE(p.Request({{"cmd", "set-cdl"}, {"clear", true}})["cdl"].is_null());

  // The channel view: luminance of the graded picture on both tracks.
  s.Ok({{"cmd", "set-channel"}, {"value", "Luma"}});
  // ProcessorGrade turns to luminance only when the reported grade has mask 5, so the report and
  // the screen are checked together.
  EXPECT_TRUE(s.Shows("set-channel Luma", ProcessorGrade));

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  // The player has to end by itself within the time given, with exit code 0.
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace

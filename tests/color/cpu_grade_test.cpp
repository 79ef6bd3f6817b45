/*
 * Compares the CPU grading code with formulas, with OpenColorIO and with itself by another route.
 * Tone curves are baked into tables and looked up, CDLs are applied in ACEScct, cube LUTs are
 * parsed and interpolated, and ApplyGradeStages runs a chosen range of numbered stages. The frame
 * functions put a look on a whole picture: they may change the width and height passed in, and
 * they fill RGBA bytes. Later tests check that the float, in-place and byte forms agree, and that
 * a colour memo kept between calls does not alter a result.
 */
#include "color/cdl.h"
#include "color/color_transforms.h"
#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "color/cube_lut.h"
#include "color/tone_curves.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace OCIO = OCIO_NAMESPACE;

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. On
// failure the test goes on with whatever CurveSanitize left in c.
ToneCurve Curve(std::vector<CurvePoint> pts) {
  ToneCurve c;
  EXPECT_TRUE(CurveSanitize(pts, c));
  return c;
}

TEST(ToneCurves, SplineShapes) {
  // The curve reaches 1 at x 0.5 and stays there. A plain smooth spline could swing above 1 around
  // the flat part; this one must not, apart from rounding.
  CurveSpline flat = CurveSplineOf(Curve({{0, 0}, {0.5f, 1}, {1, 1}}));
  for (double x = 0; x <= 1.0; x += 0.01) EXPECT_LE(CurveSplineEval(flat, x), 1.0 + 1e-12);
  for (double x = 0.5; x <= 1.0; x += 0.05) EXPECT_DOUBLE_EQ(CurveSplineEval(flat, x), 1.0);
  CurveSpline rising = CurveSplineOf(Curve({{0, 0}, {0.25f, 0.5f}, {1, 1}}));
  double prev = -1;
  for (double x = 0; x <= 1.0; x += 0.001) {
    double v = CurveSplineEval(rising, x);
    EXPECT_GE(v, prev);
    prev = v;
  }
  EXPECT_TRUE(CurveSplineOf(ToneCurve{}).identity);
}

TEST(ToneCurves, BakeSizesAndBits) {
  // The table is one and a half times the size asked for, 1024 to 1536, so that it covers x beyond
  // 1. Its entries hold the change from x and not the result, which is why an untouched curve set
  // bakes to zeros.
  CurveLut id = BakeCurveLut(CurveSet{}, 1024);
  EXPECT_TRUE(id.neutral);
  EXPECT_EQ(id.on, 0);
  EXPECT_EQ(id.width, 1536);
  for (float v : id.table) EXPECT_EQ(v, 0.0f);
  CurveSet red;
  red.curves[1] = Curve({{0, 0}, {0.5f, 0.6f}, {1, 1}});
  CurveLut r = BakeCurveLut(red, 1024);
  // The field is a set of bits for the channels that change: 1 for red alone, and 7 below, where
  // the master curve affects all three.
  EXPECT_EQ(r.on, 1);
  EXPECT_FLOAT_EQ(r.top, 1535.0f / 1023.0f);
  // Entries are four floats apart, with red first. Number 512 holds the spline's value at 512/1023
  // less 512/1023 itself.
  EXPECT_NEAR(r.table[512 * 4 + 0], CurveSplineEval(CurveSplineOf(red.curves[1]), 512.0 / 1023) - 512.0 / 1023, 1e-6);
  EXPECT_EQ(r.table[1023 * 4 + 0], 0.0f);  // x exactly 1 on an end point
  CurveSet master;
  master.curves[0] = Curve({{0, 0.1f}, {1, 0.9f}});
  EXPECT_EQ(BakeCurveLut(master, 1024).on, 7);
  // Even size 2 gets the extra half, which makes 3 entries. The 100000 below is capped, as 12288
  // is one and a half times 8192.
  EXPECT_EQ(BakeCurveLut(master, 2).width, 3);
  EXPECT_EQ(BakeCurveLut(master, 100000).width, 12288);
}

TEST(ToneCurves, MovePointRules) {
  ToneCurve c = Curve({{0, 0}, {0.5f, 0.5f}, {0.7f, 0.6f}, {1, 1}});
  // The first point keeps its x at 0: the 0.3 asked for is ignored and y alone moves.
  EXPECT_TRUE(CurveMovePoint(c, 0, 0.3f, 0.2f));
  EXPECT_FLOAT_EQ(c.points[0].x, 0);
  EXPECT_FLOAT_EQ(c.points[0].y, 0.2f);
  // x is held 0.01 short of the next point, so 0.9 becomes 0.7 - 0.01 = 0.69, and y 1.7 is cut to
  // 1.
  EXPECT_TRUE(CurveMovePoint(c, 1, 0.9f, 1.7f));
  EXPECT_FLOAT_EQ(c.points[1].x, 0.69f);
  EXPECT_FLOAT_EQ(c.points[1].y, 1.0f);
  // Point 1 now stands at 0.69, so point 2 cannot go below 0.70, where it already is. With the NaN
  // y ignored nothing changes, and the result is false.
  EXPECT_FALSE(CurveMovePoint(c, 2, 0.1f, kNan));  // already at the left neighbour + 0.01
  EXPECT_TRUE(CurveMovePoint(c, 1, -0.5f, kNan));
  EXPECT_FLOAT_EQ(c.points[1].x, 0.01f);  // stops at left neighbour + 0.01
  EXPECT_FLOAT_EQ(c.points[1].y, 1.0f);   // NaN keeps the old y
  EXPECT_FALSE(CurveMovePoint(c, 9, 0.5f, 0.5f));
}

TEST(ToneCurves, TableLookupMatchesSpline) {
  CurveSet set;
  set.curves[0] = Curve({{0, 0}, {0.4f, 0.5f}, {1, 1}});
  set.curves[3] = Curve({{0, 0.05f}, {0.6f, 0.5f}, {1, 0.95f}});
  CurveLut lut = BakeCurveLut(set, 1024);
  CurveSpline M = CurveSplineOf(set.curves[0]), B = CurveSplineOf(set.curves[3]);
  for (float v : {0.001f, 0.02f, 0.18f, 0.5f, 1.0f, 4.0f}) {
    double x = LinToAcesCct(v);
    // The master curve runs first and the blue curve, number 3, takes its result; the other order
    // would give different numbers. Channel 2 in the lookup is the same blue.
    double want = AcesCctToLin(static_cast<float>(CurveSplineEval(B, CurveSplineEval(M, x))));
    EXPECT_NEAR(CurveLutApply(lut, 2, v), want, std::fabs(want) * 2e-3 + 1e-6) << v;
  }
}

TEST(Cdl, ProblemsAndIdentity) {
  CdlLogic::Cdl c;
  EXPECT_TRUE(c.IsIdentity());
  EXPECT_EQ(CdlLogic::CdlProblem(c), "");
  c.slope[0] = 150;
  EXPECT_EQ(CdlLogic::CdlProblem(c), "the red slope 150 is not between 0 and 100");
  c = CdlLogic::Cdl();
  c.power[1] = 0;
  // Both the power and the saturation are out of range here, but one sentence comes back, for the
  // power.
  c.saturation = 200;
  EXPECT_EQ(CdlLogic::CdlProblem(c), "the green power 0 is not above 0 and at most 100");
  c = CdlLogic::Cdl();
  c.offset[2] = -101;
  EXPECT_EQ(CdlLogic::CdlProblem(c), "the blue offset -101 is not between -100 and 100");
  c = CdlLogic::Cdl();
  c.offset[0] = -0.0;
  EXPECT_TRUE(c.IsIdentity());
  c.slope[1] = NAN;
  // A NaN is unequal to itself, so a CDL holding one is unequal even to its own copy. Code that
  // compares CDLs to detect a change would see one each time.
  EXPECT_FALSE(c == c);
}

TEST(Cdl, ExactMatchesOcioAndFastIsClose) {
  CdlLogic::Cdl c;
  c.slope[0] = 1.2; c.slope[1] = 0.9; c.slope[2] = 1.05;
  c.offset[0] = 0.01; c.offset[1] = -0.02; c.offset[2] = 0.0;
  c.power[0] = 0.9; c.power[1] = 1.1; c.power[2] = 1.0;
  c.saturation = 0.8;
  // OCIO's own CDL between ACEScg and ACEScct, through the built-in transform.
  auto cfg = OCIO::Config::CreateRaw();
  auto group = OCIO::GroupTransform::Create();
  auto to_cct = OCIO::BuiltinTransform::Create();
  to_cct->setStyle("ACEScct_to_ACES2065-1");
  to_cct->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  auto ap1 = OCIO::BuiltinTransform::Create();
  ap1->setStyle("ACEScg_to_ACES2065-1");
  // Transforms run in the order appended: ACEScg to ACES2065-1, then to ACEScct, then the CDL.
  group->appendTransform(ap1);
  group->appendTransform(to_cct);
  auto cdl = OCIO::CDLTransform::Create();
  double s[3] = {1.2, 0.9, 1.05}, o[3] = {0.01, -0.02, 0}, p[3] = {0.9, 1.1, 1.0};
  cdl->setSlope(s);
  cdl->setOffset(o);
  cdl->setPower(p);
  cdl->setSat(0.8);
  // A clamping style would limit values to 0 to 1 around the power; the CDL under test lets
  // negative values through.
  cdl->setStyle(OCIO::CDL_NO_CLAMP);
  group->appendTransform(cdl);
  auto back = group->createEditableCopy();
  auto inv = OCIO::DynamicPtrCast<OCIO::GroupTransform>(back);
  auto fwd_proc = cfg->getProcessor(group)->getDefaultCPUProcessor();
  // The way back is a processor of its own: ACEScct to ACES2065-1, then to ACEScg, so the result
  // can be compared with our pixels, which start and end in linear ACEScg.
  auto unwrap = OCIO::GroupTransform::Create();
  auto t1 = OCIO::BuiltinTransform::Create();
  t1->setStyle("ACEScct_to_ACES2065-1");
  auto t2 = OCIO::BuiltinTransform::Create();
  t2->setStyle("ACEScg_to_ACES2065-1");
  t2->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
  unwrap->appendTransform(t1);
  unwrap->appendTransform(t2);
  auto back_proc = cfg->getProcessor(unwrap)->getDefaultCPUProcessor();
  for (float v : {0.002f, 0.05f, 0.18f, 0.6f, 1.5f, 8.0f}) {
    float ours[3] = {v, v * 0.7f, v * 1.2f};
    float ocio[3] = {ours[0], ours[1], ours[2]};
    fwd_proc->applyRGB(ocio);
    back_proc->applyRGB(ocio);
    float fast[3] = {ours[0], ours[1], ours[2]};
    CdlLogic::ApplyCdlInAcesCct(c, ours);
    CdlLogic::ApplyCdlInAcesCctFast(c, fast);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ours[k], ocio[k], std::fabs(ocio[k]) * 2e-3 + 1e-5) << v << " ch " << k;
      EXPECT_NEAR(fast[k], ours[k], std::fabs(ours[k]) * 1e-3 + 1e-6) << v << " ch " << k;
    }
  }
  (void)inv;
}

TEST(Cdl, FastTablesHave258EntriesAndEdgesFallBack) {
  const auto& t = CdlLogic::detail::FastTables();
  // Entry i holds log2(1 + i/256), so entry 256 is log2(2) = 1. Interpolation reads an entry and
  // the one after it, hence entries beyond 255.
  EXPECT_FLOAT_EQ(t.log2_table[256], 1.0f);
  EXPECT_NEAR(t.log2_table[257], std::log2(1.0 + 257.0 / 256.0), 1e-7);
  EXPECT_FLOAT_EQ(t.pow2_table[256], 2.0f);
  // The largest mantissa reads T[255] and T[256]: never past the end.
  float just_below_two;
  // These bits are the largest float below 2: the exponent for 1 to 2 and a mantissa of ones.
  // memcpy turns them into a float without breaking the aliasing rules.
  uint32_t bits = 0x3FFFFFFF;
  std::memcpy(&just_below_two, &bits, 4);
  EXPECT_NEAR(CdlLogic::detail::FastLog2(just_below_two), std::log2(just_below_two), 1e-6);
  // The tables cannot hold these cases, so they give what the standard functions would: minus
  // infinity at 0, NaN below it, and infinity where 2 to the 200 exceeds a float.
  EXPECT_EQ(CdlLogic::detail::FastLog2(0.0f), -kInf);
  EXPECT_TRUE(std::isnan(CdlLogic::detail::FastLog2(-1.0f)));
  EXPECT_EQ(CdlLogic::detail::FastExp2(200.0f), kInf);
  // Negative values stay negative through the whole CDL.
  CdlLogic::Cdl c;
  c.power[0] = 2;
  // In ACEScct -0.1 becomes about -0.98. A plain power of 2 would turn that into +0.96, so the
  // power must pass negative values through unchanged to give -0.1 back.
  float px[3] = {-0.1f, 0.2f, 0.3f};
  CdlLogic::ApplyCdlInAcesCct(c, px);
  EXPECT_NEAR(px[0], -0.1f, 1e-5);
}

TEST(CpuGrade, StageFormulas) {
  GradingParams g;
  g.input_space = 0;
  g.display_space = 0;
  // The exponent is 1/0.5 = 2, applied to the size of the value: 0.25 squared is 0.0625, with the
  // minus put back. A plain pow would lose the sign here and give NaN for fractional exponents.
  g.in_gamma = 0.5f;
  CPUVec3 v = ApplyGradeStages({-0.25f, -0.25f, -0.25f}, g, 0, 9, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(v.x, -0.0625f);  // sign-keeping levels gamma
  g = GradingParams();
  g.input_space = 0;
  g.display_space = 0;
  g.gamma = 2;
  v = ApplyGradeStages({-0.25f, 0.25f, 0}, g, 0, 9, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(v.x, -0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.5f);
  g.display_space = 1;
  v = ApplyGradeStages({-0.25f, 0, 0}, g, 0, 9, nullptr, nullptr, false);
  // The gamma first makes red -0.5, the matrix scales it, and a negative value stays on the
  // straight part of the sRGB curve, whose slope is 12.92.
  EXPECT_NEAR(v.x, -0.5f * ColorMatrices::Ap1ToSrgb()[0] * 12.92f, 1e-4);
  g.display_space = 2;
  v = ApplyGradeStages({-0.25f, -0.25f, -0.25f}, g, 0, 9, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(v.x, 0.0f);
  // Exposure stops after stage 3; levels with equal ends divide by 0.0001.
  g = GradingParams();
  g.input_space = 0;
  g.exposure = 1;
  g.gamma = 2;
  // One stop doubles 0.25 to 0.5. The gamma of 2 set above belongs to a later stage, so it has no
  // effect here.
  v = ApplyGradeStages({0.25f, 0.25f, 0.25f}, g, 0, 3, nullptr, nullptr, false);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  g = GradingParams();
  g.in_black = g.in_white = 0.5f;
  v = ApplyGradeStages({0.50005f, 0.5f, 0.5f}, g, 4, 4, nullptr, nullptr, false);
  // 0.00005 above black divided by 0.0001 gives 0.5. The loose tolerance is needed because
  // rounding near 0.5 is magnified 10000 times.
  EXPECT_NEAR(v.x, 0.5f, 1e-3);
  // hue 0 and saturation 1 leave the colour bit-exact.
  g = GradingParams();
  v = ApplyGradeStages({0.3f, 0.2f, 0.1f}, g, 6, 6, nullptr, nullptr, false);
  EXPECT_EQ(v.x, 0.3f);
  EXPECT_EQ(v.z, 0.1f);
  // The CDL runs only when the last stage reaches the display.
  CdlLogic::Cdl cdl;
  cdl.slope[0] = 2;
  g = GradingParams();
  g.input_space = 0;
  g.display_space = 0;
  CPUVec3 a = ApplyGradeStages({0.2f, 0.2f, 0.2f}, g, 1, 8, nullptr, &cdl, false);
  CPUVec3 b = ApplyGradeStages({0.2f, 0.2f, 0.2f}, g, 0, 9, nullptr, &cdl, false);
  EXPECT_FLOAT_EQ(a.x, 0.2f);
  // Doubling 0.2 in linear light would give 0.4. More than 0.5 shows that the slope worked on the
  // ACEScct value.
  EXPECT_GT(b.x, 0.5f);
}

TEST(CpuGrade, BadValuesAndBytes) {
  float inf_px[3] = {kInf, 0.2f, 0.3f}, nan_px[3] = {kNan, 0.2f, 0.3f};
  CleanBadRgb(inf_px);
  CleanBadRgb(nan_px);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(inf_px[k], 0.0f);  // one rule with the viewer: black
    EXPECT_EQ(nan_px[k], 0.0f);
  }
  FrameRowLook row;
  float frame[] = {1.5f, 0.999f, -0.2f, kNan, 1, 0.5f, 0, 0.5f};
  int w = 2, h = 1;
  auto bytes = ProcessFramePixelsRgba8(frame, 8, w, h, row, false, false, nullptr);
  ASSERT_EQ(bytes.size(), 8u);
  // 1.5 is held to 255 and -0.2 to 0, and the NaN alpha becomes 0. The fraction is cut, not
  // rounded: 0.999 * 255 = 254.7 gives 254.
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 254);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 0);
  bytes = ProcessFramePixelsRgba8(frame, 8, w, h, row, false, true, nullptr);
  // With the alpha composite on, colour is multiplied by alpha 0.5 over black: 1 * 0.5 * 255 =
  // 127.5 gives 127, green 0.5 gives 63, and the pixel becomes opaque.
  EXPECT_EQ(bytes[4], 127);
  EXPECT_EQ(bytes[5], 63);
  EXPECT_EQ(bytes[7], 255);
  row.flip_h = true;
  bytes = ProcessFramePixelsRgba8(frame, 8, w, h, row, false, false, nullptr);
  EXPECT_EQ(bytes[0], 255);  // pixel 1 (red 1) now first
  EXPECT_EQ(bytes[1], 127);
  // Two pixels need 8 floats. A count of 7 does not fit and gives an empty result, so callers must
  // check for that.
  EXPECT_TRUE(ProcessFramePixelsRgba8(frame, 7, w, h, row, false, false, nullptr).empty());
  std::vector<float> big(10 * 5 * 4, 0.5f);
  row = FrameRowLook();
  // This choice doubles the width. The call changes w from 10 to 20, so a caller must use the new
  // w to step through the bytes.
  row.pixel_aspect_choice = 4;
  w = 10, h = 5;
  bytes = ProcessFramePixelsRgba8(big.data(), 200, w, h, row, true, false, nullptr);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(bytes.size(), 20u * 5 * 4);
}

TEST(CpuGrade, PixelHelpers) {
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x7C00), kInf);
  EXPECT_EQ(HalfToFloat(0xFC00), -kInf);
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  std::vector<uint8_t> four = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  auto two = ResizeNN(four, 4, 1, 2, 1);
  ASSERT_EQ(two.size(), 8u);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[4], 2);
  std::vector<float> transparent(16, 0.0f);
  // Pixels with alpha 0 are left out, so the count is 0 here and code that divides by it must
  // check first.
  EXPECT_EQ(ComputeImageColorStats(transparent.data(), 2, 2).count, 0);
  std::vector<float> grey = {0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1};
  ImageColorStats s = ComputeImageColorStats(grey.data(), 2, 1);
  EXPECT_EQ(s.count, 2);
  EXPECT_DOUBLE_EQ(s.mean_saturation, 0.0);
  EXPECT_NEAR(s.mean_luma, 0.5, 1e-9);
  uint16_t halves[3] = {0x3C00, 0x3800, 0x0000};
  float out[4];
  GetPixelRGBA(halves, 0, 0x140B, 3, out);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_EQ(out[3], 1.0f);
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CPUVec3 r = MultMat3(m, {0.1f, 0.2f, 0.3f});
  EXPECT_EQ(r.y, 0.2f);
  // Pure red picks out the first column of the matrix. With rows and columns swapped the result
  // would be the first row, so this pins the layout.
  r = MultMat3(ColorMatrices::SrgbToAp1(), {1, 0, 0});
  EXPECT_NEAR(r.x, 0.613097f, 2e-6);
  EXPECT_NEAR(r.y, 0.070194f, 2e-6);
  EXPECT_NEAR(r.z, 0.020616f, 2e-6);
}

// The built-in input decodings agree with OCIO's own built-in transforms.
TEST(CpuGrade, InputSpacesAgreeWithOcio) {
  struct Case {
    int space;
    const char* builtin;  // to ACES2065-1
    bool inverse_srgb;
  } cases[] = {{6, "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", false},
               {7, "ARRI_LOGC4_to_ACES2065-1", false}};
  auto cfg = OCIO::Config::CreateRaw();
  int compared = 0;
  for (const Case& c : cases) {
    auto g = OCIO::GroupTransform::Create();
    auto bt = OCIO::BuiltinTransform::Create();
    try {
      bt->setStyle(c.builtin);
    } catch (const OCIO::Exception&) {
      continue;  // not in this OCIO
    }
    g->appendTransform(bt);
    auto ap1 = OCIO::BuiltinTransform::Create();
    ap1->setStyle("ACEScg_to_ACES2065-1");
    ap1->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    g->appendTransform(ap1);
    auto proc = cfg->getProcessor(g)->getDefaultCPUProcessor();
    // Counted so that the test cannot pass with all cases skipped.
    ++compared;
    for (float v : {0.1f, 0.3f, 0.5f, 0.7f}) {
      float o[3] = {v, v * 0.8f, v * 1.1f};
      // Computed before applyRGB, which overwrites o with the expected result.
      CPUVec3 ours = ToLinearACEScg({o[0], o[1], o[2]}, c.space);
      proc->applyRGB(o);
      EXPECT_NEAR(ours.x, o[0], std::fabs(o[0]) * 2e-3 + 2e-4) << c.builtin << " " << v;
      EXPECT_NEAR(ours.y, o[1], std::fabs(o[1]) * 2e-3 + 2e-4) << c.builtin << " " << v;
      EXPECT_NEAR(ours.z, o[2], std::fabs(o[2]) * 2e-3 + 2e-4) << c.builtin << " " << v;
    }
  }
  EXPECT_GE(compared, 1);  // LogC3 is in every OCIO 2.x
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = std::string(VP_BINARY_DIR) + "/tests/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CubeLut, ReaderCases) {
  std::string body;
  // Writes the identity LUT with red changing fastest, as rows of exactly six bytes such as "1 0
  // 0" and its newline. The cases below cut the text by that length: substr(6) drops the first
  // row, and substr(0, 12) keeps two.
  for (int i = 0; i < 8; ++i) body += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
  struct Case {
    std::string text;
    bool ok;
    const char* problem_part;
  } cases[] = {
      {"TITLE \"x\"\n# c\nLUT_3D_SIZE 2\r\n" + body, true, ""},
      {"LUT_3D_SIZE 1\n" + body, false, "not between 2 and 129"},
      {"LUT_3D_SIZE 257\n", false, "not between 2 and 129"},
      {"LUT_3D_SIZE 100000\n", false, "not between 2 and 129"},
      {"LUT_3D_SIZE\n" + body, false, "without a size"},
      {"LUT_3D_SIZE 2\n" + body.substr(0, body.size() - 6), false, "7 entries"},
      {"LUT_3D_SIZE 2\n" + body + "1 1 1\n", false, "more values"},
      {"LUT_3D_SIZE 2\n 0 0 0\n" + body.substr(6), false, "7 entries"},
      {"LUT_3D_SIZE 2\n+0 0 0\n" + body.substr(6), false, "7 entries"},
      {"LUT_3D_SIZE 2\n0 0\n" + body.substr(6), false, "7 entries"},
      {"LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false, "not a 3D LUT"},
      {"LUT_3D_SIZE 2\nDOMAIN_MIN 1 0 0\nDOMAIN_MAX 1 1 1\n" + body, false, "domain"},
      // A value that is not a finite number names its line.
      {"LUT_3D_SIZE 2\n0 1e999 0\n" + body.substr(6), false, "line 2 of the LUT file has a value that is not a finite"},
      {"# t\nLUT_3D_SIZE 2\n" + body.substr(0, 12) + "0 -1e999 1\n" + body.substr(18), false, "line 5 of"},
      {"LUT_3D_SIZE 2\n" + body.substr(0, 6) + "0.5 nan 0\n" + body.substr(12), false, "line 3 of"},
      {"LUT_3D_SIZE 2\nNaN 0 0\n" + body.substr(6), false, "line 2 of"},
      {"LUT_3D_SIZE 2\n" + body.substr(0, 42) + "inf 1 1\n", false, "line 9 of"},
  };
  for (const Case& c : cases) {
    CubeLutReadResult r = ParseCubeLutText(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text.substr(0, 40);
    if (!c.ok) {
      EXPECT_NE(r.problem.find(c.problem_part), std::string::npos) << r.problem;
    }
  }
  EXPECT_NE(ReadCubeLutFile("/nonexistent/x.cube").problem.find("cannot be opened"), std::string::npos);
  std::string path = WriteTemp("color_identity.cube", "LUT_3D_SIZE 2\n" + body);
  CubeLutReadResult r = ReadCubeLutFile(path);
  ASSERT_TRUE(r.ok);
  float px[3] = {0.25f, 0.5f, 0.75f};
  CubeLutApply(r.lut, px);
  EXPECT_FLOAT_EQ(px[0], 0.25f);
  EXPECT_FLOAT_EQ(px[2], 0.75f);
}

// The fixture LUT has a domain other than 0..1; our lookup must agree with
// OCIO's own reading of the same file.
TEST(CubeLut, DomainMatchesOcioOnFixture) {
  std::string path = std::string(VP_FIXTURES) + "/lut/iridas_3d.cube";
  CubeLutReadResult r = ReadCubeLutFile(path);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_FLOAT_EQ(r.lut.domain_min[1], 1.0f);
  EXPECT_FLOAT_EQ(r.lut.domain_max[0], 2.0f);
  auto cfg = OCIO::Config::CreateRaw();
  auto ft = OCIO::FileTransform::Create();
  ft->setSrc(path.c_str());
  ft->setInterpolation(OCIO::INTERP_LINEAR);
  auto proc = cfg->getProcessor(ft)->getDefaultCPUProcessor();
  const float samples[][3] = {{0.5f, 1.5f, 0.5f}, {1.9f, 1.1f, 0.2f}, {0.1f, 1.0f, 0.9f}, {-1, 3, 2}};
  for (const auto& s : samples) {
    float ours[3] = {s[0], s[1], s[2]}, ocio[3] = {s[0], s[1], s[2]};
    CubeLutApply(r.lut, ours);
    proc->applyRGB(ocio);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], ocio[k], 1e-4) << s[0] << "," << s[1] << "," << s[2];
  }
  EXPECT_FALSE(ReadCubeLutFile(std::string(VP_FIXTURES) + "/lut/iridas_1d.cube").ok);
}


// A twin that leaves the pixels as they are, so only the grade's own handling
// of alpha is seen.
class PassTwin : public ColorTwin {
 public:
  bool HasInput() const override { return true; }
  void ToWorking(float*, long long) const override {}
  void ToDisplay(float*, long long) const override {}
};

// The graded frame keeps its alpha for the composite: a half-transparent
// white pixel comes out half bright over black, with or without a twin, and
// a channel view is opaque as on screen.
TEST(CpuGrade, GradedFrameKeepsAlphaForTheComposite) {
  const float frame[] = {1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f};
  FrameRowLook row;
  row.grade.input_space = 0;    // linear ACEScg in
  row.grade.display_space = 0;  // and out, so white stays white
  PassTwin twin;
  for (const ColorTwin* t : {static_cast<const ColorTwin*>(nullptr), static_cast<const ColorTwin*>(&twin)}) {
    int w = 2, h = 1;
    auto bytes = ProcessFramePixelsRgba8(frame, 8, w, h, row, true, true, t);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 127) << (t ? "twin" : "built-in");
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(bytes[4], 0) << (t ? "twin" : "built-in");
  }
  std::vector<float> px = {0.2f, 0.4f, 0.6f, 0.25f};
  GradingParams g;
  g.input_space = 0;
  g.display_space = 0;
  // This mask shows the green value, so red becomes 0.4, and alpha is forced to 1 in spite of the
  // 0.25 given.
  g.mask = 2;
  GradePixelsWithTwin(px.data(), 1, g, nullptr, twin, nullptr, false);
  EXPECT_NEAR(px[0], 0.4f, 1e-5f);
  EXPECT_EQ(px[3], 1.0f);
  g.mask = 0;
  px = {0.2f, 0.4f, 0.6f, 0.25f};
  GradePixelsWithTwin(px.data(), 1, g, nullptr, twin, nullptr, false);
  EXPECT_EQ(px[3], 0.25f);
}

// A picture graded as a whole, where colours repeat and many share a slot
// of the colour memo, gives every pixel the bytes it gets graded alone; the
// in-place form flips and grades alike.
TEST(CpuGrade, WholePictureEqualsEachPixelAlone) {
  // Small and odd-sized: each pixel is graded alone below, which a sanitizer build makes slow.
  const int w = 37, h = 23;
  std::vector<float> frame;
  unsigned seed = 11;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  for (int i = 0; i < w * h; ++i) {
    float r = next(), g = next(), b = next();
    if (i % 7 < 3 && i > 0) {
      // Runs and repeats of earlier colours, and zeros of both signs.
      const size_t from = static_cast<size_t>(i % 5 == 0 ? i - 1 : (i * 31) % i) * 4;
      r = frame[from];
      g = frame[from + 1];
      b = frame[from + 2];
    }
    // Minus zero equals zero but has other bits, and NaN is unequal to itself, so a memo that
    // looks colours up has to treat both with care. 1.7 lies above white.
    if (i % 97 == 0) r = -0.0f;
    if (i % 101 == 0) g = kNan;
    if (i % 103 == 0) b = 1.7f;
    frame.insert(frame.end(), {r, g, b, next()});
  }
  FrameRowLook row;
  row.grade.exposure = 0.7f;
  row.grade.saturation = 1.3f;
  row.grade.gamma = 1.2f;
  row.grade.hue = 25.0f;
  for (const bool flip : {false, true}) {
    row.flip_h = row.flip_v = flip;
    int ww = w, hh = h;
    const std::vector<uint8_t> whole =
        ProcessFramePixelsRgba8(frame.data(), static_cast<long long>(frame.size()), ww, hh, row, true, false, nullptr);
    ASSERT_EQ(whole.size(), frame.size());
    std::vector<float> in_place = frame;
    // The old contents must be gone afterwards, as the call replaces them and does not add to
    // them.
    std::vector<uint8_t> bytes = {1, 2, 3};
    int iw = w, ih = h;
    ProcessFramePixelsRgba8InPlace(in_place, iw, ih, row, true, false, nullptr, bytes);
    EXPECT_EQ(bytes, whole) << "flip " << flip;
    // A lone pixel cannot show a flip. The loop does it instead through sx and sy: with flip on
    // and w 37, output x 0 takes source x 36.
    FrameRowLook one = row;
    one.flip_h = one.flip_v = false;
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = flip ? w - 1 - x : x, sy = flip ? h - 1 - y : y;
        int pw = 1, ph = 1;
        const std::vector<uint8_t> alone = ProcessFramePixelsRgba8(&frame[(size_t(sy) * w + sx) * 4], 4, pw, ph, one,
                                                                   true, false, nullptr);
        ASSERT_EQ(alone.size(), 4u);
        if (std::memcmp(alone.data(), &whole[(size_t(y) * w + x) * 4], 4) != 0) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << "flip " << flip;
  }
}

}  // namespace

namespace {

// 8-bit pixels of every code in every channel, runs and repeats among them.
std::vector<std::uint8_t> BytePicture(int w, int h, int channels) {
  std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * channels);
  unsigned seed = 5;
  for (size_t i = 0; i < px.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    px[i] = (i / channels) % 9 < 4 ? static_cast<std::uint8_t>(i % 256) : static_cast<std::uint8_t>(seed >> 16);
    // Pixels 1, 14, 27 and so on repeat the one before. The first of them is number 1, so i -
    // channels never goes below 0.
    if ((i / channels) % 13 == 1) px[i] = px[i - channels];  // a run
  }
  return px;
}

}  // namespace

// Bytes graded without floats equal the float path given v / 255 of the same
// bytes, for every look the export meets; one memo kept across pictures and
// across looks gives what a fresh one gives.
TEST(CpuGrade, BytePicturesEqualTheFloatPath) {
  struct Case {
    const char* name;
    int channels;
    bool grade, alpha, twin;
    void (*look)(FrameRowLook&);
  };
  const Case cases[] = {
      {"default look, RGB", 3, true, false, false, [](FrameRowLook&) {}},
      {"default look, RGBA", 4, true, false, false, [](FrameRowLook&) {}},
      {"graded and flipped", 3, true, false, false,
       [](FrameRowLook& r) {
         r.grade.exposure = 0.7f;
         r.grade.saturation = 1.3f;
         r.grade.gamma = 1.2f;
         r.grade.hue = 25.0f;
         r.grade.contrast = 1.4f;
         r.flip_h = r.flip_v = true;
       }},
      {"CDL, flip h, pixel aspect 2", 4, true, false, false,
       [](FrameRowLook& r) {
         r.has_cdl = r.cdl_on = true;
         r.cdl.slope[0] = 1.2;
         r.cdl.power[2] = 0.8;
         r.cdl.saturation = 0.7;
         r.flip_h = true;
         r.pixel_aspect_choice = 4;
       }},
      {"composited alpha", 4, true, true, false, [](FrameRowLook& r) { r.grade.exposure = -0.5f; }},
      {"no grade, flip v", 4, false, false, false, [](FrameRowLook& r) { r.flip_v = true; }},
      {"twin", 4, true, false, true, [](FrameRowLook& r) { r.grade.exposure = 0.3f; }},
  };
  const int w = 67, h = 41;
  PassTwin twin;
  // Declared outside the loop, so it lives through all looks: a colour stored under one look must
  // not be served to the next, though the same colours come again.
  ByteGradeMemo kept;
  for (const Case& c : cases) {
    FrameRowLook row;
    c.look(row);
    const std::vector<std::uint8_t> src = BytePicture(w, h, c.channels);
    std::vector<float> floats;
    // Builds the float picture from the same bytes: RGB gets an alpha of 1, since the float path
    // takes four values a pixel.
    for (size_t i = 0; i < src.size(); i += c.channels)
      for (int k = 0; k < 4; ++k) floats.push_back(k < c.channels ? src[i + k] / 255.0f : 1.0f);
    int fw = w, fh = h;
    const std::vector<uint8_t> want = ProcessFramePixelsRgba8(floats.data(), static_cast<long long>(floats.size()), fw,
                                                              fh, row, c.grade, c.alpha, c.twin ? &twin : nullptr);
    // Two empty results would compare equal, so an empty reference has to stop the test here.
    ASSERT_FALSE(want.empty()) << c.name;
    for (int pass = 0; pass < 2; ++pass) {
      // The second pass finds every colour in the kept memo.
      int bw = w, bh = h;
      std::vector<uint8_t> got = {9, 9};
      ProcessFrameBytesRgba8(src.data(), c.channels, bw, bh, row, c.grade, c.alpha, c.twin ? &twin : nullptr, kept,
                             got);
      EXPECT_EQ(bw, fw) << c.name;
      EXPECT_EQ(bh, fh) << c.name;
      EXPECT_TRUE(got == want) << c.name << ", pass " << pass;
    }
  }
  int bw = w, bh = h;
  std::vector<uint8_t> none = {1};
  // A null picture empties the output, so the old byte 1 cannot be taken for a result.
  ProcessFrameBytesRgba8(nullptr, 4, bw, bh, FrameRowLook{}, true, false, nullptr, kept, none);
  EXPECT_TRUE(none.empty());
  ProcessFrameBytesRgba8(BytePicture(w, h, 2).data(), 2, bw, bh, FrameRowLook{}, true, false, nullptr, kept, none);
  EXPECT_TRUE(none.empty()) << "two channels a pixel are not taken";
}

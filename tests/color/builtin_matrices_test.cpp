// The built-in matrices come from the primaries and white points, and every
// built-in input and display agrees with OCIO's studio configuration, run
// through OCIO's own processor.
#include "color/builtin_matrices.h"
#include "color/color_transforms.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace OCIO = OCIO_NAMESPACE;
using namespace BuiltinMatrices;

namespace {

const float kSamples[][3] = {{0.18f, 0.18f, 0.18f}, {0.8f, 0.2f, 0.05f}, {0.05f, 0.3f, 0.7f}, {0.9f, 0.9f, 0.1f},
                             {0.02f, 0.6f, 0.3f},   {0.5f, 0.05f, 0.6f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};

OCIO::ConstConfigRcPtr Studio() {
  static OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(
      (std::string(VP_FIXTURES) + "/ocio/studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio").c_str());
  return config;
}

OCIO::ConstCPUProcessorRcPtr Cpu(const char* from, const char* to) {
  return Studio()->getProcessor(from, to)->getDefaultCPUProcessor();
}

// A row-major matrix as OCIO's 4 x 4 matrix transform.
OCIO::MatrixTransformRcPtr AsOcio(const Mat3& m) {
  double m44[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
  auto t = OCIO::MatrixTransform::Create();
  t->setMatrix(m44);
  return t;
}

void ExpectMatrixNear(const Mat3& got, const Mat3& want, double tolerance, const char* what) {
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " element " << i;
}

}  // namespace

// The derivation against published numbers: the sRGB to XYZ matrix of IEC
// 61966-2-1 and the Bradford D65 to D50 matrix as tabulated for ICC work.
TEST(BuiltinMatrices, DerivationMatchesPublishedMatrices) {
  ExpectMatrixNear(RgbToXyz(kRec709),
                   {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339, 0.1191920, 0.9503041},
                   3e-4, "sRGB to XYZ");
  ExpectMatrixNear(Bradford({0.3127, 0.3290}, {0.3457, 0.3585}),
                   {1.0478112, 0.0228866, -0.0501270, 0.0295424, 0.9904844, -0.0170491, -0.0092345, 0.0150436,
                    0.7521316},
                   3e-4, "Bradford D65 to D50");
  const Mat3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectMatrixNear(Multiply(Conversion(kAp0, kAp1), Conversion(kAp1, kAp0)), identity, 1e-12, "AP0 round trip");
  ExpectMatrixNear(Conversion(kRec709, kRec709), identity, 1e-12, "same gamut");
  // DCI-P3 and Display P3 share primaries but not the white: never one matrix.
  const Mat3 dci = Conversion(kAp1, kP3Dci), d65 = Conversion(kAp1, kP3D65);
  double largest = 0;
  for (size_t i = 0; i < 9; ++i) largest = std::max(largest, std::fabs(dci[i] - d65[i]));
  EXPECT_GT(largest, 0.01);
}

// The shader's constants are the table's, one for each entry.
TEST(BuiltinMatrices, GlslConstantsComeFromTheTable) {
  const std::string text = GlslConstants();
  for (const Entry& e : Table()) {
    const std::string head = std::string("const mat3 ") + e.glsl_name + " = mat3(";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << e.glsl_name;
    const std::array<float, 9>& c = ColumnMajor(e.glsl_name);
    const char* p = text.c_str() + at + head.size();
    for (int i = 0; i < 9; ++i) {
      char* end = nullptr;
      EXPECT_EQ(std::strtof(p, &end), c[size_t(i)]) << e.glsl_name << " " << i;
      p = end + 2;
    }
  }
}

// Each built-in input space against the studio configuration's own space.
// Adobe RGB and ProPhoto RGB are not in it: their published RGB to XYZ
// matrices (and the published Bradford D50 to D65 for ProPhoto) feed OCIO's
// XYZ-D65 to ACEScg conversion instead.
TEST(BuiltinMatrices, InputsAgreeWithOcioStudioConfig) {
  struct Case {
    int space;
    const char* ocio_space;  // the same space in the configuration; null: through XYZ
    Mat3 to_xyz_d65;
  };
  const Mat3 adobe_to_xyz{0.5767309, 0.1855540, 0.1881852, 0.2973769, 0.6273491,
                          0.0752741, 0.0270343, 0.0706872, 0.9911085};
  const Mat3 prophoto_to_xyz_d50{0.7976749, 0.1351917, 0.0313534, 0.2880402, 0.7118741, 0.0000857, 0, 0, 0.8252100};
  const Mat3 bradford_d50_to_d65{0.9555766, -0.0230393, 0.0631636, -0.0282895, 1.0099416,
                                 0.0210077, 0.0122982, -0.0204830, 1.3299098};
  const Case cases[] = {
      {1, "sRGB - Texture", {}},
      {2, "ACES2065-1", {}},
      {3, nullptr, adobe_to_xyz},
      {4, nullptr, Multiply(bradford_d50_to_d65, prophoto_to_xyz_d50)},
      {5, "Linear Rec.709 (sRGB)", {}},
      {6, "ARRI LogC3 (EI800)", {}},
      {7, "ARRI LogC4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input space " + std::to_string(c.space));
    OCIO::ConstCPUProcessorRcPtr cpu;
    if (c.ocio_space) {
      cpu = Cpu(c.ocio_space, "ACEScg");
    } else {
      // The display-referred XYZ of the configuration back to ACEScg goes
      // through its default view transform (the plain ACES to XYZ one).
      auto group = OCIO::GroupTransform::Create();
      group->appendTransform(AsOcio(c.to_xyz_d65));
      auto to_aces = OCIO::ColorSpaceTransform::Create();
      to_aces->setSrc("CIE-XYZ-D65");
      to_aces->setDst("ACEScg");
      group->appendTransform(to_aces);
      cpu = Studio()->getProcessor(group)->getDefaultCPUProcessor();
    }
    for (const auto& s : kSamples) {
      CPUVec3 ours = ToLinearACEScg({s[0], s[1], s[2]}, c.space);
      float ocio[3] = {s[0], s[1], s[2]};
      if (!c.ocio_space) {
        // The published matrices are linear: decode with our own curve first.
        const CPUVec3 decoded = c.space == 3
                                    ? CPUVec3{std::pow(s[0], 2.19921875f), std::pow(s[1], 2.19921875f),
                                              std::pow(s[2], 2.19921875f)}
                                    : CPUVec3{s[0] <= 0.031248f ? s[0] / 16 : std::pow(s[0], 1.8f),
                                              s[1] <= 0.031248f ? s[1] / 16 : std::pow(s[1], 1.8f),
                                              s[2] <= 0.031248f ? s[2] / 16 : std::pow(s[2], 1.8f)};
        ocio[0] = decoded.x;
        ocio[1] = decoded.y;
        ocio[2] = decoded.z;
      }
      cpu->applyRGB(ocio);
      const float got[3] = {ours.x, ours.y, ours.z};
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], ocio[k], std::fabs(ocio[k]) * 1e-3 + 2e-4)
            << "sample " << s[0] << "," << s[1] << "," << s[2] << " channel " << k;
    }
  }
}

// Each built-in display against the studio configuration. Where our encoding
// is the configuration's (sRGB, Rec. 709 gamma 2.4, DCI-P3 gamma 2.6) the
// whole display is compared in codes of 1023; Rec. 2020 and Display P3 are
// compared on their matrices, through the configuration's linear spaces.
TEST(BuiltinMatrices, DisplaysAgreeWithOcioStudioConfig) {
  struct Case {
    int display;
    const char* ocio_space;
    bool encoded;
  };
  const Case cases[] = {{1, "sRGB - Display", true},
                        {2, "Rec.1886 Rec.709 - Display", true},
                        {3, "P3-DCI - Display", true},
                        {4, "Linear Rec.2020", false},
                        {5, "Linear P3-D65", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ocio_space);
    auto cpu = Cpu("ACEScg", c.ocio_space);
    const char* matrix = c.display == 4 ? "AP1_TO_REC2020" : "AP1_TO_DISPLAY_P3";
    for (const auto& s : kSamples) {
      const CPUVec3 ours = c.encoded ? FromLinearACEScg({s[0], s[1], s[2]}, c.display)
                                     : MultMat3(ColumnMajor(matrix).data(), {s[0], s[1], s[2]});
      float ocio[3] = {s[0], s[1], s[2]};
      cpu->applyRGB(ocio);
      const float got[3] = {ours.x, ours.y, ours.z};
      for (int k = 0; k < 3; ++k) {
        // A screen shows codes 0 to 1023 only.
        const float want = c.encoded ? std::clamp(ocio[k], 0.0f, 1.0f) : ocio[k];
        if (c.encoded) const_cast<float&>(got[k]) = std::clamp(got[k], 0.0f, 1.0f);
        EXPECT_NEAR(got[k], want, c.encoded ? 1.0 / 1023 : std::fabs(want) * 1e-4 + 1e-5)
            << "sample " << s[0] << "," << s[1] << "," << s[2] << " channel " << k;
      }
    }
  }
}

/*
 * Derives 3x3 RGB conversion matrices from the chromaticities of colour spaces and hands them out
 * by name, as floats or as GLSL text. Table lists the pairs; Conversion goes from source RGB to
 * XYZ, adapts the white where the two differ, and applies the inverse of the target's matrix. The
 * maths runs in double precision on row-major matrices, and only ColumnMajor transposes and
 * narrows to float. GlslConstants prints those same floats, so shader text and processor code
 * share one set of values.
 */
#include "color/builtin_matrices.h"

#include <cstdio>
#include <map>

namespace BuiltinMatrices {

namespace {
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kAcesWhite{0.32168, 0.33767};
constexpr Chromaticity kDciWhite{0.314, 0.351};
constexpr Chromaticity kD50{0.3457, 0.3585};
}  // namespace

// Order is red, green, blue, white, as CIE x and y. Some primaries lie outside the visible colours
// and have a negative y, which the maths accepts; a y of zero it does not, because Xyz divides by
// it.
const Primaries kAp0{{0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}, kAcesWhite};
const Primaries kAp1{{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, kAcesWhite};
const Primaries kRec709{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65};
const Primaries kRec2020{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, kD65};
// Same primaries as kP3D65; only the white differs, so the two give different matrices.
const Primaries kP3Dci{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kDciWhite};
const Primaries kP3D65{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65};
const Primaries kAdobeRgb{{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65};
const Primaries kProPhoto{{0.734699, 0.265301}, {0.159597, 0.840403}, {0.036598, 0.000105}, kD50};
const Primaries kAwg3{{0.6840, 0.3130}, {0.2210, 0.8480}, {0.0861, -0.1020}, kD65};
const Primaries kAwg4{{0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308}, kD65};

// Row-major product. Applied to a column vector, the result does `b` first and then `a`, which is
// why the chains below read from right to left.
Mat3 Multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}

// Cofactors divided by the determinant, which must not be zero. For a matrix of primaries that
// means the three points may not lie on one line.
Mat3 Inverse(const Mat3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  // Cofactors of the first row: they give the determinant and are used again as the first column
  // of the inverse.
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  return {A / det,
          -(b * i - c * h) / det,
          (b * f - c * e) / det,
          B / det,
          (a * i - c * g) / det,
          -(a * f - c * d) / det,
          C / det,
          -(a * h - b * g) / det,
          (a * e - b * d) / det};
}

namespace {
// XYZ of a chromaticity scaled to Y = 1. D65 (0.3127, 0.3290) gives about 0.9505, 1, 1.0891.
std::array<double, 3> Xyz(const Chromaticity& c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }
}  // namespace

// Scales the three primaries so that RGB (1, 1, 1) lands on the white at Y = 1. As the unscaled
// columns all have Y = 1, the factors `s` are also the luminance weights: about 0.2126, 0.7152 and
// 0.0722 for kRec709.
Mat3 RgbToXyz(const Primaries& p) {
  const auto r = Xyz(p.red), g = Xyz(p.green), b = Xyz(p.blue), w = Xyz(p.white);
  const Mat3 prim{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  const Mat3 inv = Inverse(prim);
  double s[3];
  for (int i = 0; i < 3; ++i) s[i] = inv[3 * i] * w[0] + inv[3 * i + 1] * w[1] + inv[3 * i + 2] * w[2];
  Mat3 out = prim;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[3 * row + col] *= s[col];
  return out;
}

Mat3 Bradford(const Chromaticity& from, const Chromaticity& to) { return Adapt(from, to, Adaptation::Bradford); }

// Turns both whites into cone responses and scales each response by their ratio, so the `from`
// white maps onto the `to` white. Any method other than Cat02 uses the Bradford matrix.
Mat3 Adapt(const Chromaticity& from, const Chromaticity& to, Adaptation method) {
  static const Mat3 kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  static const Mat3 kCat02{0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.0030, 0.0136, 0.9834};
  const Mat3& kCone = method == Adaptation::Cat02 ? kCat02 : kBradford;
  const auto src = Xyz(from), dst = Xyz(to);
  double cs[3], cd[3];
  for (int i = 0; i < 3; ++i) {
    cs[i] = kCone[3 * i] * src[0] + kCone[3 * i + 1] * src[1] + kCone[3 * i + 2] * src[2];
    cd[i] = kCone[3 * i] * dst[0] + kCone[3 * i + 1] * dst[1] + kCone[3 * i + 2] * dst[2];
  }
  const Mat3 scale{cd[0] / cs[0], 0, 0, 0, cd[1] / cs[1], 0, 0, 0, cd[2] / cs[2]};
  return Multiply(Inverse(kCone), Multiply(scale, kCone));
}

Mat3 Conversion(const Primaries& from, const Primaries& to, Adaptation method) {
  Mat3 xyz = RgbToXyz(from);
  // An exact comparison is enough for spaces that share a white constant. AP0_TO_AP1 skips the
  // step, while SRGB_TO_AP1 goes from D65 to the ACES white. Either way RGB white stays (1, 1, 1),
  // up to rounding.
  if (from.white.x != to.white.x || from.white.y != to.white.y) xyz = Multiply(Adapt(from.white, to.white, method), xyz);
  return Multiply(Inverse(RgbToXyz(to)), xyz);
}

// The names serve both as lookup keys and as GLSL identifiers, so they must be unique and valid in
// a shader. Rows without a fourth value take the default adaptation of Entry.
const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = {
      {"AP0_TO_AP1", &kAp0, &kAp1},           {"SRGB_TO_AP1", &kRec709, &kAp1},
      {"AP1_TO_SRGB", &kAp1, &kRec709},       {"AP1_TO_REC2020", &kAp1, &kRec2020},
      {"AP1_TO_DCI_P3", &kAp1, &kP3Dci},      {"AP1_TO_DISPLAY_P3", &kAp1, &kP3D65},
      {"PROPHOTO_TO_AP1", &kProPhoto, &kAp1}, {"ADOBE_TO_AP1", &kAdobeRgb, &kAp1},
      {"AWG4_TO_AP0", &kAwg4, &kAp0, Adaptation::Cat02},
      {"AWG3_TO_AP0", &kAwg3, &kAp0, Adaptation::Cat02},
  };
  return table;
}

// Builds all matrices on the first call and keeps them until the program ends, so the returned
// reference stays valid. An unknown name yields the identity, which means a misspelt one leaves
// colours unchanged without any error.
const std::array<float, 9>& ColumnMajor(const std::string& name) {
  static const std::map<std::string, std::array<float, 9>> built = [] {
    std::map<std::string, std::array<float, 9>> m;
    for (const Entry& e : Table()) {
      const Mat3 r = Conversion(*e.from, *e.to, e.adaptation);
      std::array<float, 9> c{};
      // Transposes for GLSL, which stores matrices by column: row 0, column 2 moves from index 2
      // to index 6.
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) c[size_t(3 * col + row)] = static_cast<float>(r[size_t(3 * row + col)]);
      m[e.glsl_name] = c;
    }
    return m;
  }();
  static const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto it = built.find(name);
  return it == built.end() ? identity : it->second;
}

std::string GlslConstants() {
  std::string out;
  for (const Entry& e : Table()) {
    const std::array<float, 9>& c = ColumnMajor(e.glsl_name);
    out += "const mat3 ";
    out += e.glsl_name;
    out += " = mat3(";
    for (size_t i = 0; i < 9; ++i) {
      char num[32];
      // Nine significant digits give back the float exactly.
      std::snprintf(num, sizeof num, "%.9g", static_cast<double>(c[i]));
      std::string s = num;
      // A whole number prints without a point, so "1" becomes "1.0" and stays a float literal.
      // Text with an exponent, such as 1e-05, already is one.
      if (s.find_first_of(".e") == std::string::npos) s += ".0";
      out += s;
      out += i < 8 ? ", " : ");\n";
    }
  }
  return out;
}

}  // namespace BuiltinMatrices

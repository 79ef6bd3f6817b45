// The built-in conversion matrices, derived from the standard primaries and
// white points (Bradford adaptation where the white points differ). One
// table serves the CPU grade and the viewer shader's text, so the two can
// never hold different numbers.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace BuiltinMatrices {

struct Chromaticity {
  double x = 0.0;
  double y = 0.0;
};

struct Primaries {
  Chromaticity red, green, blue, white;
};

// The gamuts the built-in spaces use.
extern const Primaries kAp0;       // ACES2065-1
extern const Primaries kAp1;       // ACEScg
extern const Primaries kRec709;    // sRGB and Rec. 709 (D65)
extern const Primaries kRec2020;   // Rec. 2020 (D65)
extern const Primaries kP3Dci;     // DCI-P3 with the DCI white
extern const Primaries kP3D65;     // Display P3 (D65)
extern const Primaries kAdobeRgb;  // Adobe RGB (1998), D65
extern const Primaries kProPhoto;  // ROMM RGB, D50
extern const Primaries kAwg3;      // ARRI Wide Gamut 3, D65
extern const Primaries kAwg4;      // ARRI Wide Gamut 4, D65

// Row-major 3 x 3: output i = m[3i] r + m[3i+1] g + m[3i+2] b.
using Mat3 = std::array<double, 9>;

Mat3 Multiply(const Mat3& a, const Mat3& b);
Mat3 Inverse(const Mat3& m);
// RGB of the gamut to CIE XYZ of its own white (Y of white = 1).
Mat3 RgbToXyz(const Primaries& p);
// Chromatic adaptation of XYZ from one white to another (von Kries in the
// cone space of the method).
enum class Adaptation { Bradford, Cat02 };
Mat3 Adapt(const Chromaticity& from, const Chromaticity& to, Adaptation method);
Mat3 Bradford(const Chromaticity& from, const Chromaticity& to);
// RGB of `from` to RGB of `to`, adapted when the whites differ.
Mat3 Conversion(const Primaries& from, const Primaries& to, Adaptation method = Adaptation::Bradford);

// One matrix of the table: the shader's constant name, its gamuts and the
// adaptation. Bradford everywhere but the ARRI gamuts, whose maker derives
// its ACES matrices with CAT02 (as OCIO's ARRI spaces do).
struct Entry {
  const char* glsl_name;
  const Primaries* from;
  const Primaries* to;
  Adaptation adaptation = Adaptation::Bradford;
};
const std::vector<Entry>& Table();
// The table's matrix of that name, column by column in single precision
// (as the shader and the CPU grade use it); the identity for an unknown name.
const std::array<float, 9>& ColumnMajor(const std::string& glsl_name);
// "const mat3 NAME = mat3(...);" for every entry, one per line.
std::string GlslConstants();

}  // namespace BuiltinMatrices

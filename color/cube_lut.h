// ".cube" 3D LUT files: the reader and the trilinear lookup that the CPU grade
// shares with the viewer's 3D texture.
#pragma once

#include <string>
#include <vector>

struct CubeLut {
  int size = 0;                             // N
  float domain_min[3] = {0.0f, 0.0f, 0.0f};
  float domain_max[3] = {1.0f, 1.0f, 1.0f};
  std::vector<float> values;                // N*N*N*3, red varying fastest
  bool Valid() const { return size >= 2 && values.size() == size_t(size) * size * size * 3; }
};

constexpr int kCubeLutMaxSize = 129;

struct CubeLutReadResult {
  bool ok = false;
  CubeLut lut;
  std::string problem;  // one sentence when refused
};

CubeLutReadResult ParseCubeLutText(const std::string& text);
CubeLutReadResult ReadCubeLutFile(const std::string& path);

// rgb in place: domain scale and offset, clamp to 0..1, trilinear lookup.
void CubeLutApply(const CubeLut& lut, float* rgb);

// The colour statement of exported kvfx frames: which OCIO colour space,
// display, view and configuration the pixels are in, and which built-in
// input space reads them back.
#pragma once

#include <cstdint>
#include <string>

namespace ColorSpaceNames {

struct KevoTagFacts {
  bool displayReferred = false;
  int32_t inputIndex = -1;
  std::string inputName;
  int32_t displayIndex = 0;
  bool ocioDisplay = false;
  std::string display;
  std::string view;
  std::string viewSpace;
  std::string config;
};

struct KevoColorTag {
  bool valid = false;
  std::string colorspace;
  std::string display;
  std::string view;
  std::string config;
  std::string inputSpace;
};

KevoColorTag KevoColorTagFor(const KevoTagFacts& facts);

}  // namespace ColorSpaceNames

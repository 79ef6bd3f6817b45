// Where the info bar's band and its six texts go, from measured text widths,
// the picture and the viewport window. Pure, so it is tested without a window.
#pragma once

#include <array>

struct InfoBarRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct InfoBarInputs {
  std::array<float, 6> widths{};  // 0 for an empty text
  std::array<bool, 6> present{};  // the expanded text is not empty
  float text_size = 13.0f;
  float pad = 6.0f;
  InfoBarRect picture;
  InfoBarRect window;
  bool on_top = false;
  InfoBarRect headline;  // empty when no headline was drawn
};

struct InfoBarRowPlan {
  bool present = false;
  float left = 0, right = 0;
  bool stacked = false;
  int lines = 0;
};

struct InfoBarPlan {
  bool drawn = false;
  InfoBarRect band;
  std::array<InfoBarRowPlan, 2> rows{};
  std::array<bool, 6> shown{};
  std::array<float, 6> x{};  // left edge of each text
  std::array<float, 6> y{};  // top of each text's line
};

InfoBarPlan PlanInfoBar(const InfoBarInputs& in);

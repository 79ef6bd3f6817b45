// The true difference's menu items: when "True Difference (|A-B| x Gain)" is
// checked, what picking it does, its tooltip, and the gain steps.
#pragma once

#include <string>

namespace AbDifference {
inline constexpr int kGainSteps[] = {1, 2, 4, 8, 16};
}

struct AbCompareView {
  bool ab_mode = false;
  int view = 1;  // 0 A alone, 1 wipe, 2 B alone
  bool difference = false;
  bool true_difference = false;
};

bool TrueDifferenceChecked(const AbCompareView& v);
// Picking the item (A/B on): the wipe view, with the difference and the true
// difference both off when all were on, else both on. A/B off: unchanged.
AbCompareView PickTrueDifference(const AbCompareView& v);
// The gain limited to 1 ... 16.
int ShownDifferenceGain(int gain);
// "Each channel: |A - B| of the displayed values, times the gain (x4)".
std::string TrueDifferenceTip(int gain);

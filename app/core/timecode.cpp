/*
 * Turns frame counts, session ages, proxy scales and rates into short texts. The functions keep no
 * state and do not call one another, and unusable input gives a fallback text instead of an error.
 * Timecode first renumbers the frame for drop-frame, then splits it by a whole number of frames
 * per second.
 */
#include "app/core/timecode.h"

#include <cmath>
#include <cstdio>

namespace {

// 29.97 matches 30000/1001, while 30 is 0.03 away and does not.
bool Near(double a, double b) {
  return std::fabs(a - b) <= 0.01;
}

}  // namespace

std::string SmpteTimecode(int64_t frame, double rate, bool drop_frame) {
  // Unsigned: the drop-frame correction may push the largest frames past INT64_MAX.
  uint64_t f = frame < 0 ? 0 : static_cast<uint64_t>(frame);
  uint64_t fps = 24;
  char sep = ':';
  if (rate > 0 && std::isfinite(rate)) {
    // Held below 2^62 so the rounding stays defined for absurd rates.
    const uint64_t n = static_cast<uint64_t>(std::llround(std::fmin(rate, 4.0e18)));
    const bool drop_rate = Near(rate, 30000.0 / 1001.0) || Near(rate, 60000.0 / 1001.0);
    // A rate under 0.5 rounds to 0; keeping 24 then avoids a division by zero below.
    if (n != 0) {
      fps = n;
      if (drop_frame && drop_rate) {
        const uint64_t d = n == 30 ? 2 : 4;
        const uint64_t block = n * 600 - 9 * d;  // frames in ten minutes
        const uint64_t minute = n * 60 - d;      // frames in a dropping minute
        const uint64_t blocks = f / block;
        const uint64_t r = f % block;
        // Frame 1800 at 29.97: (1800 - 2) / 1798 is 1, so 2 is added and 1802 prints as
        // 00:01:00;02. Frame 17982 fills one block, gains 18 and prints as 00:10:00;00. The test r
        // > d keeps the unsigned r - d from wrapping.
        f += r > d ? d * (9 * blocks + (r - d) / minute) : d * 9 * blocks;
        sep = ';';
      }
    }
  }
  const uint64_t ff = f % fps;
  const uint64_t s = f / fps;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu%c%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60), sep,
                static_cast<unsigned long long>(ff));
  return buf;
}

std::string ClosedWhenText(const std::tm& now, const std::tm& closed, int64_t age_seconds) {
  // A negative age also ends here.
  if (age_seconds < 60) return "closed just now";
  if (age_seconds < 3600) return "closed " + std::to_string(age_seconds / 60) + " min ago";
  char hm[16];
  std::snprintf(hm, sizeof hm, "%02d:%02d", closed.tm_hour, closed.tm_min);
  if (now.tm_year == closed.tm_year && now.tm_yday == closed.tm_yday) {
    return std::string("closed today at ") + hm;
  }
  const bool day_after = now.tm_year == closed.tm_year && now.tm_yday == closed.tm_yday + 1;
  // December 31 is day 364 or 365 counted from 0, so the turn of the year is matched by month and
  // day.
  const bool new_year_after_eve =
      now.tm_yday == 0 && now.tm_year == closed.tm_year + 1 && closed.tm_mon == 11 && closed.tm_mday == 31;
  if (day_after || new_year_after_eve) return std::string("closed yesterday at ") + hm;
  char date[48];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", closed.tm_year + 1900, closed.tm_mon + 1,
                closed.tm_mday);
  return std::string("closed on ") + date;
}

std::string TierLabel(float scale) {
  if (!(scale > 0)) return "?";  // also NaN
  const double n = std::round(1.0 / static_cast<double>(scale));
  // A scale of 0.7 gives 1.43, rounded to 1; scales above 1 land here too.
  if (n < 2) return "1/1";
  char buf[400];
  std::snprintf(buf, sizeof buf, "1/%.0f", n);
  return buf;
}

std::string FpsLabel(double rate) {
  const int len = std::snprintf(nullptr, 0, "%.3f", rate);
  if (len <= 0) return "0";
  std::string s(static_cast<size_t>(len) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.3f", rate);
  s.resize(static_cast<size_t>(len));
  // The dot stops the trim: 30.000 becomes 30, not 3.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

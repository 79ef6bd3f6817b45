/*
 * Collects the texts and numbers that the burn-in overlay shows for one viewport frame. A
 * registered source supplies a ViewportBurnInView for the frame index, BurnInInfoFromView turns it
 * into a BurnInInfo without asking anything else, and the clock is filled in last.
 * FillBurnInInfoFromItem does the playlist part, whose results reach BurnInInfoFromView as the
 * view's `row`. The source is the only state kept between calls.
 */
#include "export/viewport_burn_in.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "app/core/system_facts.h"
#include "color/builtin_spaces.h"
#include "compare/naming_rules.h"
#include "playlist/playlist_item.h"

namespace {

std::function<ViewportBurnInView(int)>& Source() {
  static std::function<ViewportBurnInView(int)> source;
  return source;
}

// Adds in 64 bits and clamps, so a frame number near the limit sticks at 2147483647 instead of
// wrapping to a negative one.
int32_t SaturatingAdd(int64_t a, int64_t b) {
  const int64_t s = a + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT_MIN, INT_MAX));
}

// Choices 0 to 5 pick a fixed rate and others use the custom one, or 24 if that is not positive.
// 23.976 keeps its float rounding, so it is not exactly equal to the double 23.976.
double RateOf(const ViewportBurnInView& v) {
  static const double kRates[6] = {static_cast<double>(23.976f), 24.0, 25.0, 30.0, 50.0, 60.0};
  if (v.rate_choice >= 0 && v.rate_choice < 6) return kRates[v.rate_choice];
  return v.custom_rate > 0.0f ? static_cast<double>(v.custom_rate) : 24.0;
}

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

void FillBurnInInfoFromItem(const PlaylistItem& row, int input_space, int display_space, BurnInInfo& info) {
  info.clip = row.display_name.empty() ? StemOf(row.path) : row.display_name;
  info.version = row.version_tag;
  info.status = row.status == 1 ? "Approved" : row.status == 2 ? "Not Approved" : "Pending";
  // Only the first line of the notes; without a line break find_first_of gives npos and the whole
  // text is kept.
  info.notes = row.notes.substr(0, row.notes.find_first_of("\r\n"));
  info.duration = row.duration_frames;
  info.path = row.path;
  info.user = GetSystemUsername();
  const auto& inputs = InputSpaceNames();
  const auto& displays = DisplaySpaceNames();
  // An index outside the list leaves the field as the caller had it.
  if (input_space >= 0 && static_cast<size_t>(input_space) < inputs.size())
    info.input_space = inputs[static_cast<size_t>(input_space)];
  if (display_space >= 0 && static_cast<size_t>(display_space) < displays.size())
    info.display_space = displays[static_cast<size_t>(display_space)];
}

BurnInInfo BurnInInfoFromView(const ViewportBurnInView& v, int frame_index, int shown_width, int shown_height) {
  BurnInInfo info;
  info.source_frame = frame_index;
  info.fps = RateOf(v);
  info.frame = SaturatingAdd(v.first_number, frame_index);
  info.file_number = info.frame;
  if (!v.is_movie && v.sequence_file_number >= 0) info.file_number = v.sequence_file_number;

  // Only descriptive fields come from the row; frame numbers, rate and size always come from the
  // view.
  if (v.has_row) {
    const BurnInInfo& r = v.row;
    info.clip = r.clip;
    info.version = r.version;
    info.status = r.status;
    info.notes = r.notes;
    info.duration = r.duration;
    info.path = r.path;
    info.user = r.user;
    info.input_space = r.input_space;
    info.display_space = r.display_space;
  } else {
    info.user = v.user;
    if (v.track_b && !v.track_path.empty()) {
      info.clip = StemOf(v.track_path);
      info.version = ExtractVersion(StemOf(v.track_path));
      info.path = v.track_path;
      info.input_space = v.input_space;
      info.display_space = v.display_space;
    }
  }

  // Drop-frame counting is considered only near 29.97 and 59.94. The tolerance of 0.01 accepts
  // 29.97 but not 30, which is 0.03 away. Where the file itself states 0 or 1, that overrides the
  // preference.
  const bool ntsc = std::fabs(info.fps - 29.97002997) < 0.01 || std::fabs(info.fps - 59.94005994) < 0.01;
  if (ntsc) {
    info.drop_frame = v.drop_frame_pref;
    if (v.timecode_file_says == 0 || v.timecode_file_says == 1) info.drop_frame = v.timecode_file_says == 1;
  }

  if (!v.track_b) {
    if (v.is_movie && v.native_width >= 1 && v.native_height >= 1) {
      info.width = v.native_width;
      info.height = v.native_height;
    } else if (v.read_scale > 0.0f && v.read_scale < 1.0f) {
      // Frames read at reduced size are scaled back to the full one: 960 shown at a scale of 0.5
      // gives 1920.
      info.width = static_cast<int>(std::lround(shown_width / v.read_scale));
      info.height = static_cast<int>(std::lround(shown_height / v.read_scale));
    } else {
      info.width = shown_width;
      info.height = shown_height;
    }
  } else {
    // Replaces any duration taken from the row, and must happen before the range below is worked
    // out from it.
    info.duration = v.track_duration;
    if (v.native_width >= 1) {
      info.width = v.native_width;
      info.height = v.native_height;
    }
  }

  // A negative out point means the last frame: first number 1001 and duration 100 give 1001 + 99 =
  // 1100. A duration of 0 counts as one frame.
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(info.duration) - 1);
  info.range_in = SaturatingAdd(v.first_number, v.in_point);
  info.range_out = SaturatingAdd(v.first_number, v.out_point < 0 ? last : v.out_point);

  if (v.active_layer >= 0 && static_cast<size_t>(v.active_layer) < v.layers.size())
    info.layer = v.layers[static_cast<size_t>(v.active_layer)];
  else if (!v.track_b && !v.is_movie && v.active_layer == 0)
    info.layer = "Beauty";
  return info;
}

void SetViewportBurnInViewSource(std::function<ViewportBurnInView(int)> source) { Source() = std::move(source); }

BurnInInfo BuildViewportBurnInInfo(int frame_index, int shown_width, int shown_height) {
  ViewportBurnInView view;
  // Without a source the view keeps its defaults and only the user name is filled in.
  if (Source()) view = Source()(frame_index);
  else view.user = GetSystemUsername();
  BurnInInfo info = BurnInInfoFromView(view, frame_index, shown_width, shown_height);
  FillBurnInClock(info);
  return info;
}

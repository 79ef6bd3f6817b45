/*
 * Readers that turn loosely typed JSON from a review record into plain values for the code that
 * writes the notes files. The JSON readers check a value's type before using it and fall back to
 * null, zero, an invalid range or empty text, so a damaged field costs only itself. They share no
 * state and need no order of calls; RangeLabel builds on RangeOf, which builds on IntegerIn.
 */
#include "export/notes_file_shot.h"

#include <algorithm>
#include <cmath>

#include "review/review_notes.h"

using nlohmann::json;

namespace NotesFileShot {

namespace {

// Writes `out` only on success; RangeOf relies on this to keep its defaults.
bool IntegerIn(const json& obj, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return false;
  std::int64_t v = 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    // Compared while still unsigned, since a value of 2^63 or more would turn negative in the cast
    // below.
    if (u > static_cast<std::uint64_t>(hi)) return false;
    v = static_cast<std::int64_t>(u);
  } else {
    v = it->get<std::int64_t>();
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

const json* Shots(const json& record) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find("shots");
  return it != record.end() && it->is_array() ? &*it : nullptr;
}

std::int32_t StatusIndex(const std::string& status) {
  return status == "Approved" ? 1 : status == "Not Approved" ? 2 : 0;
}

Range RangeOf(const json& shot) {
  Range r;
  if (!shot.is_object()) return r;
  std::int64_t in = 0, out = 0;
  if (!IntegerIn(shot, "frame_in", 0, 10000000, in) || !IntegerIn(shot, "frame_out", 0, 10000000, out) || out < in)
    return r;
  // Each shown end is replaced on its own. With frames 10 to 20 and only "display_frame_in" given
  // as 1001, start becomes 1001 and end is raised from 20 to 1001.
  std::int64_t start = in, end = out;
  IntegerIn(shot, "display_frame_in", 0, 20000000, start);
  IntegerIn(shot, "display_frame_out", 0, 20000000, end);
  r.valid = true;
  r.start = start;
  r.end = std::max(start, end);
  return r;
}

std::string RangeLabel(const json& shot) {
  const Range r = RangeOf(shot);
  return r.valid ? NoteRange::Label(r.start, r.end) : std::string();
}

std::int64_t FrameOf(const json& frame) {
  if (!frame.is_object()) return 0;
  for (const char* key : {"display_frame", "frame"}) {
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_number()) continue;
    if (it->is_number_integer()) return it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>())
                                                                  : it->get<std::int64_t>();
    const double d = std::trunc(it->get<double>());
    // Converting a double outside the int64 range is undefined; 9.0e18 lies just under 2^63, about
    // 9.22e18.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return 0;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

std::string Title(const NotesHtmlOptions& options) {
  std::string t = "Review";
  if (!options.playlist.empty()) t += " \xE2\x80\x94 " + options.playlist;
  if (!options.date.empty()) t += " \xE2\x80\x94 " + options.date;
  return t;
}

}  // namespace NotesFileShot

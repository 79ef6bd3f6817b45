/*
 * Turns the playlist into a .vpl JSON document and back. Saving builds the document from the rows
 * under the playlist's lock, makes paths relative if asked, writes the file whole and only then
 * stores what goes beside it. Loading checks size, nesting and value types before it builds the
 * new rows aside, and touches the open playlist only when all of them could be read. From there on
 * autosave is held back until rows, cache and notes are in place. What could not be read is
 * logged, and the user is told in a few short notices at the end.
 */
#include "playlist/playlist_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/path_checks.h"
#include "app/core/text.h"
#include "media/media_kind.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/path_rules.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_cache.h"
#include "playlist/vpl_row.h"

namespace {

// The index is the mask number stored in the low three bits of the packed guides, so the order
// must stay; the names are what the file holds.
const char* kMaskNames[] = {"none", "1.85", "2.39", "16:9", "4:3", "1:1"};

// Checked in each row. The two lists below matter only for a row that has saved view settings.
const char* kNumbers[] = {"in_frame", "out_frame", "status", "target_fps_idx", "custom_fps"};
const char* kViewNumbers[] = {"par_idx", "custom_par", "zoom", "pan_x", "pan_y", "rotation"};
const char* kViewSwitches[] = {"fit_mode", "flip_h", "flip_v"};

// True for "/a", "\\server" and anything starting with a drive letter such as "C:", whatever the
// system. "shots/a.mov" is relative and gets the playlist's folder put in front.
bool IsAbsoluteForm(const std::string& p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  return p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

// Looks at the link itself, not its target, so a link whose target is gone still exists here. A
// NUL inside the string is refused first, as the system would read the path only up to it.
bool Exists(const std::string& p) {
  if (p.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec)) && !ec;
}

std::string Quoted(const char* key) { return std::string("\"") + key + "\""; }

}  // namespace

// Layout: bits 0 to 2 mask, bit 3 safe areas, bit 4 centre cross, bits 8 to 14 opacity. For
// example 0x320A is mask 2 ("2.39"), safe areas on, cross off, opacity 50. Masks 6 and 7 have no
// name and read as none, and an opacity of 101 to 127 becomes 100.
PlaylistGuides UnpackGuides(uint32_t w) {
  PlaylistGuides g;
  g.mask = static_cast<uint8_t>(w & 7u);
  if (g.mask > 5) g.mask = 0;
  g.safe_areas = (w >> 3) & 1u;
  g.center_cross = (w >> 4) & 1u;
  g.opacity = static_cast<int32_t>((w >> 8) & 0x7Fu);
  if (g.opacity > 100) g.opacity = 100;
  return g;
}

// The reverse of UnpackGuides. Opacity is clamped before the shift, so it stays within its seven
// bits.
uint32_t PackGuides(const PlaylistGuides& g) {
  return (g.mask & 7u) | (g.safe_areas ? 8u : 0u) | (g.center_cross ? 16u : 0u) |
         (static_cast<uint32_t>(std::clamp(g.opacity, 0, 100)) << 8);
}

// "on" is derived from the three guides and not stored anywhere else. A mask outside the name
// table is written as "none".
nlohmann::json GuidesToJson(const PlaylistGuides& g) {
  return {{"on", g.mask != 0 || g.safe_areas || g.center_cross},
          {"mask", kMaskNames[g.mask <= 5 ? g.mask : 0]},
          {"safe_areas", g.safe_areas},
          {"center_cross", g.center_cross},
          {"opacity", g.opacity}};
}

// All or nothing: one value of a wrong type or range gives the full defaults, never a mix. A key
// that is absent just keeps its own default.
PlaylistGuides GuidesFromDocument(const nlohmann::json& v) {
  const PlaylistGuides defaults;
  if (!v.is_object()) return defaults;
  PlaylistGuides g;
  if (v.contains("off") && !v["off"].is_boolean()) return defaults;
  if (v.contains("mask")) {
    if (!v["mask"].is_string()) return defaults;
    const std::string m = v["mask"].get<std::string>();
    if (m == "none" || m == "off") {
      g.mask = 0;
    } else {
      bool found = false;
      // Starts at 1 because "none" was handled above.
      for (uint8_t i = 1; i <= 5; ++i)
        if (m == kMaskNames[i]) {
          g.mask = i;
          found = true;
        }
      if (!found) return defaults;
    }
  }
  for (const char* key : {"safe_areas", "center_cross"}) {
    if (!v.contains(key)) continue;
    if (!v[key].is_boolean()) return defaults;
    (std::string(key) == "safe_areas" ? g.safe_areas : g.center_cross) = v[key].get<bool>();
  }
  if (v.contains("opacity")) {
    if (!v["opacity"].is_number() || v["opacity"].is_boolean()) return defaults;
    const double o = v["opacity"].get<double>();
    // Written as a negated range so that a NaN fails it as well.
    if (!(o >= 0.0 && o <= 100.0)) return defaults;
    g.opacity = static_cast<int32_t>(std::round(o));
  }
  return g;
}

// Optional blocks are left out when they say nothing, so a plain playlist holds just "current_idx"
// and "playlist". The loader treats their absence as no notes and default guides.
nlohmann::json VplDocument(int32_t current_idx, nlohmann::json rows, nlohmann::json kept,
                           const PlaylistGuides& guides) {
  nlohmann::json doc = nlohmann::json::object();
  doc["current_idx"] = current_idx;
  doc["playlist"] = std::move(rows);
  if (!kept.is_null() && !(kept.is_array() && kept.empty())) doc["clip_annotations"] = std::move(kept);
  if (!guides.IsDefault()) doc["framing_guides"] = GuidesToJson(guides);
  return doc;
}

namespace path_mapping_detail {

// Splits a path and keeps an empty first part, which marks a rooted path: "/a//b/" gives "", "a",
// "b". Doubled and trailing slashes add no parts. With `both`, a backslash separates too.
std::vector<std::string> Components(const std::string& path, bool both) {
  std::vector<std::string> out;
  std::string cur;
  bool first = true;
  for (char c : path) {
    if (c == '/' || (both && c == '\\')) {
      if (first || !cur.empty()) out.push_back(cur);
      first = false;
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (first || !cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace path_mapping_detail

// Gives the part of `path` below `base`, or an empty string when it is not below it. Whole
// components are compared, so "/show/a/b.mov" under "/show" gives "a/b.mov", while "/sho" does not
// match. `fold` ignores ASCII case and accepts backslashes. Nothing is resolved on disk, so ".."
// is a name like any other.
std::string PathRelativeTo(const std::string& path, const std::string& base, bool fold) {
  using path_mapping_detail::Components;
  const auto pc = Components(path, fold);
  const auto bc = Components(base, fold);
  // A path as short as the base is the base itself or lies outside it.
  if (bc.size() >= pc.size()) return std::string();
  const bool rooted = !base.empty() && (base[0] == '/' || base[0] == '\\');
  const bool drive = base.size() >= 2 && ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z')) &&
                     base[1] == ':';
  // Relative bases are refused, as they fix no place to start from.
  if (!rooted && !drive) return std::string();
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (size_t i = 0; i < bc.size(); ++i) {
    if (fold ? lower(bc[i]) != lower(pc[i]) : bc[i] != pc[i]) return std::string();
  }
  std::string out;
  for (size_t i = bc.size(); i < pc.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out += pc[i];
  }
  return out;
}

// Changes the document in place. Media outside the playlist's folder keeps its absolute path, so
// both forms can stand in one file.
void WriteVplPathsRelative(nlohmann::json& document, const std::string& folder) {
  for (const char* block : {"playlist", "clip_annotations"}) {
    auto it = document.find(block);
    if (it == document.end() || !it->is_array()) continue;
    for (auto& el : *it) {
      if (!el.is_object() || !el.contains("path") || !el["path"].is_string()) continue;
      if (el.contains("path_bytes")) continue;  // kept exact; relative forms are for readable paths
      const std::string rel = PathRelativeTo(el["path"].get<std::string>(), folder, false);
      if (!rel.empty()) el["path"] = rel;
    }
  }
  // Read back on load into paths_relative, so that later saves keep the same form. Resolving does
  // not depend on it: a path that is not absolute is joined to the folder anyway.
  document["paths_relative"] = true;
}

// Bytes that are not valid UTF-8 become the replacement character; with the library's default
// handler the dump would throw and the save would fail. Other non-ASCII text is written as it is,
// not escaped.
std::string VplText(const nlohmann::json& document, bool indent) {
  std::string text = indent ? document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace)
                            : document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (indent) text.push_back('\n');
  return text;
}

bool WriteFileWhole(const std::string& path, const std::string& text) {
  std::string error;
  if (WriteFileAtomic(path, text, &error)) return true;
  LogMsg("[Playlist] " + error);
  return false;
}

// "/jobs/cut.vpl" gives "/jobs", "/cut.vpl" gives "/", and a bare name gives an empty string,
// which means there is no base to join to.
std::string VplBaseFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Finds the deepest nesting by scanning the raw text, so a file can be refused before a tree is
// built from it. Brackets inside strings do not count, which is why quotes and backslash escapes
// are followed. For example {"a":[1,[2]]} gives 3. Whether brackets pair up is left to the parser.
size_t JsonTextDepth(const std::string& text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

namespace {
std::string VplFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Names at most three of the values to keep the notice short: with five left out it lists three
// and ends with "and 2 more (see the log)".
std::string LoadLeftOutNotice(const std::string& path, const std::vector<std::string>& left_out) {
  const size_t slash = path.find_last_of("/\\");
  std::string text = "Playlist " + (slash == std::string::npos ? path : path.substr(slash + 1)) +
                     ": some values were left out: ";
  const size_t shown = std::min<size_t>(left_out.size(), 3);
  for (size_t i = 0; i < shown; ++i) text += (i ? "; " : "") + left_out[i];
  if (left_out.size() > shown) text += "; and " + std::to_string(left_out.size() - shown) + " more (see the log)";
  return text;
}

std::string UnreadDrawingsNotice(const std::string& path, int frames) {
  return "Playlist " + VplFileName(path) + ": the drawings of " + std::to_string(frames) +
         (frames == 1 ? " frame" : " frames") + " could not be read and are kept as they were (see the log)";
}

// Returns the first problem found, or an empty string when the types are fine. The document must
// have a "playlist" key, which LoadFromJsonText makes sure of beforehand. Rows are numbered from
// 1, and one bad row refuses the whole file.
std::string VplDocumentProblem(const nlohmann::json& doc) {
  const auto& rows = doc["playlist"];
  if (!rows.is_array()) return "\"playlist\" is not a list";
  if (rows.size() > kVplMaxRows) return "\"playlist\" holds more than " + std::to_string(kVplMaxRows) + " rows";
  size_t n = 0;
  for (const auto& row : rows) {
    ++n;
    const std::string at = "row " + std::to_string(n);
    if (!row.is_object()) return at + " is not an object";
    for (const char* key : {"path", "notes"})
      if (row.contains(key) && !row[key].is_string()) return at + ": " + Quoted(key) + " is not a string";
    // A boolean passes as a number here and for the view numbers below.
    for (const char* key : kNumbers)
      if (row.contains(key) && !row[key].is_number() && !row[key].is_boolean())
        return at + ": " + Quoted(key) + " is not a number";
    if (row.contains("has_saved_settings") && !row["has_saved_settings"].is_boolean())
      return at + ": " + Quoted("has_saved_settings") + " is not a boolean";
    // The view values are checked only when the row says it has saved settings. The flag's own
    // type was tested just before.
    if (RowFlag(row, "has_saved_settings")) {
      for (const char* key : kViewNumbers)
        if (row.contains(key) && !row[key].is_number() && !row[key].is_boolean())
          return at + ": " + Quoted(key) + " is not a number";
      for (const char* key : kViewSwitches)
        if (row.contains(key) && !row[key].is_boolean()) return at + ": " + Quoted(key) + " is not a boolean";
    }
  }
  return std::string();
}

// The lock is recursive, so SaveToJson can hold it across this call and the write that follows.
nlohmann::json PlaylistManager::VplJson() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : rows_) rows.push_back(PlaylistItemToVplJson(r));
  return VplDocument(g_current_playlist_idx.load(), std::move(rows), ClipAnnotationsJson(),
                     UnpackGuides(framing_guides));
}

// An exception while building or writing ends as a false result, like a failed write.
bool PlaylistManager::SaveToJson(const std::string& path) {
  try {
    std::lock_guard<std::recursive_mutex> lk(lock);
    nlohmann::json doc = VplJson();
    // Done on the finished document, so the rows in memory keep their absolute paths.
    if (paths_relative) WriteVplPathsRelative(doc, VplBaseFolder(path));
    NoteAttachments::SetVplFiles(doc, path);
    if (!WriteFileWhole(path, VplText(doc, true))) {
      LogMsg("[SaveToJson] Could not write " + path);
      return false;
    }
    // Reached only after the playlist file was written. A failed write thus leaves the files
    // beside it alone and the review state unsaved.
    WriteAttachmentsBeside(path);
    SavePlaylistCacheLocal(*this, path);
    g_review_dirty.MarkSaved();
    return true;
  } catch (const std::exception& e) {
    LogMsg(std::string("[SaveToJson] Exception: ") + e.what());
    return false;
  }
}

// Opens the new file for reading before adopting its path, so after a failure later saves still go
// to the old file.
bool PlaylistManager::SaveAs(const std::string& path) {
  if (!SaveToJson(path)) return false;
  std::ifstream check(path, std::ios::binary);
  if (!check) return false;
  g_current_playlist_path = path;
  return true;
}

bool SavePlaylistJson(const std::string& path) { return g_playlist.SaveToJson(path); }

// The load: everything is read and built aside first; the playlist changes
// only once the whole file was read.
struct PlaylistLoadDetail {
  // The path is filled in even when the file was not found: the row is still added under it and
  // counted as missing.
  struct Resolved {
    std::string path;
    bool found = false;
  };

  // Joins a relative path to the playlist's folder, then tries the path rules. A mapped path wins
  // only if it exists; otherwise the joined one is kept, found or not. "a/b.mov" in "/jobs"
  // becomes "/jobs/a/b.mov".
  static Resolved Resolve(const std::string& raw, const std::string& base, const std::vector<PathRule>& rules) {
    Resolved r;
    std::string joined = raw;
    if (!IsAbsoluteForm(raw) && !base.empty()) {
      joined = base;
      // A base of "/" already ends in a slash, and a second one would give "//a.mov".
      if (joined.back() != '/' && joined.back() != '\\') joined.push_back('/');
      joined += raw;
    }
    r.path = joined;
    if (!joined.empty()) {
      const PathRuleMatch m = MapPathRule(joined, rules, PathOs::Linux);
      if (m.rule >= 0 && Exists(m.path)) {
        r.path = m.path;
        r.found = true;
        return r;
      }
      r.found = Exists(joined);
    }
    return r;
  }
};

// Looks at the size on disk before reading, so an oversized file is never taken into memory. If
// the size cannot be had, reading is still tried and decides the result.
bool PlaylistManager::LoadFromJson(const std::string& path, bool append) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  std::string text;
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The shift turns the limit from bytes into MB for the message.
    if (!ec && size > kVplMaxBytes) {
      LogMsg("[LoadFromJson] " + path + ": the file is larger than " + std::to_string(kVplMaxBytes >> 20) +
             " MB; the open playlist is left as it was");
      return false;
    }
    if (!ReadWholeFile(path, &text, nullptr)) return false;
  }
  return LoadFromJsonText(path, text, append);
}

// Loads from text already in memory; `path` still matters as the base for relative paths, for the
// notes and cache beside it, and as the current file when replacing. Everything up to the staging
// may return false without having changed the playlist.
bool PlaylistManager::LoadFromJsonText(const std::string& path, const std::string& text, bool append) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  // Tested again on the text itself, since the file may have grown after its size was taken.
  if (text.size() > kVplMaxBytes) {
    LogMsg("[LoadFromJson] " + path + ": the file is larger than " + std::to_string(kVplMaxBytes >> 20) +
           " MB; the open playlist is left as it was");
    return false;
  }
  if (JsonTextDepth(text) > kVplMaxDepth) {
    LogMsg("[LoadFromJson] " + path + ": nested deeper than " + std::to_string(kVplMaxDepth) +
           " levels; the open playlist is left as it was");
    return false;
  }
  nlohmann::json doc;
  try {
    std::istringstream in(text);
    in >> doc;
  } catch (const std::exception& e) {
    LogMsg(std::string("[LoadFromJson] Exception: ") + e.what());
    return false;
  }
  if (!doc.is_object() || !doc.contains("playlist")) return false;
  const std::string problem = VplDocumentProblem(doc);
  if (!problem.empty()) {
    LogMsg("[LoadFromJson] " + path + ": " + problem + "; the open playlist is left as it was");
    return false;
  }

  // Rows are collected here, not in rows_, so an exception halfway simply drops them.
  std::vector<PlaylistItem> staged;
  // Rows listed now and probed later (see probe_rows_later), by staged index.
  std::vector<bool> listed;
  // What the rows' readers left out, for the user once the load is done.
  std::vector<std::string> left_out;
  // Goes to the log and into the user's notice; messages sent to LogMsg alone stay out of the
  // notice.
  auto report = [&left_out](const std::string& m) {
    LogMsg("[LoadFromJson] " + m);
    left_out.push_back(m);
  };
  // Frames whose drawings could not be read, kept as they were.
  int unread_frames = 0;
  auto tell_unread = [&](size_t n, const PlaylistItem& row) {
    for (const auto& [frame, value] : row.unread_drawings) {
      LogMsg("[LoadFromJson] " + path + ": row " + std::to_string(n) + ", frame " + frame +
             ": the drawings could not be read (" + VplDetail::FrameDrawingsProblem(value, nullptr) +
             "); kept as they were");
      ++unread_frames;
    }
  };
  // A set, so several rows sharing one missing file count once. The paths are normalised before
  // they are inserted.
  std::set<std::string> missing;
  bool any_missing = false;
  std::vector<std::string> listed_missing;
  nlohmann::json kept_block;
  try {
    const std::vector<PathRule> rules = path_rules ? path_rules() : std::vector<PathRule>();
    const std::string base = VplBaseFolder(path);
    size_t n = 0;
    for (const auto& el : doc["playlist"]) {
      // Counts skipped rows too, so the numbers in messages match positions in the file.
      ++n;
      const std::string raw = ReadVplPath(el);
      if (raw.find('\0') != std::string::npos) {
        LogMsg("[LoadFromJson] " + path + ": row " + std::to_string(n) + ": \"path\" holds a NUL byte, left out");
        continue;
      }
      if (!raw.empty()) {
        if (const std::string shape = PathShapeProblem(raw); !shape.empty()) {
          report(path + ": row " + std::to_string(n) + " left out: " + shape);
          continue;
        }
        // The shape is checked again after this step, because joining and mapping can produce a
        // path that the raw one gave no hint of.
        const PlaylistLoadDetail::Resolved r = PlaylistLoadDetail::Resolve(raw, base, rules);
        if (r.path.empty()) continue;
        if (const std::string shape = PathShapeProblem(r.path); !shape.empty()) {
          report(path + ": row " + std::to_string(n) + " left out: " + shape);
          continue;
        }
        if (!r.found) {
          missing.insert(NormalizePath(r.path));
          any_missing = true;
        }
        // The saved single-frame choice is put into shared state for this path before the row is
        // built, so the order matters.
        auto& hint = SequenceLogic::NextAddSingleFrame();
        hint.path = r.path;
        hint.single_frame = RowFlag(el, "single_frame") ? 1 : 0;
        // A large playlist would hold the loading thread for minutes while
        // every row's media is opened: rows are listed, and probed later.
        const bool later = probe_rows_later && !IsSwfPath(r.path);
        PlaylistItem row;
        if (later) {
          // Its probe lands later and tells nothing: the load's one notice names it.
          if (!r.found) listed_missing.push_back(NormalizePath(r.path));
          ArmContentSniff(r.path);
          row = MakeItemForPath(r.path);
          row.single_frame = DecideSingleFrame(row.path, row.is_video);
        } else {
          row = BuildProbedRow(r.path, nullptr);
        }
        ResolveThumbnailColorSpaceForItem(row);  // as the add does, before the file's grade is applied
        ApplyVplRow(el, row, report);
        tell_unread(n, row);
        // Set after ApplyVplRow, so this value stands, and true just for rows whose probe is still
        // to come.
        row.rate_from_file = later;
        staged.push_back(std::move(row));
        // Grows together with `staged`: listed[k] must describe staged[k], which is why each
        // branch adds to both.
        listed.push_back(later);
      } else if (el.contains("x_tracking") && !TrackingFromJson(el["x_tracking"]).version_id.empty()) {
        // A row without a path is kept only when its tracking data names a version. Without one it
        // is dropped silently.
        PlaylistItem row;
        ApplyVplRow(el, row, report);
        tell_unread(n, row);
        staged.push_back(std::move(row));
        listed.push_back(false);
      }
    }
    // The kept notes are edited in a copy, with their paths resolved by the same rules as the rows
    // so that both name a file alike.
    if (doc.contains("clip_annotations") && doc["clip_annotations"].is_array()) {
      kept_block = doc["clip_annotations"];
      for (auto& el : kept_block) {
        if (!el.is_object() || !el.contains("path") || !el["path"].is_string()) continue;
        const std::string raw = ReadVplPath(el);
        if (raw.find('\0') != std::string::npos) {
          // Only the unusable path goes; the rest of the entry stays in the block.
          el.erase("path");
          continue;
        }
        const PlaylistLoadDetail::Resolved r = PlaylistLoadDetail::Resolve(raw, base, rules);
        if (!r.found && !r.path.empty()) {
          missing.insert(NormalizePath(r.path));
          any_missing = true;
        }
        // JSON text has to be UTF-8, so "path" holds a readable form. A path that is not UTF-8
        // also gets its exact bytes in "path_bytes"; otherwise a stale copy of them is removed.
        el["path"] = Utf8Sanitize(r.path);
        if (ColorSpaceNames::IsUtf8(r.path)) el.erase("path_bytes");
        else el["path_bytes"] = Base64Encode(r.path);
      }
    }
  } catch (const std::exception& e) {
    LogMsg(std::string("[LoadFromJson] Exception: ") + e.what() + "; the open playlist is left as it was");
    return false;
  }

  // The whole file was read: the new rows take the old ones' place.
  ++autosave_suppressed_;
  // Replacing resets what belongs to the playlist as a whole. Appending skips this block, so path,
  // index, guides and the known missing files of the open playlist stay.
  if (!append) {
    clear();
    SwapKeptNotesForPlaylist(path);
    g_current_playlist_path = path;
    if (doc.contains("current_idx") && doc["current_idx"].is_number_integer()) {
      const int64_t idx = doc["current_idx"].get<int64_t>();
      // Clamped to 32 bits before the cast, and to the real row count further down once the rows
      // are in. With 3 rows, a stored 5000000000 first becomes 2147483647 and then 2.
      g_current_playlist_idx = static_cast<int32_t>(std::clamp<int64_t>(idx, INT32_MIN, INT32_MAX));
    }
    paths_relative = RowFlag(doc, "paths_relative");
    framing_guides = PackGuides(GuidesFromDocument(doc.contains("framing_guides") ? doc["framing_guides"] : nullptr));
    missing_paths.clear();
  }
  // Rows before this index were there already, and the loops over new rows start here so as not to
  // redo them.
  const size_t first_new = rows_.size();
  std::vector<int32_t> probe_later;
  for (size_t k = 0; k < staged.size(); ++k) {
    PlaylistItem& row = staged[k];
    // Read before the move below, after which the staged row's path can no longer be relied on.
    const bool has_path = !row.path.empty();
    rows_.push_back(std::move(row));
    rows_revision.fetch_add(1);
    const size_t index = rows_.size() - 1;
    // Three cases: a listed row waits for its probe, a probed one is finished at once, and a row
    // without a path needs neither.
    if (has_path && listed[k]) {
      probe_later.push_back(static_cast<int32_t>(index));  // finished when its probe lands
      kept_notes_match_pending = true;
    } else if (has_path) {
      FinishAddingItem(index, rows_[index].path, rows_[index].path, std::string(), false);
    }
  }
  std::set<size_t> later_rows(probe_later.begin(), probe_later.end());
  for (const auto& m : missing) missing_paths.insert(m);
  if (!append) {
    const int32_t last = static_cast<int32_t>(rows_.size()) - 1;
    int32_t idx = std::min(g_current_playlist_idx.load(), last);
    // Any negative index becomes -1, which is also the result for an empty playlist, where `last`
    // is -1.
    g_current_playlist_idx = idx < 0 ? -1 : idx;
  }
  for (size_t i = first_new; i < rows_.size(); ++i) ResolveThumbnailColorSpaceForItem(rows_[i]);
  LoadPlaylistCacheLocal(*this, path);
  // Rows still waiting for their probe are skipped here, as are rows without a path.
  for (size_t i = first_new; i < rows_.size(); ++i)
    if (!rows_[i].path.empty() && !later_rows.count(i)) RequestPlaylistThumbnail(static_cast<int32_t>(i), rows_[i].path);
  // Runs once the new rows are in place and adds its unreadable frames to those of the rows, so
  // one notice covers both.
  if (!kept_block.is_null()) unread_frames += ReadClipAnnotationsJson(kept_block);
  for (const auto& c : NoteAttachments::VplCandidates(doc, path))
    NoteAttachmentStoreOfProcess().Remember(c.sha256, c.files);
  // A freshly opened playlist equals its file and counts as saved. Appending changes the open one,
  // so its state is left alone.
  if (!append) g_review_dirty.MarkSaved();
  if (any_missing) ++missing_media_epoch;
  --autosave_suppressed_;
  // Called after the hold is lifted, so the whole load ends in a single request here and not one
  // for each row.
  AutoSave();
  if (!left_out.empty() && g_content_notice_sink) g_content_notice_sink(LoadLeftOutNotice(path, left_out));
  if (unread_frames > 0 && g_content_notice_sink) g_content_notice_sink(UnreadDrawingsNotice(path, unread_frames));
  if (!listed_missing.empty() && g_content_notice_sink) {
    MissingMediaTally told;
    told.paths = std::move(listed_missing);
    g_content_notice_sink(told.Notice(VplFileName(path)));
  }
  // Comes last, when the indices handed over point at rows already in place. The list is filled
  // only if probe_rows_later is set, so the call needs no further test.
  if (!probe_later.empty()) probe_rows_later(probe_later);
  return true;
}

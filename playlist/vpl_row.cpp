/*
 * Turns playlist rows and the notes kept per media file into JSON and back. PlaylistItemToVplJson
 * and ClipAnnotationsJson write, ApplyVplRow and ReadClipAnnotationsJson read, and both pairs
 * share the path and drawings helpers. Depending on the member, a value of the wrong type raises,
 * falls back to a default or is reported and left out. Drawings that cannot be read travel as raw
 * JSON beside the readable ones, so that saving writes them back. A row is filled from its object,
 * while kept notes are merged into what the manager already holds.
 */
#include "playlist/vpl_row.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "color/grading_json.h"
#include "color/space_names.h"
#include "playlist/playlist_manager.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Integers are read as 32-bit values: fractions cut toward zero, booleans 0 or 1.
int32_t Int32Of(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) {
    // Unsigned values are cut to INT64_MAX before the cast, because a larger one would turn
    // negative: 2^64 - 1 ends as INT32_MAX, not -1.
    const int64_t x = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                             : v.get<int64_t>();
    return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Only NaN differs from itself. It becomes 0 here, and the range checks come before the cast
    // because converting a double outside the int32 range is undefined.
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
  }
  throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(v.type_name()), &v);
}

float FloatOf(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  if (!v.is_number())
    throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(v.type_name()), &v);
  const double d = v.get<double>();
  // Cut just under the largest float, so that 1e300 becomes 3.4e38 rather than a value a float
  // cannot hold.
  if (d > 3.4e38) return 3.4e38f;
  if (d < -3.4e38) return -3.4e38f;
  return static_cast<float>(d);
}

// Stricter than the number readers, which take booleans: the number 1 is not read as true here but
// raises.
bool BoolOf(const nlohmann::json& v) {
  if (!v.is_boolean())
    throw nlohmann::json::type_error::create(302, "type must be boolean, but is " + std::string(v.type_name()), &v);
  return v.get<bool>();
}

}  // namespace

namespace VplDetail {

bool FrameOfKey(const std::string& key, int32_t* frame) {
  const char* s = key.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a leftover ERANGE would reject a good
  // key.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  // end == s means that no digits were read: "abc" fails, while "12abc" gives 12. *frame is
  // written only on success.
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *frame = static_cast<int32_t>(v);
  return true;
}

std::string FrameDrawingsProblem(const nlohmann::json& value, std::vector<AnnotationStroke>* strokes) {
  if (!value.is_object()) return std::string("the frame is ") + value.type_name() + ", not an object";
  auto it = value.find("strokes");
  // A frame without "strokes" counts as readable and leaves the caller's vector untouched, so
  // ReadDrawings stores it as a frame with no strokes.
  if (it == value.end()) return std::string();
  try {
    // Read into a local first, so that an element that raises halfway leaves the caller's vector
    // as it was.
    std::vector<AnnotationStroke> read = StrokesFromJson(*it);
    if (strokes) *strokes = std::move(read);
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
  return std::string();
}

int ReadDrawings(const nlohmann::json& annotations, FrameAnnotationMap& out,
                 std::map<std::string, nlohmann::json>& unread) {
  int kept = 0;
  auto one = [&](const std::string& key, const nlohmann::json& value) {
    int32_t frame = 0;
    std::vector<AnnotationStroke> strokes;
    if (!FrameOfKey(key, &frame) || !FrameDrawingsProblem(value, &strokes).empty()) {
      // Kept under the original key text, not a frame number, since the key itself may be what
      // could not be read.
      unread[key] = value;
      ++kept;
      return;
    }
    // A key that reads well now replaces a raw copy left in the map by an earlier read; otherwise
    // DrawingsJson would still see both.
    unread.erase(key);
    // The strokes are replaced, not appended, and the undo and redo steps go with them because
    // they belong to the old strokes. When two keys give one frame, such as "05" and "5", the
    // later one in the object's order wins.
    FrameAnnotation& fa = out[frame];
    fa.strokes = std::move(strokes);
    fa.undo_stack.clear();
    fa.redo_stack.clear();
  };
  if (annotations.is_object()) {
    for (auto it = annotations.begin(); it != annotations.end(); ++it) one(it.key(), it.value());
  } else if (annotations.is_array()) {
    // In the array form the position is the frame: the third element is frame 2.
    for (size_t i = 0; i < annotations.size(); ++i) one(std::to_string(i), annotations[i]);
  }
  return kept;
}

nlohmann::json DrawingsJson(const FrameAnnotationMap& drawings, bool only_with_strokes,
                            const std::map<std::string, nlohmann::json>& unread) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [frame, fa] : drawings) {
    // The kept-notes block passes true, so that an entry whose frames are all empty can be dropped
    // whole; rows pass false and write empty frames too.
    if (only_with_strokes && fa.strokes.empty()) continue;
    nlohmann::json strokes = nlohmann::json::array();
    for (const auto& s : fa.strokes) strokes.push_back(s);
    o[std::to_string(frame)] = {{"strokes", std::move(strokes)}};
  }
  // A frame drawn on since it could not be read is written as drawn now.
  for (const auto& [key, value] : unread) {
    int32_t frame = 0;
    // A key that gives no frame number cannot be matched to a drawn frame and is written back as
    // it stands.
    if (FrameOfKey(key, &frame)) {
      auto it = drawings.find(frame);
      if (it != drawings.end() && !it->second.strokes.empty()) continue;
    }
    // A frame present but without strokes does not hold back the raw value, which then replaces
    // the empty entry written above under the same key.
    o[key] = value;
  }
  return o;
}

void MergeUnreadDrawings(std::map<std::string, nlohmann::json>& into, const std::map<std::string, nlohmann::json>& from) {
  for (const auto& [key, value] : from) into.emplace(key, value);
}

}  // namespace VplDetail

void WriteVplPath(nlohmann::json& object, const std::string& path) {
  // The JSON library by default raises when it writes out a string that is not UTF-8, so "path"
  // gets a cleaned form, and ReadVplPath prefers the exact bytes.
  if (ColorSpaceNames::IsUtf8(path)) {
    object["path"] = path;
  } else {
    object["path"] = Utf8Sanitize(path);
    object["path_bytes"] = Base64Encode(path);
  }
}

std::string ReadVplPath(const nlohmann::json& object) {
  if (!object.is_object()) return std::string();
  auto b = object.find("path_bytes");
  if (b != object.end() && b->is_string()) {
    std::string bytes = Base64Decode(b->get<std::string>());
    // An empty result or one with a NUL inside falls back to "path"; a NUL would cut the path
    // short wherever it is used as a C string.
    if (!bytes.empty() && bytes.find('\0') == std::string::npos) return bytes;
  }
  auto p = object.find("path");
  if (p != object.end() && p->is_string()) return p->get<std::string>();
  return std::string();
}

// The lenient counterpart of BoolOf: a missing key, a non-object or a value that is not a boolean
// reads as false and nothing is raised.
bool RowFlag(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return false;
  auto it = value.find(key);
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

// A missing field is valid, since a row need not have a start frame. A fraction is refused even
// when whole: 12 passes, 12.0 does not.
bool StartFrameFieldIsValid(const nlohmann::json& value) {
  if (!value.is_object()) return true;
  auto it = value.find("start_frame");
  if (it == value.end()) return true;
  if (!it->is_number_integer()) return false;
  // The library's parser holds non-negative integers as unsigned, so parsed frames are decided
  // here; the signed check below handles the negative ones.
  if (it->is_number_unsigned()) return it->get<uint64_t>() <= static_cast<uint64_t>(kNoteFrameMax);
  const int64_t v = it->get<int64_t>();
  return v >= 0 && v <= kNoteFrameMax;
}

// Gives -1 both for a missing field and for an invalid one. PlaylistItemToVplJson leaves negative
// start frames out, so -1 survives a save and a load.
int32_t StartFrameFromJson(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains("start_frame")) return -1;
  if (!StartFrameFieldIsValid(value)) return -1;
  return static_cast<int32_t>(value["start_frame"].get<int64_t>());
}

// Optional members are written only when set, so their absence has to mean the same as what
// ApplyVplRow leaves for a missing key. A default changed on one side must be changed on the
// other.
nlohmann::json PlaylistItemToVplJson(const PlaylistItem& row) {
  nlohmann::json o = nlohmann::json::object();
  const std::string note = RowNoteTextForFile(row);
  WriteVplPath(o, row.path);
  o["in_frame"] = row.in_frame;
  o["out_frame"] = row.out_frame;
  o["notes"] = note;
  o["is_video"] = row.is_video;
  o["color_space_user_set"] = row.color_space_user_set;
  o["status"] = row.status;
  o["target_fps_idx"] = row.target_fps_idx;
  o["custom_fps"] = static_cast<double>(row.custom_fps);
  o["has_saved_settings"] = row.has_saved_settings;
  o["annotations"] = VplDetail::DrawingsJson(row.annotations, false, row.unread_drawings);
  if (!row.source_swf.empty()) o["source_swf"] = row.source_swf;
  if (row.start_frame >= 0) o["start_frame"] = row.start_frame;
  if (row.single_frame) o["single_frame"] = true;
  // The range goes out only together with a note, and ApplyVplRow likewise reads it only when the
  // row has note text.
  if (!note.empty()) NoteRange::ToVplJson(o, row.note_range);
  if (!row.guest_notes.empty()) o["guest_notes"] = GuestNotes::GuestNotesToJson(row.guest_notes);
  if (!row.attachments.empty()) o["attachments"] = NoteAttachments::ToVplJson(row.attachments);
  // ApplyVplRow ignores these members unless has_saved_settings is true, so writing them without
  // the flag would have no effect.
  if (row.has_saved_settings) {
    o["par_idx"] = row.par_idx;
    o["custom_par"] = static_cast<double>(row.custom_par);
    o["zoom"] = static_cast<double>(row.zoom);
    o["pan_x"] = static_cast<double>(row.pan_x);
    o["pan_y"] = static_cast<double>(row.pan_y);
    o["fit_mode"] = row.fit_mode;
    o["flip_h"] = row.flip_h;
    o["flip_v"] = row.flip_v;
    o["rotation"] = row.rotation;
    o["grading"] = GradingToJson(row.grading, GradingKeys::All);
    // The name belongs to the space index it was stored with. If that index is 3 and the grading
    // has since moved to 5, the name would describe the wrong space and is not written.
    if (!row.input_space_name.name.empty() && row.input_space_name.index == row.grading.input_space)
      o["input_space_name"] = row.input_space_name.name;
  }
  // A refused CDL goes back to the file as it was read, so nothing is lost.
  if (row.cdl.present)
    o["cdl"] = CdlLogic::RowCdlToJson(row.cdl);
  else if (!row.cdl.refused_json.is_null())
    o["cdl"] = row.cdl.refused_json;
  if (row.x_tracking.IsSet()) o["x_tracking"] = TrackingToJson(row.x_tracking);
  return o;
}

// Members are applied in order and nothing is rolled back: when one raises, those before it stay
// set in the row. Several members are left alone when their key is missing, which is why the row
// should be fresh.
void ApplyVplRow(const nlohmann::json& o, PlaylistItem& row, const std::function<void(const std::string&)>& report) {
  auto say = [&](const std::string& m) {
    if (report) report(m);
  };
  auto find = [&](const char* key) -> const nlohmann::json* {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
  };
  const nlohmann::json* v = nullptr;
  row.in_frame = (v = find("in_frame")) ? Int32Of(*v) : -1;
  row.out_frame = (v = find("out_frame")) ? Int32Of(*v) : -1;
  row.start_frame = StartFrameFromJson(o);
  if ((v = find("source_swf")) && v->is_string()) {
    row.source_swf = v->get<std::string>();
    // A first choice of name; the tracking step at the end may replace it with the shot name.
    row.display_name = LaunchPathStem(row.source_swf, true);
  }
  if ((v = find("notes"))) {
    if (!v->is_string()) throw nlohmann::json::type_error::create(302, "notes must be a string", v);
    SetRowNotes(row, v->get<std::string>());
  }
  // Must follow SetRowNotes, because the range is read only when the row has note text by now.
  if (!RowCurrentNoteText(row).empty()) row.note_range = NoteRange::FromVplJson(o);
  if ((v = find("guest_notes"))) row.guest_notes = GuestNotes::GuestNotesFromJson(*v);
  if ((v = find("attachments"))) {
    row.attachments.clear();
    for (auto& e : NoteAttachments::FromVplJson(*v)) row.attachments.push_back(std::move(e.image));
  }
  if ((v = find("status"))) {
    const int32_t s = Int32Of(*v);
    // A status outside 0 to 2 is ignored and leaves the row's own, whereas a missing one sets 0.
    if (s >= 0 && s <= 2) row.status = s;
  } else {
    row.status = 0;
  }
  row.target_fps_idx = (v = find("target_fps_idx")) ? Int32Of(*v) : 1;
  row.custom_fps = (v = find("custom_fps")) ? FloatOf(*v) : 24.0f;
  row.color_space_user_set = RowFlag(o, "color_space_user_set");
  row.has_saved_settings = (v = find("has_saved_settings")) ? BoolOf(*v) : false;
  // Without the flag, view and grading members are skipped even if the object has them.
  if (row.has_saved_settings) {
    row.par_idx = (v = find("par_idx")) ? Int32Of(*v) : 0;
    row.custom_par = (v = find("custom_par")) ? FloatOf(*v) : 1.0f;
    row.zoom = (v = find("zoom")) ? FloatOf(*v) : 1.0f;
    row.pan_x = (v = find("pan_x")) ? FloatOf(*v) : 0.0f;
    row.pan_y = (v = find("pan_y")) ? FloatOf(*v) : 0.0f;
    row.fit_mode = (v = find("fit_mode")) ? BoolOf(*v) : true;
    row.flip_h = (v = find("flip_h")) ? BoolOf(*v) : false;
    row.flip_v = (v = find("flip_v")) ? BoolOf(*v) : false;
    row.rotation = (v = find("rotation")) ? Int32Of(*v) : 0;
    if ((v = find("grading"))) {
      std::vector<std::string> rejected;
      row.grading = GradingFromJson(*v, &rejected);
      if (!rejected.empty()) {
        std::string keys;
        for (const std::string& k : rejected) keys += (keys.empty() ? "" : ", ") + k;
        say(row.path + ": grading " + keys + (rejected.size() == 1 ? " is" : " are") +
            " not a number, left at the neutral value");
      }
    }
    if ((v = find("input_space_name"))) {
      std::string problem;
      if (!v->is_string()) {
        problem = "input_space_name is not a string";
      } else {
        const std::string name = v->get<std::string>();
        std::string p = ColorSpaceNames::SpaceNameProblem(name);
        if (p.empty() && !ColorSpaceNames::IsUtf8(name)) p = "is not UTF-8";
        if (!p.empty()) {
          problem = "input_space_name " + p;
        } else {
          row.input_space_name.name = name;
          // The grading has to be read before this point, so that the name is tied to the loaded
          // space index; PlaylistItemToVplJson compares the two when saving.
          row.input_space_name.index = row.grading.input_space;
          row.input_space_name.from = ColorSpaceNames::SpaceNameFrom::File;
        }
      }
      if (!problem.empty()) say(row.path + ": " + problem + ", left out");
    }
  }
  // A null cdl is treated like a missing one and is not reported.
  if ((v = find("cdl")) && !v->is_null()) {
    const std::string problem = CdlLogic::RowCdlFromJson(*v, row.cdl);
    if (!problem.empty()) {
      row.cdl.refused = problem;
      // The untouched object is what PlaylistItemToVplJson writes back while the row has no CDL of
      // its own.
      row.cdl.refused_json = *v;
      say(row.path + ": cdl " + problem + ", left out");
    }
  }
  if ((v = find("annotations"))) VplDetail::ReadDrawings(*v, row.annotations, row.unread_drawings);
  if ((v = find("x_tracking"))) row.x_tracking = TrackingFromJson(*v);
  if (!row.x_tracking.tracker_kind.empty()) {
    bool tracker_file = false;
    const size_t slash = row.path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
    // 66 is 64 hex digits, the dot and at least one more character. 64 digits followed by ".mov"
    // make 68 and pass; a 64-digit name without a dot does not.
    if (name.size() >= 66 && name[64] == '.') {
      tracker_file = true;
      for (size_t i = 0; i < 64; ++i) tracker_file = tracker_file && IsHexDigit(name[i]);
    }
    // A row without a path takes the shot name even when that is empty; one with a hex-digit file
    // name takes it only when there is a shot name to show.
    if (row.path.empty() || (!row.x_tracking.shot_name.empty() && tracker_file)) {
      row.display_name = row.x_tracking.shot_name;
      row.version_tag = row.x_tracking.version_id;
    }
  }
}

nlohmann::json PlaylistManager::ClipAnnotationsJson() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  nlohmann::json arr = nlohmann::json::array();
  for (const auto& [key, e] : kept_notes_) {
    nlohmann::json drawings = VplDetail::DrawingsJson(e.annotations, true, e.unread_drawings);
    const bool blank = IsBlankText(e.notes);
    // Drawings that could not be read are part of `drawings`, so an entry holding nothing else is
    // still written.
    if (drawings.empty() && blank && e.attachments.empty()) continue;
    nlohmann::json o = nlohmann::json::object();
    WriteVplPath(o, e.path);
    o["annotations"] = std::move(drawings);
    if (!blank) {
      o["notes"] = e.notes;
      NoteRange::ToVplJson(o, e.note_range);
    }
    if (!e.shot.empty()) o["shot"] = e.shot;
    if (!e.attachments.empty()) o["attachments"] = NoteAttachments::ToVplJson(e.attachments);
    arr.push_back(std::move(o));
  }
  return arr;
}

// Merges the block into the notes already held and returns the number of frames that could not be
// read. A block that is not an array changes nothing.
int PlaylistManager::ReadClipAnnotationsJson(const nlohmann::json& block) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  int unread = 0;
  if (!block.is_array()) return unread;
  for (const auto& el : block) {
    try {
      // The library's const operator[] requires the key to exist, so contains() has to come first.
      if (!el.is_object() || !el.contains("path") || !el["path"].is_string()) continue;
      const std::string path = ReadVplPath(el);
      const std::string key = MediaKeyOf(path);
      if (key.empty()) continue;
      ClipAnnotations& e = kept_notes_[key];
      e.path = path;
      // Raised before the members that may raise an exception, so that an entry abandoned halfway
      // still counts as a change.
      ++kept_notes_epoch_;
      kept_notes_match_pending = true;
      auto n = el.find("notes");
      if (n != el.end() && n->is_string()) e.notes = MergeMediaNoteTexts(e.notes, n->get<std::string>());
      // A usable range already held wins over the file's, and a range is not read for an entry
      // without note text.
      if (!e.note_range.Usable() && !IsBlankText(e.notes)) e.note_range = NoteRange::FromVplJson(el);
      auto s = el.find("shot");
      if (s != el.end() && s->is_string() && s->get<std::string>().size() <= 256) e.shot = s->get<std::string>();
      auto a = el.find("attachments");
      if (a != el.end()) {
        for (auto& entry : NoteAttachments::FromVplJson(*a)) {
          // At most 8 pictures an entry, and one with a known sha256 is skipped: with 7 held and
          // two new ones in the file, the first is added and the second dropped.
          if (e.attachments.size() >= 8) break;
          bool have = false;
          for (const auto& h : e.attachments) have = have || h.sha256 == entry.image.sha256;
          if (!have) e.attachments.push_back(std::move(entry.image));
        }
      }
      auto d = el.find("annotations");
      if (d != el.end() && d->is_object()) {
        // A map of its own, so that the log names just the frames that failed in this entry, not
        // those kept from earlier reads.
        std::map<std::string, nlohmann::json> kept;
        const int n = VplDetail::ReadDrawings(*d, e.annotations, kept);
        for (const auto& [frame, value] : kept) {
          LogMsg("[Playlist] the kept drawings of " + path + ", frame " + frame + ", could not be read (" +
                 VplDetail::FrameDrawingsProblem(value, nullptr) + "); kept as they were");
          e.unread_drawings[frame] = value;
        }
        unread += n;
      }
    } catch (const std::exception&) {
      continue;  // this entry is abandoned where it failed; the next is read
    }
  }
  return unread;
}

/*
 * Loads the profile's settings document once and saves it by read-modify-write on the current disk
 * file. The load checks known keys against KeyRules and keeps the result in a shared State, which
 * SessionConfigAtStart, SessionConfigLoadResult and the status reply read. A save takes a separate
 * path: it locks, rereads the file, lets the registered writers change it in name order, applies
 * the caller's members and replaces the file, without touching the loaded document. State's mutex
 * guards the writers, the playhead source and the counters, and is released before a writer or the
 * source is called.
 */
#include "app/core/session_config_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/save_trouble.h"

using nlohmann::json;

std::string ProfileJsonText(const json& doc) {
  // nlohmann's object keeps its members sorted by key, which gives the
  // ascending byte order of the written form.
  return doc.dump(4, ' ', false, json::error_handler_t::replace);
}

// error may be null, and it is left untouched on success.
bool WriteJsonAtomically(const std::string& path, const json& doc, std::string* error) {
  std::string why;
  if (WriteFileAtomic(path, ProfileJsonText(doc), &why)) return true;
  LogMsg("[Session] " + path + " was not written (" + why + "); the file on disk is left as it was");
  if (error) *error = why;
  return false;
}

// The lock sits on a companion file because the atomic write replaces path itself, and a lock on a
// replaced file would not exclude those who open the new one. flock belongs to this one open, so a
// second ProfileFileLock for the same path blocks even within the same thread: never nest two.
ProfileFileLock::ProfileFileLock(const std::string& path) {
  const std::string lock_path = path + ".lock";
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = "cannot open the lock file " + lock_path + ": " + std::strerror(errno);
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal can interrupt the wait; that is no failure, so the wait starts again.
    if (errno == EINTR) continue;
    error_ = "cannot lock " + lock_path + ": " + std::strerror(errno);
    ::close(fd_);
    // Makes held() false and keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return;
  }
}

// The lock file itself stays on disk: if it were removed, a waiter could lock the old file while a
// newcomer locks a fresh one.
ProfileFileLock::~ProfileFileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

namespace {

// Renames a file that does not read out of the way, so that the user's
// settings in it are not overwritten by the next save.
std::string SetAside(const std::string& path) {
  // The name is fixed, so rename replaces an earlier kept file. An empty result tells the caller
  // that the original is still in place.
  const std::string kept = path + ".corrupt";
  if (std::rename(path.c_str(), kept.c_str()) != 0) {
    LogMsg("[Session] " + path + " could not be kept aside as " + kept + ": " + std::strerror(errno));
    return std::string();
  }
  LogMsg("[Session] The unreadable file was kept as " + kept);
  return kept;
}

}  // namespace

// edit runs while the lock is held and must not update the same path itself, or it would wait for
// its own lock. It is handed an object in every case, and if it throws, nothing is written and the
// destructor releases the lock.
bool UpdateJsonFileLocked(const std::string& path, const std::function<void(json&)>& edit, std::string* error) {
  ProfileFileLock lock(path);
  if (!lock.held()) {
    if (error) *error = lock.error();
    LogMsg("[Session] " + path + " was not written (" + lock.error() + ")");
    NoteWriteOutcome(false, path, lock.error());
    return false;
  }
  json doc = json::object();
  std::string text, why;
  if (ReadWholeFile(path, &text, &why)) {
    // Parsing without exceptions gives a discarded value for bad text, which is_object() rejects
    // just like a valid array or number.
    json old = json::parse(text, nullptr, false);
    if (old.is_object()) {
      doc = std::move(old);
    } else {
      // A file mended by hand and not finished, or another program's: it is
      // kept aside whole, so the save neither loses it nor stays blocked.
      LogMsg("[Session] " + path + " is not a JSON object: it is kept aside and the settings are written anew");
      // Going on after a failed rename would overwrite the only copy, so the save stops here.
      if (SetAside(path).empty()) {
        why = path + " is not a JSON object and could not be kept aside: nothing was saved";
        if (error) *error = why;
        NoteWriteOutcome(false, path, why);
        return false;
      }
    }
  } else if (errno != ENOENT && why.find("No such file") == std::string::npos) {
    // A file that exists and cannot be read would be lost by writing over it.
    if (error) *error = why;
    LogMsg("[Session] " + path + " was not written (" + why + ")");
    NoteWriteOutcome(false, path, why);
    return false;
  }
  edit(doc);
  return WriteJsonAtomically(path, doc, error);
}

namespace session_config_detail {

// The type checks of load and save run over this table alone: a key not listed passes through
// whatever its type. The strict flag does not change whether a bad value is dropped, only whether
// it is reported as a problem and a copy of the file is kept. dropped_keys follows the order here.
const std::vector<KeyRule>& KeyRules() {
  using K = Kind;
  static const std::vector<KeyRule> rules = {
      // Start-up and application.
      {"startup_behavior", K::Integer, false}, {"saved_by_version", K::String, false},
      {"open_in_running_player", K::Bool, false}, {"check_for_updates", K::Bool, false},
      {"update_ignored_version", K::String, false}, {"ui_level", K::String, false},
      {"appearance", K::String, false}, {"dpi_scale", K::Number, true},
      {"keymap_f13_f24_row", K::String, false}, {"ruffle_exporter_path", K::String, false},
      {"tracker_cache_days", K::Integer, false}, {"notes_only_annotated", K::Bool, false},
      {"notes_export_dir", K::String, false}, {"dismissed_notices", K::Array, false},
      {"unpublished_review", K::Object, false}, {"role_memory", K::Object, false},
      {"dictated_notes", K::Object, false}, {"window", K::Object, false}, {"console", K::Object, false},
      // Playback and media.
      {"resume_playback_by_default", K::Bool, true}, {"start_playback_on_open", K::Bool, false},
      {"realtime_playback", K::Bool, true}, {"vsync_enabled", K::Bool, false},
      {"present_through_dwm", K::Bool, false}, {"display_in_timecode", K::Bool, true},
      {"timecode_drop_frame", K::Bool, false}, {"lock_in_out", K::Bool, false},
      {"align_start_frames", K::Bool, false}, {"default_start_number", K::Integer, false},
      {"sequence_default_fps", K::Number, false}, {"auto_detect_sequence", K::Bool, false},
      {"still_seconds", K::Integer, false}, {"preload_b_versions", K::Bool, false},
      // Interface and panels.
      {"show_hover_indicators", K::Bool, true}, {"double_click_fullscreen", K::Bool, false},
      {"auto_hide_panels", K::Bool, true}, {"bilinear_filtering", K::Bool, true},
      {"timeline_pinned", K::Bool, true}, {"timeline_shown", K::Bool, false},
      {"timeline_close_notice_seen", K::Bool, false}, {"left_panel_pinned", K::Bool, true},
      {"right_panel_pinned", K::Bool, true}, {"top_bar_pinned", K::Bool, true},
      {"info_bar_enabled", K::Bool, false}, {"info_bar", K::Object, false},
      {"info_bar_on_top", K::Bool, false}, {"ab_label_show_clip_name", K::Bool, false},
      {"ab_label_mode", K::String, false},
      // Contact sheet.
      {"contact_sheet_reflow_grid", K::Bool, true}, {"contact_sheet_layout_centered", K::Bool, true},
      {"contact_sheet_card_w", K::Number, false}, {"contact_sheet_labels", K::Bool, false},
      {"contact_sheet_badges", K::Bool, false}, {"contact_sheet_storyboard", K::Bool, false},
      {"contact_sheet_storyboard_mode", K::Number, false}, {"contact_sheet_positions", K::Object, false},
      // Live-session notifications.
      {"enable_chat_notifications", K::Bool, false}, {"notify_chat_messages", K::Bool, true},
      {"notify_hand_raises", K::Bool, true}, {"notify_presence", K::Bool, true},
      {"notify_driver_changes", K::Bool, true}, {"notify_reactions", K::Bool, true},
      // Watermark.
      {"show_watermark", K::Bool, true}, {"watermark_type", K::Integer, true},
      {"watermark_source", K::Integer, true}, {"watermark_custom_text", K::String, true},
      {"watermark_image_path", K::String, true}, {"watermark_show_name", K::Bool, true},
      {"watermark_show_email", K::Bool, true}, {"watermark_show_ip", K::Bool, true},
      {"watermark_show_time", K::Bool, true}, {"watermark_pos_mode", K::Integer, true},
      {"watermark_fixed_pos", K::Integer, true}, {"watermark_scale", K::Number, true},
      {"watermark_opacity", K::Number, true}, {"watermark_tile_angle", K::Number, false},
      {"watermark_tile_spacing", K::Number, false}, {"watermark_legibility", K::String, false},
      {"watermark_presets", K::Array, false},
      // Annotation.
      {"laser_size", K::Number, true}, {"laser_sound", K::Bool, true}, {"onion_skin", K::Object, true},
      {"paint_tools", K::Object, true},
      {"paint_tools", K::Object, false},
      // Memory, cache and loading.
      {"ram_limit_gb", K::Integer, true}, {"ram_limit_chosen", K::Bool, false},
      {"preload_all_to_ram", K::Bool, true}, {"dont_wait_incomplete_shots", K::Bool, false},
      {"video_lookahead_frames", K::Integer, true}, {"vram_ring_manual_gb", K::Integer, true},
      {"disk_cache_enabled", K::Bool, true}, {"disk_cache_keep_across_sessions", K::Bool, true},
      {"disk_cache_max_gb", K::Integer, true}, {"cache_bit_depth", K::Integer, true},
      {"cache_8bit_save_ram", K::Bool, false}, {"load_alpha", K::Bool, true}, {"kvfx_bc6h_vram", K::Bool, false},
      // Decoding.
      {"hardware_decode_enabled", K::Bool, true}, {"gpu_prores_decode", K::Bool, false},
      {"slow_decode_tier", K::String, false}, {"slow_decode_tier_migrated", K::Bool, false},
      // Colour.
      // "ocio_config" is null for the built-in colours: its owner reads it.
      {"default_space_scene_linear", K::Integer, true}, {"default_space_display", K::Integer, true},
      // Feature blocks.
      {"essential_toolbar", K::Object, false}, {"cache_inspector", K::Object, false},
      {"color_panel_scopes", K::Object, false}, {"scopes", K::Object, false},
      {"metadata_pinned_keys", K::Array, false}, {"color_panel", K::Object, false},
      {"kevo_gpu_decode", K::Bool, false}, {"gpu_yuv_upload", K::Bool, false},
      {"gpu_video_decode", K::Bool, false}, {"kevo_gpu_decode_chosen", K::Bool, false},
      {"gpu_yuv_upload_chosen", K::Bool, false}, {"gpu_video_decode_chosen", K::Bool, false},
      {"user_name", K::String, false}, {"user_email", K::String, false},
  };
  return rules;
}

bool KindMatches(const json& v, Kind kind) {
  switch (kind) {
    case Kind::Bool: return v.is_boolean();
    // Integer settings convert floating numbers as their readers always did.
    case Kind::Integer:
    // So 2.5 passes for "still_seconds", while the text "2" or null does not.
    case Kind::Number: return v.is_number();
    case Kind::String: return v.is_string();
    case Kind::Object: return v.is_object();
    case Kind::Array: return v.is_array();
  }
  return false;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Bool: return "true or false";
    case Kind::Integer: return "a whole number";
    case Kind::Number: return "a number";
    case Kind::String: return "a text";
    case Kind::Object: return "an object";
    case Kind::Array: return "a list";
  }
  return "a value";
}

}  // namespace session_config_detail

// Returns early for a file that is absent, cannot be read, does not parse or holds no object; doc
// is then still its default empty object, so callers can look up keys without a test. Only a
// parsed object reaches the key check.
SessionConfigRead ReadSessionConfigFile(const std::string& path) {
  namespace d = session_config_detail;
  SessionConfigRead r;
  std::string text, why;
  if (!ReadWholeFile(path, &text, &why)) {
    // Either sign of a missing file is enough, the error number or the text. A first run then
    // counts as not existing and is not reported as a problem.
    r.existed = errno != ENOENT && why.find("No such file") == std::string::npos;
    if (r.existed) {
      r.unreadable = true;
      r.problems.push_back(path + " cannot be read (" + why + "): every setting starts at its built-in value");
      LogMsg("[Session] " + r.problems.back());
    }
    return r;
  }
  r.existed = true;
  json doc;
  std::string parse_error;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    parse_error = e.what();
  }
  if (!parse_error.empty()) {
    r.unreadable = true;
    r.problems.push_back("session_config.json is unreadable (" + parse_error + ") -- starting with defaults.");
    LogMsg("[Session] " + r.problems.back());
    // With the file renamed, the next save finds none and starts from an empty object;
    // corrupt_path is empty if the rename failed.
    r.corrupt_path = SetAside(path);
    return r;
  }
  // Valid JSON that is not an object holds no settings: every key reads as absent.
  if (!doc.is_object()) return r;
  for (const d::KeyRule& rule : d::KeyRules()) {
    const auto it = doc.find(rule.key);
    if (it == doc.end() || d::KindMatches(*it, rule.kind)) continue;
    // For example "dpi_scale": "2" is dropped and reported as not a number, while "vsync_enabled":
    // 1 is dropped with no more than its name in dropped_keys.
    r.dropped_keys.push_back(rule.key);
    doc.erase(it);
    if (!rule.strict) continue;  // such a value was always passed over quietly
    r.problems.push_back(std::string("\"") + rule.key + "\" in session_config.json is not " + d::KindName(rule.kind) +
                         ": it keeps its built-in value, the other settings are read");
    LogMsg("[Session] " + r.problems.back());
  }
  if (!r.problems.empty()) {
    // The file stays in place (its other keys are good); a copy keeps the
    // value the user may want back before the next save replaces it.
    const std::string kept = path + ".corrupt";
    std::string copy_error;
    // A failed copy is only logged: the settings that read are still returned, with corrupt_path
    // empty.
    if (CopyFileAtomic(path, kept, &copy_error)) {
      r.corrupt_path = kept;
      LogMsg("[Session] a copy of the file as it was is kept as " + kept);
    } else {
      LogMsg("[Session] no copy of the file was kept (" + copy_error + ")");
    }
  }
  r.doc = std::move(doc);
  return r;
}

namespace {

// read is assigned only in LoadOnce and not changed afterwards, which is why the accessors can
// hand out references to it without the lock.
struct State {
  std::mutex mut;
  bool loaded = false;
  SessionConfigRead read;
  std::map<std::string, SessionConfigWriter> writers;
  std::function<std::int32_t()> playhead;
  int saves_ok = 0;
  int saves_failed = 0;
  std::string last_error;
};

State& S() {
  static State* s = new State;  // lives past static destruction: the close saves late
  return *s;
}

// loaded is set even when there is no profile folder, so the load is tried once per run. Reading
// under the mutex makes a second caller wait until read is complete. Callers must not hold the
// mutex, which is not recursive.
void LoadOnce() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mut);
  if (s.loaded) return;
  s.loaded = true;
  const std::string path = SessionConfigPath();
  if (!path.empty()) s.read = ReadSessionConfigFile(path);
}

}  // namespace

// An empty path stands for no profile: LoadOnce then keeps the default result, and a save fails
// with its own sentence.
std::string SessionConfigPath() {
  try {
    return GetUserDataDir() + "/session_config.json";
  } catch (const std::exception&) {
    return std::string();
  }
}

// A snapshot: later saves, by this process or another, do not show in it. The first call can also
// rename or copy the file on disk.
const json& SessionConfigAtStart() {
  LoadOnce();
  return S().read.doc;
}

const SessionConfigRead& SessionConfigLoadResult() {
  LoadOnce();
  return S().read;
}

void RegisterSessionConfigWriter(const std::string& name, SessionConfigWriter writer) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mut);
  s.writers[name] = std::move(writer);
}

// members wins over the writers, and a writer later in name order wins over an earlier one, since
// they are applied one after another to the same doc. A members value that is not an object is
// ignored.
bool SaveSessionConfigWith(const json& members, std::int32_t playhead, std::string* error) {
  State& s = S();
  const std::string path = SessionConfigPath();
  std::string why;
  bool ok = false;
  if (path.empty()) {
    why = "there is no profile folder";
  } else {
    std::map<std::string, SessionConfigWriter> writers;
    {
      std::lock_guard<std::mutex> lock(s.mut);
      // Copied so the writers run without the mutex: one may then call SessionConfigAtStart or
      // register again without blocking on it.
      writers = s.writers;
    }
    ok = UpdateJsonFileLocked(
        path,
        [&](json& doc) {
          // A value of the wrong type was left out at the load (and kept in
          // ".corrupt" when it mattered): it is not written back.
          for (const session_config_detail::KeyRule& rule : session_config_detail::KeyRules()) {
            // The file has been reread from disk, so a value dropped at the load can be back in
            // doc here.
            const auto it = doc.find(rule.key);
            if (it != doc.end() && !session_config_detail::KindMatches(*it, rule.kind)) doc.erase(it);
          }
          for (auto& [name, write] : writers) {
            // One writer's exception must not cost the others their settings: it is logged and the
            // loop goes on.
            try {
              write(doc, playhead);
            } catch (const std::exception& e) {
              LogMsg("[Session] the settings of " + name + " were not rebuilt (" + e.what() + "): kept as on disk");
            }
          }
          if (members.is_object())
            for (auto it = members.begin(); it != members.end(); ++it) doc[it.key()] = it.value();
        },
        &why);
  }
  std::lock_guard<std::mutex> lock(s.mut);
  if (ok) {
    ++s.saves_ok;
    s.last_error.clear();
  } else {
    ++s.saves_failed;
    s.last_error = why;
  }
  // why is empty after a success, so a caller's old sentence is cleared too.
  if (error) *error = why;
  return ok;
}

bool SaveSessionConfig(std::int32_t playhead, std::string* error) {
  return SaveSessionConfigWith(json::object(), playhead, error);
}

void SetSessionPlayheadSource(std::function<std::int32_t()> source) {
  std::lock_guard<std::mutex> lock(S().mut);
  S().playhead = std::move(source);
}

std::int32_t SessionPlayheadNow() {
  std::function<std::int32_t()> source;
  {
    std::lock_guard<std::mutex> lock(S().mut);
    // Copied and called after the unlock, so the source may use this module itself.
    source = S().playhead;
  }
  return source ? source() : 0;
}

void SaveSessionConfigAuto() { SaveSessionConfig(SessionPlayheadNow()); }

json SessionConfigStatusJson() {
  // Has to come before the lock, since LoadOnce takes the same mutex and would wait for itself.
  LoadOnce();
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mut);
  json r;
  r["path"] = SessionConfigPath();
  r["existed_at_start"] = s.read.existed;
  r["unreadable_at_start"] = s.read.unreadable;
  r["dropped_keys"] = s.read.dropped_keys;
  r["problems"] = s.read.problems;
  r["corrupt_path"] = s.read.corrupt_path.empty() ? json(nullptr) : json(s.read.corrupt_path);
  r["saves_ok"] = s.saves_ok;
  r["saves_failed"] = s.saves_failed;
  r["last_error"] = s.last_error;
  std::vector<std::string> names;
  for (const auto& [name, w] : s.writers) names.push_back(name);
  r["writers"] = names;
  return r;
}

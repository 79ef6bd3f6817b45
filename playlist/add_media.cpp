/*
 * Turns paths into playlist rows and fills them with frame count, rate and rotation. A row is
 * either probed at once (AddToPlaylist through BuildProbedRow) or listed first and completed later
 * (AddUnprobed, EnsureUnprobedItemIsProbed, then ApplyLandedClipProbes, which calls
 * CompleteUnprobed). In both ways ArmContentSniff comes before the probe and TakeContentFound
 * after it, so that a file whose bytes belie its extension is treated as what it holds. Paths for
 * the version matrix are queued under the playlist lock and flushed once it is released.
 */
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/row_probes.h"

#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_set>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "playlist/row_switch.h"
#include "app/core/text.h"
#include "compare/naming_rules.h"
#include "media/clip_probe.h"
#include "media/ffmpeg_decoder.h"
#include "media/file_version.h"
#include "media/frame_numbers.h"
#include "media/picture_header.h"
#include "media/sequence_detect.h"

// Rows listed without a probe, by path: false until a probe is requested, true while one is under
// way. The entry goes when the result lands.
std::unordered_map<std::string, bool> g_unprobed_item_paths;
std::unordered_map<std::string, std::vector<std::string>> g_probed_listings;

namespace SequenceLogic {
std::atomic<float>& SequenceDefaultFps() {
  static std::atomic<float> fps{24.0f};
  return fps;
}
}  // namespace SequenceLogic

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Extension of the last component, after its last "." when that is not the
// last character; lowered.
std::string ExtensionOf(const std::string& path) {
  // The dot must lie in the last component: in "a.b/clip" it stands at 1, before the name's start
  // at 4, so there is no extension. "clip." has none either.
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start || dot + 1 >= path.size()) return std::string();
  return LowerAscii(path.substr(dot + 1));
}

// Splits at forward slashes only, so it expects a normalized path. "shot.0001.exr" gives
// "shot.0001", and a name whose only dot comes first, such as ".hidden", stays whole.
std::string StemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return name;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Links the three steps of a sniff by normalized path: armed holds paths whose next probe must
// look at the bytes, and records holds what was found until the add collects it.
struct SniffMemo {
  std::mutex lock;
  std::unordered_set<std::string> armed;
  std::unordered_map<std::string, ContentFound> records;
};
SniffMemo& Memo() {
  static SniffMemo* m = new SniffMemo();
  return *m;
}

// Uses the numbering of FileSniff::Sniff so the two can be compared: 1 to 7 are pictures, 8 to 11
// movies, and 0 means that the name promises nothing.
int32_t PromisedKind(const std::string& ext) {
  if (ext == "exr") return 1;
  if (ext == "dpx") return 2;
  if (ext == "png") return 3;
  if (ext == "jpg" || ext == "jpeg") return 4;
  if (ext == "tif" || ext == "tiff") return 5;
  if (ext == "bmp") return 6;
  if (ext == "gif") return 7;
  if (ext == "mov" || ext == "mp4" || ext == "m4v" || ext == "3gp") return 8;
  if (ext == "mkv" || ext == "webm") return 9;
  if (ext == "avi") return 10;
  if (ext == "mxf") return 11;
  return 0;
}

// Paths come from playlist files and drops: only regular files are opened, so
// a named pipe or a device named in a playlist can never stall the probe.
bool OpenableAsFile(const std::string& path) {
  // System calls stop at a NUL byte, so a path with one inside would be tested as a different,
  // shorter path.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Nothing is at the path (an error other than "not there" is not missing:
// the file may be there and unreadable).
bool NothingAt(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  // status() follows links, so a link whose target is gone also counts as nothing there.
  const auto st = std::filesystem::status(path, ec);
  return st.type() == std::filesystem::file_type::not_found;
}

// An extensionless name (an EDL clip name, a file from a camera card) that
// exists: its first bytes say whether it is a movie. Bytes no sniff knows
// are offered to FFmpeg, which reads many streams by their content.
bool ExtensionlessMovie(const std::string& path) {
  if (!ExtensionOf(path).empty() || !OpenableAsFile(path)) return false;
  uint8_t bytes[16];
  std::streamsize got = 0;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    got = in.gcount();
  }
  if (got <= 0) return false;
  const int32_t kind = FileSniff::Sniff(bytes, static_cast<size_t>(got));
  if (kind >= 8 && kind <= 11) return true;
  if (kind != 0) return false;  // a picture or a KEVO container
  // Opening alone is not enough: a stream without pictures, such as plain sound, must not become a
  // movie row.
  FFmpegDecoder dec;
  return dec.Open(path, 1, 1.0f, false) && dec.video_stream >= 0;
}

// The one probe made ahead of its add.
struct AheadProbe {
  std::mutex lock;
  std::condition_variable done;
  std::string path;  // empty: none
  bool running = false;
  FileVersion version;
  MediaProbe probe;
  std::vector<std::string> lines;  // what the decoder would have printed
};
AheadProbe& Ahead() {
  static AheadProbe* a = new AheadProbe();
  return *a;
}

// Uses up the probe made ahead if it is for this path, waiting when it is still running. The path
// is cleared even when the file has changed since, so a stale result is refused once and not
// offered again.
bool TakeProbeMadeAhead(const std::string& path, MediaProbe& out) {
  AheadProbe& a = Ahead();
  std::vector<std::string> lines;
  {
    std::unique_lock<std::mutex> lk(a.lock);
    if (a.path.empty() || a.path != path) return false;
    a.done.wait(lk, [&a] { return !a.running; });
    const bool same = SameFileVersion(a.version, FileVersionNow(path));
    a.path.clear();
    if (!same) return false;
    out = a.probe;
    lines.swap(a.lines);
  }
  // Printed after the lock is released, and only for a result that is really used.
  PrintDecoderLines(lines);
  return true;
}

MediaProbe OpenMovieFactsNow(const std::string& path) {
  MediaProbe p;
  // Set before anything can fail: a movie that cannot be opened comes back with ok false but is
  // still a movie.
  p.is_video = true;
  SimulateSlowShareProbe();
  if (!OpenableAsFile(path)) return p;
  FFmpegDecoder dec;
  if (dec.Open(path, 1, 1.0f, false)) {
    p.ok = true;
    // Clamped because the decoder's count has 64 bits and a row's has 32.
    p.frames = static_cast<int32_t>(std::clamp<int64_t>(dec.frame_count, 0, INT32_MAX));
    p.fps = dec.fps;
  }
  return p;
}

MediaProbe OpenMovieFacts(const std::string& path) {
  MediaProbe p;
  if (TakeProbeMadeAhead(path, p)) return p;
  return OpenMovieFactsNow(path);
}

}  // namespace

// Runs on the caller's thread and does its slow part without the lock, while running tells
// TakeProbeMadeAhead to wait. There is one slot: a call during a running probe does nothing, and a
// later one replaces a result that was not taken.
void ProbeMovieAhead(const std::string& path) {
  if (path.empty()) return;
  AheadProbe& a = Ahead();
  {
    std::lock_guard<std::mutex> lk(a.lock);
    if (a.running) return;
    a.path = path;
    a.running = true;
    a.lines.clear();
  }
  // The version is taken before the open, so a change while it runs shows.
  const FileVersion version = FileVersionNow(path);
  std::vector<std::string> lines;
  HoldDecoderLinesOnThisThread(&lines);
  MediaProbe probe;
  bool probed = true;
  try {
    probe = OpenMovieFactsNow(path);
  } catch (...) {
    probed = false;  // the add probes for itself
  }
  HoldDecoderLinesOnThisThread(nullptr);
  {
    std::lock_guard<std::mutex> lk(a.lock);
    if (!probed) a.path.clear();
    a.version = version;
    a.probe = probe;
    a.lines = std::move(lines);
    a.running = false;
  }
  a.done.notify_all();
}

namespace {

// A rate that came from the playlist file outranks the probed one in both branches. A movie that
// failed to open leaves the row's duration and rate as they were.
void FillRowFromProbe(PlaylistItem& row, const MediaProbe& probe) {
  if (probe.is_video) {
    if (probe.ok) {
      row.duration_frames = probe.frames;
      if (!row.rate_from_file) {
        row.custom_fps = static_cast<float>(probe.fps);
        row.target_fps_idx = FpsPresetIndexFor(probe.fps);
      }
    }
    return;
  }
  row.duration_frames = probe.frames;
  if (!probe.first_file.empty()) row.first_frame_digits = FrameNumberDigitsOfPath(probe.first_file);
  // Saved settings outrank the rotation found in the file. Setting the flag here also keeps a
  // later probe from replacing this rotation.
  if (probe.rotation != 0 && !row.has_saved_settings) {
    row.rotation = probe.rotation;
    row.has_saved_settings = true;
  }
  if (row.rate_from_file) return;
  // Pictures bring no rate of their own, so the sequence default applies.
  row.custom_fps = SequenceLogic::SequenceDefaultFps().load();
  row.target_fps_idx = FpsPresetIndexFor(row.custom_fps);
}

void HandNotice(const std::string& text) {
  if (!text.empty() && g_content_notice_sink) g_content_notice_sink(text);
}

}  // namespace

// Index 6, one past the table, means a custom rate. 24000/1001 is 23.97602, within 0.01 of 23.976,
// and gives 0; 29.97 is 0.03 away from 30 and gives 6.
int32_t FpsPresetIndexFor(double fps) {
  static const double kRates[] = {23.976, 24.0, 25.0, 30.0, 50.0, 60.0};
  for (int32_t i = 0; i < 6; ++i)
    if (std::fabs(kRates[i] - fps) < 0.01) return i;
  return 6;
}

// Must run before the probe, or SniffArmed returns at once. An old record for the path is dropped
// so that the add cannot collect a finding from an earlier one.
void ArmContentSniff(const std::string& path) {
  SniffMemo& m = Memo();
  std::lock_guard<std::mutex> lk(m.lock);
  // Records may go uncollected, so both sets are emptied when they outgrow this bound. A path
  // forgotten here is simply probed by its name.
  if (m.armed.size() > 4096) m.armed.clear();
  if (m.records.size() > 4096) m.records.clear();
  const std::string key = NormalizePath(path);
  m.armed.insert(key);
  m.records.erase(key);
}

// True means the bytes overruled the name and probe holds the answer. A file that is empty or of
// kind 12 leaves a record for the notice but returns false, so the ordinary probe still runs.
bool SniffArmed(const std::string& path, MediaProbe& probe) {
  SniffMemo& m = Memo();
  const std::string key = NormalizePath(path);
  {
    std::lock_guard<std::mutex> lk(m.lock);
    // Erasing is the test: one arming pays for one sniff, even if two threads probe the same path.
    if (m.armed.erase(key) == 0) return false;
  }
  uint8_t bytes[16];
  // Three cases are kept apart: -1 could not be opened and gives no verdict, 0 is an empty file,
  // and more than 0 has bytes to judge.
  std::streamsize got = -1;
  if (OpenableAsFile(path)) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
      got = in.gcount();
    }
  }
  FileSniff::Verdict v;
  const std::string ext = ExtensionOf(path);
  if (got == 0) {
    v.state = 3;
    v.empty = true;
  } else if (got > 0) {
    v.kind = FileSniff::Sniff(bytes, static_cast<size_t>(got));
    const int32_t promised = PromisedKind(ext);
    // Only a mix-up between picture and movie matters. "a.exr" with MP4 bytes has promise 1 and
    // kind 8, so state 1 and it is opened as a movie; "a.mov" with PNG bytes has promise 8 and
    // kind 3, so state 2 and it is a still. PNG bytes in "a.jpg" stay at state 0 and follow the
    // ordinary route.
    if (promised >= 1 && promised <= 7 && promised != v.kind) {
      v.state = v.kind == 12 ? 3 : (v.kind >= 8 && v.kind <= 11) ? 1 : 0;
    } else if (promised >= 8 && promised != v.kind) {
      v.state = v.kind == 12 ? 3 : (v.kind >= 1 && v.kind <= 7) ? 2 : 0;
    }
  }
  if (v.state == 0) return false;
  ContentFound found;
  found.verdict = v;
  if (v.state == 1) {
    found.took_over = true;
    found.probe = OpenMovieFacts(path);
  } else if (v.state == 2) {
    found.took_over = true;
    found.probe.is_video = false;
    found.probe.ok = true;
    found.probe.frames = 1;
    found.probe.first_file = path;
  }
  probe = found.probe;
  // Locked again only now, so that reading the file and opening a movie do not block other
  // threads' sniffs.
  std::lock_guard<std::mutex> lk(m.lock);
  m.records[key] = found;
  return found.took_over;
}

// Removes the record as it is read, so one finding leads to one notice.
bool TakeContentFound(const std::string& path, ContentFound& out) {
  SniffMemo& m = Memo();
  std::lock_guard<std::mutex> lk(m.lock);
  auto it = m.records.find(NormalizePath(path));
  if (it == m.records.end()) return false;
  out = it->second;
  m.records.erase(it);
  return true;
}

// A picture or a readable movie gets a text only if the sniff found something. For an unreadable
// movie, an empty file or an SWF uses the sniff's own wording, an SWF without a record stays
// silent, and the rest get the general sentence.
std::string NoticeForAdd(const ContentFound* found, bool is_video, bool ok, const std::string& path) {
  if (!is_video || ok) return found ? FileSniff::NoticeText(found->verdict, path) : std::string();
  if (found && (found->verdict.empty || IsSwfPath(path))) return FileSniff::NoticeText(found->verdict, path);
  if (!found && IsSwfPath(path)) return std::string();
  const size_t slash = path.find_last_of("/\\");
  return "This file is not a picture or a movie Vestrel Review can read: " +
         (slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string MissingMediaNotice(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A file directly under the root keeps "/" as its folder; cutting at the slash would leave an
  // empty name.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  return "This file is missing: " + name + (folder.empty() ? std::string() : " (looked for in " + folder + ")") +
         ". Relink Missing Media... finds where it went; the shot is read again when the file is back.";
}

namespace {
// One pointer per thread, so a tally gathers only the files reported on the thread that made it.
thread_local std::vector<std::string>* t_missing_tally = nullptr;

// A missing file is told at once, or gathered for the caller's one notice.
void HandMissing(const std::string& path) {
  if (t_missing_tally) t_missing_tally->push_back(NormalizePath(path));
  else HandNotice(MissingMediaNotice(path));
}
}  // namespace

// Tallies nest: the newest one gathers, and its destructor puts back the one before. They must
// therefore end in reverse order on the thread that made them.
MissingMediaTally::MissingMediaTally() : outer_(t_missing_tally) { t_missing_tally = &paths; }
MissingMediaTally::~MissingMediaTally() { t_missing_tally = outer_; }

// One path gets the full notice for a single file. With three, the text names the first and adds
// "and 2 more".
std::string MissingMediaTally::Notice(const std::string& source) const {
  if (paths.empty()) return std::string();
  if (paths.size() == 1) return MissingMediaNotice(paths.front());
  const size_t slash = paths.front().find_last_of('/');
  const std::string first = slash == std::string::npos ? paths.front() : paths.front().substr(slash + 1);
  return std::to_string(paths.size()) + " files of " + source + " are missing: " + first + " and " +
         std::to_string(paths.size() - 1) + " more. Relink Missing Media... finds where they went.";
}

// All three must hold: a file that is there but unreadable is not missing, and neither is a
// sequence whose frames were found although the path itself is not there.
bool MediaFileMissing(const MediaProbe& probe, const std::string& path) {
  return !probe.ok && probe.frames < 1 && NothingAt(path);
}

// Fills the row from the name alone; whether it is a movie is a guess by extension that the probe
// may overturn.
PlaylistItem MakeItemForPath(const std::string& path) {
  PlaylistItem row;
  row.path = NormalizePath(path);
  row.display_name = StemOf(row.path);
  row.version_tag = ExtractVersion(row.display_name);
  const std::string ext = ExtensionOf(row.path);
  row.is_video = !ext.empty() && IsVideoExtension(ext);
  // Index 1 is the 24.0 of FpsPresetIndexFor's table and must agree with custom_fps below.
  row.target_fps_idx = 1;
  row.custom_fps = 24.0f;
  return row;
}

namespace {
std::mutex g_probe_override_mut;
MediaProbeOverride g_probe_override;
}  // namespace

void SetMediaProbeOverride(MediaProbeOverride probe) {
  std::lock_guard<std::mutex> lk(g_probe_override_mut);
  g_probe_override = std::move(probe);
}

// The order decides the result: an override replaces everything, then an armed sniff may take
// over, then a file without an extension may prove to be a movie, and only then is the path
// treated as a picture or sequence.
MediaProbe ProbeMediaForPlaylist(const std::string& path, bool is_video) {
  {
    std::lock_guard<std::mutex> lk(g_probe_override_mut);
    // Called with its mutex held, so an override must not call SetMediaProbeOverride.
    if (g_probe_override) return g_probe_override(path, is_video);
  }
  MediaProbe probe;
  if (SniffArmed(path, probe)) return probe;
  // SniffArmed may have written to probe and still returned false, so it starts blank again.
  probe = MediaProbe();
  if (!is_video && ExtensionlessMovie(path)) is_video = true;
  probe.is_video = is_video;
  if (is_video) return OpenMovieFacts(path);
  probe.ok = true;
  std::error_code ec;
  // For something that is not a regular file, ok stays true with 0 frames, which keeps
  // MediaFileMissing from calling it missing.
  const auto st = std::filesystem::status(path, ec);
  if (path.find('\0') != std::string::npos || (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)))
    return probe;  // a folder, pipe or device is no picture
  const std::vector<std::string> files = DetectSequence(path);
  if (files.size() <= 1 && NothingAt(path)) {
    // Not there, and no frames of its sequence either: a missing row, not a
    // picture of one frame.
    probe.ok = false;
    return probe;
  }
  probe.frames = static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX));
  if (!files.empty()) probe.first_file = files.front();
  // Only a lone still is turned; a sequence keeps rotation 0.
  if (files.size() == 1) probe.rotation = StillQuarterTurnsOfFile(files.front());
  return probe;
}

// Builds the complete row without touching the playlist. The notice goes to notice_out in every
// case but a rendered SWF; a missing file is also told through HandMissing, so an active tally can
// gather it.
PlaylistItem BuildProbedRow(const std::string& caller_path, std::string* notice_out) {
  PlaylistItem row = MakeItemForPath(caller_path);
  std::string probe_path = caller_path;
  if (row.is_video && IsSwfPath(row.path)) {
    FFmpegDecoder dec;
    // FFmpeg is tried first: an SWF it can open goes on below as an ordinary movie, and only the
    // others are handed to the rasterizer.
    if (!OpenableAsFile(row.path) || !dec.Open(row.path, 1, 1.0f, false)) {
      std::string first, error;
      int32_t frames = 0;
      double fps = 0.0;
      if (g_swf_rasterizer && g_swf_rasterizer(row.path, &first, &frames, &fps, &error)) {
        // The row now points at the rendered pictures, so the original path is kept here before it
        // is overwritten.
        row.source_swf = row.path;
        row.path = NormalizePath(first);
        row.is_video = false;
        row.duration_frames = frames;
        row.custom_fps = static_cast<float>(fps);
        row.target_fps_idx = FpsPresetIndexFor(fps);
        SequenceLogic::NextAddSingleFrame() = SequenceLogic::NextAddRow();
        return row;
      }
      // Falls through to the ordinary probe, so the file still gets a row and a notice.
      std::printf("[Playlist] SWF not rendered: %s\n", error.empty() ? "no renderer" : error.c_str());
    }
  }
  row.single_frame = DecideSingleFrame(row.path, row.is_video);
  ArmContentSniff(probe_path);
  const MediaProbe probe = ProbeMediaForPlaylist(probe_path, row.is_video);
  row.is_video = probe.is_video;
  FillRowFromProbe(row, probe);
  ContentFound found;
  const bool have = TakeContentFound(probe_path, found);
  const bool missing = MediaFileMissing(probe, probe_path);
  const std::string notice =
      missing ? MissingMediaNotice(probe_path) : NoticeForAdd(have ? &found : nullptr, probe.is_video, probe.ok, probe_path);
  if (notice_out) *notice_out = notice;
  if (missing) HandMissing(probe_path);
  else HandNotice(notice);
  return row;
}

// The lock is held from the probe to the last step, so the index passed on is still that of the
// new row. It is recursive, which lets the steps below lock it again.
void PlaylistManager::AddToPlaylist(const std::string& path, const std::string& session_id, bool thumbnail) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  PlaylistItem row = BuildProbedRow(path, nullptr);
  // Taken from the finished row, since a rendered SWF has changed the path.
  const std::string normalized = row.path;
  if (row.duration_frames < 1 && NothingAt(normalized)) MarkMediaMissing(normalized);
  else ForgetMediaMissing(normalized);  // there again since it was listed
  rows_.push_back(std::move(row));
  rows_revision.fetch_add(1);
  FinishAddingItem(rows_.size() - 1, path, normalized, session_id, thumbnail);
}

// The common end of both ways to add a row. It comes after the row is filled, so listeners, the
// thumbnail request and the autosave see its final facts.
void PlaylistManager::FinishAddingItem(size_t index, const std::string&, const std::string& normalized,
                                       const std::string&, bool thumbnail) {
  if (index >= rows_.size()) return;
  ResolveThumbnailColorSpaceForItem(rows_[index]);
  kept_notes_match_pending = true;
  {
    // Filed into the version matrix once the playlist lock is released.
    std::lock_guard<std::mutex> lk(ingest_mut_);
    pending_ingests_.push_back(rows_[index].path);
  }
  NotifyItemAdded(index, rows_[index]);
  if (thumbnail) RequestPlaylistThumbnail(static_cast<int32_t>(index), normalized);
  AutoSave();
}

std::function<void(const std::string&)>& MatrixIngestHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::function<void(const std::string&, const PlaylistItem&)>& MatrixRelinkHook() {
  static std::function<void(const std::string&, const PlaylistItem&)> hook;
  return hook;
}

// Call this without the playlist lock. The queue is swapped out under its own mutex and the hook
// runs after it, so the hook may add rows itself. With no hook set, the queued paths are dropped.
void PlaylistManager::FlushMatrixIngests() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lk(ingest_mut_);
    paths.swap(pending_ingests_);
  }
  const auto& hook = MatrixIngestHook();
  if (!hook) return;
  for (const auto& p : paths) hook(p);
}

// Lists the row without opening the file for its frame count or rate. The sniff is armed here so
// that the later probe looks at the bytes, and the notice, thumbnail and autosave wait for
// CompleteUnprobed.
int32_t PlaylistManager::AddUnprobed(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  ArmContentSniff(path);
  rows_.push_back(MakeItemForPath(path));
  PlaylistItem& row = rows_.back();
  row.single_frame = DecideSingleFrame(row.path, row.is_video);
  rows_revision.fetch_add(1);
  kept_notes_match_pending = true;
  ResolveThumbnailColorSpaceForItem(row);
  return static_cast<int32_t>(rows_.size() - 1);
}

// Rows may have moved or gone while the probe ran, so the index is only a hint. It counts if the
// path there still matches; otherwise the first row with this path and no frames is used, and
// without one the result is dropped.
void PlaylistManager::CompleteUnprobed(int32_t index, const std::string& path, const MediaProbe& landed,
                                       const std::string& session_id, bool thumbnail) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const std::string norm = NormalizePath(path);
  size_t at = rows_.size();
  if (index >= 0 && static_cast<size_t>(index) < rows_.size() && rows_[static_cast<size_t>(index)].path == norm) {
    at = static_cast<size_t>(index);
  } else {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].path == norm && rows_[i].duration_frames == 0) {
        at = i;
        break;
      }
  }
  if (at == rows_.size()) return;
  MediaProbe probe = landed;
  ContentFound found;
  const bool have = TakeContentFound(norm, found);
  // If the bytes overruled the name, the sniff's finding outranks the facts that landed.
  if (have && found.took_over) probe = found.probe;
  // A probe may find a movie the name did not promise (no extension).
  rows_[at].is_video = probe.is_video;
  FillRowFromProbe(rows_[at], probe);
  if (MediaFileMissing(probe, norm)) {
    MarkMediaMissing(norm);  // its callers said "File not found" before they added it
  } else {
    HandNotice(NoticeForAdd(have ? &found : nullptr, probe.is_video, probe.ok, path));
  }
  FinishAddingItem(at, path, norm, session_id, thumbnail);
}

void AddToPlaylist(const std::string& path) {
  // When the render starts in the background, nothing is added by this call, so callers cannot
  // count on a new row.
  if (SwfNeedsRender(path) && StartSwfRenderInBackground(path, 0)) return;
  g_playlist.AddToPlaylist(path, std::string(), true);
  // The member function has released the playlist lock by now, as the flush needs.
  g_playlist.FlushMatrixIngests();
}

// A path that is already listed gives its own row instead of a duplicate. A new one is listed
// without a probe, except for an SWF, which takes the full add because it may need rendering.
int32_t EnsurePlaylistIndexForPath(const std::string& path_in) {
  const std::string path = NormalizePath(path_in);
  const int32_t found = FindPlaylistIndexForPath(g_playlist, path);
  if (found >= 0) return found;
  if (IsSwfPath(path)) {
    const size_t before = g_playlist.size();
    AddToPlaylist(path);
    if (g_playlist.size() > before) return static_cast<int32_t>(g_playlist.size() - 1);
    // The playlist did not grow, perhaps because a render is still running, so the result of the
    // lookup stands.
    return FindPlaylistIndexForPath(g_playlist, path);
  }
  const int32_t index = g_playlist.AddUnprobed(path);
  g_unprobed_item_paths[g_playlist[static_cast<size_t>(index)].path] = false;
  return index;
}

// Starts the probe once for a path: unknown paths and those already requested return early.
void EnsureUnprobedItemIsProbed(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_playlist.size()) return;
  std::string path;
  bool movie = false;
  {
    // Path and kind are copied out so that the lock is not held while the probe is started.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    path = g_playlist[static_cast<size_t>(index)].path;
    movie = g_playlist[static_cast<size_t>(index)].is_video;
  }
  auto it = g_unprobed_item_paths.find(path);
  if (it == g_unprobed_item_paths.end() || it->second) return;
  it->second = true;
  SequenceLogic::ClipProbeRequest req;
  // ApplyLandedClipProbes refuses generation 0 for a switch, so this result fills the row but
  // cannot be taken for the answer to a switch.
  req.generation = 0;
  req.row = index;
  req.path = path;
  req.is_movie = movie;
  req.detect_sequence = !movie;
  req.read_picture_spec = false;
  req.probe_facts = true;
  req.spec_from_first_frame = true;
  SequenceLogic::StartClipProbe(std::move(req));
}

namespace {
std::function<bool()> g_switch_wait_allowed;
}

void SetSwitchProbeWaitAllowed(std::function<bool()> allowed) { g_switch_wait_allowed = std::move(allowed); }

// Success is judged by growth: the new row's index is the old size. A background SWF render adds
// nothing yet and gives false.
bool AddPathAndShow(const std::string& path) {
  const size_t before = g_playlist.size();
  AddToPlaylist(path);
  if (g_playlist.size() <= before) return false;
  LoadPlaylistItem(static_cast<int32_t>(before), false);
  return true;
}

// Empties the queue of finished probes. One result can serve three purposes: complete a listed
// row, store a sequence's listing, and answer the switch that is waiting.
void ApplyLandedClipProbes() {
  if (g_switch_probe_waiting && g_switch_wait_allowed && g_switch_wait_allowed()) {
    // The wait ends 20 ms after the switch began: 12 ms into it, at most 8 ms are left. Past that,
    // nothing is waited for and the probe lands in a later call.
    const double since = SecondsSinceStart() - g_switch_hold.started_at;
    if (since >= 0.0 && since < 0.02) {
      // A short wait lets a quick probe land in the switch's own frame.
      std::unique_lock<std::mutex> lk(g_clip_probe_answered.mutex);
      g_clip_probe_answered.cv.wait_for(lk, std::chrono::duration<double>(0.02 - since),
                                        [] { return g_clip_probe_results.queue.size_approx() > 0; });
    }
  }
  SequenceLogic::ClipProbeResult r;
  while (g_clip_probe_results.try_pop(r)) {
    if (r.facts_probed) {
      auto it = g_unprobed_item_paths.find(r.path);
      if (it != g_unprobed_item_paths.end()) {
        // Erased before the rows are completed, so a second result for the path does not add its
        // notices and thumbnails again.
        g_unprobed_item_paths.erase(it);
        MediaProbe p;
        p.is_video = r.is_movie;
        p.ok = r.facts_ok;
        p.frames = r.frame_count;
        p.fps = r.fps;
        p.rotation = r.quarter_turns;
        if (!r.frames.empty()) p.first_file = r.frames.front();
        // A negative row becomes 0, which is harmless because CompleteUnprobed checks the path
        // there before using it.
        const int32_t row = r.row < 0 ? 0 : r.row;
        g_playlist.CompleteUnprobed(row, r.path, p, std::string(), true);
        for (const int32_t same : TakeSameMediaRows(r.path, row))
          g_playlist.CompleteUnprobed(same, r.path, p, std::string(), true);
      }
    }
    if (!r.frames.empty()) g_probed_listings[r.path] = r.frames;
    // A result from an earlier switch carries an older generation and must not change the one now
    // waiting.
    if (r.generation == g_switch_probe_generation && r.generation != 0 && g_switch_probe_waiting) {
      if (!r.is_movie && r.sequence_detected && g_switch_uses_listing) g_dropped_sequence = r.frames;
      g_switch_par_probed = r.spec_read;
      if (r.spec_read) {
        g_switch_par = r.pixel_aspect;
        // The resolutions count only when the stated aspect is exactly 1 and both are known. With
        // x 72 and y 144 the aspect becomes 2; a ratio within one percent of 1, such as 299/300,
        // is taken as rounding and left square.
        if (r.pixel_aspect == 1.0f && r.x_resolution > 0.0f && r.y_resolution > 0.0f) {
          const float q = r.y_resolution / r.x_resolution;
          if (std::fabs(q - 1.0f) > 0.01f) g_switch_par = q;
        }
      }
      g_switch_probe_waiting = false;
      if (g_switch_t0 > 0.0)
        LogMsg("[Switch] probe landed after " +
               std::to_string(static_cast<int64_t>((SecondsSinceStart() - g_switch_t0) * 1000.0)) + " ms");
    }
  }
  PumpRowProbes();
  g_playlist.FlushMatrixIngests();
}

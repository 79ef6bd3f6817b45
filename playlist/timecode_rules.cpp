/*
 * Decides whether a clip's timecode counts in drop-frame and formats frames accordingly. The rate
 * is tested first, then the file's own metadata, then the caller's fallback. What a file says is
 * looked up in the memo, then in the clip media store, then in the loaded clip's metadata. No
 * lookup holds the memo's mutex while it takes the playlist lock, which keeps callers that already
 * hold the playlist lock from deadlocking.
 */
#include "playlist/timecode_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/core/timecode.h"
#include "media/clip_media_store.h"
#include "media/decode_workers.h"
#include "playlist/playlist_manager.h"

std::atomic<bool> g_timecode_drop_frame{false};
TimecodeAnswerCache g_timecode_answers;
std::mutex g_timecode_answers_mut;

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// -1 when the packed time word cannot be read.
int SmpteWordAnswer(const std::string& value) {
  const char* begin = value.c_str();
  char* end = nullptr;
  errno = 0;
  const long long word = std::strtoll(begin, &end, 10);
  // Text without leading digits or out of range is unreadable; anything after the digits is
  // ignored.
  if (end == begin || errno == ERANGE) return -1;
  // Bit 6 is the drop-frame flag: 64 answers 1, 63 answers 0.
  return (word & 0x40) ? 1 : 0;
}

int TimecodeTextAnswer(const std::string& value) {
  // The last separator decides: "01:00:00;00" answers 1 and "01:00:00:00" answers 0. Text with
  // nothing after that separator gives no answer.
  const std::size_t at = value.find_last_of(":;.");
  if (at == std::string::npos || at + 1 == value.size()) return -1;
  return value[at] == ':' ? 0 : 1;
}

bool IsDrop(int file_answer, bool fallback) { return file_answer == 0 || file_answer == 1 ? file_answer == 1 : fallback; }

}  // namespace

bool TimecodeRateCanDrop(double rate) {
  return std::fabs(rate - 30000.0 / 1001.0) < 0.01 || std::fabs(rate - 60000.0 / 1001.0) < 0.01;
}

int FileTimecodeDropFrame(const std::map<std::string, std::string>& metadata) {
  for (const auto& [key, value] : metadata) {
    const std::string k = Lower(key);
    int answer = -1;
    if (k == "smpte:timecode") {
      answer = SmpteWordAnswer(value);
    } else if (k == "timecode") {
      answer = TimecodeTextAnswer(value);
    }
    // An unreadable value does not end the search, as a later key may still answer.
    if (answer >= 0) return answer;
  }
  return -1;
}

std::string CurrentRowMediaPath() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const int32_t cur = g_current_playlist_idx.load();
  if (cur < 0 || static_cast<std::size_t>(cur) >= g_playlist.size()) return {};
  return g_playlist[static_cast<std::size_t>(cur)].path;
}

int TimecodeFileSaysForPath(const std::string& path) {
  // Read before the facts are looked up: if the store changes meanwhile, the check at the end
  // fails and an old answer is not filed under the new version.
  const std::uint64_t version = g_clip_media_store.version.load();
  {
    std::lock_guard<std::mutex> lock(g_timecode_answers_mut);
    TimecodeAnswerCache& m = g_timecode_answers;
    if (!m.filled || m.version != version) {
      m.answers.clear();
      m.filled = true;
      m.version = version;
    }
    const auto hit = m.answers.find(path);
    if (hit != m.answers.end()) return hit->second;
  }
  // The miss is answered without the memo's mutex: a thread holding the
  // playlist lock may be waiting on the memo.
  if (path.empty()) return -1;  // no clip: nothing to remember
  int answer = -1;
  ClipMediaMeta facts;
  if (g_clip_media_store.TryRestore(path, facts)) {
    answer = FileTimecodeDropFrame(facts.metadata);
  } else {
    std::map<std::string, std::string> current;
    bool is_current = false;
    {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      const int32_t cur = g_current_playlist_idx.load();
      // The loaded metadata is used only when the current row has this very path; otherwise it
      // would describe another clip. It is copied so that parsing happens after both locks are
      // released.
      if (cur >= 0 && static_cast<std::size_t>(cur) < g_playlist.size() &&
          g_playlist[static_cast<std::size_t>(cur)].path == path) {
        std::lock_guard<std::mutex> meta_lock(g_video_metadata_mut);
        current = g_video_metadata;
        is_current = true;
      }
    }
    if (is_current) answer = FileTimecodeDropFrame(current);
  }
  // An answer of -1 is remembered too, until the version moves on. If another thread stored an
  // answer first, emplace keeps that one.
  std::lock_guard<std::mutex> lock(g_timecode_answers_mut);
  TimecodeAnswerCache& m = g_timecode_answers;
  // Facts recorded meanwhile emptied the memo: this answer may be older.
  if (m.filled && m.version == version) m.answers.emplace(path, answer);
  return answer;
}

bool TimecodeIsDropFrameForPath(const std::string& path, double rate) {
  if (!TimecodeRateCanDrop(rate)) return false;
  return IsDrop(TimecodeFileSaysForPath(path), g_timecode_drop_frame.load());
}

bool TrackATimecodeIsDropFrame(double rate) { return TimecodeIsDropFrameAsked(g_timecode_drop_frame.load(), rate); }

bool TimecodeIsDropFrameAsked(bool asked, double rate) {
  if (!TimecodeRateCanDrop(rate)) return false;
  // The playlist lock taken for the path is released again before the memo is consulted.
  return IsDrop(TimecodeFileSaysForPath(CurrentRowMediaPath()), asked);
}

std::string ClipTimecode(const std::string& path, std::int64_t frame, double rate) {
  return SmpteTimecode(frame, rate, TimecodeIsDropFrameForPath(path, rate));
}

std::string FrameToTimecode(std::int64_t frame, double rate) {
  return SmpteTimecode(frame, rate, TrackATimecodeIsDropFrame(rate));
}

std::string ShortTimecodeOf(const std::string& full) {
  // "00:00:51:12" is cut to "00:00:51" and then to "00:51"; "01:00:00;00" becomes "01:00:00". One
  // leading "00:" at most is removed, so minutes stay even when zero.
  const std::size_t at = full.find_last_of(":;");
  std::string rest = at == std::string::npos ? full : full.substr(0, at);
  if (rest.compare(0, 3, "00:") == 0) rest.erase(0, 3);
  return rest;
}

std::string FrameToShortTimecode(std::int64_t frame, double rate) { return ShortTimecodeOf(FrameToTimecode(frame, rate)); }

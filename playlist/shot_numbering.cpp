/*
 * Gathers what a shot's first frame number depends on, then resolves it in a fixed order: the
 * row's own start frame, the digits of its first file, the default. Row reads take the playlist
 * lock, which is recursive, so nested calls from a holder work. Track A's numbering is memoised
 * against the interface frame counter, so a change of start frame has to forget that memo.
 */
#include "playlist/shot_numbering.h"

#include "media/frame_numbers.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"

std::atomic<int32_t> g_default_start_frame{1001};
OncePerFrame<ShotNumbering> g_track_a_numbering;

namespace {
std::function<int64_t()> g_frame_counter;
}

void SetInterfaceFrameCounter(std::function<int64_t()> counter) { g_frame_counter = std::move(counter); }

ShotNumbering ShotNumberingForRow(int32_t r) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  ShotNumbering n;
  n.default_start_frame = g_default_start_frame.load();
  // An out-of-range row still yields usable numbering: no start frame and no digits, so
  // ShotFirstNumber falls through to the default.
  if (r < 0 || static_cast<size_t>(r) >= g_playlist.size()) return n;
  PlaylistItem& row = g_playlist[static_cast<size_t>(r)];
  n.start_frame = row.start_frame;
  n.is_video = row.is_video;
  if (row.is_video) return n;
  bool from_track = false;
  if (r == g_current_playlist_idx.load() && !g_sequence_store_a.Empty()) {
    const std::string first = g_sequence_store_a.First();
    if (DropSequenceKey(first) == DropSequenceKey(row.path)) {
      n.digits = FrameNumberDigitsOfPath(first);
      // Kept on the row so the digits of the loaded sequence still serve once another row becomes
      // current.
      row.first_frame_digits = n.digits;
      from_track = true;
    }
  }
  if (!from_track) n.digits = !row.first_frame_digits.empty() ? row.first_frame_digits : FrameNumberDigitsOfPath(row.path);
  return n;
}

ShotNumbering ShotNumberingForTrackA() {
  const int32_t cur = g_current_playlist_idx.load();
  if (cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) return ShotNumberingForRow(cur);
  ShotNumbering n;
  n.is_video = g_is_video.load();
  n.default_start_frame = g_default_start_frame.load();
  if (!n.is_video) {
    const std::string first = g_sequence_store_a.Empty() ? std::string() : g_sequence_store_a.First();
    if (!first.empty()) n.digits = FrameNumberDigitsOfPath(first);
  }
  return n;
}

const ShotNumbering& TrackANumbering() {
  const bool have_interface = static_cast<bool>(g_frame_counter);
  return g_track_a_numbering.Read(have_interface, have_interface ? g_frame_counter() : -1,
                                  [] { return ShotNumberingForTrackA(); });
}

void ForgetTrackANumbering() { g_track_a_numbering.frame = -1; }

int32_t ShotFirstNumber(const ShotNumbering& n) {
  if (n.start_frame >= 0) return n.start_frame;
  if (n.is_video || n.digits.empty()) return n.default_start_frame;
  // Leading zeros drop out, so "0086" gives 86. The range test runs after each digit, so v stays
  // far below the int64 limit, and "2147483648" gives the default instead of wrapping.
  int64_t v = 0;
  for (char c : n.digits) {
    if (c < '0' || c > '9') return n.default_start_frame;
    v = v * 10 + (c - '0');
    if (v >= 2147483648LL) return n.default_start_frame;
  }
  return static_cast<int32_t>(v);
}

int32_t CurrentShotStartFrame() {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const int32_t cur = g_current_playlist_idx.load();
  if (cur < 0 || static_cast<size_t>(cur) >= g_playlist.size()) return -1;
  return g_playlist[static_cast<size_t>(cur)].start_frame;
}

bool SetCurrentShotStartFrame(int32_t v) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const int32_t cur = g_current_playlist_idx.load();
  if (cur < 0 || static_cast<size_t>(cur) >= g_playlist.size()) return false;
  if (v > 10000000) v = 10000000;
  // Any negative value is stored as -1, which ShotFirstNumber reads as no start frame of its own;
  // 0 remains a valid start.
  if (v < 0) v = -1;
  PlaylistItem& row = g_playlist[static_cast<size_t>(cur)];
  if (row.start_frame != v) g_review_dirty = true;
  row.start_frame = v;
  ForgetTrackANumbering();
  return true;
}

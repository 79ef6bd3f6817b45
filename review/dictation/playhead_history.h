// The on-screen history: which row and frame were shown when, so a phrase is
// placed on the frame that was on screen when it began, not when it was heard.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Playhead {

struct HistoryEntry {
  std::int64_t ns = 0;  // steady clock
  std::int32_t row = -1;
  std::int32_t media_frame = 0;
  std::int32_t shown_frame = 0;
};

inline constexpr std::size_t kHistorySize = 4096;

struct PlayheadHistory {
  std::mutex mutex;
  std::array<HistoryEntry, kHistorySize> ring{};
  std::size_t head = 0;  // where the next entry goes
  std::size_t count = 0;
};

struct HistoryFeeder {
  bool started = false;
  std::uint64_t playlist_change = 0;
};

// The shown frame number: the shot's first number plus the media frame,
// capped at the largest 32-bit value.
std::int32_t ShownNumber(std::int32_t first_number, std::int32_t media_frame);

// Appends when the history is empty, or the newest entry is not later than
// `now_ns` and differs in row or frames; the oldest goes at 4,096 entries.
// Takes the history's mutex.
void NoteShown(PlayheadHistory& h, std::int64_t now_ns, std::int32_t row, std::int32_t media_frame,
               std::int32_t shown_frame);
// The newest entry not later than `ns`; none when the history is empty or
// `ns` is before its oldest entry.
std::optional<HistoryEntry> ShownAt(PlayheadHistory& h, std::int64_t ns);
void Clear(PlayheadHistory& h);

}  // namespace Playhead

extern Playhead::PlayheadHistory g_dictation_ring;
extern Playhead::HistoryFeeder g_dictation_ring_feeder;

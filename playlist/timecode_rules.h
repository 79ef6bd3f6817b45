// Frames as timecode text, and whether a clip counts in drop-frame: only the
// NTSC rates can; for those the clip's own file decides, and the user's
// preference only when the file says nothing. What a file says is memoised
// per path until the clip media facts store changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

// The preference for clips whose file says nothing.
extern std::atomic<bool> g_timecode_drop_frame;

// Within 0.01 of 30000/1001 or 60000/1001.
bool TimecodeRateCanDrop(double rate);

// -1 the metadata says nothing, 0 non-drop, 1 drop-frame.
int FileTimecodeDropFrame(const std::map<std::string, std::string>& metadata);

struct TimecodeAnswerCache {
  std::unordered_map<std::string, int> answers;  // by path as the caller spells it
  bool filled = false;
  std::uint64_t version = 0;  // of g_clip_media_store when filled
};
extern TimecodeAnswerCache g_timecode_answers;
extern std::mutex g_timecode_answers_mut;

// Callers hold neither the memo's nor the clip media store's mutex. The
// playlist lock may be held: the memo's mutex is never held while it is taken.
int TimecodeFileSaysForPath(const std::string& path);
bool TimecodeIsDropFrameForPath(const std::string& path, double rate);
// The same for the current playlist row (track A), with the preference or
// the caller's `asked` default for a file that says nothing.
bool TrackATimecodeIsDropFrame(double rate);
bool TimecodeIsDropFrameAsked(bool asked, double rate);

std::string ClipTimecode(const std::string& path, std::int64_t frame, double rate);
// Of the current row's clip.
std::string FrameToTimecode(std::int64_t frame, double rate);
// No frame field and no leading zero hours: "00:51", "01:00:00".
std::string FrameToShortTimecode(std::int64_t frame, double rate);
// The short form of a full timecode text.
std::string ShortTimecodeOf(const std::string& full);

// The current playlist row's media path, empty when there is none.
std::string CurrentRowMediaPath();

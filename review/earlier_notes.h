// Notes of earlier reviews of a shot, as the pipeline client on the
// automation channel sends them: the answer's records and its strict
// reading, the events that ask and close, the store of what each playlist
// row asked and received, and the timeline marks made from its cards.
// Everything here runs on the UI thread; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace earlier_notes {

inline constexpr int kPageLimit = 20;       // cards per answer
inline constexpr std::size_t kMaxCards = 200;  // cards kept per row
inline constexpr double kAnswerTimeout = 30.0;  // seconds

struct Thumb {
  std::string path;
  bool has_frame = false;
  std::int64_t frame = 0;
  std::string caption;
};

struct Reply {
  std::string author;
  std::string created_at;
  std::string text;
  std::string head;
};

struct Card {
  std::string id;
  int kind = 0;  // 0 note, 1 correction
  std::string version;
  int verdict = -1;  // -1 none, 0 Pending, 1 Approved, 2 Not Approved
  std::string category;
  bool has_color = false;
  std::uint8_t red = 0, green = 0, blue = 0;
  bool done = false;
  std::string author;
  std::string created_at;
  std::string text;
  std::vector<Thumb> thumbnails;
  std::vector<Reply> replies;
  std::string meta_line;
  std::string replies_label;
};

struct Answer {
  std::string key;
  std::int64_t row = 0;
  std::string cursor;
  std::string next_cursor;
  std::string error;
  bool failed = false;
  std::vector<Card> cards;
  bool has_total = false;
  std::int64_t total = 0;
};

struct RulerMark {
  std::int32_t frame = 0;
  std::string tip;
};

struct RowNotes {
  std::string key;
  std::vector<Card> cards;
  std::string next_cursor;
  bool answered = false;
  bool in_flight = false;
  std::string asked_cursor;
  double asked_at = 0.0;
  int state = 0;  // 0 fine, 1 no answer in time, 2 client error, 3 unreadable answer
  std::string retry_cursor;
  std::string error_text;
  bool shown = false;
  bool open = false;
  std::uint64_t revision = 0;
  bool has_total = false;
  std::int64_t total = 0;
  std::vector<RulerMark> marks;
  std::uint64_t marks_revision = ~std::uint64_t(0);
  std::string marks_version;
  std::set<std::string> fixed;
};

struct Store {
  bool essential_open = false;
  std::map<std::string, RowNotes> rows;          // media path -> record
  std::map<std::string, std::string> path_by_key;  // request key -> media path
  std::string essential_path;
  std::uint64_t next_key = 1;
  int open_requests = 0;

  // Reads an "earlier-notes" command and takes its page in; the reply to send.
  nlohmann::json TakeAnswer(const nlohmann::json& request);
};

// "Show Older" and "Try Again" may be offered for this record.
bool CanShowOlder(const RowNotes& r);
bool CanRetry(const RowNotes& r);

// Requests in flight for longer than the time-out end as unanswered
// (state 1); the number of requests that ended.
int TimeOutRequests(Store& store, double now);

bool IsIsoDateTime(std::string_view text);
bool HasPictureExtension(std::string_view path);
std::string CardMetaLine(const Card& card);
std::string ReplyHead(const Reply& reply);
std::string ThumbCaption(const Thumb& thumb);

nlohmann::json RequestEvent(const std::string& key, std::int32_t row, const std::string& cursor,
                            const nlohmann::json& tracking);
nlohmann::json ClosedEvent(const std::vector<std::string>& keys);

// Empty when the answer is sound, else its first problem.
std::string ParseAnswer(const nlohmann::json& value, Answer& answer);

// The row's marks by frame, one per frame, from the cards that are not done,
// not fixed and of a version before `version`.
std::vector<RulerMark> RulerMarksOf(const std::vector<Card>& cards, const std::string& version,
                                    const std::set<std::string>* fixed);

namespace detail {
bool Has(const nlohmann::json& object, const char* key);
// Empty on success (`out` filled), else the problem, beginning `prefix` + key.
std::string Text(const nlohmann::json& object, const char* key, std::size_t limit, const std::string& prefix,
                 std::string& out, bool required);
std::string ReadCard(const nlohmann::json& value, std::size_t index, Card& card);
}  // namespace detail

}  // namespace earlier_notes

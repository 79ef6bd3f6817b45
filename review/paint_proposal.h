// Guest drawing proposals in a live session: the message records, their
// builders and lenient readers, the per-sender token buckets, the seat and
// session budgets of stroke points with the frame ceiling, and the words of
// the refusal codes. Pure records and functions; the UI thread owns them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "review/annotation.h"

namespace PaintProposal {

// The largest proposal number a sender may use (2^53 - 1).
constexpr std::int64_t kMaxSeq = 9007199254740991LL;

// Which frame of which shot a proposal or decision is about, and who sent it.
struct Target {
  std::string sender_id;
  bool is_host = false;
  std::int32_t track_idx = 0;
  std::int32_t frame = 0;
  std::string path;
  std::string name;
};

struct Proposal {
  Target target;
  std::vector<AnnotationStroke> strokes;
  std::int64_t seq = 0;  // 0 when the message had none
};

struct Decision {
  Target target;
  bool keep = false;
};

struct Refusal {
  std::string target_id;
  std::vector<std::int64_t> seqs;
  std::string reason;
};

// A refusal as a proposing seat reads it ("sender_id" is the driver's).
struct HeardRefusal {
  std::string sender_id;
  Refusal refusal;
};

// The nine header keys of a proposal or decision; the caller adds the rest.
nlohmann::json TargetJson(const std::string& type, const std::string& session_id, const std::string& sender_id,
                          double timestamp, bool is_host, int track_idx, int frame, const std::string& path,
                          const std::string& name);
// One "paint_refusal" under 512 bytes naming at most the 16 newest numbers;
// empty when there is nothing to send.
std::string RefusalWire(const std::string& session_id, const std::string& sender_id, double timestamp,
                        const std::string& target_id, std::vector<std::int64_t> seqs, const std::string& reason);
// "sender_id" when it is a text of at most 256 bytes, else empty.
std::string SenderOf(const nlohmann::json& msg);
// Each reader fills `bad` with the first bad field's name on failure and
// never throws.
bool ReadTarget(const nlohmann::json& msg, Target& out, std::string* bad = nullptr);
bool ParseProposal(const nlohmann::json& msg, Proposal& out, std::string* bad = nullptr);
bool ReadDecision(const nlohmann::json& msg, Decision& out, std::string* bad = nullptr);
bool ReadRefusal(const nlohmann::json& msg, HeardRefusal& out, std::string* bad = nullptr);
// Whether one stroke object is within what a proposal may carry.
bool ValidStrokeJson(const nlohmann::json& stroke);
// The sentence shown to a refused seat; empty for codes never sent.
std::string RefusalWords(const std::string& code);

namespace detail {
bool BadBool(const nlohmann::json& msg, const char* key);
bool BadInt(const nlohmann::json& msg, const char* key, std::int64_t lo, std::int64_t hi);
bool BadNumber(const nlohmann::json& msg, const char* key, double lo, double hi);
bool TextField(const nlohmann::json& msg, const char* key, size_t limit, std::string& out);
}  // namespace detail

// A token bucket per sender; at most 64 senders.
struct SenderRate {
  struct Bucket {
    std::string sender_id;
    double tokens = 0.0;
    double last = 0.0;
  };
  std::vector<Bucket> buckets;
  double per_second = 4.0;
  double burst = 8.0;
};

struct Rates {
  SenderRate proposals{{}, 4.0, 8.0};
  SenderRate host_decisions{{}, 20.0, 40.0};
};

constexpr size_t kMaxSenders = 64;
constexpr double kIdleSeconds = 60.0;

// "" when the message may go on, else "sender_id", "unknown" or "rate".
std::string Screen(SenderRate& rate, const std::string& sender_id, bool is_seat, double now);

constexpr std::int64_t kSeatPoints = 200000;
constexpr std::uint64_t kSessionPoints = 12800000;
constexpr size_t kFrameStrokes = 200;
constexpr std::uint64_t kFramePoints = 16000;

struct SeatBudget {
  struct SeatCount {
    std::string sender_id;
    std::int64_t points = 0;
    bool gone = false;
    double last = 0.0;
  };
  std::vector<SeatCount> seats;
  std::uint64_t total_points = 0;
  // The record a new seat may take over: a departed one, else one idle for
  // a minute; -1 for none.
  int Place(double now) const;
};

struct Placement {
  std::string refusal;  // "" placed, "budget" or "full"
  int added = 0;
  std::uint64_t points = 0;
};

// Places the proposal's new strokes on its frame as one undo step and
// charges a guest sender; the host is limited by the frame ceiling alone.
Placement AddToFrame(SeatBudget& budget, FrameAnnotationMap& frames, const Proposal& proposal, double now);

struct RefusalPacer {
  struct SeatRefusals {
    std::string sender_id;
    double last_sent = 0.0;
    std::vector<std::int64_t> seqs;
    bool budget = false;
    bool driver_only = false;
  };
  std::vector<SeatRefusals> seats;
};

struct SentProposal {
  std::int64_t seq = 0;
  Target target;
  AnnotationStroke stroke;
};

// The proposals a guest sent that were not refused: the 16 newest.
struct SentLog {
  static constexpr size_t kKept = 16;
  std::vector<SentProposal> entries;
  void Add(SentProposal p);
  // Takes out the entry of `seq`; false when it is not kept.
  bool Take(std::int64_t seq, SentProposal& out);
};

}  // namespace PaintProposal

namespace PaintRule {
// One "paint_rule" under 512 bytes, or empty.
std::string RuleWire(const std::string& session_id, const std::string& sender_id, double timestamp,
                     bool driver_only);
}  // namespace PaintRule

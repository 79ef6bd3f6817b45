/*
 * Checks JSON messages about proposed strokes, limits how often senders are heard and adds
 * accepted strokes to frames. The readers build a local value and move it to `out` once every
 * check has passed, so a failed read leaves `out` alone and names the bad field. Screen keeps a
 * token bucket per sender, while AddToFrame holds guests to point budgets and everyone to the
 * frame's limits. Refusal and rule messages are written only if they stay under 512 bytes; SentLog
 * holds sent proposals until they are taken back by number.
 */
#include "review/paint_proposal.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::json;

namespace PaintProposal {

namespace detail {

// An absent key is not bad, and neither is a message that is no object; callers must check both
// themselves where it matters.
bool BadBool(const json& msg, const char* key) {
  if (!msg.is_object()) return false;
  auto it = msg.find(key);
  return it != msg.end() && !it->is_boolean();
}

// The bounds are inclusive and an absent key passes. A number with a fraction or exponent, such as
// 1.0, is stored as a float and is bad.
bool BadInt(const json& msg, const char* key, std::int64_t lo, std::int64_t hi) {
  if (!msg.is_object()) return false;
  auto it = msg.find(key);
  if (it == msg.end()) return false;
  // Unsigned values are checked before the conversion to signed: 2^63 would otherwise turn
  // negative and be compared as such.
  if (it->is_number_unsigned()) {
    const std::uint64_t v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return true;
    const auto s = static_cast<std::int64_t>(v);
    return s < lo || s > hi;
  }
  if (!it->is_number_integer()) return true;
  const std::int64_t v = it->get<std::int64_t>();
  return v < lo || v > hi;
}

bool BadNumber(const json& msg, const char* key, double lo, double hi) {
  if (!msg.is_object()) return false;
  auto it = msg.find(key);
  if (it == msg.end()) return false;
  if (!it->is_number()) return true;
  const double v = it->get<double>();
  // NaN would slip through both comparisons, hence the separate finite test.
  return !std::isfinite(v) || v < lo || v > hi;
}

// False means the wrong type or too many bytes. An absent key is true with `out` empty, so a
// caller that needs the text must also test for empty.
bool TextField(const json& msg, const char* key, size_t limit, std::string& out) {
  out.clear();
  if (!msg.is_object()) return true;
  auto it = msg.find(key);
  if (it == msg.end()) return true;
  if (!it->is_string()) return false;
  const std::string& s = it->get_ref<const std::string&>();
  if (s.size() > limit) return false;
  out = s;
  return true;
}

}  // namespace detail

namespace {

using detail::BadBool;
using detail::BadInt;
using detail::BadNumber;
using detail::TextField;

// Returns false so that a reader can report the field and leave in one statement; `bad` may be
// null.
bool Fail(std::string* bad, const char* field) {
  if (bad) *bad = field;
  return false;
}

// A present key of a finite number within the bounds.
bool NumberIn(const json& obj, const char* key, double lo, double hi) {
  return obj.contains(key) && !BadNumber(obj, key, lo, hi);
}

}  // namespace

// Writes the fields ReadTarget looks for, without checking them. ParseProposal and ReadDecision
// expect `strokes` or `keep` in the same object.
json TargetJson(const std::string& type, const std::string& session_id, const std::string& sender_id,
                double timestamp, bool is_host, int track_idx, int frame, const std::string& path,
                const std::string& name) {
  return json{{"type", type},           {"session_id", session_id}, {"sender_id", sender_id},
              {"timestamp", timestamp}, {"is_host", is_host},       {"track_idx", track_idx},
              {"frame", frame},         {"path", path},             {"name", name}};
}

// Returns an empty string when there is nothing valid to send, including a reason that has no
// words in RefusalWords.
std::string RefusalWire(const std::string& session_id, const std::string& sender_id, double timestamp,
                        const std::string& target_id, std::vector<std::int64_t> seqs, const std::string& reason) {
  if (seqs.empty() || RefusalWords(reason).empty() || target_id.empty()) return {};
  if (seqs.size() > SentLog::kKept) seqs.erase(seqs.begin(), seqs.end() - SentLog::kKept);
  // Numbers are dropped from the front until the text fits, so the last ones survive longest. If
  // even one number does not fit, the list runs empty and so does the result.
  while (!seqs.empty()) {
    const json msg{{"type", "paint_refusal"}, {"session_id", session_id}, {"sender_id", sender_id},
                   {"timestamp", timestamp},  {"target_id", target_id},   {"seqs", seqs},
                   {"reason", reason}};
    // The replace handler keeps invalid UTF-8 in an id from throwing.
    std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() < 512) return text;
    seqs.erase(seqs.begin());
  }
  return {};
}

// Wrong type, over 256 bytes and absent all give an empty id, which Screen turns away.
std::string SenderOf(const json& msg) {
  std::string id;
  if (!TextField(msg, "sender_id", 256, id)) return {};
  return id;
}

// Fields are checked in a fixed order and `bad` names the first that fails. A path or a name is
// enough; both may not be empty.
bool ReadTarget(const json& msg, Target& out, std::string* bad) {
  if (!msg.is_object()) return Fail(bad, "json");
  Target t;
  if (!TextField(msg, "sender_id", 256, t.sender_id) || t.sender_id.empty()) return Fail(bad, "sender_id");
  if (BadBool(msg, "is_host")) return Fail(bad, "is_host");
  // The type was checked just above, so get cannot throw; an absent flag means false.
  t.is_host = msg.contains("is_host") && msg["is_host"].get<bool>();
  if (!msg.contains("track_idx") || BadInt(msg, "track_idx", 0, 1)) return Fail(bad, "track_idx");
  // The range check before it makes this narrowing lossless.
  t.track_idx = static_cast<std::int32_t>(msg["track_idx"].get<std::int64_t>());
  if (!msg.contains("frame") || BadInt(msg, "frame", 0, 10000000)) return Fail(bad, "frame");
  t.frame = static_cast<std::int32_t>(msg["frame"].get<std::int64_t>());
  if (!TextField(msg, "path", 4096, t.path)) return Fail(bad, "path");
  if (!TextField(msg, "name", 1024, t.name) || (t.path.empty() && t.name.empty())) return Fail(bad, "name");
  out = std::move(t);
  return true;
}

// Checks a stroke before from_json sees it. Points with x and y and a four-part colour are
// required; the other fields may be absent but must be valid when present.
bool ValidStrokeJson(const json& s) {
  if (!s.is_object()) return false;
  auto pts = s.find("points");
  if (pts == s.end() || !pts->is_array() || pts->empty() || pts->size() > 20000) return false;
  for (const json& p : *pts) {
    if (!p.is_object() || !NumberIn(p, "x", -16.0, 16.0) || !NumberIn(p, "y", -16.0, 16.0)) return false;
    if (BadNumber(p, "w", -1e9, 1e9)) return false;
  }
  auto colour = s.find("color");
  if (colour == s.end() || !colour->is_array() || colour->size() != 4) return false;
  for (const json& c : *colour)
    if (!c.is_number() || !std::isfinite(c.get<double>()) || c.get<double>() < 0.0 || c.get<double>() > 1.0)
      return false;
  if (BadNumber(s, "size", 0.0, 1000.0) || BadNumber(s, "feather", 0.0, 1000.0)) return false;
  // Text strokes are never proposed: a guest cannot type into the driver's frame.
  if (BadInt(s, "type", 0, 3) || (s.contains("type") && s["type"].get<std::int64_t>() == 1)) return false;
  if (BadInt(s, "shape_type", 0, 1) || BadInt(s, "font_idx", 0, 63)) return false;
  // Justified (3) is one of the paint bar's alignments and every stroke carries one.
  if (BadInt(s, "alignment", 0, 3)) return false;
  if (BadBool(s, "is_bold") || BadBool(s, "is_italic")) return false;
  // Only type and length matter here; the text read is thrown away.
  std::string text;
  if (!TextField(s, "text", 4096, text) || !TextField(s, "version", 64, text)) return false;
  return true;
}

// One bad stroke rejects the whole proposal, and between 1 and 8 are taken.
bool ParseProposal(const json& msg, Proposal& out, std::string* bad) {
  Proposal p;
  if (!ReadTarget(msg, p.target, bad)) return false;
  auto list = msg.find("strokes");
  if (list == msg.end() || !list->is_array() || list->empty() || list->size() > 8) return Fail(bad, "strokes");
  for (const json& s : *list) {
    if (!ValidStrokeJson(s)) return Fail(bad, "stroke");
    AnnotationStroke stroke;
    try {
      from_json(s, stroke);
    } catch (const json::exception&) {
      return Fail(bad, "stroke");
    }
    // The target's track replaces whatever the stroke itself carried.
    stroke.track = p.target.track_idx;
    p.strokes.push_back(std::move(stroke));
  }
  if (BadInt(msg, "seq", 1, kMaxSeq)) return Fail(bad, "seq");
  // 0 stands for no number; a message cannot send it, since the range starts at 1.
  p.seq = msg.contains("seq") ? msg["seq"].get<std::int64_t>() : 0;
  out = std::move(p);
  return true;
}

bool ReadDecision(const json& msg, Decision& out, std::string* bad) {
  Decision d;
  if (!ReadTarget(msg, d.target, bad)) return false;
  auto keep = msg.find("keep");
  // Unlike is_host, an absent `keep` is an error: neither answer is assumed.
  if (keep == msg.end() || !keep->is_boolean()) return Fail(bad, "keep");
  d.keep = keep->get<bool>();
  out = std::move(d);
  return true;
}

// Does not go through ReadTarget, because a refusal names a recipient and numbers, not a frame.
bool ReadRefusal(const json& msg, HeardRefusal& out, std::string* bad) {
  if (!msg.is_object()) return Fail(bad, "json");
  HeardRefusal r;
  if (!TextField(msg, "sender_id", 256, r.sender_id) || r.sender_id.empty()) return Fail(bad, "sender_id");
  if (!TextField(msg, "target_id", 256, r.refusal.target_id) || r.refusal.target_id.empty())
    return Fail(bad, "target_id");
  auto seqs = msg.find("seqs");
  if (seqs == msg.end() || !seqs->is_array() || seqs->empty() || seqs->size() > SentLog::kKept)
    return Fail(bad, "seqs");
  for (const json& n : *seqs) {
    // BadInt looks values up by key, so each number is wrapped in a small object to reuse its
    // checks.
    const json one{{"n", n}};
    if (BadInt(one, "n", 1, kMaxSeq)) return Fail(bad, "seqs");
    r.refusal.seqs.push_back(n.get<std::int64_t>());
  }
  if (!TextField(msg, "reason", 16, r.refusal.reason) || RefusalWords(r.refusal.reason).empty())
    return Fail(bad, "reason");
  out = std::move(r);
  return true;
}

// Also serves as the list of codes that may travel in a refusal. Other results, such as "full" or
// "unknown", have no words here, so RefusalWire writes nothing for them.
std::string RefusalWords(const std::string& code) {
  if (code == "budget") return "Drawing limit reached for this session";
  if (code == "rate") return "Too many drawings at once, try again";
  if (code == "driver_only") return "Only the pilot draws (host's choice)";
  return {};
}

// An empty result lets the message through. The seat test comes before any bucket is touched, so a
// sender without a seat cannot take up a place in the table.
std::string Screen(SenderRate& rate, const std::string& sender_id, bool is_seat, double now) {
  if (sender_id.empty()) return "sender_id";
  if (!is_seat) return "unknown";
  auto it = std::find_if(rate.buckets.begin(), rate.buckets.end(),
                         [&](const SenderRate::Bucket& b) { return b.sender_id == sender_id; });
  if (it == rate.buckets.end()) {
    if (rate.buckets.size() >= kMaxSenders) {
      auto oldest = std::min_element(rate.buckets.begin(), rate.buckets.end(),
                                     [](const SenderRate::Bucket& a, const SenderRate::Bucket& b) { return a.last < b.last; });
      // A full table gives up its longest silent bucket, but only after kIdleSeconds; until then a
      // new sender is refused.
      if (now - oldest->last < kIdleSeconds) return "rate";
      rate.buckets.erase(oldest);
    }
    rate.buckets.push_back({sender_id, rate.burst, now});
    // push_back may move the buckets, so the iterator is taken again.
    it = rate.buckets.end() - 1;
  }
  // At 2 tokens a second, 0.5 tokens become 1.0 after 0.25 s, just enough for one message. The max
  // keeps a clock that steps back from removing tokens.
  it->tokens = std::min(rate.burst, it->tokens + std::max(0.0, now - it->last) * rate.per_second);
  // Set on refusal too: the time up to now is already credited and must not be counted twice.
  it->last = now;
  if (it->tokens < 1.0) return "rate";
  it->tokens -= 1.0;
  return {};
}

// Index of a seat that may be overwritten: the first one marked gone, else the longest silent if
// idle for kIdleSeconds, else -1.
int SeatBudget::Place(double now) const {
  for (size_t i = 0; i < seats.size(); ++i)
    if (seats[i].gone) return static_cast<int>(i);
  if (seats.empty()) return -1;
  size_t oldest = 0;
  for (size_t i = 1; i < seats.size(); ++i)
    if (seats[i].last < seats[oldest].last) oldest = i;
  return now - seats[oldest].last >= kIdleSeconds ? static_cast<int>(oldest) : -1;
}

// Works in two stages: it counts what would be new and tests the limits, then changes the frame. A
// refusal therefore leaves `frames` untouched and reports nothing added.
Placement AddToFrame(SeatBudget& budget, FrameAnnotationMap& frames, const Proposal& proposal, double now) {
  Placement out;
  const Target& t = proposal.target;
  auto found = frames.find(t.frame);
  const std::vector<AnnotationStroke>* on_frame = found != frames.end() ? &found->second.strokes : nullptr;

  // The strokes that would be new, and their points.
  std::vector<const AnnotationStroke*> fresh;
  std::uint64_t new_points = 0;
  for (const AnnotationStroke& s : proposal.strokes) {
    bool dup = false;
    if (on_frame)
      for (const AnnotationStroke& o : *on_frame)
        if (SameStroke(o, s)) dup = true;
    // Repeats inside the proposal count once: of three strokes, one already on the frame and two
    // alike, one is fresh.
    for (const AnnotationStroke* f : fresh)
      if (SameStroke(*f, s)) dup = true;
    if (dup) continue;
    fresh.push_back(&s);
    new_points += s.points.size();
  }

  // Points into budget.seats, so nothing may be added to that vector while it is still in use.
  SeatBudget::SeatCount* seat = nullptr;
  if (!t.is_host) {
    for (SeatBudget::SeatCount& c : budget.seats)
      if (c.sender_id == t.sender_id) {
        // Even a proposal refused below counts as a sign of life and keeps the seat from looking
        // idle.
        c.last = now;
        if (!seat) seat = &c;
      }
    if (new_points + budget.total_points > kSessionPoints) return {"budget", 0, 0};
    if (seat) {
      if (seat->points + static_cast<std::int64_t>(new_points) > kSeatPoints) return {"budget", 0, 0};
    } else {
      // Tested before drawing, so strokes are never added for a guest who has no seat to charge.
      if (budget.seats.size() >= kMaxSenders && budget.Place(now) < 0) return {"budget", 0, 0};
      if (new_points > static_cast<std::uint64_t>(kSeatPoints)) return {"budget", 0, 0};
    }
  }

  size_t have_strokes = 0;
  std::uint64_t have_points = 0;
  if (on_frame) {
    have_strokes = on_frame->size();
    for (const AnnotationStroke& s : *on_frame) have_points += s.points.size();
  }
  // Applies to the host as well; reaching a limit exactly is allowed.
  if (have_strokes + fresh.size() > kFrameStrokes || have_points + new_points > kFramePoints) return {"full", 0, 0};

  FrameAnnotation& fa = frames[t.frame];
  // Taken before the first stroke is added, so one undo step removes the whole proposal.
  std::vector<AnnotationStroke> before = fa.strokes;
  for (const AnnotationStroke& s : proposal.strokes) {
    AnnotationStroke copy = s;
    copy.proposed = !t.is_host;
    bool dup = false;
    for (const AnnotationStroke& o : fa.strokes)
      if (SameStroke(o, copy)) dup = true;
    if (dup) continue;
    out.points += copy.points.size();
    fa.strokes.push_back(std::move(copy));
    ++out.added;
  }
  // A proposal of nothing but repeats must not add an empty undo step or discard the redo steps.
  if (out.added != 0) {
    fa.undo_stack.push_back(std::move(before));
    fa.redo_stack.clear();
  }

  if (!t.is_host) {
    // Charges the points really added, so sending the same strokes again costs nothing.
    budget.total_points += out.points;
    if (seat) {
      seat->points += static_cast<std::int64_t>(out.points);
      // A returning sender takes up the old count rather than starting from zero.
      seat->gone = false;
      seat->last = now;
    } else {
      SeatBudget::SeatCount fresh_seat{t.sender_id, static_cast<std::int64_t>(out.points), false, now};
      // -1 means append while there is room. Overwriting a seat drops its own count, but
      // total_points keeps those points.
      const int place = budget.seats.size() <= kMaxSenders - 1 ? -1 : budget.Place(now);
      if (place < 0)
        budget.seats.push_back(std::move(fresh_seat));
      else
        budget.seats[static_cast<size_t>(place)] = std::move(fresh_seat);
    }
  }
  return out;
}

// Makes room first by dropping from the front, so the log never holds more than kKept.
void SentLog::Add(SentProposal p) {
  while (entries.size() >= kKept) entries.erase(entries.begin());
  entries.push_back(std::move(p));
}

// Removes the entry it hands out, so a second refusal naming the same number finds nothing; `out`
// is then left alone.
bool SentLog::Take(std::int64_t seq, SentProposal& out) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const SentProposal& e) { return e.seq == seq; });
  if (it == entries.end()) return false;
  out = std::move(*it);
  entries.erase(it);
  return true;
}

}  // namespace PaintProposal

namespace PaintRule {

// Gives an empty string when long ids push the text to 512 bytes or more, so callers must test for
// it before sending.
std::string RuleWire(const std::string& session_id, const std::string& sender_id, double timestamp,
                     bool driver_only) {
  const json msg{{"type", "paint_rule"}, {"session_id", session_id}, {"sender_id", sender_id},
                 {"timestamp", timestamp}, {"is_host", true},        {"rule_version", 1},
                 {"driver_only", driver_only}};
  std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
  return text.size() < 512 ? text : std::string();
}

}  // namespace PaintRule

/*
 * Checks answers that carry pages of earlier notes and merges them into the rows of a Store, then
 * derives ruler marks from the cards. A request goes out with a key and a cursor; TakeAnswer
 * parses the JSON through ParseAnswer and ReadCard, finds the row by its key, and either changes
 * its cards or records an error that can be retried. A row's in_flight and the store's
 * open_requests must change together, which EndRequest does when a request ends. Parsing functions
 * return an empty string on success and otherwise a sentence naming the faulty field.
 */
#include "review/earlier_notes.h"

#include <algorithm>
#include <unordered_set>

using nlohmann::json;

namespace earlier_notes {

namespace {

const char* const kDot = " \xC2\xB7 ";  // " · "

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Does no checking: both characters must already be known to be digits, as after TwoDigits. "07"
// gives 7.
int Two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool TwoDigits(std::string_view s, std::size_t at) { return at + 2 <= s.size() && Digit(s[at]) && Digit(s[at + 1]); }

// The date, with hours and minutes when given, of an ISO text; empty when it is none.
std::string DatePart(const std::string& created_at) {
  if (!IsIsoDateTime(created_at)) return std::string();
  if (created_at.size() == 10) return created_at;
  // A valid text longer than 10 characters has at least 16, so both cuts are in range. Seconds and
  // zone are dropped without conversion: "T14:30:10Z" shows as 14:30.
  return created_at.substr(0, 10) + " " + created_at.substr(11, 5);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += kDot;
    out += p;
  }
  return out;
}

// Tests the JSON type, not the value, so 3.0 is refused. In nlohmann::json the first test is also
// true for unsigned numbers, so range checks must look at is_number_unsigned before reading a
// value as signed.
bool IsInteger(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Accepts a drive path such as "C:\x" or a path with one leading slash. Paths that begin with two
// slashes or backslashes, the form of network shares, are refused, and so is "C:x", which depends
// on the drive's current folder.
bool IsAbsolutePath(const std::string& p) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (p.size() > 2 && letter(p[0]) && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) return true;
  return p.size() >= 2 && p[0] == '/' && p[1] != '/' && p[1] != '\\';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A version read as a number: an optional "v" and decimal digits up to 10^9.
bool VersionNumber(const std::string& v, std::int64_t& n) {
  std::size_t i = (!v.empty() && (v[0] == 'v' || v[0] == 'V')) ? 1 : 0;
  if (i >= v.size()) return false;
  n = 0;
  for (; i < v.size(); ++i) {
    if (!Digit(v[i])) return false;
    n = n * 10 + (v[i] - '0');
    // Tested after each digit, so n stays far below the 64-bit limit however long the text is.
    if (n > 1000000000) return false;
  }
  return true;
}

// With an empty version on either side there is nothing to compare and the card counts as earlier.
// Numbers compare by value, so "v9" is earlier than "v10", which a text comparison would get
// wrong. If either is not a number, any difference counts as earlier.
bool EarlierThanShown(const std::string& card, const std::string& shown) {
  if (card.empty() || shown.empty()) return true;
  std::int64_t a = 0, b = 0;
  if (VersionNumber(card, a) && VersionNumber(shown, b)) return a < b;
  return card != shown;
}

std::string FirstLineCut(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() > 120) {
    // The limit is in bytes, so the cut moves back past UTF-8 continuation bytes. If a three-byte
    // character fills bytes 118 to 120, the cut falls at 118 and the whole character goes.
    std::size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "...";
  }
  return line;
}

// Call only for a row that is in flight; a second call for the same request would take another
// row's request off the count.
void EndRequest(Store& store, RowNotes& r) {
  r.in_flight = false;
  --store.open_requests;
  if (store.open_requests < 0) store.open_requests = 0;
}

}  // namespace

bool IsIsoDateTime(std::string_view s) {
  const std::size_t n = s.size();
  // Ten characters at least make the fixed indexes below valid.
  if (n < 10 || n > 64) return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!Digit(s[i])) return false;
  if (s[4] != '-' || s[7] != '-') return false;
  // The day is checked against 31 only, not against the length of the month.
  const int month = Two(s, 5), day = Two(s, 8);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (n == 10) return true;
  if (s[10] != 'T' || n < 16) return false;
  if (!TwoDigits(s, 11) || s[13] != ':' || !TwoDigits(s, 14)) return false;
  if (Two(s, 11) > 23 || Two(s, 14) > 59) return false;
  std::size_t i = 16;
  if (i < n && s[i] == ':') {
    // 60 is allowed for a leap second.
    if (!TwoDigits(s, i + 1) || Two(s, i + 1) > 60) return false;
    i += 3;
    if (i < n && s[i] == '.') {
      ++i;
      const std::size_t first = i;
      while (i < n && Digit(s[i])) ++i;
      if (i == first) return false;
    }
  }
  if (i == n) return true;
  if (s[i] == 'Z') return i + 1 == n;
  if (s[i] == '+' || s[i] == '-') {
    // The offset must be the last six characters, as in "+05:30"; forms without the colon are
    // refused.
    if (i + 6 != n || !TwoDigits(s, i + 1) || s[i + 3] != ':' || !TwoDigits(s, i + 4)) return false;
    return Two(s, i + 1) <= 23 && Two(s, i + 4) <= 59;
  }
  return false;
}

bool HasPictureExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(path.substr(dot + 1));
  // A dot in a folder name is no extension: "a.png/b" yields "png/b" and is refused here.
  if (ext.find_first_of("/\\") != std::string::npos) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "png" || ext == "jpg" || ext == "jpeg";
}

std::string CardMetaLine(const Card& card) { return Join({card.version, card.author, DatePart(card.created_at)}); }

std::string ReplyHead(const Reply& reply) { return Join({reply.author, DatePart(reply.created_at)}); }

std::string ThumbCaption(const Thumb& thumb) {
  return thumb.has_frame ? "frame " + std::to_string(thumb.frame) : std::string();
}

// An empty cursor asks for the first page. The limit sent is the same one ParseAnswer enforces on
// the cards that come back.
json RequestEvent(const std::string& key, std::int32_t row, const std::string& cursor, const json& tracking) {
  return json{{"event", "earlier-notes-request"}, {"key", key},     {"row", row},
              {"cursor", cursor},                 {"limit", kPageLimit}, {"x_tracking", tracking}};
}

json ClosedEvent(const std::vector<std::string>& keys) {
  return json{{"event", "earlier-notes-closed"}, {"keys", keys}};
}

// State 0 means no error; 1 is a timeout, 2 an error reported in the answer, 3 an answer that
// failed parsing. After an error CanRetry applies instead, so the two are never true together.
bool CanShowOlder(const RowNotes& r) {
  return r.answered && !r.in_flight && r.state == 0 && !r.next_cursor.empty() && r.cards.size() < kMaxCards;
}

bool CanRetry(const RowNotes& r) { return !r.key.empty() && !r.in_flight && r.state != 0; }

// asked_at and now must come from the same clock. A wait of exactly kAnswerTimeout is not yet
// over. The cursor asked for is kept for the retry, so the same page is requested again, and cards
// already loaded stay.
int TimeOutRequests(Store& store, double now) {
  if (store.open_requests <= 0) return 0;
  int ended = 0;
  for (auto& [path, r] : store.rows) {
    if (!r.in_flight || now - r.asked_at <= kAnswerTimeout) continue;
    EndRequest(store, r);
    r.state = 1;
    r.retry_cursor = r.asked_cursor;
    r.error_text.clear();
    ++ended;
  }
  return ended;
}

namespace detail {

// A null value counts as absent, so optional fields may be sent as null.
bool Has(const json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

// The object must already be checked by the caller. An absent or null optional field succeeds and
// leaves out as it was, so defaults survive; a required null is reported as not being a string.
// The limit counts bytes, and prefix builds names such as "cards[2].replies[0].author".
std::string Text(const json& object, const char* key, std::size_t limit, const std::string& prefix, std::string& out,
                 bool required) {
  const std::string name = prefix + key;
  const auto it = object.find(key);
  if (it == object.end() || (it->is_null() && !required)) return required ? name + " is missing" : std::string();
  if (!it->is_string()) return name + " must be a string";
  const std::string& text = it->get_ref<const std::string&>();
  if (text.size() > limit)
    return name + " is " + std::to_string(text.size()) + " bytes, more than " + std::to_string(limit);
  if (text.find('\0') != std::string::npos) return name + " holds a NUL byte";
  out = text;
  return std::string();
}

// Fields are written as they pass, so after an error the card is partly filled and must be
// discarded, as ParseAnswer does.
std::string ReadCard(const json& value, std::size_t index, Card& card) {
  const std::string at = "cards[" + std::to_string(index) + "]";
  if (!value.is_object()) return at + " must be an object";
  const std::string P = at + ".";
  std::string e;
  if (!(e = Text(value, "id", 256, P, card.id, true)).empty()) return e;
  if (card.id.empty()) return P + "id is empty";
  std::string kind;
  if (!(e = Text(value, "kind", 16, P, kind, true)).empty()) return e;
  if (kind == "note") card.kind = 0;
  else if (kind == "correction") card.kind = 1;
  else return P + "kind must be \"note\" or \"correction\"";
  if (!(e = Text(value, "version", 256, P, card.version, false)).empty()) return e;
  std::string verdict;
  if (!(e = Text(value, "verdict", 256, P, verdict, false)).empty()) return e;
  // A missing verdict and an empty one both give -1, which keeps "none" apart from "Pending", 0.
  if (verdict.empty()) card.verdict = -1;
  else if (verdict == "Pending") card.verdict = 0;
  else if (verdict == "Approved") card.verdict = 1;
  else if (verdict == "Not Approved") card.verdict = 2;
  else return P + "verdict must be \"Approved\", \"Not Approved\", \"Pending\" or \"\"";
  if (!(e = Text(value, "category", 256, P, card.category, false)).empty()) return e;
  std::string colour;
  if (!(e = Text(value, "category_color", 16, P, colour, false)).empty()) return e;
  if (!colour.empty()) {
    int v[6] = {};
    bool ok = colour.size() == 7 && colour[0] == '#';
    // Stops at the first character that is not hex. "#1a2b3c" gives the digit pairs 1 and 10, 2
    // and 11, 3 and 12, so red is 26, green 43 and blue 60.
    for (int i = 0; ok && i < 6; ++i) ok = (v[i] = HexValue(colour[std::size_t(i) + 1])) >= 0;
    if (!ok) return P + "category_color must be \"#rrggbb\"";
    card.has_color = true;
    card.red = std::uint8_t(v[0] * 16 + v[1]);
    card.green = std::uint8_t(v[2] * 16 + v[3]);
    card.blue = std::uint8_t(v[4] * 16 + v[5]);
  }
  if (Has(value, "done")) {
    if (!value["done"].is_boolean()) return P + "done must be true or false";
    card.done = value["done"].get<bool>();
  }
  if (!(e = Text(value, "author", 256, P, card.author, false)).empty()) return e;
  if (!(e = Text(value, "created_at", 64, P, card.created_at, false)).empty()) return e;
  if (!card.created_at.empty() && !IsIsoDateTime(card.created_at)) return P + "created_at must be an ISO 8601 date";
  if (!(e = Text(value, "text", 16384, P, card.text, false)).empty()) return e;
  if (Has(value, "thumbnails")) {
    const json& list = value["thumbnails"];
    if (!list.is_array()) return P + "thumbnails must be an array";
    if (list.size() > 8) return P + "thumbnails holds " + std::to_string(list.size()) + ", more than 8";
    for (std::size_t j = 0; j < list.size(); ++j) {
      const std::string tj = P + "thumbnails[" + std::to_string(j) + "]";
      if (!list[j].is_object()) return tj + " must be an object";
      const std::string Q = tj + ".";
      Thumb t;
      if (!(e = Text(list[j], "path", 4096, Q, t.path, true)).empty()) return e;
      if (!IsAbsolutePath(t.path)) return Q + "path must be an absolute path on this computer";
      if (!HasPictureExtension(t.path)) return Q + "path must name a .png, .jpg or .jpeg";
      if (Has(list[j], "frame")) {
        const json& f = list[j]["frame"];
        if (!IsInteger(f)) return Q + "frame must be an integer";
        // An unsigned value is compared unsigned, since one above the signed 64-bit range would
        // turn negative in a signed read. The 32-bit range also lets RulerMarksOf narrow the frame
        // without loss.
        if (f.is_number_unsigned() ? f.get<std::uint64_t>() > 2147483647u
                                   : (f.get<std::int64_t>() < -2147483648LL || f.get<std::int64_t>() > 2147483647LL))
          return Q + "frame is out of range";
        t.has_frame = true;
        t.frame = f.get<std::int64_t>();
      }
      t.caption = ThumbCaption(t);
      card.thumbnails.push_back(std::move(t));
    }
  }
  if (Has(value, "replies")) {
    const json& list = value["replies"];
    if (!list.is_array()) return P + "replies must be an array";
    if (list.size() > 20) return P + "replies holds " + std::to_string(list.size()) + ", more than 20";
    for (std::size_t j = 0; j < list.size(); ++j) {
      const std::string rj = P + "replies[" + std::to_string(j) + "]";
      if (!list[j].is_object()) return rj + " must be an object";
      const std::string R = rj + ".";
      Reply r;
      if (!(e = Text(list[j], "author", 256, R, r.author, false)).empty()) return e;
      if (!(e = Text(list[j], "created_at", 64, R, r.created_at, false)).empty()) return e;
      if (!r.created_at.empty() && !IsIsoDateTime(r.created_at)) return R + "created_at must be an ISO 8601 date";
      if (!(e = Text(list[j], "text", 4096, R, r.text, false)).empty()) return e;
      r.head = ReplyHead(r);
      card.replies.push_back(std::move(r));
    }
  }
  // Built last, because it needs the version, author and date read above.
  card.meta_line = CardMetaLine(card);
  if (!card.replies.empty())
    card.replies_label = card.replies.size() == 1 ? "1 reply" : std::to_string(card.replies.size()) + " replies";
  return std::string();
}

}  // namespace detail

std::string ParseAnswer(const json& value, Answer& answer) {
  using detail::Has;
  using detail::Text;
  answer = Answer();
  if (!value.is_object()) return "the answer must be a JSON object";
  std::string e;
  if (!(e = Text(value, "key", 64, "", answer.key, true)).empty()) return e;
  if (answer.key.empty()) return "key is empty";
  if (!Has(value, "row")) return "row is missing";
  const json& row = value["row"];
  if (!IsInteger(row) || (row.is_number_integer() && row.get<std::int64_t>() < 0) ||
      (row.is_number_unsigned() && row.get<std::uint64_t>() > 2147483647u) ||
      (row.is_number_integer() && row.get<std::int64_t>() > 2147483647LL))
    return "row must be an integer from 0";
  answer.row = row.get<std::int64_t>();
  if (!(e = Text(value, "cursor", 256, "", answer.cursor, false)).empty()) return e;
  const bool has_error = Has(value, "error"), has_cards = Has(value, "cards");
  if (has_error && has_cards) return "cards and error: one or the other";
  if (!has_error && !has_cards) return "cards is missing (or error, when the notes could not be read)";
  if (has_error) {
    if (!(e = Text(value, "error", 4096, "", answer.error, false)).empty()) return e;
    // Set apart from the text, because an error given as an empty string is still a failure.
    answer.failed = true;
    return std::string();
  }
  const json& cards = value["cards"];
  if (!cards.is_array()) return "cards must be an array";
  if (cards.size() > std::size_t(kPageLimit))
    return "cards holds " + std::to_string(cards.size()) + ", more than " + std::to_string(kPageLimit);
  if (!(e = Text(value, "next_cursor", 256, "", answer.next_cursor, false)).empty()) return e;
  if (Has(value, "total")) {
    const json& total = value["total"];
    if (!IsInteger(total)) return "total must be an integer";
    const bool in_range = total.is_number_unsigned() ? total.get<std::uint64_t>() <= 1000000u
                                                     : total.get<std::int64_t>() >= 0 &&
                                                           total.get<std::int64_t>() <= 1000000;
    if (!in_range) return "total must be from 0 to 1000000";
    answer.has_total = true;
    answer.total = total.get<std::int64_t>();
  }
  std::unordered_set<std::string> ids;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    Card card;
    if (!(e = detail::ReadCard(cards[i], i, card)).empty()) return e;
    // Ids must be unique within a page, as merging in TakeAnswer identifies cards by id.
    if (!ids.insert(card.id).second) return "cards[" + std::to_string(i) + "].id repeats an earlier card's";
    answer.cards.push_back(std::move(card));
  }
  return std::string();
}

// The reply's "kept" tells the sender whether the answer changed the row, and "cards" how many it
// now holds. An answer for an unknown key or an outdated cursor is not an error: it gets status
// "ok" with kept false.
json Store::TakeAnswer(const json& request) {
  Answer a;
  const std::string problem = ParseAnswer(request, a);
  if (!problem.empty()) {
    if (request.is_object()) {
      const auto k = request.find("key");
      if (k != request.end() && k->is_string()) {
        const auto known = path_by_key.find(k->get<std::string>());
        if (known != path_by_key.end()) {
          RowNotes& r = rows[known->second];
          // A malformed answer with a known key still ends the waiting request, so the row can
          // offer a retry at once instead of waiting for the timeout. Without a request in flight
          // the row is left alone.
          if (r.in_flight) {
            EndRequest(*this, r);
            r.state = 3;
            r.retry_cursor = r.asked_cursor;
            r.error_text = problem;
          }
        }
      }
    }
    return json{{"status", "error"}, {"cmd", "earlier-notes"}, {"reason", problem}};
  }
  json reply{{"status", "ok"}, {"cmd", "earlier-notes"}, {"key", a.key}};
  const auto known = path_by_key.find(a.key);
  if (known == path_by_key.end()) {
    reply["kept"] = false;
    reply["cards"] = 0;
    return reply;
  }
  RowNotes& r = rows[known->second];
  const bool matches = r.in_flight && a.cursor == r.asked_cursor;
  // A first page is also taken without being asked for, as long as the row is open; an error or an
  // older page must match the request in flight.
  const bool pushed_first_page = a.cursor.empty() && !a.failed && r.open;
  if (!matches && !pushed_first_page) {
    reply["kept"] = false;
    reply["cards"] = r.cards.size();
    return reply;
  }
  if (matches) EndRequest(*this, r);
  if (a.failed) {
    r.state = 2;
    r.retry_cursor = a.cursor;
    r.error_text = a.error;
    reply["kept"] = true;
    reply["cards"] = r.cards.size();
    return reply;
  }
  if (!a.cursor.empty()) {
    std::unordered_set<std::string> ids;
    for (const Card& c : r.cards) ids.insert(c.id);
    for (Card& c : a.cards) {
      if (r.cards.size() >= kMaxCards) break;
      // Pages can overlap when notes were added between requests, so cards already held are
      // skipped.
      if (ids.insert(c.id).second) r.cards.push_back(std::move(c));
    }
    r.next_cursor = a.next_cursor;
    if (a.has_total) {
      r.has_total = true;
      r.total = a.total;
    }
  } else {
    // Looks for the place where the new first page ends in the list held. With A B C D held and a
    // page N A B, found is 1 and C D follow the page. The value r.cards.size() means no overlap.
    // Without a next_cursor the page is the whole list, so nothing older is carried over.
    std::size_t found = r.cards.size();
    if (!a.next_cursor.empty() && !a.cards.empty() && !r.cards.empty()) {
      for (std::size_t i = 0; i < r.cards.size(); ++i)
        if (r.cards[i].id == a.cards.back().id) {
          found = i;
          break;
        }
    }
    // Here the list keeps its old tail, so next_cursor must stay as it is: it continues from the
    // last card held, not from the new page. An older page still in flight also remains valid.
    if (found + 1 < r.cards.size()) {
      std::vector<Card> merged = std::move(a.cards);
      std::unordered_set<std::string> ids;
      for (const Card& c : merged) ids.insert(c.id);
      for (std::size_t i = found + 1; i < r.cards.size() && merged.size() < kMaxCards; ++i)
        if (ids.insert(r.cards[i].id).second) merged.push_back(std::move(r.cards[i]));
      r.cards = std::move(merged);
    } else {
      r.cards = std::move(a.cards);
      if (r.cards.size() > kMaxCards) r.cards.resize(kMaxCards);
      r.next_cursor = a.next_cursor;
      // The list was replaced, so an older page still on its way would continue a list that is
      // gone. Ending the request makes its answer fail the match above.
      if (r.in_flight && !r.asked_cursor.empty()) EndRequest(*this, r);
    }
    r.answered = true;
    // A first page replaces the total even when it gives none, whereas an older page without a
    // total leaves the known one.
    r.has_total = a.has_total;
    r.total = a.has_total ? a.total : 0;
  }
  ++r.revision;
  r.state = 0;
  r.retry_cursor.clear();
  r.error_text.clear();
  reply["kept"] = true;
  reply["cards"] = r.cards.size();
  return reply;
}

std::vector<RulerMark> RulerMarksOf(const std::vector<Card>& cards, const std::string& version,
                                    const std::set<std::string>* fixed) {
  std::map<std::int32_t, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& c = cards[i];
    if (c.done || !EarlierThanShown(c.version, version)) continue;
    if (fixed && fixed->count(c.id)) continue;
    for (const Thumb& t : c.thumbnails) {
      if (!t.has_frame) continue;
      std::vector<std::size_t>& list = at[static_cast<std::int32_t>(t.frame)];
      // Cards are visited in order, so comparing with the last entry is enough to list a card once
      // per frame, even if several of its thumbnails show that frame.
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  std::vector<RulerMark> marks;
  // The map yields marks in rising frame order. The first card on a frame supplies the tip and the
  // others are only counted: three cards end with "and 2 more on this frame".
  for (const auto& [frame, list] : at) {
    const Card& c = cards[list.front()];
    RulerMark m;
    m.frame = frame;
    m.tip = c.kind == 1 ? "Earlier correction" : "Earlier note";
    if (!c.version.empty()) m.tip += kDot + c.version;
    m.tip += std::string(kDot) + "frame " + std::to_string(frame);
    const std::string line = FirstLineCut(c.text);
    if (!line.empty()) m.tip += "\n" + line;
    if (list.size() > 1) m.tip += "\nand " + std::to_string(list.size() - 1) + " more on this frame";
    marks.push_back(std::move(m));
  }
  return marks;
}

}  // namespace earlier_notes

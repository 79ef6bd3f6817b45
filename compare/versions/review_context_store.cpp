/*
 * Turns a JSON request into texts for one playlist row and keeps them for the whole run under the
 * row's normalised media path. Parsing works on a local result alone, so a refused request leaves
 * the store as it was. Storing and replying first resolve the row to a path under the playlist
 * lock, then look that path up in the map. As the path is the key, two rows with the same media
 * share one entry, and moving a row does not detach its texts.
 */
#include "compare/versions/review_context_store.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/core/text.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

namespace {

constexpr std::size_t kMaxContextChars = 200;

// Keyed by the normalised media path; never saved, never pruned.
std::map<std::string, EssentialReviewContext> g_review_contexts;

// Counts UTF-8 characters, not bytes: continuation bytes have the form 10xxxxxx and are skipped,
// so the two bytes C3 A9 count as one.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (const unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Hands out a copy, since the row may change once the lock is gone. `inside` tells a row outside
// the playlist from a row whose path is empty.
std::string RowPath(std::int32_t row, bool& inside) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  inside = row >= 0 && row < static_cast<std::int32_t>(g_playlist.size());
  return inside ? g_playlist[static_cast<std::size_t>(row)].path : std::string();
}

}  // namespace

// An index above 4 lands on artist without an error, so callers keep `i` below 6.
std::string& ReviewContextField(EssentialReviewContext& c, std::size_t i) {
  switch (i) {
    case 0: return c.project;
    case 1: return c.sequence;
    case 2: return c.shot;
    case 3: return c.version;
    case 4: return c.department;
    default: return c.artist;
  }
}

const std::string& ReviewContextField(const EssentialReviewContext& c, std::size_t i) {
  return ReviewContextField(const_cast<EssentialReviewContext&>(c), i);
}

ReviewContextRequest ParseSetReviewContext(const json& request, std::int32_t row_on_screen, std::int32_t row_count) {
  ReviewContextRequest r;
  const auto refuse = [&r](std::string why) {
    r.ok = false;
    r.refusal = std::move(why);
    return r;
  };
  if (!request.is_object()) return refuse("no shot on screen");
  for (std::size_t i = 0; i < kReviewContextKeys.size(); ++i) {
    const char* key = kReviewContextKeys[i];
    const auto it = request.find(key);
    // A missing key leaves its flag false and the kept text survives; an empty string sets the
    // flag and so clears the kept text.
    if (it == request.end()) continue;
    if (!it->is_string()) return refuse(std::string(key) + ": a string");
    const std::string text = it->get<std::string>();
    if (CodePoints(text) > kMaxContextChars)
      return refuse(std::string(key) + ": " + std::to_string(kMaxContextChars) + " characters at most");
    ReviewContextField(r.texts, i) = text;
    r.given[i] = true;
  }
  const auto it = request.find("index");
  if (it != request.end()) {
    if (!it->is_number_integer()) return refuse("index: a row of the playlist");
    // The range is checked in 64 bits before the narrowing below: 4294967296 would otherwise
    // become row 0. A negative row_count counts as 0, so it cannot turn into a huge unsigned
    // limit.
    const bool fits = it->is_number_unsigned() ? it->get<std::uint64_t>() < std::uint64_t(std::max(row_count, 0))
                                               : (it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() < row_count);
    if (!fits) return refuse("index: no such row in the playlist");
    r.row = static_cast<std::int32_t>(it->get<std::int64_t>());
  } else {
    if (row_on_screen < 0 || row_on_screen >= row_count) return refuse("no shot on screen");
    r.row = row_on_screen;
  }
  r.ok = true;
  return r;
}

EssentialReviewContext StoredReviewContextOf(const std::string& norm) {
  const auto it = g_review_contexts.find(norm);
  return it == g_review_contexts.end() ? EssentialReviewContext{} : it->second;
}

void SetReviewContextOf(std::int32_t row, const EssentialReviewContext& texts, const std::array<bool, 6>& given) {
  bool inside = false;
  const std::string path = RowPath(row, inside);
  if (!inside) return;
  EssentialReviewContext& kept = g_review_contexts[NormalizePath(path)];
  for (std::size_t i = 0; i < given.size(); ++i)
    if (given[i]) ReviewContextField(kept, i) = ReviewContextField(texts, i);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc);
}

json ReviewContextJson(std::int32_t row) {
  bool inside = false;
  const std::string path = RowPath(row, inside);
  if (!inside) return nullptr;
  const EssentialReviewContext effective = ReviewContextOf(row);
  const EssentialReviewContext stored = StoredReviewContextOf(NormalizePath(path));
  json out = json::object();
  json given = json::array();
  for (std::size_t i = 0; i < kReviewContextKeys.size(); ++i) {
    out[kReviewContextKeys[i]] = ReviewContextField(effective, i);
    // Only non-empty kept texts are listed, so a field that was set to "" shows its effective text
    // but is not named in "given".
    if (!ReviewContextField(stored, i).empty()) given.push_back(kReviewContextKeys[i]);
  }
  out["index"] = row;
  out["given"] = given;
  return out;
}

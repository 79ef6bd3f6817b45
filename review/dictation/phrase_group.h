// Lead phrases ("Shot 12") are held and joined to the phrase that follows
// within 1.2 s, so one draft carries both; dictated text is cleaned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PhraseGroup {

struct PhraseSegment {
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
  std::string text;
  std::string language;
};

constexpr std::int64_t kGapNs = 1200000000;

bool IsLeadOnly(std::string_view text);

// The grouping state of one service.
class Grouper {
 public:
  // A new transcript: the phrases released by it, in delivery order.
  std::vector<PhraseSegment> Add(PhraseSegment s);
  // A wake-up without a transcript, with how far the VAD has examined audio.
  std::vector<PhraseSegment> Tick(std::int64_t vadTimeNs);
  bool Holding() const { return held_.has_value(); }
  void Drop() { held_.reset(); }

 private:
  std::optional<PhraseSegment> held_;
};

namespace detail {
extern const char* const kLeadWords[10];
extern const char* const kNumberWords[86];
std::string PlainSpaces(std::string_view text);
std::string JoinedText(std::string_view head, std::string_view tail);
}  // namespace detail

}  // namespace PhraseGroup

namespace Dictation {
std::string CleanDictatedText(std::string_view text);
}

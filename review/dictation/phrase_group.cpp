/*
 * Turns raw transcripts into phrases fit for a draft. Grouper::Add holds a short phrase that
 * IsLeadOnly finds to be nothing but lead words with numbers, then joins it to the next one if
 * that starts soon enough; Tick releases it when nothing followed in time. At most one phrase is
 * held, and it leaves before anything newer. CleanDictatedText works apart from the grouping: it
 * normalises blanks, drops a fully bracketed text and limits the length.
 */
#include "review/dictation/phrase_group.h"

#include "app/core/text.h"

namespace PhraseGroup {

namespace detail {

const char* const kLeadWords[10] = {"plan", "plano", "toma", "einstellung", "shot",
                                    "image", "imagen", "fotograma", "bild", "frame"};

// NumberAt takes the first entry that fits, and '-' ends a word, so "dix-sept" must stand before
// "dix"; the other way round, "plan dix-sept" would leave "sept" over and not count as a lead.
// Entries are lower case because MatchesAt folds only the text's ASCII letters.
const char* const kNumberWords[86] = {
    // French
    "dix-sept", "dix-huit", "dix-neuf", "quatorze", "quatre", "quinze", "treize", "douze", "seize", "trois", "vingt",
    "zéro", "deux", "cinq", "sept", "huit", "neuf", "onze", "une", "six", "dix", "un",
    // English
    "seventeen", "thirteen", "fourteen", "eighteen", "nineteen", "fifteen", "sixteen", "eleven", "twelve", "twenty",
    "three", "seven", "eight", "zero", "four", "five", "nine", "one", "two", "ten",
    // Spanish
    "dieciséis", "diecisiete", "diecinueve", "dieciocho", "catorce", "cuatro", "quince", "veinte", "cinco", "siete",
    "nueve", "trece", "cero", "tres", "seis", "ocho", "diez", "once", "doce", "uno", "una", "dos",
    // German
    "siebzehn", "achtzehn", "neunzehn", "dreizehn", "vierzehn", "fünfzehn", "sechzehn", "zwanzig", "fünf", "sieben",
    "sechs", "zwölf", "eins", "zwei", "drei", "vier", "acht", "neun", "zehn", "null", "elf", "ein"};

// C2 A0 is U+00A0 and E2 80 AF is U+202F, both no-break spaces; as a plain ' ' they pass the
// byte-wise IsSpace.
std::string PlainSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      out += ' ';
      i += 1;
    } else if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               static_cast<unsigned char>(text[i + 2]) == 0xAF) {
      out += ' ';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace detail

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsSeparator(char c) { return IsSpace(c) || c == ',' || c == '-' || c == '.' || c == ':' || c == ';'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Tests a prefix only; the callers check what follows, which keeps "image" from matching inside
// "imagen".
bool MatchesAt(const std::string& t, std::size_t at, const char* word) {
  std::size_t i = 0;
  for (; word[i]; ++i)
    if (at + i >= t.size() || LowerAscii(t[at + i]) != word[i]) return false;
  return true;
}

// Length of the number at `at`, 0 when none; -1 when the digits make the
// whole text not lead-only (more than 6).
long NumberAt(const std::string& t, std::size_t at) {
  if (at < t.size() && IsDigit(t[at])) {
    std::size_t i = at;
    while (i < t.size() && IsDigit(t[i])) ++i;
    std::size_t digits = i - at;
    if (digits > 6) return -1;
    if (digits <= 3) {
      // A thousands group needs exactly three digits: "1,200" is one number of length 5, while
      // "12,3456" stops after "12". "1,234,567" reaches 7 digits and gives -1.
      while (i + 3 < t.size() + 0 && (t[i] == ',' || t[i] == '.') && IsDigit(t[i + 1]) && IsDigit(t[i + 2]) &&
             IsDigit(t[i + 3]) && !(i + 4 < t.size() && IsDigit(t[i + 4]))) {
        digits += 3;
        i += 4;
        if (digits > 6) return -1;
      }
    }
    return static_cast<long>(i - at);
  }
  for (const char* w : detail::kNumberWords) {
    if (!MatchesAt(t, at, w)) continue;
    const std::size_t end = at + std::char_traits<char>::length(w);
    if (end == t.size() || IsSeparator(t[end])) return static_cast<long>(end - at);
  }
  return 0;
}

}  // namespace

bool IsLeadOnly(std::string_view text) {
  const std::string t = detail::PlainSpaces(text);
  std::size_t i = 0;
  while (i < t.size() && IsSpace(t[i])) ++i;
  if (i >= t.size()) return false;
  // One round per lead word and number. "Shot 12, plan 3." passes in two rounds; "Shot 12 too
  // dark" fails in the second, where "too" is no lead word.
  while (true) {
    std::size_t lead = 0;
    for (const char* w : detail::kLeadWords) {
      if (!MatchesAt(t, i, w)) continue;
      const std::size_t end = i + std::char_traits<char>::length(w);
      if (end < t.size() && IsSpace(t[end])) {
        lead = end - i;
        break;
      }
    }
    if (lead == 0) return false;
    i += lead;
    while (i < t.size() && IsSpace(t[i])) ++i;
    if (i >= t.size()) return false;
    const long n = NumberAt(t, i);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
    if (i == t.size()) return true;
    if (!IsSeparator(t[i])) return false;
    while (i < t.size() && IsSeparator(t[i])) ++i;
    if (i == t.size()) return true;
  }
}

namespace detail {

// "Shot 12." and " too dark" give "Shot 12, too dark": the head loses its closing punctuation so
// that the comma does not follow a full stop.
std::string JoinedText(std::string_view head_in, std::string_view tail_in) {
  std::string head = PlainSpaces(head_in);
  std::size_t a = 0;
  while (a < head.size() && IsSpace(head[a])) ++a;
  head.erase(0, a);
  while (!head.empty() && IsSeparator(head.back())) head.pop_back();
  std::size_t b = 0;
  while (b < tail_in.size() && IsSpace(tail_in[b])) ++b;
  const std::string_view tail = tail_in.substr(b);
  return tail.empty() ? head : head + ", " + std::string(tail);
}

}  // namespace detail

std::vector<PhraseSegment> Grouper::Add(PhraseSegment s) {
  std::vector<PhraseSegment> out;
  if (held_) {
    const std::int64_t gap = s.startNs - held_->endNs;
    // A phrase starting 1.0 s after the held one's end joins it; one starting 1.3 s after, or
    // overlapping it (negative gap), does not.
    if (gap >= 0 && gap <= kGapNs) {
      PhraseSegment m;
      m.startNs = held_->startNs;
      m.endNs = std::max(held_->endNs, s.endNs);
      m.text = detail::JoinedText(held_->text, s.text);
      m.language = s.language.empty() ? held_->language : s.language;
      held_.reset();
      // "Shot 12" plus "shot 13" is still lead-only, so it is held again with the later end time
      // and can take in another phrase.
      if (IsLeadOnly(m.text)) held_ = std::move(m);
      else out.push_back(std::move(m));
      return out;
    }
    // The held phrase goes out before the new one is judged, which keeps delivery in order; one
    // call can thus return two phrases.
    out.push_back(std::move(*held_));
    held_.reset();
  }
  // A single phrase longer than 2 s is passed on at once, whatever its words; joined phrases do
  // not come through this test.
  if (s.endNs - s.startNs > 2000000000) out.push_back(std::move(s));
  else if (IsLeadOnly(s.text)) held_ = std::move(s);
  else out.push_back(std::move(s));
  return out;
}

std::vector<PhraseSegment> Grouper::Tick(std::int64_t vadTimeNs) {
  std::vector<PhraseSegment> out;
  // Strictly later, because Add still joins at a gap of exactly kGapNs.
  if (held_ && vadTimeNs > held_->endNs + kGapNs) {
    out.push_back(std::move(*held_));
    held_.reset();
  }
  return out;
}

}  // namespace PhraseGroup

namespace Dictation {

namespace {

bool IsBlank(std::uint32_t cp) {
  return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202F) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// Length of the well-formed sequence at i (0 when none) and its code point.
std::size_t DecodeAt(const std::string& s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (b0 < 0x80) { cp = b0; return 1; }
  if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values above U+10FFFF. After a 0 result `cp` may hold a
  // partial value and must not be used.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

}  // namespace

std::string CleanDictatedText(std::string_view text) {
  const std::string s = Utf8Sanitize(text);
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = DecodeAt(s, i, cp);
    if (n == 0) {
      if (pending_blank && !out.empty()) out += ' ';
      pending_blank = false;
      out += s[i];
      ++i;
      continue;
    }
    if (IsBlank(cp)) {
      // The space is written only once another character follows, so runs shrink to one space and
      // blanks at either end vanish.
      pending_blank = true;
    } else {
      if (pending_blank && !out.empty()) out += ' ';
      pending_blank = false;
      out.append(s, i, n);
    }
    i += n;
  }
  // "[Music]" gives an empty text; "(a) or (b)" stays because of the brackets inside.
  if (out.size() >= 2 && ((out.front() == '[' && out.back() == ']') || (out.front() == '(' && out.back() == ')'))) {
    if (out.substr(1, out.size() - 2).find_first_of("[]()") == std::string::npos) return {};
  }
  if (out.size() > 8000) {
    // The limit is in bytes. If a three-byte character starts at 7999, out[8000] is a continuation
    // byte, so `cut` steps back to 7999 and the whole character goes.
    std::size_t cut = 8000;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

}  // namespace Dictation

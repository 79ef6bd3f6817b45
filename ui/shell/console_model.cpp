/*
 * Stores console lines and typed history, counts lines by group, and removes secrets from text
 * before it is shown or kept. Append splits text into lines with consecutive ids, and
 * ConsoleKindCounter::Sync uses those ids to catch up with what was added or dropped since its
 * last call. ConsoleApplyStep carries out a decided step through the send hook and reports
 * refusals, questions and failures as new lines. ConsoleHistoryLineKept is the one filter for both
 * saving and loading the history.
 */
#include "ui/shell/console_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "app/core/companion_redaction.h"

ConsoleModel g_console;

const char* ConsoleGroupLabel(int group) {
  static const char* const kLabels[5] = {"Errors", "Warnings", "Info", "Debug", "Commands"};
  return group >= 0 && group < 5 ? kLabels[group] : "Commands";
}

std::string ConsoleLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &tm) == nullptr) return "00:00:00";
  // The clamps keep each field at two digits in range; a leap second of 60 is shown as 59.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", std::clamp(tm.tm_hour, 0, 23), std::clamp(tm.tm_min, 0, 59),
                std::clamp(tm.tm_sec, 0, 59));
  return text;
}

std::string ConsoleCutLine(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > kConsoleLineBytes) {
    // Three bytes are set aside for the dots: a plain ASCII line of 3,000 bytes becomes 2,045
    // bytes and "...", 2,048 in all.
    std::size_t cut = kConsoleLineBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

// Ids must stay consecutive from front to back, because Sync finds a line by subtracting the
// front's id. Old lines go before the new one is added, so a limit of 0 still holds one line.
void ConsoleBuffer::AppendOne(ConsoleKind kind, std::string text, const std::string& time) {
  while (!lines.empty() && lines.size() >= max_lines) lines.pop_front();
  ConsoleLine line;
  line.id = next_id++;
  line.kind = kind;
  line.text = ConsoleCutLine(std::move(text));
  line.time = time;
  lines.push_back(std::move(line));
}

void ConsoleBuffer::Append(ConsoleKind kind, const std::string& text) {
  // Read once, so all pieces of one text carry the same time. "a\n" gives two lines, "a" and an
  // empty one.
  const std::string time = ConsoleLocalTime();
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      AppendOne(kind, text.substr(start), time);
      return;
    }
    AppendOne(kind, text.substr(start, nl - start), time);
    start = nl + 1;
  }
}

// The cursor is reset even for a blank line, which ends browsing. Only a repeat of the newest
// entry is dropped; past the limit the oldest go.
void ConsoleHistory::Add(const std::string& line) {
  cursor = -1;
  std::string t = ConsoleTrim(line);
  if (t.empty()) return;
  if (!entries.empty() && entries.back() == t) return;
  entries.push_back(std::move(t));
  if (entries.size() > max_entries) entries.erase(entries.begin(), entries.end() - std::ptrdiff_t(max_entries));
}

// The mirror remembers the kinds of lines that the buffer has already dropped, so their counts can
// be taken back. With mirrored ids 1 to 4 and a buffer holding 3 to 5, ids 1 and 2 are subtracted
// and 5 is added. Lines both added and dropped between two calls are skipped.
void ConsoleKindCounter::Sync(const ConsoleBuffer& buffer) {
  // An empty buffer makes `oldest` the next id, which empties the whole mirror and adds nothing.
  const std::uint64_t oldest = buffer.lines.empty() ? buffer.next_id : buffer.lines.front().id;
  while (!mirror.empty() && mirror.front().first < oldest) {
    // Lines before counted_from are not in the counts and so must not be subtracted.
    if (mirror.front().first >= counted_from) {
      std::uint64_t& c = counts[ConsoleKindGroup(mirror.front().second)];
      if (c > 0) --c;
    }
    mirror.pop_front();
    ++revision;
  }
  for (std::uint64_t id = std::max(synced_to, oldest); id < buffer.next_id; ++id) {
    const ConsoleKind kind = buffer.lines[static_cast<std::size_t>(id - oldest)].kind;
    mirror.emplace_back(id, kind);
    if (id >= counted_from) ++counts[ConsoleKindGroup(kind)];
    ++revision;
  }
  synced_to = buffer.next_id;
}

void ConsoleKindCounter::Recount() {
  for (std::uint64_t& c : counts) c = 0;
  for (const auto& [id, kind] : mirror)
    if (id >= counted_from) ++counts[ConsoleKindGroup(kind)];
}

void ConsoleApplyStep(ConsoleModel& model, const ConsoleHooks& hooks, const ConsoleStep& step) {
  switch (step.kind) {
    case ConsoleStep::Send:
      // A missing hook is treated like a full queue: the user sees that the command did not go
      // out.
      if (!hooks.send || !hooks.send(step.request))
        model.buffer.Append(ConsoleKind::InputError,
                            step.command + " not sent: too many requests are waiting for the dispatcher");
      break;
    case ConsoleStep::Ask:
    case ConsoleStep::Cancel:
      model.buffer.Append(ConsoleKind::Note, step.message);
      break;
    case ConsoleStep::Refuse:
      model.buffer.Append(ConsoleKind::InputError, step.message);
      break;
    default:
      break;
  }
}

std::string ConsoleTrim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsSecretMember(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kNames = {"password", "passwd", "secret", "token",
                                                             "key",      "code",   "recipient"};
  for (std::string_view n : kNames)
    if (EqualsNoCase(name, n)) return true;
  return false;
}

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the JSON string whose opening quote is at `q` (past the closing
// quote, or the text's end).
std::size_t StringEnd(std::string_view t, std::size_t q) {
  // A backslash skips the byte after it, so in "a\"b" the inner quote does not end the string. The
  // skip can pass the end of an unclosed string, hence the min below.
  std::size_t i = q + 1;
  while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
  return std::min(t.size(), i + 1);
}

// The end of the value that starts at `v`: a string, a balanced object or
// array, or a bare word up to the next separator.
std::size_t ValueEnd(std::string_view t, std::size_t v) {
  if (t[v] == '"') return StringEnd(t, v);
  if (t[v] == '{' || t[v] == '[') {
    // Strings are jumped over whole, so a brace inside one does not change the depth. A value left
    // open runs to the end of the text and is masked entirely.
    int depth = 0;
    std::size_t i = v;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = StringEnd(t, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return t.size();
  }
  std::size_t i = v;
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !IsJsonBlank(t[i])) ++i;
  return i;
}

// Scans the text instead of parsing it, so a command name in front or broken JSON does not stop
// it. login {"token": "abc", "n": 1} becomes login {"token": "***", "n": 1}; a value that is not a
// string turns into a bare ***.
std::string MaskSecretMembers(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '"') {
      out += t[i++];
      continue;
    }
    const std::size_t name_end = StringEnd(t, i);
    out.append(t.substr(i, name_end - i));
    // A lone quote at the end is one byte long; without the check, the length minus 2 would wrap
    // around.
    const std::string_view name = name_end - i >= 2 ? t.substr(i + 1, name_end - i - 2) : std::string_view();
    i = name_end;
    std::size_t k = i;
    while (k < t.size() && IsJsonBlank(t[k])) ++k;
    // A string not followed by a colon is a value, and is already copied as it stands.
    if (k >= t.size() || t[k] != ':' || !IsSecretMember(name)) continue;
    ++k;
    while (k < t.size() && IsJsonBlank(t[k])) ++k;
    if (k >= t.size() || t[k] == ',' || t[k] == '}') continue;
    const std::size_t v_end = ValueEnd(t, k);
    out.append(t.substr(i, k - i));
    out += t[k] == '"' ? "\"***\"" : "***";
    i = v_end;
  }
  return out;
}

}  // namespace

bool ConsoleContainsNoCase(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
  return false;
}

// RedactCompanionLogLine runs first, and the member mask then works on its result.
std::string ConsoleMaskSecrets(std::string_view line) { return MaskSecretMembers(RedactCompanionLogLine(line)); }

// The words are looked for anywhere in the line, not just as member names, and a line that
// redaction would alter is dropped rather than stored masked. Refusing a leading "!" means no line
// comes back from a session with its confirmation already waived.
bool ConsoleHistoryLineKept(const std::string& line) {
  for (const char* word : {"password", "passwd", "token", "secret", "recipient"})
    if (ConsoleContainsNoCase(line, word)) return false;
  if (RedactCompanionLogLine(line) != line) return false;
  if (line.size() > kConsoleLineBytes) return false;
  for (const char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
  }
  const std::string t = ConsoleTrim(line);
  return t.empty() || t[0] != '!';
}

nlohmann::json ConsoleSessionToJson(const ConsoleHistory& history) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& e : history.entries)
    if (ConsoleHistoryLineKept(e)) list.push_back(e);
  return nlohmann::json{{"history", std::move(list)}};
}

// Replaces the history whatever the value's shape: anything but an object with a "history" array
// leaves it empty. Stored lines pass the filter again, and the newest max_entries are kept.
void ConsoleSessionFromJson(const nlohmann::json& value, ConsoleHistory& history) {
  std::vector<std::string> kept;
  if (value.is_object()) {
    const auto it = value.find("history");
    if (it != value.end() && it->is_array()) {
      for (const auto& e : *it)
        if (e.is_string() && ConsoleHistoryLineKept(e.get<std::string>())) kept.push_back(e.get<std::string>());
    }
  }
  if (kept.size() > history.max_entries) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(history.max_entries));
  history.entries.clear();
  for (const std::string& line : kept) history.Add(line);
  // Needed when nothing was kept: Add did not run then, and an old cursor would point into an
  // empty list.
  history.cursor = -1;
}

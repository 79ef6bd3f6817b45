// The data behind every console window: the one line buffer of the process,
// per-window counts of lines by kind, the history of typed lines (and what
// of it the session configuration keeps), and the step that carries out
// what the command line decided. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

enum class ConsoleKind : std::uint8_t {
  Error = 0,
  Warning = 1,
  Info = 2,
  Debug = 3,
  Command = 4,
  Reply = 5,
  ReplyError = 6,
  Note = 7,
  InputError = 8,
};

// The filter group of a kind: kinds above Command count as commands.
inline int ConsoleKindGroup(ConsoleKind k) { return static_cast<int>(k) > 4 ? 4 : static_cast<int>(k); }
// "Errors", "Warnings", "Info", "Debug", "Commands".
const char* ConsoleGroupLabel(int group);

inline constexpr std::size_t kConsoleLineBytes = 2048;

struct ConsoleLine {
  std::uint64_t id = 0;
  ConsoleKind kind = ConsoleKind::Info;
  std::string text;
  std::string time;  // "HH:MM:SS"
};

struct ConsoleBuffer {
  std::deque<ConsoleLine> lines;
  std::size_t max_lines = 10000;
  std::uint64_t next_id = 1;

  void AppendOne(ConsoleKind kind, std::string text, const std::string& time);
  // Stamped with the local time, split at every "\n".
  void Append(ConsoleKind kind, const std::string& text);
};

// The local time as "HH:MM:SS"; "00:00:00" when it cannot be read.
std::string ConsoleLocalTime();
// A text cut to a console line: one trailing CR removed, then at most 2,048
// bytes ending on a whole UTF-8 character ("..." marks a cut).
std::string ConsoleCutLine(std::string text);

struct ConsoleHistory {
  std::vector<std::string> entries;
  std::size_t max_entries = 100;
  int cursor = -1;
  void Add(const std::string& line);
};

struct ConsoleModel {
  ConsoleBuffer buffer;
  ConsoleHistory history;
  std::string saved_input;
  std::vector<std::string> command_names;
};

extern ConsoleModel g_console;

struct ConsoleKindCounter {
  std::deque<std::pair<std::uint64_t, ConsoleKind>> mirror;
  std::uint64_t counts[5] = {0, 0, 0, 0, 0};
  std::uint64_t synced_to = 1;
  std::uint64_t counted_from = 0;
  std::uint64_t revision = 0;

  void Sync(const ConsoleBuffer& buffer);
  // Counts again from the mirror (after counted_from moved).
  void Recount();
};

struct ConsoleStep {
  enum Kind : int { None = 0, Send = 1, Ask = 2, Refuse = 3, Cancel = 4 };
  int kind = None;
  std::string command;
  std::string request;
  std::string message;
};

struct ConsoleHooks {
  std::function<bool(const std::string& request)> send;
  std::function<void(const std::string& text)> copy;
  std::function<void()> history_changed;
  int toggle_key = 0;
  bool toggle_ctrl = false, toggle_shift = false, toggle_alt = false;
  void* font = nullptr;  // an ImFont; null: the current font
  float scale = 1.0f;
};

void ConsoleApplyStep(ConsoleModel& model, const ConsoleHooks& hooks, const ConsoleStep& step);

std::string ConsoleTrim(std::string_view text);
bool ConsoleContainsNoCase(std::string_view text, std::string_view word);

// A typed line as it may be shown, kept, copied or logged: the values of
// JSON members named password, passwd, secret, token, key, code or
// recipient become "***", then token-like secrets "[redacted]".
std::string ConsoleMaskSecrets(std::string_view line);

// Whether a history line may be written to or read from the session
// configuration.
bool ConsoleHistoryLineKept(const std::string& line);
nlohmann::json ConsoleSessionToJson(const ConsoleHistory& history);
void ConsoleSessionFromJson(const nlohmann::json& value, ConsoleHistory& history);

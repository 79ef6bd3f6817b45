/*
 * Turns a typed line into a request, a question, a refusal or nothing, and edits the input line
 * for history and completion. ConsoleSubmit is the entry point: it either takes the line as the
 * answer to a waiting question, or passes it to ConsoleParseLine and asks first when
 * ConsoleConfirmReason has a reason for the command. The waiting question lives in the caller's
 * ConsolePrompt, so the same prompt must be passed in from one line to the next. Nothing is sent
 * here; the returned ConsoleStep says what to do.
 */
#include "ui/shell/console_command_line.h"

#include <algorithm>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const char kOneObject[] = "the arguments are one JSON object, e.g. seek {\"frame\": 120}";

// A name as shown in a refusal: past 64 bytes, its first 61 (cut at a
// character) and "...".
std::string BoundedName(const std::string& name) {
  if (name.size() <= 64) return name;
  // 61 bytes plus the three dots make 64. If byte 61 continues a two-byte character begun at byte
  // 60, the cut moves back to 60 and drops that character whole.
  std::size_t cut = 61;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

bool IsCommandName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Accepts any JSON value, so callers must check is_object themselves. When parsing fails, `out`
// keeps its former value.
bool ParseObject(const std::string& text, json& out, std::string& error) {
  try {
    out = json::parse(text);
  } catch (const json::parse_error& e) {
    error = "invalid JSON at byte " + std::to_string(e.byte) + " of the arguments";
    return false;
  }
  return true;
}

}  // namespace

// The match is exact, and the reason is worded to follow the command's name in the question:
// "screenshot writes a PNG file. Send it?".
const char* ConsoleConfirmReason(const std::string& command) {
  static const std::vector<std::pair<std::string, const char*>> kReasons = {
      {"quit", "closes the player"},
      {"export", "writes frames or a movie to disk"},
      {"export-recipe", "queues a recipe's exports, which write files"},
      {"export-notes", "writes the notes and their frames to disk"},
      {"save-playlist", "writes a playlist file"},
      {"screenshot", "writes a PNG file"},
      {"dump-thumbnails", "writes a PNG file"},
      {"cache-purge", "deletes files of the compression cache"},
      {"tracker-publish", "publishes notes to the production tracker"},
      {"tracker-download-media", "downloads a tracker's preview to disk"},
  };
  for (const auto& [name, reason] : kReasons)
    if (name == command) return reason;
  return nullptr;
}

int ConsoleParseLine(const std::string& line, ConsoleRequest& request, std::string& error) {
  request = ConsoleRequest();
  error.clear();
  // Checked before trimming, so blanks count too. The limit is 8,191 bytes, which leaves one byte
  // of an 8,192-byte input buffer for the terminator.
  if (line.size() > kConsoleInputBytes - 1) {
    error = "the line is longer than " + std::to_string(kConsoleInputBytes - 1) + " bytes";
    return 2;
  }
  std::string text = ConsoleTrim(line);
  if (text.empty()) return 0;
  // The mark works with both forms: "! quit" and "!{\"cmd\": \"quit\"}" each set force, and the
  // rest is parsed as if the mark were absent.
  if (text[0] == '!') {
    request.force = true;
    text = ConsoleTrim(std::string_view(text).substr(1));
    if (text.empty()) {
      error = "\"!\" alone sends nothing: !<command> sends the command without asking first";
      return 2;
    }
  }
  if (text[0] == '{') {
    json obj;
    if (!ParseObject(text, obj, error)) return 2;
    if (!obj.is_object()) {
      error = kOneObject;
      return 2;
    }
    const auto it = obj.find("cmd");
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty()) {
      error = "a request object needs a \"cmd\" string, e.g. {\"cmd\": \"status\"}";
      return 2;
    }
    request.command = it->get<std::string>();
    // With the replace handler, dump writes a substitute character for ill-formed UTF-8 instead of
    // throwing.
    request.request = obj.dump(-1, ' ', false, json::error_handler_t::replace);
    return 1;
  }
  // A brace ends the name as well as a blank does, so seek{"frame": 120} gives the name "seek" and
  // the arguments {"frame": 120}; the request becomes {"cmd":"seek","frame":120}.
  const std::size_t end = text.find_first_of(" \t{");
  const std::string name = text.substr(0, end);
  if (!IsCommandName(name)) {
    error = "not a command name: \"" + BoundedName(name) +
            "\" (a command is lower-case letters, digits and \"-\"; Tab lists them)";
    return 2;
  }
  const std::string args = end == std::string::npos ? std::string() : ConsoleTrim(std::string_view(text).substr(end));
  json obj = json::object();
  if (!args.empty()) {
    if (args[0] != '{') {
      error = kOneObject;
      return 2;
    }
    if (!ParseObject(args, obj, error)) return 2;
    if (!obj.is_object()) {
      error = kOneObject;
      return 2;
    }
    // Without this refusal the assignment below would silently replace the typed "cmd" value.
    if (obj.contains("cmd")) {
      error = "leave \"cmd\" out of the object: the command is the first word";
      return 2;
    }
  }
  obj["cmd"] = name;
  request.command = name;
  request.request = obj.dump(-1, ' ', false, json::error_handler_t::replace);
  return 1;
}

ConsoleStep ConsoleSubmit(ConsolePrompt& prompt, const std::string& line) {
  ConsoleStep step;
  // While a question waits, the line is only an answer: typing "status", or a blank line, cancels
  // and does not run as a command. Case and outer blanks are ignored, so " YES " sends.
  if (prompt.pending) {
    std::string answer = ConsoleTrim(line);
    for (char& c : answer)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    step.command = prompt.command;
    if (answer == "y" || answer == "yes") {
      step.kind = ConsoleStep::Send;
      step.request = prompt.request;
    } else {
      step.kind = ConsoleStep::Cancel;
      step.message = prompt.command + " not sent";
    }
    // Either answer ends the question. The reset comes last because the step is filled from the
    // prompt's fields.
    prompt = ConsolePrompt();
    return step;
  }
  ConsoleRequest req;
  std::string error;
  const int parsed = ConsoleParseLine(line, req, error);
  if (parsed == 0) return step;
  if (parsed == 2) {
    step.kind = ConsoleStep::Refuse;
    step.message = error;
    return step;
  }
  step.command = req.command;
  const char* reason = ConsoleConfirmReason(req.command);
  // The finished request is stored in the prompt, and step.request stays empty until the answer,
  // so an Ask step carries nothing that could be sent.
  if (reason && !req.force) {
    prompt.pending = true;
    prompt.command = req.command;
    prompt.request = req.request;
    step.kind = ConsoleStep::Ask;
    step.message = req.command + " " + reason + ". Send it? Type y to send, anything else to cancel (!" + req.command +
                   " sends it without asking).";
    return step;
  }
  step.kind = ConsoleStep::Send;
  step.request = req.request;
  return step;
}

// A cursor of -1 means the user's own text is shown; otherwise it indexes `entries`. With entries
// a, b and "st" typed, Up saves "st" and gives b, Up gives a, a further Up does nothing, then Down
// gives b and Down again brings "st" back.
bool ConsoleHistoryKey(ConsoleModel& model, bool up, std::string& text) {
  ConsoleHistory& h = model.history;
  std::string next;
  if (up) {
    if (h.entries.empty()) return false;
    if (h.cursor == -1) {
      model.saved_input = text;
      h.cursor = static_cast<int>(h.entries.size()) - 1;
    } else if (h.cursor == 0) {
      return false;
    } else {
      --h.cursor;
    }
    next = h.entries[static_cast<std::size_t>(h.cursor)];
  } else {
    if (h.cursor == -1) return false;
    if (static_cast<std::size_t>(h.cursor) + 1 < h.entries.size()) {
      ++h.cursor;
      next = h.entries[static_cast<std::size_t>(h.cursor)];
    } else {
      h.cursor = -1;
      next = model.saved_input;
    }
  }
  if (next.size() >= kConsoleInputBytes) return false;
  const bool changed = next != text;
  text = std::move(next);
  return changed;
}

bool ConsoleComplete(ConsoleModel& model, std::string& text, bool& jump_to_end) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string prefix;
  if (i < text.size() && text[i] == '!') {
    prefix = "!";
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  const std::string word = text.substr(i);
  // A blank or brace after the word means that arguments have begun, and those are not completed.
  if (word.find_first_of(" \t{") != std::string::npos) return false;
  std::vector<std::string> found;
  for (const std::string& name : model.command_names)
    if (name.compare(0, word.size(), word) == 0) found.push_back(name);
  std::string next = text;
  if (found.empty()) {
    model.buffer.Append(ConsoleKind::Note, "no command starts with \"" + ConsoleTrim(text) + "\"");
    jump_to_end = true;
    return false;
  }
  if (found.size() == 1) {
    next = prefix + found[0];
  } else {
    // Shortens the common part name by name. With export, export-notes and export-recipe known,
    // "ex" becomes "export"; a second Tab leaves the text alone but lists the three names again.
    std::size_t common = found[0].size();
    for (const std::string& f : found) {
      std::size_t k = 0;
      while (k < common && k < f.size() && f[k] == found[0][k]) ++k;
      common = k;
    }
    next = prefix + found[0].substr(0, common);
    std::string note = std::to_string(found.size()) + " commands:";
    for (const std::string& f : found) note += " " + f;
    model.buffer.Append(ConsoleKind::Note, note);
    jump_to_end = true;
  }
  // The completed text must also leave room for the terminator in the input buffer.
  if (next == text || next.size() >= kConsoleInputBytes) return false;
  text = std::move(next);
  return true;
}

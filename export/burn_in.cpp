/*
 * Turns slot templates into the text of one frame, and moves slot layouts between command-line
 * arguments, JSON and the spec. Expansion runs one way: a template is scanned for names in braces,
 * each name is looked up in the facts, and the joined text passes the space rule last. To find the
 * status word, the same expansion runs a second time with a marker byte in the status's place. The
 * argument and JSON readers share one key lookup, so both take the same spellings. The info bar's
 * layout is a changeable global that starts from the default.
 */
#include "export/burn_in.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/core/timecode.h"

namespace {

std::string Int(int v) { return std::to_string(v); }

std::string LowerAscii(std::string s) {
  // Only the bytes 'A' to 'Z' change; the bytes of multi-byte UTF-8 letters lie outside that range
  // and pass through.
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// False for a name the table does not hold.
bool TokenValue(const std::string& name, const BurnInInfo& f, std::string& out) {
  // The name must already be lower case. A known name whose fact is empty still returns true, so
  // the token disappears instead of staying in the text as written.
  if (name == "clip") out = f.clip;
  else if (name == "version") out = f.version;
  else if (name == "frame") out = Int(f.frame);
  else if (name == "source_frame") out = Int(f.source_frame);
  else if (name == "file_number") out = Int(f.file_number);
  else if (name == "timecode" || name == "tc") out = SmpteTimecode(f.frame, f.fps, f.drop_frame);
  else if (name == "fps") out = FpsLabel(f.fps);
  else if (name == "resolution") out = Int(f.width) + "x" + Int(f.height);
  else if (name == "width") out = Int(f.width);
  else if (name == "height") out = Int(f.height);
  else if (name == "status") out = f.status;
  else if (name == "notes") out = f.notes;
  else if (name == "date") out = f.date;
  else if (name == "time") out = f.time;
  else if (name == "user") out = f.user;
  else if (name == "input_space") out = f.input_space;
  else if (name == "display_space") out = f.display_space;
  else if (name == "layer") out = f.layer;
  else if (name == "range") out = Int(f.range_in) + "-" + Int(f.range_out);
  else if (name == "duration") out = Int(f.duration);
  else if (name == "path") out = f.path;
  else if (name == "codec") out = f.codec;
  else return false;
  return true;
}

// Keeps default layouts tidy when a fact is empty: "{clip}  {version}" with no
// version is just the clip.
std::string ApplySpaceRule(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  int run = 0;
  for (char c : in) {
    if (c == ' ') {
      // With "{clip}  {version}  {frame}" and no version, four spaces meet between clip and frame;
      // the third and fourth are dropped here.
      if (++run > 2) continue;
    } else {
      run = 0;
    }
    out.push_back(c);
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// Indexed by slot number, so the order must match the slot order in the header; the JSON writer
// and the key lookup both rely on it.
const char* const kSlotKeys[kBurnInSlotCount] = {"top_left",    "top_center",    "top_right",
                                                 "bottom_left", "bottom_center", "bottom_right"};

}  // namespace

int BurnInSlotFromKey(std::string key) {
  // Built once, on the first call. Each slot is entered under three spellings, for slot 0
  // "top_left", "tl" and "topleft"; all are lower case because the key is lowered before the
  // search.
  static const std::vector<std::pair<std::string, int>> kTable = [] {
    std::vector<std::pair<std::string, int>> t;
    const char* const shorts[kBurnInSlotCount] = {"tl", "tc", "tr", "bl", "bc", "br"};
    for (int i = 0; i < kBurnInSlotCount; ++i) {
      const std::string full = kSlotKeys[i];
      std::string joined;
      for (char c : full) {
        if (c != '_') joined.push_back(c);
      }
      t.emplace_back(full, i);
      t.emplace_back(shorts[i], i);
      t.emplace_back(joined, i);
    }
    return t;
  }();
  key = LowerAscii(std::move(key));
  for (const auto& [name, slot] : kTable) {
    if (name == key) return slot;
  }
  return -1;
}

std::string ExpandBurnInTokens(const std::string& text, const BurnInInfo& info) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('{', pos);
    if (open == std::string::npos) {
      out.append(text, pos, std::string::npos);
      break;
    }
    // The name runs to the next '}', whatever lies between: "{a{clip}" is looked up as "a{clip"
    // and, being unknown, is kept whole.
    const size_t close = text.find('}', open + 1);
    if (close == std::string::npos) {
      out.append(text, pos, std::string::npos);
      break;
    }
    out.append(text, pos, open - pos);
    const std::string name = LowerAscii(text.substr(open + 1, close - open - 1));
    std::string value;
    if (TokenValue(name, info, value)) out += value;
    else out.append(text, open, close - open + 1);
    // Scanning goes on after the token in the template, so an inserted value is not expanded
    // again: a clip called "{user}" shows exactly that.
    pos = close + 1;
  }
  return ApplySpaceRule(out);
}

std::vector<std::string> ExpandBurnInSpec(const BurnInSpec& spec, const BurnInInfo& info) {
  std::vector<std::string> out;
  out.reserve(kBurnInSlotCount);
  for (const std::string& slot : spec.slots) out.push_back(ExpandBurnInTokens(slot, info));
  return out;
}

std::vector<BurnInSlotLine> ExpandBurnInSlots(const BurnInSpec& spec, const BurnInInfo& info) {
  std::vector<BurnInSlotLine> out(kBurnInSlotCount);
  bool marked_made = false;
  BurnInInfo marked;
  for (int i = 0; i < kBurnInSlotCount; ++i) {
    const std::string& tmpl = spec.slots[static_cast<size_t>(i)];
    BurnInSlotLine& line = out[static_cast<size_t>(i)];
    line.text = ExpandBurnInTokens(tmpl, info);
    // The template is lowered for this test because token names match in any case. An empty status
    // or text leaves the position at -1.
    if (info.status.empty() || line.text.empty() || LowerAscii(tmpl).find("{status}") == std::string::npos) continue;
    if (!marked_made) {
      marked = info;
      // A byte that normal text is not expected to hold marks the spot. The copy of the facts is
      // made only for the first slot that needs it and then reused.
      marked.status = "\x01";
      marked_made = true;
    }
    std::string located = ExpandBurnInTokens(tmpl, marked);
    const size_t first = located.find('\x01');
    if (first == std::string::npos) continue;
    // Stepping on by the status length skips the text just inserted; the length is above zero
    // because empty statuses were passed over earlier.
    for (size_t at = 0; (at = located.find('\x01', at)) != std::string::npos; at += info.status.size())
      located.replace(at, 1, info.status);
    // A status the space rule changed has no place of its own in the text.
    if (located != line.text) continue;
    // The index still holds after the replacement, as only text from the first marker on has
    // changed. "{clip} {status}" with clip "ab" gives 3. A status with three spaces in a row does
    // not get here: the space rule shortened it in the line but not in the located text.
    line.status_pos = static_cast<std::int64_t>(first);
    line.status_kind = info.status == "Approved" ? 1 : info.status == "Not Approved" ? 2 : 0;
  }
  return out;
}

bool ParseBurnInArg(const std::string& arg, BurnInSpec& spec, std::string& error) {
  // Split at the first '=', so the template may hold further ones. Nothing after the '=' empties
  // the slot.
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) {
    error = "'" + arg + "' is not a slot and its text: give top_left={clip} and the like";
    return false;
  }
  const std::string key = arg.substr(0, eq);
  const int slot = BurnInSlotFromKey(key);
  if (slot < 0) {
    error = "unknown slot '" + key +
            "': top_left, top_center, top_right, bottom_left, bottom_center or bottom_right";
    return false;
  }
  spec.slots[static_cast<size_t>(slot)] = arg.substr(eq + 1);
  return true;
}

nlohmann::json BurnInSpecToJson(const BurnInSpec& spec) {
  nlohmann::json j = nlohmann::json::object();
  for (int i = 0; i < kBurnInSlotCount; ++i) j[kSlotKeys[i]] = spec.slots[static_cast<size_t>(i)];
  j["scale"] = static_cast<double>(spec.scale);
  j["background"] = spec.background;
  return j;
}

std::vector<std::string> BurnInSpecFromJson(const nlohmann::json& value, BurnInSpec& spec) {
  if (!value.is_object()) return {"(not an object)"};
  std::vector<std::string> unknown;
  // nlohmann's object keeps keys in byte order, so "top_left" wins over "tl".
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = it.value();
    const int slot = BurnInSlotFromKey(key);
    if (slot >= 0) {
      if (v.is_string()) spec.slots[static_cast<size_t>(slot)] = v.get<std::string>();
    } else if (key == "scale") {
      if (v.is_number()) {
        const float s = v.get<float>();
        // NaN needs its own test, since comparing it with a limit is false; it becomes 4, the
        // upper limit. Other values are held within 0.25 to 4.
        if (std::isnan(s) || s >= 4.0f) spec.scale = 4.0f;
        else if (s <= 0.25f) spec.scale = 0.25f;
        else spec.scale = s;
      }
    } else if (key == "background") {
      if (v.is_boolean()) spec.background = v.get<bool>();
    } else if (key != "enabled") {
      // Known keys with a value of the wrong type are skipped without being listed here, and
      // "enabled" is accepted but not stored.
      unknown.push_back(key);
    }
  }
  return unknown;
}

BurnInSpec DefaultBurnInSpec() {
  BurnInSpec s;
  s.slots = {"{clip}  {version}", "", "{user}  {date}", "{frame}  {timecode}", "{status}",
             "{resolution}  {fps} fps  {display_space}"};
  s.scale = 1.0f;
  s.background = true;
  return s;
}

BurnInSpec g_info_bar_spec = DefaultBurnInSpec();

void FillBurnInClock(BurnInInfo& info) {
  // One reading of the clock serves both strings, so date and time cannot fall on different sides
  // of midnight.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32] = {};
  char clock[16] = {};
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(clock, sizeof clock, "%H:%M", &local);
  info.date = date;
  info.time = clock;
}

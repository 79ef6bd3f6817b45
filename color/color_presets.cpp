/*
 * Turns named grades into JSON documents and back, and keeps names usable both in a list and as
 * files. Names are cleaned first, and file names are then derived from the cleaned text. Reading
 * accepts either a single preset or an export with a list, told apart by the "format" member, and
 * both go through ColorPresetFromJson. Loading a folder reads its .json files through the same
 * path and sorts the outcome. Failures come back as short texts or counts, or are passed over when
 * a folder is loaded.
 */
#include "color/color_presets.h"

#include "app/core/atomic_file.h"
#include "app/core/native_dialog.h"
#include "app/core/profile.h"
#include "color/grading_json.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

std::string ColorPresetsDir() { return (fs::path(GetUserDataDir()) / "color_presets").string(); }

// Drops control bytes, trims spaces and limits the name to 80 bytes. Bytes above 127 pass, so
// UTF-8 text survives. The result can be empty, which callers have to handle.
std::string ColorPresetCleanName(const std::string& text) {
  std::string s;
  for (unsigned char c : text)
    if (c >= 32 && c != 127) s += static_cast<char>(c);
  auto trim = [](std::string& t) {
    size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) {
      t.clear();
      return;
    }
    t = t.substr(b, t.find_last_not_of(' ') - b + 1);
  };
  trim(s);
  if (s.size() > 80) {
    // Steps back while the first byte cut off is a UTF-8 continuation byte, so no character is
    // split. With a two-byte character at bytes 79 and 80, the cut moves from 80 to 79 and the
    // whole character goes.
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Maps a cleaned name to a plain ASCII file name. The mapping is not one to one: "a/b" and "a:b"
// both give "a_b.json", which is why ColorPresetFreeName compares file names and not names.
std::string ColorPresetFileName(const std::string& clean) {
  std::string s;
  for (unsigned char c : clean) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
              c == '.' || c == '_';
    s += ok ? static_cast<char>(c) : '_';
  }
  // One dot goes at a time and the search starts again, so a run of dots shrinks to a single one:
  // "a...b" becomes "a..b", then "a.b".
  for (size_t at = s.find(".."); at != std::string::npos; at = s.find("..")) s.erase(at, 1);
  size_t b = s.find_first_not_of(" .");
  s = b == std::string::npos ? "" : s.substr(b);
  if (s.empty()) {
    s = "preset";
  } else {
    // The text is pure ASCII by now, so cutting at 64 splits no character. The cut can leave a
    // space or dot at the end, so the end is trimmed after it.
    if (s.size() > 64) s = s.substr(0, 64);
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    if (s.empty()) s = "preset";
  }
  // Windows reserves its device names whatever extension follows, so only the part before the
  // first dot is compared, in upper case. "con.v2" has the stem "CON" and becomes "_con.v2.json".
  std::string stem = s.substr(0, s.find('.'));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  bool reserved = stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" ||
                  (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
                   stem[3] <= '9');
  if (reserved) s = "_" + s;
  return s + ".json";
}

bool ColorPresetLess(const ColorPreset& a, const ColorPreset& b) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::string la = lower(a.name), lb = lower(b.name);
  if (la != lb) return la < lb;
  // Names that differ only in case still need a fixed order: "Warm" comes before "warm" because
  // 'W' is the smaller byte.
  return a.name < b.name;
}

nlohmann::json ColorPresetToJson(const ColorPreset& p) {
  return {{"format", "vestrel-color-preset"}, {"version", 1}, {"name", p.name},
          {"grade", GradingToJson(p.grade, GradingKeys::GradeOnly)}};
}

nlohmann::json ColorPresetsToJson(const std::vector<ColorPreset>& presets) {
  nlohmann::json list = nlohmann::json::array();
  for (const ColorPreset& p : presets) list.push_back(ColorPresetToJson(p));
  return {{"format", "vestrel-color-presets"}, {"version", 1}, {"presets", list}};
}

bool WriteColorPresetJson(const std::string& path, const nlohmann::json& value, std::string& error) {
  fs::path p(path);
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, the write below fails
  // and reports it.
  fs::create_directories(p.parent_path(), ec);
  std::string why;
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  if (WriteFileAtomic(path, value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), &why)) return true;
  // The helper names the stage that failed; the panel shows the short form.
  if (why.rfind("cannot create ", 0) == 0) error = "cannot write in " + p.parent_path().string();
  else if (why.rfind("cannot replace ", 0) == 0) error = "cannot replace " + p.filename().string();
  else error = "the write failed";
  return false;
}

namespace {
// The "format" member when it is a string, else the empty text (a member of
// another type is no format, not an error that stops the reading).
std::string FormatOf(const nlohmann::json& j) {
  if (!j.is_object()) return {};
  const auto f = j.find("format");
  return f != j.end() && f->is_string() ? f->get<std::string>() : std::string();
}
}  // namespace

std::string ColorPresetFreeName(const std::vector<ColorPreset>& presets, const std::string& name) {
  std::string base = ColorPresetCleanName(name);
  if (base.empty()) base = "Preset";
  auto taken = [&presets](const std::string& candidate) {
    const std::string file = ColorPresetFileName(candidate);
    for (const ColorPreset& p : presets)
      if (ColorPresetFileName(p.name) == file) return true;
    return false;
  };
  if (!taken(base)) return base;
  for (int n = 2; n <= 999; ++n) {
    const std::string candidate = base + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
  return base;
}

// The output is written only once the format and the name have passed, so a refused document
// leaves it as it was. A missing "grade" member is no error and gives the default grade.
bool ColorPresetFromJson(const nlohmann::json& j, ColorPreset& out, std::string* why) {
  if (FormatOf(j) != "vestrel-color-preset") {
    if (why) *why = "not a Vestrel Review color preset";
    return false;
  }
  auto n = j.find("name");
  std::string name = (n != j.end() && n->is_string()) ? ColorPresetCleanName(n->get<std::string>()) : "";
  if (name.empty()) {
    if (why) *why = "a preset without a name";
    return false;
  }
  out.name = name;
  out.grade = GradingParams();
  auto g = j.find("grade");
  if (g != j.end()) out.grade = GradingFromJson(*g);
  // A preset never carries the channel shown or the colour spaces: they stay
  // the track's own whatever the file holds.
  const GradingParams neutral;
  out.grade.mask = neutral.mask;
  out.grade.input_space = neutral.input_space;
  out.grade.display_space = neutral.display_space;
  return true;
}

// In an export, bad entries are counted and skipped, and the error is set only when nothing is
// left. Three entries with one lacking a name give two presets, a count of 1 and no error. A bad
// single preset gives its reason and leaves the count at 0.
std::vector<ColorPreset> ReadColorPresetsFile(const std::string& path, std::string* error, int* unreadable) {
  std::vector<ColorPreset> out;
  if (unreadable) *unreadable = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open the file";
    return out;
  }
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not JSON";
    return out;
  }
  if (FormatOf(j) == "vestrel-color-presets") {
    auto list = j.find("presets");
    if (list == j.end() || !list->is_array()) {
      if (error) *error = "an export without its list of presets";
      return out;
    }
    for (const auto& e : *list) {
      ColorPreset p;
      if (ColorPresetFromJson(e, p, nullptr))
        out.push_back(p);
      else if (unreadable)
        ++*unreadable;
    }
    if (out.empty() && error) *error = "no preset could be read";
    return out;
  }
  ColorPreset p;
  std::string why;
  if (ColorPresetFromJson(j, p, &why))
    out.push_back(p);
  else if (error)
    *error = why;
  return out;
}

std::vector<ColorPreset> LoadColorPresets(const std::string& folder) {
  std::vector<ColorPreset> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  // The first file met with a given name wins and later ones are dropped. Directory order is
  // unspecified, so which one that is can vary.
  std::set<std::string> names;
  // A folder that fails during the walk (removed meanwhile, an entry that
  // cannot be read) gives the presets read so far.
  try {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (!entry.is_regular_file(ec) || entry.path().extension() != ".json") continue;
      for (ColorPreset& p : ReadColorPresetsFile(entry.path().string(), nullptr, nullptr))
        if (names.insert(p.name).second) out.push_back(std::move(p));
    }
  } catch (const std::exception&) {
  }
  std::sort(out.begin(), out.end(), ColorPresetLess);
  return out;
}

bool ImportColorPresetsFromDialog(std::function<void(const std::vector<std::string>&)> result) {
  NativeDialogRequest r;
  r.name = "Import color presets";
  r.kind = NativeDialogKind::Open;
  r.filters = {{"Color presets", "*.json"}, {"All Files", "*"}};
  return StartNativeDialog(r, [result](std::vector<std::string> paths) {
    if (result) result(paths);
  });
}

bool ExportColorPresetsFromDialog(std::function<void(const std::vector<std::string>&)> result) {
  NativeDialogRequest r;
  r.name = "Export color presets";
  r.kind = NativeDialogKind::Save;
  r.filters = {{"Color presets", "*.json"}};
  return StartNativeDialog(r, [result](std::vector<std::string> paths) {
    if (result) result(paths);
  });
}

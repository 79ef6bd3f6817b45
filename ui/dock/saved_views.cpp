/*
 * Carries the open views and panel copies as one section of ImGui's settings text, and keeps the
 * docked layout aside while the panels are overlays. On load, ImGui drives the handler: ReadOpen
 * starts a fresh reading, ReadLine fills it and ApplyAll hands the result to the apply callback;
 * on save, WriteAll asks the now callback through CurrentViewsSection. UpdateDockedLayoutKeeper
 * moves text between ImGui and the keeper when overlay mode starts or ends, then consumes the
 * pending layout. The callbacks, the reading in progress and the pending text live in
 * function-local statics shared by these paths.
 */
#include "ui/dock/saved_views.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace saved_layout {

namespace {

void Reset(SavedViews& v, bool copies_given) {
  v = SavedViews{};
  v.copies_given = copies_given;
}

// Strips line endings only, so a header from a file with CRLF endings still compares equal to
// kViewsHeader.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The toolkit's settings text, read first from its file if it never was.
std::string ToolkitSettingsText() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return {};
  // Saving writes what ImGui holds in memory, so an ini file not read yet must be loaded first or
  // its places would be missing from the text. Setting the flag keeps ImGui from loading the file
  // itself at the next frame.
  if (!g->SettingsLoaded) {
    if (ImGui::GetIO().IniFilename) ImGui::LoadIniSettingsFromDisk(ImGui::GetIO().IniFilename);
    g->SettingsLoaded = true;
  }
  size_t n = 0;
  // ImGui owns this buffer and reuses it at the next save, hence the copy into a string.
  const char* data = ImGui::SaveIniSettingsToMemory(&n);
  return std::string(data ? data : "", n);
}

// Clears first, because loading alone merges: a window the new text does not name would keep its
// old settings. Marking the settings dirty gets the result written to the ini file later, if one
// is set.
void LoadIntoToolkit(const std::string& text) {
  ImGui::ClearIniSettings();
  if (!text.empty()) ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
  ImGui::MarkIniSettingsDirty();
}

void ReadInit(ImGuiContext*, ImGuiSettingsHandler*) {
  ViewsReadingSlot() = ViewsReading{};
}

// Returning null makes ImGui skip the lines of that entry. Starting with copies_given true means
// that a section without Copy lines closes the open copies, while a text without the section
// leaves them alone.
void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  if (std::string_view(name) != "Views") return nullptr;
  ViewsReading& r = ViewsReadingSlot();
  Reset(r.views, true);
  r.open = true;
  return &r;
}

void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  ReadViewsLine(static_cast<ViewsReading*>(entry)->views, line);
}

// ImGui calls this after a whole text is read, whether or not the section was in it; r.open tells
// the two apart. The reading is cleared afterwards so that nothing carries over to the next load.
void ApplyAll(ImGuiContext*, ImGuiSettingsHandler*) {
  ViewsReading& r = ViewsReadingSlot();
  if (r.open && ViewsAccessSlot().apply) ViewsAccessSlot().apply(r.views);
  r = ViewsReading{};
}

void WriteAll(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
  const std::string text = CurrentViewsSection();
  if (!text.empty()) out->append(text.c_str(), text.c_str() + text.size());
}

}  // namespace

// The strings are the keys written to layout files, so renaming one makes ReadViewsLine ignore it
// in files saved earlier.
const std::vector<std::pair<std::string, std::int32_t SavedViews::*>>& SavedViewsKeys() {
  static const std::vector<std::pair<std::string, std::int32_t SavedViews::*>> keys = {
      {"ContactSheet", &SavedViews::contact_sheet},   {"SessionReview", &SavedViews::session_review},
      {"Chat", &SavedViews::chat},                    {"Console", &SavedViews::console},
      {"VersionBoard", &SavedViews::version_board},   {"MediaSessionOff", &SavedViews::media_session_off},
      {"InspectorOff", &SavedViews::inspector_off},
  };
  return keys;
}

std::string ViewsSectionText(const SavedViews& v) {
  std::string out = std::string(kViewsHeader) + "\n";
  for (const auto& [key, member] : SavedViewsKeys()) {
    const std::int32_t value = v.*member;
    // A value of -1 leaves its key out. With chat 1, console 0 and the rest -1, the section holds
    // Chat=1 and Console=0.
    if (value != -1) out += key + "=" + (value == 1 ? "1" : "0") + "\n";
  }
  for (const SavedViewCopy& c : v.copies) {
    const int i = static_cast<int>(c.view);
    // The range check comes before the row lookup, so a view number outside the table is written
    // under a fixed key instead.
    const char* key = i >= 0 && i < kDockViewCount ? DockViewRowOf(c.view).key : "media-session";
    out += std::string("Copy=") + key + "," + std::to_string(c.index) + "\n";
  }
  out += "\n";
  return out;
}

// Takes one key=value line. A line that is malformed, unknown or out of range is dropped without
// touching what was read before it.
void ReadViewsLine(SavedViews& v, std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  if (key == "Copy") {
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos) return;
    DockView view;
    if (!DockViewFromKey(value.substr(0, comma), view) || !DockViewRowOf(view).copyable) return;
    const std::string_view n = value.substr(comma + 1);
    // The index must be exactly one digit from 1 to 4: "3" gives 3, while "0", "5" and "12" drop
    // the line.
    if (n.size() != 1 || n[0] < '1' || n[0] > '4') return;
    const int index = n[0] - '0';
    for (const SavedViewCopy& c : v.copies)
      if (c.view == view && c.index == index) return;
    v.copies.push_back({view, index});
    return;
  }
  if (value != "0" && value != "1") return;
  for (const auto& [k, member] : SavedViewsKeys())
    if (key == k) v.*member = value == "1" ? 1 : 0;
}

// Copies line by line and stops copying at a Views header until the next line that starts with a
// bracket. The new section goes at the end, so its place in the file may change.
std::string WithViewsSection(const std::string& layout, const std::string& section) {
  std::string out;
  bool skipping = false;
  size_t at = 0;
  while (at < layout.size()) {
    size_t end = layout.find('\n', at);
    // Counting the newline into the line keeps the original line endings in the output and moves
    // the scan forward at each turn.
    end = end == std::string::npos ? layout.size() : end + 1;
    const std::string_view line(layout.data() + at, end - at);
    const std::string_view t = Trimmed(line);
    if (!t.empty() && t.front() == '[') {
      skipping = t == kViewsHeader;
      if (!skipping) out.append(line);
    } else if (!skipping) {
      out.append(line);
    }
    at = end;
  }
  if (!section.empty()) {
    // The section's header has to start its own line, even when the layout did not end with a
    // newline.
    if (!out.empty() && out.back() != '\n') out += "\n";
    out += section;
  }
  return out;
}

std::string UpgradeLayoutText(std::string text) {
  const std::pair<const char*, const char*> renames[] = {
      {"[Window][Session]", "[Window][Media & Session]"},
      {"[Window][Inspector]", "[Window][Inspector & Tools]"},
      {"[Window][Timeline]", "[Window][Timeline & Version Board]"},
  };
  for (const auto& [from, to] : renames) {
    const std::string f = from, t = to;
    // The closing bracket is part of the search, so names already upgraded do not match and a
    // second run changes nothing. The scan resumes after the inserted name.
    for (size_t at = text.find(f); at != std::string::npos; at = text.find(f, at + t.size())) text.replace(at, f.size(), t);
  }
  return text;
}

ViewsAccess& ViewsAccessSlot() {
  static ViewsAccess a;
  return a;
}

ViewsReading& ViewsReadingSlot() {
  static ViewsReading r;
  return r;
}

std::string& PendingLayoutSlot() {
  static std::string s;
  return s;
}

std::string CurrentViewsSection() {
  const ViewsAccess& a = ViewsAccessSlot();
  return a.now ? ViewsSectionText(a.now()) : std::string();
}

// A later call replaces the callbacks but adds no second handler; the handler reads them through
// ViewsAccessSlot each time. Call it before the ini text is loaded, because ImGui drops sections
// that have no handler.
void RegisterViewsHandler(ViewsAccess access) {
  ViewsAccessSlot() = std::move(access);
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || ImGui::FindSettingsHandler("VestrelReview")) return;
  ImGuiSettingsHandler h;
  h.TypeName = "VestrelReview";
  // ImGui looks handlers up by this hash, so it must be made from the same string as TypeName.
  h.TypeHash = ImHashStr("VestrelReview");
  h.ReadInitFn = ReadInit;
  h.ReadOpenFn = ReadOpen;
  h.ReadLineFn = ReadLine;
  h.ApplyAllFn = ApplyAll;
  h.WriteAllFn = WriteAll;
  g->SettingsHandlers.push_back(h);
}

// While the keeper is holding, ImGui's own state describes the overlays, so the held text is saved
// instead, with its Views section swapped for the current one.
std::string LayoutToSave(const DockedLayoutKeeper& keeper) {
  if (!keeper.holding) return ToolkitSettingsText();
  const std::string section = CurrentViewsSection();
  return section.empty() ? keeper.text : WithViewsSection(keeper.text, section);
}

bool UpdateDockedLayoutKeeper(DockedLayoutKeeper& keeper, bool& was_active, bool active, bool rebuild) {
  bool result = false;
  ImGuiIO& io = ImGui::GetIO();
  if (active && !was_active) {
    was_active = true;
    const std::string ini = io.IniFilename ? io.IniFilename : "";
    // Must run before IniFilename is cleared below, since it may still have to read that file.
    const std::string text = ToolkitSettingsText();
    if (!keeper.holding) {
      keeper.text = text;
      keeper.ini_filename = ini;
      keeper.holding = true;
      keeper.rebuild_asked = false;
    }
    // Without a file name ImGui stops writing to disk, so overlay places do not overwrite the
    // docked layout.
    io.IniFilename = nullptr;
    if (rebuild && keeper.holding) {
      keeper.text.clear();
      keeper.rebuild_asked = true;
    }
  } else if (!active && was_active) {
    was_active = false;
    if (keeper.holding) {
      const std::string text = std::move(keeper.text);
      const bool asked = keeper.rebuild_asked;
      const std::string ini = std::move(keeper.ini_filename);
      keeper = DockedLayoutKeeper{};
      // The file name lives as long as the keeper's copy; keep it in a static.
      static std::string ini_name;
      ini_name = ini;
      io.IniFilename = ini_name.empty() ? nullptr : ini_name.c_str();
      // An empty text has nothing to restore, so it leads to a rebuild just like an explicit
      // request.
      if (asked || text.empty()) {
        result = true;
      } else {
        // Views may have been opened or closed during overlay mode, so the held section is
        // refreshed before loading; otherwise ApplyAll would bring back the old set.
        const std::string section = CurrentViewsSection();
        LoadIntoToolkit(section.empty() ? text : WithViewsSection(text, section));
      }
    }
  }

  std::string pending;
  // The swap empties the slot, so a pending layout is applied once.
  pending.swap(PendingLayoutSlot());
  if (!pending.empty()) {
    // With overlays on screen the new text only replaces the held copy and is loaded when they
    // end. Its views are read here and applied at once, since ImGui's handler does not see this
    // text yet.
    if (keeper.holding) {
      SavedViews views;
      bool met = false, inside = false;
      size_t at = 0;
      while (at <= pending.size()) {
        size_t end = pending.find('\n', at);
        if (end == std::string::npos) end = pending.size();
        std::string_view line(pending.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
          inside = line == kViewsHeader;
          if (inside && !met) {
            met = true;
            Reset(views, true);
          }
        } else if (inside) {
          ReadViewsLine(views, line);
        }
        at = end + 1;
      }
      if (met && ViewsAccessSlot().apply) ViewsAccessSlot().apply(views);
      keeper.text = pending;
      // The new text is what should come back later, so an earlier rebuild request no longer
      // counts.
      keeper.rebuild_asked = false;
    } else {
      LoadIntoToolkit(pending);
    }
  }
  return result;
}

}  // namespace saved_layout

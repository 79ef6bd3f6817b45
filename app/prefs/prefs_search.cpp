/*
 * Finds the Preferences pages that answer a search and builds two of the help texts shown there. A
 * fixed index ties setting labels to pages; PrefsPagesMatching tests each page's title first and
 * then its index rows, passing both through PrefsVisibleLabel so that hidden id text cannot match.
 * The two help functions stand apart from the search and word their text according to which
 * keyboard shortcuts are assigned.
 */
#include "app/prefs/prefs_search.h"


// A setting is found through its own words only if it has a row here, and a label changed on a
// page has to be changed here too. The same label may stand under several pages: "Browse..." leads
// to both General and Watermark.
const std::vector<PrefsIndexEntry>& PrefsSearchIndexAll() {
  using P = PrefsPage;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The third value limits a row to one platform; null means the row counts on every
  // platform.
  static const std::vector<PrefsIndexEntry> index = {
      {P::General, "Startup Behavior", nullptr},
      {P::General, "Open files in the running player", nullptr},
      {P::General, "Updates", nullptr},
      {P::General, "Ruffle exporter", nullptr},
      {P::General, "Browse...", nullptr},
      {P::General, "Dictated notes (local AI)", nullptr},
      {P::General, "Dictation language", nullptr},
      {P::General, "Name", nullptr},
      {P::General, "E-mail", nullptr},
      {P::Playback, "Resume playback from previous position", nullptr},
      {P::Playback, "Start playback when a file is opened", nullptr},
      {P::Playback, "Real-Time Playback (Drop Frames)", nullptr},
      {P::Playback, "VSync (no tearing on fast camera moves)", nullptr},
      {P::Playback, "Present through DWM (smooth screen sharing)", "windows"},
      {P::Playback, "Default Start Frame", nullptr},
      {P::Playback, "Frame rate for image sequences without one", nullptr},
      {P::Playback, "Auto-Detect Sequence", nullptr},
      {P::Playback, "Still duration when playing a playlist", nullptr},
      {P::Playback, "Drop-frame timecode at 29.97 and 59.94", nullptr},
      {P::Playback, "Pre-load B's previous and next versions", nullptr},
      {P::Appearance, "Display mode", nullptr},
      {P::Appearance, "Interface", nullptr},
      {P::Appearance, "Show panel edge hover indicators", nullptr},
      {P::Appearance, "Auto-Hide Panels (Fullscreen)", nullptr},
      {P::Appearance, "Double-click on the picture: fullscreen", nullptr},
      {P::Appearance, "Bilinear Image Filtering (Smooth)", nullptr},
      {P::Appearance, "Global UI Scale", nullptr},
      {P::Appearance, "Reset", nullptr},
      {P::InfoBar, "Show the info bar under the image", nullptr},
      {P::InfoBar, "Top Left", nullptr},
      {P::InfoBar, "Top Center", nullptr},
      {P::InfoBar, "Top Right", nullptr},
      {P::InfoBar, "Bottom Left", nullptr},
      {P::InfoBar, "Bottom Center", nullptr},
      {P::InfoBar, "Bottom Right", nullptr},
      {P::InfoBar, "Text size", nullptr},
      {P::InfoBar, "Dark band behind the text", nullptr},
      {P::InfoBar, "Under the image", nullptr},
      {P::InfoBar, "Above the image", nullptr},
      {P::InfoBar, "Reset to the Dailies Layout", nullptr},
      {P::InfoBar, "A/B labels", nullptr},
      {P::InfoBar, "Show the clip name beside the A/B labels", nullptr},
      {P::Color, "Scene-linear sources", nullptr},
      {P::Color, "Everything else", nullptr},
      {P::Watermark, "Enable Watermark Overlay", nullptr},
      {P::Watermark, "Watermark Type", nullptr},
      {P::Watermark, "Content Source", nullptr},
      {P::Watermark, "Show Name", nullptr},
      {P::Watermark, "Show E-mail", nullptr},
      {P::Watermark, "Show IP Address", nullptr},
      {P::Watermark, "Show Date/Time", nullptr},
      {P::Watermark, "Custom Label", nullptr},
      {P::Watermark, "Browse...", nullptr},
      {P::Watermark, "Clear", nullptr},
      {P::Watermark, "Position Mode", nullptr},
      {P::Watermark, "Fixed Position", nullptr},
      {P::Watermark, "Scale", nullptr},
      {P::Watermark, "Opacity", nullptr},
      {P::Watermark, "Tile Angle", nullptr},
      {P::Watermark, "Tile Spacing", nullptr},
      {P::Watermark, "Legibility", nullptr},
      {P::Watermark, "Presets", nullptr},
      {P::Watermark, "Apply Preset", nullptr},
      {P::Watermark, "Update Preset", nullptr},
      {P::Watermark, "Delete Preset", nullptr},
      {P::Watermark, "Preset Name", nullptr},
      {P::Watermark, "Save as New Preset", nullptr},
      {P::Watermark, "Rename Preset", nullptr},
      {P::Cache, "Player RAM", nullptr},
      {P::Cache, "VRAM Ring (Instant Scrub Cache)", nullptr},
      {P::Cache, "NVMe Scratch Disk", nullptr},
      {P::Cache, "VRAM Ring Limit", nullptr},
      {P::Cache, "RAM Limit (GB)", nullptr},
      {P::Cache, "Preload Media to RAM (Ultra-smooth Reverse & Scrub)", nullptr},
      {P::Cache, "Look-ahead (frames, paused)", nullptr},
      {P::Cache, "Enable L2 NVMe Disk Cache", nullptr},
      {P::Cache, "Disk Quota (GB)", nullptr},
      {P::Cache, "Clear Disk Cache Now", nullptr},
      {P::Cache, "Clear disk cache on exit", nullptr},
      {P::Cache, "Proxy Resolution", nullptr},
      {P::Cache, "Enable Hardware Decode (Beta)", nullptr},
      {P::Cache, "Load Alpha Channel", nullptr},
      {P::Cache, "KEVO: BC6H companion in VRAM (1 byte/px)", nullptr},
      {P::Cache, "GPU decode for KEVO (beta)", nullptr},
      {P::Cache, "GPU YUV upload for movies (beta)", nullptr},
      {P::Cache, "GPU video decode (beta)", nullptr},
      {P::Cache, "GPU ProRes decode (beta)", nullptr},
      {P::Cache, "Cache Precision", nullptr},
      {P::Cache, "Force 32-bit Decode", nullptr},
      {P::Cache, "Cache 8-bit to save RAM when not grading", nullptr},
      {P::Cache, "When Decoding Is Too Slow", nullptr},
      {P::Keyboard, "Open Keyboard Mapping...", nullptr},
      {P::Sessions, "Open Session Review", nullptr},
      {P::Trackers, "Open Tracker...", nullptr},
      {P::Trackers, "Keep downloaded previews (days)", nullptr},
      {P::Notifications, "Notifications", nullptr},
      {P::Notifications, "Reset Dismissed Notices", nullptr},
      {P::Notifications, "Chat Messages", nullptr},
      {P::Notifications, "Hand Raises", nullptr},
      {P::Notifications, "User Connections & Presence", nullptr},
      {P::Notifications, "Pilot Changes", nullptr},
      {P::Notifications, "Emoji Reactions", nullptr},
  };
  return index;
}


// In ImGui labels, "##" starts an id that is not drawn. "Scale ##wm" becomes "Scale", with the
// blanks before the marker dropped too, while a label without the marker comes back unchanged,
// blanks included.
std::string PrefsVisibleLabel(std::string_view label) {
  const std::size_t hash = label.find("##");
  if (hash == std::string_view::npos) return std::string(label);
  std::size_t end = hash;
  while (end > 0 && label[end - 1] == ' ') --end;
  // A label that is nothing but an id, such as "##quota", has no visible part and is returned
  // whole instead of as an empty text.
  if (end == 0) return std::string(label);
  return std::string(label.substr(0, end));
}

// Pages come back in the order of PrefsPages, each page entry tested once. The result is empty
// when neither a title nor a usable row matches.
std::vector<PrefsPage> PrefsPagesMatching(std::string_view query, std::string_view platform) {
  std::vector<PrefsPage> pages;
  // A query of nothing but blanks lists every page, without relying on how an empty term list is
  // matched.
  const bool blank = PrefsTrim(query).empty();
  // The query is split once here and the terms are reused for each title and row.
  const std::vector<std::string> terms = SearchTerms(query);
  for (const PrefsPageInfo& info : PrefsPages()) {
    bool listed = blank || SearchMatchesTerms(PrefsVisibleLabel(info.title), terms);
    // The rows are walked only when the title did not already settle it.
    if (!listed)
      for (const PrefsIndexEntry& row : PrefsSearchIndexAll()) {
        if (row.page != info.page) continue;
        // The platform name must match exactly: the DWM row leads to Playback only when the caller
        // passes "windows", so a search does not send users to a setting marked for another
        // platform.
        if (row.platform != nullptr && platform != row.platform) continue;
        // Labels are tested one at a time, so words spread over two rows of a page are not put
        // together to make a match.
        if (SearchMatchesTerms(PrefsVisibleLabel(row.label), terms)) {
          // One matching row is enough; stopping here also keeps the page from being looked at
          // further.
          listed = true;
          break;
        }
      }
    if (listed) pages.push_back(info.page);
  }
  return pages;
}

// The fixed lines end with a line break, so the closing sentence starts on a line of its own
// whichever branch supplies it.
std::string DoubleClickFullscreenHelp(const std::string& fullscreen_keys) {
  std::string t =
      "On: a double-click on the picture enters or leaves fullscreen, as before 1.0.0625.\n"
      "Off: it never does, so a pen's two quick taps stay two clicks.\n"
      "The A/B line and the empty B side keep their own double-click.\n";
  // With a shortcut text of "F" the ending reads "The fullscreen shortcut, F, works either way.";
  // with none assigned it names the menu entry, so the reader always learns another way in.
  if (!fullscreen_keys.empty())
    t += "The fullscreen shortcut, " + fullscreen_keys + ", works either way.";
  else
    t += "Fullscreen is also in View > Fullscreen.";
  return t;
}

// Collects the shortcuts in the fixed order timeline, media panel, inspector, and leaves out
// unassigned ones so that the sentence has no gaps.
std::string AutoHidePanelsHint(const PrefsModel& model) {
  std::vector<std::string> kept;
  for (const std::string* keys : {&model.timeline_keys, &model.media_panel_keys, &model.inspector_panel_keys})
    if (!keys->empty()) kept.push_back(*keys);
  // Without this return the sentence below would be built around an empty list.
  if (kept.empty()) return "The panels slide away; the panel edges bring them back.";
  std::string list;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The last item is joined with "and", earlier ones with a comma: "T", "M" and "I" become "T, M
    // and I", and two items become "T and M".
    if (i > 0) list += (i + 1 == kept.size()) ? " and " : ", ";
    list += kept[i];
  }
  // The verb follows the count: a single shortcut "brings" the panels back, two or three "bring"
  // them back.
  return "The panels slide away; " + list + (kept.size() == 1 ? " brings" : " bring") + " them back.";
}

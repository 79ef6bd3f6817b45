/*
 * Turns Playback menu choices into changes of a plain state struct, and switches the interface
 * between its two levels. DrawPlaybackMenu builds its rows from the state, draws them and passes a
 * picked entry to ApplyPlaybackMenuEntry, with optional hooks for shortcut text, saving and
 * precaching. Level changes go through SetUiLevel, which updates g_ui_level, the book and the
 * status record together before it calls the installed saver.
 */
#include "ui/shell/main_menus.h"

#include <imgui.h>

#include "app/core/log.h"
#include "ui/shell/console_window.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"

UiLevelBook g_ui_level_book;

namespace {
// Empty until InstallUiLevelSaver fills it, so callers test it first. A function-local static is
// built on first use, which makes the order of static initialisation irrelevant.
std::function<void(int)>& LevelSaver() {
  static std::function<void(int)> saver;
  return saver;
}
}  // namespace

void ApplyPlaybackMenuEntry(PlaybackMenuEntry entry, PlaybackMenuState& s) {
  switch (entry) {
    case PlaybackMenuEntry::PlayPause:
      // Leaves `reverse` alone, so playback resumes in the direction it had.
      s.playing = !s.playing;
      break;
    case PlaybackMenuEntry::PlayReverse:
      // Stops only when already playing backwards; when paused or playing forwards it starts or
      // turns to reverse instead.
      if (s.playing && s.reverse) {
        s.playing = false;
      } else {
        s.playing = true;
        s.reverse = true;
      }
      break;
    case PlaybackMenuEntry::PreviousFrame:
      s.playhead -= 1;
      s.playing = false;
      break;
    case PlaybackMenuEntry::NextFrame:
      s.playhead += 1;
      s.playing = false;
      break;
    case PlaybackMenuEntry::GoToIn:
      s.playhead = static_cast<std::int32_t>(s.in_point);
      break;
    case PlaybackMenuEntry::GoToOut:
      // With no out point this is the last frame: 100 frames give 99. An empty clip gives -1,
      // which the caller has to bring into range.
      s.playhead = static_cast<std::int32_t>(s.out_point >= 0 ? s.out_point : s.frame_count - 1);
      break;
    case PlaybackMenuEntry::Loop:
      s.loop = !s.loop;
      break;
    case PlaybackMenuEntry::Continuous:
      s.continuous = !s.continuous;
      break;
    case PlaybackMenuEntry::DontWait:
      s.dont_wait_incomplete = !s.dont_wait_incomplete;
      break;
    case PlaybackMenuEntry::Precache:
      s.precache_whole = !s.precache_whole;
      break;
  }
}

bool DrawPlaybackMenu(PlaybackMenuState& s, const PlaybackMenuHooks& hooks) {
  struct Row {
    const char* label;
    PlaybackMenuEntry entry;
    bool ticked;
    bool separator_after;
  };
  // The ticks are copied here before any entry is drawn, so a choice shows its new tick on the
  // next draw.
  const Row rows[] = {
      {"Play/Pause", PlaybackMenuEntry::PlayPause, s.playing, false},
      {"Play Reverse", PlaybackMenuEntry::PlayReverse, s.playing && s.reverse, true},
      {"Previous Frame", PlaybackMenuEntry::PreviousFrame, false, false},
      {"Next Frame", PlaybackMenuEntry::NextFrame, false, false},
      {"Go to In Point", PlaybackMenuEntry::GoToIn, false, false},
      {"Go to Out Point", PlaybackMenuEntry::GoToOut, false, true},
      {"Loop Playback", PlaybackMenuEntry::Loop, s.loop, false},
      {"Continuous Playback", PlaybackMenuEntry::Continuous, s.continuous, false},
      {"Don't wait for incomplete shots", PlaybackMenuEntry::DontWait, s.dont_wait_incomplete, true},
      {"Precache Whole Playlist", PlaybackMenuEntry::Precache, s.precache_whole, false},
  };
  bool chosen = false;
  for (const Row& r : rows) {
    const std::string keys = hooks.shortcut ? hooks.shortcut(r.entry) : std::string();
    const bool picked = ImGui::MenuItem(r.label, keys.empty() ? nullptr : keys.c_str(), r.ticked);
    if (hooks.note_item) hooks.note_item(r.label, keys);
    if (picked) {
      chosen = true;
      // With the hook, the hook does the work and the flag is flipped here; without it,
      // ApplyPlaybackMenuEntry flips the flag. Calling both would flip it twice.
      if (r.entry == PlaybackMenuEntry::Precache && hooks.toggle_precache) {
        hooks.toggle_precache();
        s.precache_whole = !s.precache_whole;
      } else {
        ApplyPlaybackMenuEntry(r.entry, s);
      }
      // Runs after the entry was applied, so the state already holds the new value.
      if (r.entry == PlaybackMenuEntry::DontWait && hooks.save_config) hooks.save_config();
    }
    if (r.separator_after) ImGui::Separator();
  }
  return chosen;
}

const char* UiLevelName(int level) { return level <= 0 ? "essential" : "complete"; }

void InstallUiLevelSaver(std::function<void(int level)> saver) { LevelSaver() = std::move(saver); }

void SetUiLevel(int level) {
  // Any number is accepted: -3 becomes 0 and 7 becomes 1.
  level = level <= 0 ? 0 : 1;
  const int present = g_ui_level.load() <= 0 ? 0 : 1;
  if (level == present) return;
  UiLevelBook& b = g_ui_level_book;
  ++b.changes;
  // Stored before the saver runs, so a saver that reads g_ui_level sees the new level.
  g_ui_level.store(level);
  // Opt-ins are cleared in both directions, so a return to essential starts with none recorded.
  b.opened_top_bar = b.opened_contact_sheet = b.opened_console = false;
  b.opened_session_review = b.opened_chat = false;
  // The status reads the level's record beside the book: keep both in step.
  g_ui_level_state.level = level;
  g_ui_level_state.changes = b.changes;
  for (bool& opened : g_ui_level_state.opened_at_essential) opened = false;
  g_console_opened_at_essential = false;
  LogMsg(std::string("[UI] interface level: ") + UiLevelName(level));
  if (LevelSaver()) LevelSaver()(level);
}

void DrawViewModeMenus() {
  if (!ImGui::BeginMenu("Interface")) return;
  // Both entries read the level as it was when the menu opened this frame.
  const bool essential = g_ui_level.load() <= 0;
  if (ImGui::MenuItem("Essential", nullptr, essential)) SetUiLevel(0);
  if (ImGui::MenuItem("Complete", nullptr, !essential)) SetUiLevel(1);
  ImGui::EndMenu();
}

/*
 * Connects the automation commands and status blocks of four areas: steps, review context,
 * metadata tab and color panel. Each function fills the same two registries, one with command
 * handlers and one with status builders, and the builders read the current state when they are
 * called. The steps handlers pass the request straight on, while the others refuse bad input
 * before they write shared state.
 */
#include "app/ipc/panel_commands.h"

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "compare/versions/review_context_store.h"
#include "app/compare/steps_view.h"
#include "app/grading/color_edit_target.h"
#include "app/grading/color_panel.h"
#include "app/grading/color_presets_ops.h"
#include "app/inspector/metadata_tab.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

void WireStepsView(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  handlers.Set("steps", [](IpcCall& call) { call.Reply(StepsIpcReply(call.request())); });
  handlers.Set("steps-of", [](IpcCall& call) { call.Reply(StepsOfIpcReply(call.request())); });
  blocks.Set("steps", [] { return StepsStatusBlock(); });
}

void WireReviewContext(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  handlers.Set("set-review-context", [](IpcCall& c) {
    // The current row and the row count go to the parser along with the request; nothing is stored
    // when it refuses.
    const std::int32_t count = static_cast<std::int32_t>(g_playlist.size());
    const ReviewContextRequest r = ParseSetReviewContext(c.request(), g_current_playlist_idx.load(), count);
    if (!r.ok) {
      c.Reply(json{{"cmd", "set-review-context"}, {"status", "error"}, {"reason", r.refusal}});
      return;
    }
    SetReviewContextOf(r.row, r.texts, r.given);
    c.Reply(json{{"cmd", "set-review-context"}, {"status", "ok"}, {"context", ReviewContextJson(r.row)}});
  });
  blocks.Set("review_context", [] { return ReviewContextJson(g_current_playlist_idx.load()); });
}

void RegisterMetadataTab(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  blocks.Set("metadata", [] { return MetadataStatusJson(); });
  handlers.Set("set-metadata-track", [](IpcCall& c) {
    const json& req = c.request();
    const auto it = req.is_object() ? req.find("value") : req.end();
    // "?" takes the place of a missing or non-text value and matches no mode, so it ends in the
    // same refusal as an unknown word.
    std::string v = (it != req.end() && it->is_string()) ? it->get<std::string>() : std::string("?");
    // Lowers ASCII capitals: 'A' is 65 and becomes 97, so "AB" is read as "ab" and gives mode 2.
    for (char& ch : v)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    const int mode = v == "a" ? 0 : v == "b" ? 1 : v == "ab" ? 2 : -1;
    if (mode < 0) {
      c.Reply(json{{"cmd", "set-metadata-track"}, {"status", "error"},
                   {"reason", "value must be \"a\", \"b\" or \"ab\""}});
      return;
    }
    // Even "a" is refused while A/B mode is off, and the choice is left as it was.
    if (!g_ab_mode_on.load()) {
      c.Reply(json{{"cmd", "set-metadata-track"}, {"status", "error"},
                   {"reason", "A/B mode is off (set-ab-mode first)"}});
      return;
    }
    MetadataModeThisFrame();
    g_metadata_mode_choice.choice = mode;
    c.Reply(json{{"cmd", "set-metadata-track"}, {"status", "ok"}, {"value", MetadataModeKey(mode)}});
  });
}

void RegisterColorPanelCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  blocks.Set("color_panel", [] { return ColorPanelStatusBlock(); });
  // Saving comes before applying when both are given. The name to apply must exist at the start:
  // saving a new "warm" and applying "warm" in one request is refused and saves nothing.
  handlers.Set("color-panel", [](IpcCall& call) {
    const json& req = call.request();
    std::string save, apply;
    if (req.is_object() && req.contains("preset_save")) {
      // Both fields are type-checked before either acts. contains() must come first, because
      // operator[] on a const json must not be given a missing key.
      if (!req["preset_save"].is_string()) return call.Fail("'preset_save' must be a text");
      save = req["preset_save"].get<std::string>();
    }
    if (req.is_object() && req.contains("preset_apply")) {
      if (!req["preset_apply"].is_string()) return call.Fail("'preset_apply' must be a text");
      apply = req["preset_apply"].get<std::string>();
    }
    auto refuse = [&call](const std::string& reason) {
      call.Reply(json{{"status", "error"}, {"cmd", "color-panel"}, {"reason", reason}});
    };
    // A name to apply that is not there refuses the request before anything changes.
    if (!apply.empty() && ColorPresetIndexOf(apply) < 0)
      return refuse("no preset named '" + apply + "'");
    // An empty text counts as not given, here and for the preset to apply.
    if (!save.empty()) {
      std::string message;
      if (!SaveColorPresetNamed(save, message)) return refuse(message);
      g_color_panel_notice = message;
    }
    if (!apply.empty()) {
      // Looked up again after the save, which may have changed the preset list since the first
      // check.
      const int index = ColorPresetIndexOf(apply);
      if (index < 0) return refuse("no preset named '" + apply + "'");
      ApplyColorPresetAt(index, g_color_panel_notice);
    }
    // Taken last, so that it shows the panel after the save and the apply; with neither field the
    // command just reads.
    json reply = ColorPanelStatusBlock();
    reply["status"] = "ok";
    reply["cmd"] = "color-panel";
    call.Reply(reply);
  });
}

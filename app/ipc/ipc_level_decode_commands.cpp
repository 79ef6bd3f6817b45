/*
 * Reads and changes the interface level and the slow-decode tier through a set of callbacks, so
 * the rules need no globals. A request is checked, applied if it carries a value, and then
 * answered with the state read back from the services. A refused value changes nothing.
 */
#include "app/ipc/ipc_level_decode_commands.h"
#include "app/core/session_config_file.h"

#include "app/core/log.h"
#include "media/decode_speed.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"

using nlohmann::json;

namespace {

json Reply(const char* cmd) { return json{{"cmd", cmd}, {"status", "ok"}}; }

json Refusal(const char* cmd, const std::string& reason) {
  return json{{"cmd", cmd}, {"status", "error"}, {"reason", reason}};
}

const char* LevelName(int level) { return level <= 0 ? "essential" : "complete"; }

}  // namespace

// A missing "value" leaves ok true and given false, which means a plain read. A present null
// counts as given and is refused. Names must match exactly, so "Essential" is refused.
UiLevelRequest ParseSetUiLevel(const json& request) {
  UiLevelRequest r;
  if (!request.is_object()) return r;
  const auto it = request.find("value");
  if (it == request.end()) return r;
  r.given = true;
  if (it->is_string() && (*it == "essential" || *it == "complete")) {
    r.level = *it == "essential" ? 0 : 1;
    return r;
  }
  // The replacing error handler matters because the refused text is echoed: the default dump
  // throws on invalid UTF-8.
  r.ok = false;
  r.refusal = "unknown interface level " + it->dump(-1, ' ', false, json::error_handler_t::replace) +
              ": essential or complete";
  return r;
}

json SetUiLevelFromIpc(const json& request, const LevelDecodeServices& s) {
  const UiLevelRequest r = ParseSetUiLevel(request);
  if (!r.ok) return Refusal("set-ui-level", r.refusal);
  if (r.given) {
    if (s.level_question_answered) s.level_question_answered();
    if (s.set_ui_level) s.set_ui_level(r.level);
  }
  json reply = Reply("set-ui-level");
  reply["value"] = LevelName(s.ui_level ? s.ui_level() : 1);
  return reply;
}

json SlowDecodeTierReply(const json& request, const LevelDecodeServices& s) {
  if (request.is_object()) {
    const auto it = request.find("value");
    if (it != request.end()) {
      // A value that is not a string becomes empty text and is refused below. Only ASCII letters
      // are lowered, so "OFF" selects tier 1, while a refusal quotes the original spelling.
      std::string text = it->is_string() ? it->get<std::string>() : std::string();
      std::string lowered = text;
      for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (lowered != "auto" && lowered != "off")
        return Refusal("set-slow-decode-tier", "unknown value \"" + text + "\": auto or off");
      if (s.set_slow_decode_tier) s.set_slow_decode_tier(lowered == "off" ? 1 : 0);
      if (s.save_session_config) s.save_session_config();
    }
  }
  json reply = Reply("set-slow-decode-tier");
  reply["value"] = (s.slow_decode_tier ? s.slow_decode_tier() : 0) == 1 ? "off" : "auto";
  return reply;
}

// Replies test the tier for 1, so kSlowDecodeTierOff has to stay 1 for an off setting to read back
// as off.
LevelDecodeServices PlayerLevelDecodeServices() {
  LevelDecodeServices s;
  s.ui_level = [] { return g_ui_level.load() <= 0 ? 0 : 1; };
  s.set_ui_level = [](int level) { SetUiLevel(level); };
  s.level_question_answered = [] { g_ui_level_state.question_pending = false; };
  s.slow_decode_tier = [] { return static_cast<int>(g_slow_decode_tier.load()); };
  s.set_slow_decode_tier = [](int tier) { SetSlowDecodeTier(tier == 1 ? kSlowDecodeTierOff : kSlowDecodeTierAuto); };
  s.save_session_config = [] { SaveSessionConfigAuto(); };
  return s;
}

void RegisterLevelDecodeCommands(IpcCommandHandlers& handlers, LevelDecodeServices services) {
  handlers.Set("set-ui-level", [services](IpcCall& c) {
    c.Reply(SetUiLevelFromIpc(c.request(), services).dump(-1, ' ', false, json::error_handler_t::replace));
  });
  handlers.Set("set-slow-decode-tier", [services](IpcCall& c) {
    c.Reply(SlowDecodeTierReply(c.request(), services).dump(-1, ' ', false, json::error_handler_t::replace));
  });
}

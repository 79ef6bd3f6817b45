/*
 * Handles two commands that change the look of the interface. Each reply function checks the
 * request's member, applies an accepted value to a process-wide setting, passes it to the `save`
 * service, then builds the reply from the setting as it now stands. A request without the member
 * changes nothing and so serves as a query.
 */
#include "app/ipc/ipc_skin_commands.h"

#include <cmath>

#include "app/core/log.h"
#include "app/prefs/session_config_keys.h"
#include "ui/shell/theme_style.h"
#include "ui/shell/ui_scale.h"

using nlohmann::json;

namespace {

// Rounds, because a float scale can lie just below its step: 1.15f times 100 is about 114.999998,
// which a plain cast would turn into 114.
int PercentOf(float scale) { return static_cast<int>(std::lround(static_cast<double>(scale) * 100.0)); }

}  // namespace

json SetThemeReply(const json& request, const SkinCommandServices& sv) {
  json reply = {{"cmd", "set-theme"}};
  if (request.is_object() && request.contains("value")) {
    const json& v = request["value"];
    // get<std::string>() throws on a number or null, so a value of another type reaches the parser
    // as an empty name.
    const std::string name = v.is_string() ? v.get<std::string>() : std::string();
    const ThemeModeRequest parsed = ThemeModeFromRequest(name);
    if (!parsed.ok) {
      reply["status"] = "error";
      reply["reason"] = parsed.error;
      return reply;
    }
    RequestThemeMode(parsed.mode);
    if (sv.save) sv.save(json{{"appearance", std::string(ThemeModeKey(g_theme_mode_wanted))}}, nullptr);
  }
  reply["status"] = "ok";
  reply["value"] = std::string(ThemeModeKey(g_theme_mode_wanted));
  return reply;
}

json UiScaleIpcReply(const json& request, const SkinCommandServices& sv) {
  json reply = {{"cmd", "set-ui-scale"}};
  const int previous = PercentOf(g_dpi_scale.load());
  bool saved = false;
  std::string save_error;
  if (request.is_object() && request.contains("percent")) {
    const json& p = request["percent"];
    // A float is refused even when its value is whole: 125 passes, 125.0 does not.
    if (!p.is_number_integer()) {
      reply["status"] = "error";
      reply["reason"] = "percent must be a whole number: " + UiScaleStepsText();
      return reply;
    }
    const long long percent = p.get<long long>();
    bool listed = false;
    for (int step : UiScaleSteps()) listed = listed || step == percent;
    if (!listed) {
      reply["status"] = "error";
      reply["reason"] = "percent " + std::to_string(percent) + " is not a step of the interface: " + UiScaleStepsText();
      return reply;
    }
    // Choosing the step already in force counts as saved without a write. A pure query never gets
    // here and reports "saved" false, with no "save_error".
    saved = true;
    if (percent != previous) {
      g_dpi_scale.store(static_cast<float>(percent) / 100.0f);
      if (sv.save) saved = sv.save(json{{"dpi_scale", static_cast<double>(percent) / 100.0}}, &save_error);
      LogMsg("[UI] interface scale " + std::to_string(previous) + " % -> " + std::to_string(percent) + " %" +
             (saved ? "" : " (not saved: " + save_error + ")"));
    }
  }
  const int now = PercentOf(g_dpi_scale.load());
  const int fonts = PercentOf(g_theme_font_scale);
  reply["status"] = "ok";
  reply["previous_percent"] = previous;
  reply["percent"] = now;
  reply["ui_scale"] = static_cast<double>(now) / 100.0;
  reply["saved"] = saved;
  if (!saved && !save_error.empty()) reply["save_error"] = save_error;
  reply["font_scale_percent"] = fonts;
  // After a start at 100 %, choosing 150 gives fonts 100 and true here; going back to 100 gives
  // false.
  reply["restart_for_fonts"] = now != fonts;
  return reply;
}

void RegisterSkinCommands(IpcCommandHandlers& handlers, const SkinCommandServices& sv) {
  handlers.Set("set-theme", [sv](IpcCall& c) { c.Reply(SetThemeReply(c.request(), sv)); });
  handlers.Set("set-ui-scale", [sv](IpcCall& c) { c.Reply(UiScaleIpcReply(c.request(), sv)); });
}

SkinCommandServices PlayerSkinServices() {
  SkinCommandServices sv;
  sv.save = [](const json& members, std::string* error) { return SaveSessionConfigMembers(members, error); };
  return sv;
}

/*
 * Chooses the interface level at start and runs the first-launch question. The start reads the
 * session configuration, decides the level, stores it with the pending flag, loads the kept
 * identity and then installs the function that saves later level changes. The per-frame pass draws
 * the question while the flag is set; an answer or a skip clears the flag and writes the resulting
 * level to the configuration.
 */
#include "app/essential/ui_level_wiring.h"
#include "app/core/session_config_file.h"

#include <filesystem>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/profile_identity.h"
#include "app/prefs/session_config_keys.h"
#include "media/redraw.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/ui_level_question.h"

using nlohmann::json;

namespace {

constexpr int kQuestionFirstFrame = 3;

// Static because the name and e-mail fields edit these buffers across frames until the question is
// answered.
char g_question_name[128] = {};
char g_question_email[128] = {};

EssentialRect Rect(const SessionUiRect& r) { return {r.x0, r.y0, r.x1, r.y1, r.drawn}; }

std::string SystemUserName() {
  const char* user = std::getenv("USER");
  return user ? std::string(user) : std::string();
}

}  // namespace

// Only a missing file asks the question. An existing one gives level 0 for the exact text
// "essential" and level 1 for everything else, including text that does not parse.
UiLevelStart DecideUiLevelAtStart(bool config_existed, const std::string& config_text) {
  UiLevelStart s;
  if (!config_existed) {
    s.level = 1;
    s.ask_question = true;
    return s;
  }
  // With exceptions turned off, bad or empty text yields a discarded value, which fails the
  // is_object test below.
  const json config = json::parse(config_text, nullptr, false);
  const bool essential = config.is_object() && config.contains("ui_level") && config["ui_level"].is_string() &&
                         config["ui_level"] == "essential";
  s.level = essential ? 0 : 1;
  return s;
}

void StartUiLevel() {
  std::string text;
  bool existed = true;
  if (SessionConfigPath().empty()) {
    // No profile folder: nothing could be kept, so do not ask as if it were new.
    LogMsg("[UI] the profile folder cannot be read");
  } else {
    existed = SessionConfigLoadResult().existed;
    // An unreadable file leaves the text empty, so an existing profile starts at level 1 without
    // being asked.
    if (!SessionConfigLoadResult().unreadable) text = ProfileJsonText(SessionConfigAtStart());
  }
  const UiLevelStart start = DecideUiLevelAtStart(existed, text);
  g_ui_level.store(start.level);
  g_ui_level_state.level = start.level;
  g_ui_level_state.question_pending = start.ask_question;
  g_profile_identity = ProfileIdentityFromConfig(json::parse(text, nullptr, false));
  LogMsg(std::string("[UI] interface level at start: ") + UiLevelName(start.level) +
         (start.ask_question ? " (first installation: the question is asked)" : ""));
  // The start level was stored directly before this, so it does not pass through the saver.
  InstallUiLevelSaver([](int level) { SaveSessionConfigMembers(json{{"ui_level", UiLevelName(level)}}); });
}

void UiLevelQuestionPass() {
  if (!g_ui_level_state.question_pending) return;
  // A window that first appears while a modal is open trips the toolkit's
  // ordering check, so the question waits until the frame's windows exist.
  if (ImGui::GetFrameCount() < kQuestionFirstFrame) {
    // Keeps frames coming until the threshold is reached; an idle player might otherwise not draw
    // the next one.
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    return;
  }
  UiLevelQuestionModel m;
  m.scale = g_dpi_scale.load();
  m.title_font = g_section_label_font;
  m.name = g_question_name;
  m.email = g_question_email;
  m.buffer_size = sizeof g_question_name;
  m.name_hint = g_profile_identity.name.empty() ? SystemUserName() : g_profile_identity.name;
  const UiLevelQuestionOutput out = DrawUiLevelQuestion(m);
  EssentialLastFrame::Question& q = g_essential_last.question;
  q.frame = ImGui::GetFrameCount();
  q.shown = out.shown;
  q.review = Rect(out.review_card);
  q.all_tools = Rect(out.all_card);
  q.name = Rect(out.name_field);
  q.email = Rect(out.email_field);
  q.skip = Rect(out.skip_button);
  // Skipping keeps the level in force and still saves it, but leaves any typed name and e-mail
  // unused.
  if (out.skipped) {
    g_ui_level_state.question_pending = false;
    const int level = g_ui_level.load() <= 0 ? 0 : 1;
    LogMsg(std::string("[UI] first launch: skipped -> ") + UiLevelName(level));
    SaveSessionConfigMembers(json{{"ui_level", UiLevelName(level)}});
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    return;
  }
  // A negative answer means no choice yet, so the question stays pending for the next frame.
  if (out.answer < 0) return;
  g_ui_level_state.question_pending = false;
  SetUiLevel(out.answer);
  json members = TakeIdentityAnswers(g_profile_identity, g_question_name, g_question_email);
  // Read back after SetUiLevel, so the log and the saved value name the level actually in force.
  const int level = g_ui_level.load() <= 0 ? 0 : 1;
  members["ui_level"] = UiLevelName(level);
  std::string line = std::string("[UI] first launch: ") + (out.answer == 1 ? "I need all the tools" : "I mostly review") +
                     " -> " + UiLevelName(level);
  // The log says only that a name or e-mail was given, not its text.
  if (!g_profile_identity.name.empty()) line += ", a name given";
  if (!g_profile_identity.email.empty()) line += ", an e-mail given";
  LogMsg(line);
  SaveSessionConfigMembers(members);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

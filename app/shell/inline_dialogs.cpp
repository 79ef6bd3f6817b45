/*
 * Draws the program's small modal popups and records what each frame showed. Each dialog function
 * first turns a request held in a global flag, list or state into an open popup, then draws it if
 * it is up and writes the answer back to globals or hands it to a callback. The text and button
 * helpers draw and record in one step into g_drawing, which DrawInlineDialogs empties before the
 * first dialog and moves to g_record after the last. The status reply reads g_record alone, so it
 * describes a completed pass.
 */
#include "app/shell/inline_dialogs.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/core/launch_args.h"
#include "app/shell/close_question.h"
#include "media/redraw.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/row_switch.h"
#include "playlist/unsupported_format.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"
#include "ui/shell/host_popups.h"

namespace {

// Each of these strings is the popup's title, its ImGui identity and the "open" value of the
// status reply at once. OpenPopup, IsPopupOpen and BeginDialog must therefore be given the same
// constant.
constexpr const char* kMediaDetected = "Media Detected";
constexpr const char* kUnsupported = "Unsupported Format";
constexpr const char* kNoMedia = "No Media Found";
constexpr const char* kDropOptions = "Drop Options";
constexpr const char* kCloseQuestion = "Save your notes before closing?";

struct Rect4 {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What the last frame drew, for the status reply.
struct DialogRecord {
  std::string open;
  bool drawn = false;  // false on the frame that only measures the dialog
  Rect4 rect;
  std::map<std::string, Rect4> buttons;
  std::vector<std::string> lines;
};
DialogRecord g_record;
DialogRecord g_drawing;

float Scale() { return g_dpi_scale.load(); }

void CentreOnAppearing() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of 0.5, 0.5 puts the dialog's middle at the given point: a 1920 by 1080 viewport at
  // 0, 0 centres it on 960, 540. With the Appearing condition a dialog the user has moved stays
  // where it was put.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
}

// After true the caller must finish with ImGui::EndPopup; after false it must return without it.
bool BeginDialog(const char* name, ImGuiWindowFlags extra = 0) {
  CentreOnAppearing();
  if (!BeginModalPopup(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | extra)) return false;
  g_drawing.open = name;
  g_drawing.drawn = !ImGui::GetCurrentWindow()->Hidden;
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  g_drawing.rect = {p.x, p.y, p.x + s.x, p.y + s.y};
  return true;
}

void Line(const std::string& text) {
  // Unformatted, so a percent sign in a file name is shown as it is and not read as a format code.
  ImGui::TextUnformatted(text.c_str());
  g_drawing.lines.push_back(text);
}

void ColouredLine(ThemeRole role, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(role));
  Line(text);
  ImGui::PopStyleColor();
}

bool Button(const char* label, ImVec2 size) {
  const bool pressed = ImGui::Button(label, size);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // The rectangle belongs to ImGui's last item, so it has to be read before anything else is
  // drawn. The label is the key: two buttons with one label in the same frame would share an
  // entry.
  g_drawing.buttons[label] = {a.x, a.y, b.x, b.y};
  return pressed;
}

// A wide answer button: 38 high, at least `min_width` wide and never
// narrower than its label with room around it.
bool AnswerButton(const char* label, float min_width) {
  const float s = Scale();
  // At scale 1 a label 180 wide with a minimum of 210 gives max(210, 224) = 224; a label 100 wide
  // gives 210.
  const float w = std::max(min_width * s, ImGui::CalcTextSize(label).x + 44.0f * s);
  return Button(label, ImVec2(w, 38.0f * s));
}

// The false turns key repeat off, so an Enter held down counts once and does not go on to answer
// whatever is asked next.
bool EnterPressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

bool UnsupportedWaiting() { return !g_unsupported_format_path.empty() || ImGui::IsPopupOpen(kUnsupported); }

// g_media_detected.step decides which question the popup shows. AnswerMediaDetected moves the step
// on, and the popup stays open across steps until the step is None.
void MediaDetected(const DropConsumer& consumer) {
  // A notice about refused files is read first; the question waits.
  if (g_media_detected.step != MediaDetectedStep::None && !ImGui::IsPopupOpen(kMediaDetected) && !UnsupportedWaiting()) {
    ImGui::OpenPopup(kMediaDetected);
    // Opening starts from the first question whatever step was set, so the replace warning is not
    // shown before the question that leads to it.
    g_media_detected.step = MediaDetectedStep::Asking;
  }
  if (!BeginDialog(kMediaDetected)) return;
  bool answered = false;
  auto answer = [&](MediaDetectedAnswer a) {
    AnswerMediaDetected(a, consumer);
    answered = g_media_detected.step == MediaDetectedStep::None;
  };
  const bool enter = EnterPressed();
  if (g_media_detected.step == MediaDetectedStep::Asking) {
    Line("New media detected.");
    Line("Do you want to replace current playback or add it to the Playlist?");
    ImGui::Separator();
    // The button stands to the left of || so that it is also drawn on the frame Enter is pressed;
    // the other way round, short-circuiting would leave it out of that frame and of the record.
    if (AnswerButton("Add to Playlist", 210.0f) || enter) answer(MediaDetectedAnswer::AddToPlaylist);
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    if (AnswerButton("Replace", 160.0f)) answer(MediaDetectedAnswer::Replace);
    ImGui::SameLine();
    if (AnswerButton("Cancel", 140.0f)) answer(MediaDetectedAnswer::Cancel);
  } else if (g_media_detected.step == MediaDetectedStep::ConfirmReplace) {
    ColouredLine(ThemeRole::replace_warning_text, "Warning: Replacing will clear your entire current Playlist!");
    Line("Are you sure you want to continue?");
    ImGui::Separator();
    if (AnswerButton("Yes, Clear Playlist", 220.0f) || enter) answer(MediaDetectedAnswer::YesClear);
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine();
    if (Button("Back", ImVec2(120.0f * Scale(), 32.0f * Scale()))) answer(MediaDetectedAnswer::Back);
  } else {
    answered = true;  // answered elsewhere meanwhile
  }
  if (answered) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Newly refused names join the list already on show, one per line, so files refused while the
// notice is up appear in the same notice.
void UnsupportedFormat() {
  const std::string pending = TakeUnsupportedFormatPending();
  if (!pending.empty()) {
    // With "a.xyz" in the list and "b.xyz" arriving, the line break is added first and the list
    // becomes "a.xyz", break, "b.xyz"; without it the two names would run together.
    if (!g_unsupported_format_path.empty() && g_unsupported_format_path.back() != '\n') g_unsupported_format_path += '\n';
    g_unsupported_format_path += pending;
  }
  if (!g_unsupported_format_path.empty() && !ImGui::IsPopupOpen(kUnsupported) && !ImGui::IsPopupOpen(kMediaDetected))
    ImGui::OpenPopup(kUnsupported);
  if (!BeginDialog(kUnsupported)) return;
  Line("This format is not supported in this build.");
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  for (const std::string& name : RefusedFileNames(g_unsupported_format_path)) Line(name);
  ImGui::PopStyleColor();
  ImGui::Separator();
  if (Button("OK", ImVec2(120.0f, 0.0f)) || EnterPressed() || g_unsupported_format_path.empty()) {
    // The list is what opens the popup above, so it must be emptied here or the notice would come
    // back on the next frame.
    g_unsupported_format_path.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void NoMediaFound() {
  if (g_show_no_media_warning) {
    // Lowered before opening, so one request opens the popup once; left raised, it would reopen
    // after every OK.
    g_show_no_media_warning = false;
    ImGui::OpenPopup(kNoMedia);
  }
  if (!BeginDialog(kNoMedia)) return;
  Line("No compatible media files were found in the selected folder.");
  Line("Supported formats include common video extensions and image sequences.");
  ImGui::Separator();
  if (Button("OK", ImVec2(120.0f, 0.0f)) || EnterPressed()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Asked by a switch that leaves the choice to the user (drop state 1).
void DropOptions() {
  if (g_drop_state.load() == 1) {
    // Going back to 0 makes state 1 open the popup a single time. The answer then stores 2 for
    // Replace or 3 for Append.
    g_drop_state.store(0);
    ImGui::OpenPopup(kDropOptions);
  }
  if (!BeginDialog(kDropOptions)) return;
  Line("New media detected. Do you want to replace the current media or append it?");
  ImGui::Separator();
  if (Button("Replace", ImVec2(120.0f, 0.0f))) {
    // These three are reset before state 2 is stored, so code acting on the 2 finds them already
    // reset.
    g_switch_probe_waiting = false;
    g_switch_track_b = 0;
    g_switch_par_probed = false;
    g_drop_state.store(2);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (g_dropped_is_video) {
    // A movie cannot be appended to what is shown; the button says why.
    ImGui::BeginDisabled();
    Button("Append (Video)", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // A plain hover test is false for a disabled item, so the flag is needed for the explanation
    // to appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("Appending videos is not supported yet.");
  } else if (Button("Append", ImVec2(120.0f, 0.0f))) {
    g_drop_state.store(3);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Raised by a close that would lose notes or drawings.
void CloseQuestion() {
  if (g_close_question_wanted) {
    g_close_question_wanted = false;
    ImGui::OpenPopup(kCloseQuestion);
  }
  if (!BeginDialog(kCloseQuestion, ImGuiWindowFlags_NoMove)) return;
  Line("Some notes or drawings of this review are not saved.");
  ImGui::Spacing();
  const bool enter = EnterPressed();
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  bool answered = false;
  if (Button("Save", ImVec2(110.0f * Scale(), 0.0f)) || enter) {
    answered = true;
    // Closes once the playlist is on disk; a failed or cancelled save keeps
    // the player open with the notes.
    SavePlaylistNowOrChoose(nullptr, false, [](bool ok) {
      if (ok) g_close_now = true;
      // Asked for after a failed save as well as a good one. The callback captures nothing, so it
      // does not depend on this popup still being open.
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    });
  }
  ImGui::SameLine();
  if (Button("Don't Save", ImVec2(0.0f, 0.0f))) {
    answered = true;
    g_close_now = true;
  }
  ImGui::SameLine();
  // Escape counts as Cancel: the popup goes away and g_close_now is left alone, so the player
  // stays open.
  if (Button("Cancel", ImVec2(0.0f, 0.0f)) || escape) answered = true;
  if (answered) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

void DrawInlineDialogs(const DropConsumer& consumer) {
  g_drawing = DialogRecord();
  DropOptions();
  // Runs before MediaDetected, so when refused files and a media question arrive in the same frame
  // the notice opens first and the question waits for it.
  UnsupportedFormat();
  MediaDetected(consumer);
  NoMediaFound();
  CloseQuestion();
  g_record = std::move(g_drawing);
}

nlohmann::json InlineDialogsStatusJson() {
  auto corners = [](const Rect4& r) { return nlohmann::json::array({r.x0, r.y0, r.x1, r.y1}); };
  nlohmann::json buttons = nlohmann::json::object();
  for (const auto& [label, r] : g_record.buttons) buttons[label] = corners(r);
  // With no dialog open "rect" is null instead of four zeros, so a reader cannot take it for a
  // real place on screen.
  return {{"open", g_record.open},
          {"drawn", g_record.drawn},
          {"rect", g_record.open.empty() ? nlohmann::json() : corners(g_record.rect)},
          {"buttons", buttons},
          {"lines", g_record.lines}};
}

/*
 * Draws the export tab in Dear ImGui: a header bar above three columns for the clips, the starting
 * image and the output cards. DrawExportTab first works out the counts, labels and blocker that
 * the header shows, then draws the parts in turn, and last handles the run click and the two
 * popups. The form holds what lasts between frames and is edited in place, with its dirty flag
 * raised on a change to the recipe. The output struct is rebuilt each frame and gathers item
 * rectangles, texts and what the user did. Saving, selecting, duplicating, running and editing go
 * out through hooks, which are tested before they are called.
 */
#include "export/export_tab_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "color/builtin_spaces.h"
#include "export/export_lines.h"
#include "export/export_widgets.h"
#include "export/export_window_view.h"
#include "ui/shell/host_popups.h"

using namespace ExportViewDetail;

ExportUiRect g_export_tab_item_rect;
int g_export_tab_item_frame = kExportUiNeverDrawn;

namespace {

// The two escaped bytes are the UTF-8 form of the middle dot, written out so the result does not
// depend on the source file's encoding.
const char* const kDot = " \xC2\xB7 ";

ExportUiRect RectOf(ImVec2 a, ImVec2 b) {
  ExportUiRect r;
  r.min = a;
  r.max = b;
  r.drawn = true;
  return r;
}

// Both words must bring their own leading space, since nothing is put between number and word.
// Zero takes the plural: 0 gives "0 files", 1 gives "1 file".
std::string CountWord(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// Gives the line height at a font factor without drawing, so a caller can reserve room before it
// opens the scope that draws the text.
float LineAt(ImFont* font, float factor) {
  ScopedFontSize f(font, factor);
  return ImGui::GetTextLineHeight();
}

// For other formats CardValues reports the watermark as off, and DrawCard disables both the switch
// and Edit.
bool WatermarkAllowed(ExportFormat f) {
  return f == ExportFormat::Jpg || f == ExportFormat::Mov || f == ExportFormat::Mp4;
}

// Cuts the text to fit and always ends it with a zero byte: with a size of 8, a ten-byte text
// keeps 7 bytes. The size must be at least 1, because size - 1 is unsigned and would wrap to a
// huge value at 0.
void CopyInto(char* buffer, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Dear ImGui's own hover test for a disabled item, so tooltips still show.
bool HoveredEvenDisabled() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

// Starts the recipe and records the outcome, shared by the run button and the recipient prompt so
// both report alike. It holds references to the form, the hooks and this frame's output, so it
// must not outlive the DrawExportTab call that makes it.
struct Runner {
  ExportTabForm& form;
  const ExportTabHooks& hooks;
  ExportTabOutput& out;
  void Run(const std::string& recipient) {
    std::int32_t count = 0;
    std::string error;
    // Success sets the queued flag and count in the output; failure leaves them untouched and puts
    // the hook's error text in the message. A hook that is not set takes the failure branch too.
    if (hooks.run_recipe && hooks.run_recipe(recipient, count, error)) {
      form.message = CountWord(count, " export queued", " exports queued");
      form.message_is_error = false;
      out.queued = true;
      out.queued_count = count;
    } else {
      form.message = "Cannot start: " + error;
      form.message_is_error = true;
    }
  }
};

}  // namespace

namespace ExportTabDetail {

ThemeRole CardDot(std::int32_t index) {
  static const ThemeRole kDots[3] = {ThemeRole::accent, ThemeRole::warning_text, ThemeRole::success_text};
  // The second modulo keeps a negative index in range, since % keeps the sign in C++. Index 4
  // gives 1; index -1 gives -1, then 2, then 2.
  const std::int32_t i = ((index % 3) + 3) % 3;
  return kDots[i];
}

// Draws the label at the left and the value flush right, in the room the label leaves. With 226
// pixels between the edges, a label of 50 and a gap of 12, the room is 164: a value 100 wide
// starts 100 left of the right edge, while one 200 wide starts 164 left of it and is clipped.
void CardRow(ImDrawList* dl, float left_x, float right_x, float y, const std::string& label, const std::string& value,
             ImFont* font, bool use_font, float scale) {
  float label_w = 0;
  {
    ScopedFontSize f(nullptr, 0.8f);
    label_w = ImGui::CalcTextSize(label.c_str()).x;
    dl->AddText(ImVec2(left_x, y), Role(9), label.c_str());
  }
  ScopedFontSize f(use_font ? font : nullptr, 0.8f);
  const float room = std::max(0.0f, right_x - left_x - label_w - Px(12, scale));
  const float value_w = ImGui::CalcTextSize(value.c_str()).x;
  DrawTextClipped(dl, ImVec2(right_x - std::min(value_w, room), y), Role(7), value, room);
}

void DashedRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float dash, float thickness) {
  // The loop below steps by twice the dash, so a dash of zero would never reach the end of a side.
  if (dash <= 0) return;
  // The first corner is repeated at the end so that side 3 closes the outline without wrapping the
  // index.
  const ImVec2 corners[5] = {min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), min};
  for (int side = 0; side < 4; ++side) {
    const ImVec2 a = corners[side], b = corners[side + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A side of no length has no direction, and the division below would be by zero.
    if (len <= 0) continue;
    const ImVec2 u(dx / len, dy / len);
    // Dash and gap are equally long, and the pattern restarts at each corner. A side of 23 with a
    // dash of 5 gets dashes at 0 to 5, 10 to 15 and 20 to 23, the last one cut so it does not pass
    // the corner.
    for (float t = 0; t < len; t += 2 * dash) {
      const float e = std::min(t + dash, len);
      dl->AddLine(ImVec2(a.x + u.x * t, a.y + u.y * t), ImVec2(a.x + u.x * e, a.y + u.y * e), colour, thickness);
    }
  }
}

std::string OutputTitle(const RecipeOutput& o) { return RecipeOutputLabel(o); }

// Turns one output of the recipe into the texts and flags its card shows, with no drawing and no
// change to the recipe. An index outside the outputs gives a default card. The rectangles are left
// for DrawCard to fill in.
ExportTabCard CardValues(const ExportRecipe& recipe, std::int32_t index) {
  ExportTabCard c;
  if (index < 0 || index >= static_cast<std::int32_t>(recipe.outputs.size())) return c;
  const RecipeOutput& o = recipe.outputs[static_cast<size_t>(index)];
  const ExportJob& job = o.job;
  c.title = OutputTitle(o);
  if (IsMovieFormat(job.format)) {
    c.format = std::string(job.format == ExportFormat::Mov ? "MOV" : "MP4") + kDot + ExportCodecLabel(job.codec);
  } else {
    c.format = ExportPresetSpecLine(job);
  }
  // The recipe-wide choice comes first: without the grade, the output's own display space is not
  // shown even if one is stored.
  if (!recipe.start_from) {
    c.out_space = "Source, no grade";
  } else if (job.display_space.empty()) {
    c.out_space = "As the grade";
  } else {
    const std::vector<std::string>& names = DisplaySpaceNames();
    const int at = ColorSpaceIndexFromName(job.display_space, names);
    // A name that is not found in the list is shown as stored, so the card still tells what the
    // job holds.
    c.out_space = at >= 0 && at < static_cast<int>(names.size()) ? names[static_cast<size_t>(at)] : job.display_space;
  }
  c.size = ExportSizeText(0, 0, job);
  // This matches the exact wording that ExportSizeText returns, so a change to that phrase has to
  // be made here as well.
  if (c.size == "source size") c.size = "Source";
  c.burn_in = !job.burn_in ? "None" : job.custom_burn_in ? "Custom" : "Info Bar";
  c.path = job.output.empty() ? "No path yet: click to set it" : job.output;
  c.problem = RecipeOutputProblem(o);
  c.dot_role = CardDot(index);
  c.watermark_allowed = WatermarkAllowed(job.format);
  // The stored flag may still be on for a format that takes no watermark. The card shows it as off
  // and leaves the job's setting alone, so it shows again if the format later allows one.
  c.watermark_on = c.watermark_allowed && job.watermark.enabled;
  c.watermark_line = c.watermark_allowed ? WatermarkSummary(job.watermark) : "Plates stay clean";
  return c;
}

}  // namespace ExportTabDetail

namespace {

using namespace ExportTabDetail;

// Lays the bar out from both ends: recipe list and buttons from the left, run button and total
// line from the right, and the message in what remains between them. The run label, run state,
// blocker and total line in the output must be set before the call. Clicks on run and save are
// handed back through the two reference flags, and DrawExportTab acts on them.
void DrawHeader(ExportTabForm& form, const ExportTabModel& model, const ExportTabHooks& hooks, ExportTabOutput& out,
                ImVec2 origin, float width, float bar_h, float s, bool& run_pressed, bool& open_save) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  out.bar = RectOf(origin, ImVec2(origin.x + width, origin.y + bar_h));
  const float mid = origin.y + bar_h / 2;
  float x = origin.x + Px(16, s);
  {
    ScopedFontSize f(nullptr, 0.8f);
    const ImVec2 ts = ImGui::CalcTextSize("Recipe");
    dl->AddText(ImVec2(x, std::round(mid - ts.y / 2)), Role(8), "Recipe");
    x += ts.x + Px(10, s);
  }
  const float h32 = Px(32, s);
  {
    ScopedFontSize f(nullptr, 0.85f);
    std::string preview = form.recipe.name.empty() ? "New Recipe" : form.recipe.name;
    if (form.dirty) preview += " *";
    ImGui::SetCursorScreenPos(ImVec2(x, std::round(mid - h32 / 2)));
    PushFieldLook(h32, s);
    ImGui::SetNextItemWidth(Px(220, s));
    const bool open = BeginComboInHost("##tab_recipe", preview.c_str(), ImGuiComboFlags_HeightLarge);
    // Read straight after the combo, because the entries drawn below would otherwise become the
    // last item. Save Recipe is then placed from this rectangle's right edge.
    out.recipe_list = ExportUiLastItemRect();
    PopFieldLook();
    if (open) {
      for (size_t i = 0; i < model.recipe_names.size(); ++i) {
        // The index in the ID keeps two recipes with the same name apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(model.recipe_names[i].c_str(), static_cast<std::int32_t>(i) == form.selected) &&
            hooks.select_recipe)
          hooks.select_recipe(static_cast<std::int32_t>(i));
        ImGui::PopID();
      }
      if (!model.recipe_names.empty()) ImGui::Separator();
      if (ImGui::Selectable("New Recipe##tab_new_recipe") && hooks.new_recipe) hooks.new_recipe();
      ImGui::EndCombo();
    }
    x = out.recipe_list.max.x + Px(10, s);
    const float save_w = ImGui::CalcTextSize("Save Recipe").x + Px(24, s);
    ImGui::SetCursorScreenPos(ImVec2(x, std::round(mid - h32 / 2)));
    if (SecondaryButton("Save Recipe##tab_save", ImVec2(save_w, h32))) open_save = true;
    out.save_button = ExportUiLastItemRect();
    x += save_w + Px(10, s);
    const float dup_w = ImGui::CalcTextSize("Duplicate").x + Px(24, s);
    ImGui::SetCursorScreenPos(ImVec2(x, std::round(mid - h32 / 2)));
    if (SecondaryButton("Duplicate##tab_duplicate", ImVec2(dup_w, h32)) && hooks.duplicate_recipe) {
      std::string error;
      if (hooks.duplicate_recipe(error)) {
        // The name is read after the hook returns, so if the hook gives form.recipe a new name,
        // the message shows that one.
        form.message = "Duplicated: " + form.recipe.name;
        form.message_is_error = false;
      } else {
        form.message = "Cannot duplicate: " + error;
        form.message_is_error = true;
      }
    }
    out.duplicate_button = ExportUiLastItemRect();
    x += dup_w;
  }
  const float status_left = x + Px(16, s);

  // The run button, from the right edge.
  float run_left = 0;
  {
    ScopedFontSize f(model.title_font, 0.9f);
    const float label_w = ImGui::CalcTextSize(out.run_label.c_str()).x;
    const float bw = label_w + Px(48, s), bh = Px(32, s) + Px(2, s);
    // Placed from the right edge, since the button's width follows the label, which changes with
    // the number of files.
    run_left = origin.x + width - Px(16, s) - bw;
    ImGui::SetCursorScreenPos(ImVec2(run_left, std::round(mid - bh / 2)));
    const std::string label = out.run_label + "##tab_run";
    run_pressed = PrimaryButton(label.c_str(), ImVec2(bw, bh), out.run_enabled);
    out.run_button = ExportUiLastItemRect();
    // A disabled item does not count as hovered by default, and this tooltip is where the user can
    // read the whole reason when the bar clips it.
    if (!out.run_enabled && HoveredEvenDisabled()) SetTooltipInHost("%s", out.blocker.c_str());
    // Puts the triangle in the padding left of the label. At scale 1 a label 100 wide gives a
    // button of 148 with its centre at 74; 74 - 50 - 12 puts the triangle around 12, running from
    // 8 to 17, clear of a centred label that starts at 24.
    const float cx = (out.run_button.min.x + out.run_button.max.x) / 2 - label_w / 2 - Px(12, s);
    const float cy = (out.run_button.min.y + out.run_button.max.y) / 2;
    dl->AddTriangleFilled(ImVec2(cx - Px(4, s), cy - Px(5, s)), ImVec2(cx - Px(4, s), cy + Px(5, s)),
                          ImVec2(cx + Px(5, s), cy), Role(out.run_enabled ? 13 : 10));
  }
  float total_left = 0;
  {
    ScopedFontSize f(nullptr, 0.85f);
    const ImVec2 ts = ImGui::CalcTextSize(out.total_line.c_str());
    total_left = run_left - Px(14, s) - ts.x;
    dl->AddText(ImVec2(total_left, std::round(mid - ts.y / 2)), Role(8), out.total_line.c_str());
  }
  // A duplicate made earlier in this function is already in the message. Results from the save
  // popup or a run arrive after this copy, so they show from the next frame on.
  out.message = form.message;
  {
    // While the recipe cannot run, the blocker takes the place of the last message. The message
    // stays in the form and comes back once the blocker is gone.
    const std::string& text = out.run_enabled ? form.message : out.blocker;
    const int role = out.run_enabled ? (form.message_is_error ? 42 : 9) : 45;
    if (!text.empty()) {
      ScopedFontSize f(nullptr, 0.78f);
      DrawTextClipped(dl, ImVec2(status_left, std::round(mid - ImGui::GetTextLineHeight() / 2)), Role(role), text,
                      std::max(0.0f, total_left - Px(10, s) - status_left));
    }
  }
  const float t = std::max(1.0f, s);
  // Moved up by half the thickness so that the whole line lies inside the bar and not over the
  // columns below.
  dl->AddLine(ImVec2(origin.x, origin.y + bar_h - t / 2), ImVec2(origin.x + width, origin.y + bar_h - t / 2), Role(5),
              t);
}

// Draws the source switch, the clip list and the line that sums up the selection. The ticked list
// must already match the clips in length, as DrawExportTab sees to. The selection count was taken
// before the rows were drawn, so a click changes the row at once and the summary one frame later.
void DrawSources(ExportTabForm& form, const ExportTabModel& model, ExportTabOutput& out, float s, std::int32_t n_sel) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float col_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const std::int32_t clips = static_cast<std::int32_t>(model.clips.size());
  float head_h = 0;
  {
    ScopedFontSize f(nullptr, 0.72f);
    dl->AddText(top, Role(9), "SOURCES");
    head_h = ImGui::GetTextLineHeight();
  }
  {
    const std::string right = "Playlist" + std::string(kDot) + CountWord(clips, " clip", " clips");
    ScopedFontSize f(nullptr, 0.8f);
    const ImVec2 ts = ImGui::CalcTextSize(right.c_str());
    dl->AddText(ImVec2(top.x + col_w - ts.x, top.y), Role(11), right.c_str());
    head_h = std::max(head_h, ts.y);
  }
  ImGui::Dummy(ImVec2(col_w, head_h));
  ImGui::Dummy(ImVec2(0, Px(2, s)));
  {
    ScopedFontSize f(nullptr, 0.85f);
    std::vector<ExportUiRect> segs;
    // A source of 1 means the clip on screen, and any other value counts as the playlist. The
    // recipe is marked dirty below when the choice really changes, not on a click on the active
    // segment.
    const int k = Segmented("##tab_source", {"Playlist##tab_source_playlist", "Clip on screen##tab_source_clip"},
                            form.recipe.source == 1 ? 1 : 0, s, col_w, Px(26, s), &segs, nullptr);
    if (segs.size() == 2) out.source_segments = segs;
    if (k == 0 && form.recipe.source == 1) {
      form.recipe.source = 0;
      form.dirty = true;
    } else if (k == 1 && form.recipe.source != 1) {
      form.recipe.source = 1;
      form.dirty = true;
    }
  }
  ImGui::Dummy(ImVec2(0, Px(4, s)));
  const bool on_screen = form.recipe.source == 1;
  const float l80 = LineAt(nullptr, 0.8f);
  // Takes the rest of the column less what follows the list: a gap of 6, one text line and 4 more.
  // With 400 left and a line of 13, the list gets 377. The floor of 40 keeps the child's height
  // positive in a very short window.
  const float list_h = std::max(Px(40, s), ImGui::GetContentRegionAvail().y - (l80 + Px(6, s) + Px(4, s)));
  std::int32_t visible = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(41));
  ImGui::BeginChild("##tab_clips", ImVec2(col_w, list_h), false);
  // Both pushed values are read when the child begins, so they are popped here and do not reach
  // the rows.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  {
    // The child has its own draw list, which clips to the list's area. Rows drawn through the
    // outer one would spill over the column when scrolled.
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    const float list_top = ImGui::GetWindowPos().y;
    const float list_bottom = list_top + ImGui::GetWindowSize().y;
    if (clips == 0) {
      ScopedFontSize f(nullptr, 0.8f);
      ImGui::PushTextWrapPos(0.0f);
      ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
      ImGui::TextUnformatted("The playlist is empty: a recipe runs on the clips it holds.");
      ImGui::PopStyleColor();
      ImGui::PopTextWrapPos();
    }
    const float row_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    for (std::int32_t i = 0; i < clips; ++i) {
      ImGui::PushID(i);
      // Rows sit at a fixed pitch of 30 with a height of 28, whatever the style's item spacing is.
      // The start point moves with the scroll position, so the rows do too.
      const ImVec2 a(start.x, start.y + i * Px(30, s));
      ImGui::SetCursorScreenPos(a);
      if (on_screen) ImGui::BeginDisabled();
      const bool clicked = ImGui::InvisibleButton("##tab_clip_row", ImVec2(row_w, Px(28, s)));
      if (on_screen) ImGui::EndDisabled();
      const bool hovered = !on_screen && ImGui::IsItemHovered();
      // In clip-on-screen mode the rows are disabled and the ticks are left as they are, so the
      // earlier choice is back when the user returns to the playlist.
      if (clicked && !on_screen) form.ticked[static_cast<size_t>(i)] = !form.ticked[static_cast<size_t>(i)];
      const ImVec2 b(a.x + row_w, a.y + Px(28, s));
      if (hovered) ldl->AddRectFilled(a, b, Role(2), Px(6, s));
      // In clip-on-screen mode the tick shows the current clip instead of the stored choice. A
      // current clip of -1 matches no row.
      const bool tick = on_screen ? i == model.current_clip : static_cast<bool>(form.ticked[static_cast<size_t>(i)]);
      const float box = Px(14, s);
      const ImVec2 ba(a.x + Px(6, s), std::round(a.y + (Px(28, s) - box) / 2));
      if (tick) ldl->AddRectFilled(ba, ImVec2(ba.x + box, ba.y + box), Role(11), Px(4, s));
      ldl->AddRect(ba, ImVec2(ba.x + box, ba.y + box), Role(tick ? 11 : 6), Px(4, s), 0, std::max(1.0f, s));
      const float chip_x = ba.x + box + Px(8, s);
      const float chip_y = std::round(a.y + (Px(28, s) - Px(22, s)) / 2);
      ldl->AddRectFilled(ImVec2(chip_x, chip_y), ImVec2(chip_x + Px(38, s), chip_y + Px(22, s)), Role(3), Px(3, s));
      {
        ScopedFontSize f(model.label_font, 0.8f);
        const float name_x = chip_x + Px(46, s);
        DrawTextClipped(ldl, ImVec2(name_x, std::round(a.y + (Px(28, s) - ImGui::GetTextLineHeight()) / 2)),
                        Role(tick ? 7 : 10), model.clips[static_cast<size_t>(i)],
                        std::max(0.0f, b.x - Px(4, s) - name_x));
      }
      out.rows.push_back({model.clips[static_cast<size_t>(i)], RectOf(a, b)});
      out.row_ticked.push_back(tick);
      // Counts rows that lie wholly inside the list, with half a pixel of slack for rounding. In a
      // list 377 high at scale 1, unscrolled, row 11 ends at 358 and counts while row 12 ends at
      // 388 and does not, which makes 12.
      if (a.y >= list_top - 0.5f && b.y <= list_bottom + 0.5f) ++visible;
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  out.selection_line = on_screen ? "The clip on screen alone" : RecipeSelectionLine(visible, clips, n_sel);
  ImGui::Dummy(ImVec2(0, Px(6, s)));
  {
    ScopedFontSize f(nullptr, 0.8f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    DrawTextClipped(ImGui::GetWindowDrawList(), ImVec2(p.x + Px(6, s), p.y), Role(9), out.selection_line,
                    std::max(0.0f, col_w - Px(6, s)));
    // Text added to a draw list takes no room in the layout, so the line's height has to be
    // reserved by hand.
    ImGui::Dummy(ImVec2(col_w, ImGui::GetTextLineHeight()));
  }
}

// Draws the choice between grade and source, then the input space as plain read-only text, and an
// arrow with a note that leads over to the outputs. Option 0 stands for start_from being true and
// option 1 for false; both the highlight and the click rely on that order.
void DrawStartFrom(ExportTabForm& form, const ExportTabModel& model, ExportTabOutput& out, float s) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float col_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  {
    ScopedFontSize f(nullptr, 0.72f);
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::TextUnformatted("START FROM");
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, Px(2, s)));
  const float pad = Px(3, s), gap = Px(4, s), opt_h = Px(30, s);
  const ImVec2 box = ImGui::GetCursorScreenPos();
  // Two paddings, two options and the gap between them: 6 + 60 + 4 gives 70 at scale 1.
  const float box_h = 2 * pad + 2 * opt_h + gap;
  dl->AddRectFilled(box, ImVec2(box.x + col_w, box.y + box_h), Role(3), Px(9, s));
  dl->AddRect(box, ImVec2(box.x + col_w, box.y + box_h), Role(4), Px(9, s), 0, std::max(1.0f, s));
  const char* const kLabels[2] = {"Grade as shown##tab_start_grade", "Source, no grade##tab_start_source"};
  const int selected = form.recipe.start_from ? 0 : 1;
  for (int i = 0; i < 2; ++i) {
    const ImVec2 a(box.x + pad, box.y + pad + i * (opt_h + gap));
    ImGui::SetCursorScreenPos(a);
    const bool clicked = ImGui::InvisibleButton(kLabels[i], ImVec2(std::max(1.0f, col_w - 2 * pad), opt_h));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 b = ImGui::GetItemRectMax();
    if (i == selected) dl->AddRectFilled(a, b, Role(6), Px(6, s));
    else if (hovered) dl->AddRectFilled(a, b, Role(2), Px(6, s));
    {
      ScopedFontSize f(nullptr, 0.85f);
      // The label also serves as the button's ID. Draw list text does not stop at the ## by
      // itself, so the visible end is looked up and passed to both the measuring and the drawing.
      const char* end = ImGui::FindRenderedTextEnd(kLabels[i]);
      const ImVec2 ts = ImGui::CalcTextSize(kLabels[i], end);
      dl->AddText(ImVec2(std::round(a.x + (b.x - a.x - ts.x) / 2), std::round(a.y + (b.y - a.y - ts.y) / 2)),
                  Role(i == selected ? 7 : 8), kLabels[i], end);
    }
    out.start_from_options.push_back(RectOf(a, b));
    if (clicked && i != selected) {
      form.recipe.start_from = i == 0;
      form.dirty = true;
    }
  }
  // The option buttons moved the cursor. Going back to the corner and reserving the box's full
  // size puts the next item below the frame, whichever option came last.
  ImGui::SetCursorScreenPos(box);
  ImGui::Dummy(ImVec2(col_w, box_h));
  ImGui::Dummy(ImVec2(0, Px(6, s)));
  FieldLabel("Input space");
  out.input_line = RecipeInputSpaceLine(model.input_spaces);
  {
    ScopedFontSize f(nullptr, 0.8f);
    const float h = ImGui::GetTextLineHeight() + Px(14, s);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(a, ImVec2(a.x + col_w, a.y + h), Role(3), Px(7, s));
    dl->AddRect(a, ImVec2(a.x + col_w, a.y + h), Role(4), Px(7, s), 0, std::max(1.0f, s));
    DrawTextClipped(dl, ImVec2(a.x + Px(10, s), a.y + Px(7, s)), Role(7), out.input_line,
                    std::max(0.0f, col_w - Px(20, s)));
    ImGui::Dummy(ImVec2(col_w, h));
  }
  {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float c = a.x + col_w / 2, y = a.y + Px(14, s), t = std::max(1.0f, 2 * s);
    dl->AddLine(ImVec2(c - Px(30, s), y), ImVec2(c + Px(24, s), y), Role(6), t);
    dl->AddLine(ImVec2(c + Px(24, s), y), ImVec2(c + Px(16, s), y - Px(6, s)), Role(6), t);
    dl->AddLine(ImVec2(c + Px(24, s), y), ImVec2(c + Px(16, s), y + Px(6, s)), Role(6), t);
    ImGui::Dummy(ImVec2(col_w, Px(28, s)));
  }
  {
    ScopedFontSize f(nullptr, 0.8f);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::TextUnformatted("Each output below takes these frames and applies its own space, size, burn-in and watermark.");
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
}

// Draws one card and handles its clicks. A click on the card or on Edit goes to a hook, the
// watermark switch changes the recipe here, and the cross just stores the index for DrawOutputs to
// erase later. The output is held by reference until the end, so the list of outputs must not be
// resized during the call, by a hook either.
void DrawCard(ExportTabForm& form, const ExportTabModel& model, const ExportTabHooks& hooks, ExportTabOutput& out,
              std::int32_t i, ImVec2 at, float card_h, float s, std::int32_t& remove) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ExportTabCard card = CardValues(form.recipe, i);
  RecipeOutput& output = form.recipe.outputs[static_cast<size_t>(i)];
  const float w = Px(250, s), t = std::max(1.0f, s);
  const ImVec2 b(at.x + w, at.y + card_h);
  ImGui::PushID(i);
  ImGui::SetCursorScreenPos(at);
  // The card is one large button submitted before the cross, the switch and Edit, which lie on top
  // of it. Without the overlap flag and the call below it, the card would take the mouse from
  // them.
  const bool clicked = ImGui::InvisibleButton("##tab_card", ImVec2(w, card_h), ImGuiButtonFlags_AllowItemOverlap);
  ImGui::SetItemAllowOverlap();
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
  if (ImGui::IsItemHovered() && !card.problem.empty()) SetTooltipInHost("%s", card.problem.c_str());
  card.rect = RectOf(at, b);
  dl->AddRectFilled(at, b, Role(2), Px(10, s));
  dl->AddRect(at, b, Role(hovered ? 9 : 6), Px(10, s), 0, t);
  if (clicked) {
    out.edited_index = i;
    if (hooks.edit_output) hooks.edit_output(i);
  }

  // Header strip.
  const float strip = Px(40, s);
  dl->AddCircleFilled(ImVec2(at.x + Px(16, s), at.y + strip / 2), Px(4, s), ThemeU32(card.dot_role));
  const float cross = Px(22, s);
  const float cross_x = b.x - Px(10, s) - cross;
  ImGui::SetCursorScreenPos(ImVec2(cross_x, std::round(at.y + (strip - cross) / 2)));
  if (CloseCross(cross, s)) remove = i;
  card.remove_rect = ExportUiLastItemRect();
  if (ImGui::IsItemHovered()) SetTooltipInHost("Remove Output");
  {
    ScopedFontSize f(model.title_font, 0.85f);
    DrawTextClipped(dl, ImVec2(at.x + Px(28, s), std::round(at.y + (strip - ImGui::GetTextLineHeight()) / 2)), Role(7),
                    card.title, std::max(0.0f, cross_x - Px(6, s) - (at.x + Px(28, s))));
  }
  dl->AddLine(ImVec2(at.x, at.y + strip), ImVec2(b.x, at.y + strip), Role(5), t);

  // Rows.
  const float pitch = LineAt(nullptr, 0.8f) + Px(7, s);
  const float left = at.x + Px(12, s), right = b.x - Px(12, s);
  const float row0 = at.y + strip + Px(10, s);
  CardRow(dl, left, right, row0, "Format", card.format, model.label_font, true, s);
  CardRow(dl, left, right, row0 + pitch, "Out space", card.out_space, model.label_font, true, s);
  CardRow(dl, left, right, row0 + 2 * pitch, "Size", card.size, model.label_font, true, s);
  CardRow(dl, left, right, row0 + 3 * pitch, "Burn-in", card.burn_in, model.label_font, false, s);

  // Watermark box.
  const float l72 = LineAt(nullptr, 0.72f);
  const ImVec2 wa(left, row0 + Px(14, s) + 4 * pitch);
  // The box holds 9 above the switch, 18 for the switch, a gap of 6, one small text line and 9
  // below, hence 42 plus the line.
  const ImVec2 wb(right, wa.y + Px(42, s) + l72);
  dl->AddRectFilled(wa, wb, Role(3), Px(8, s));
  dl->AddRect(wa, wb, Role(4), Px(8, s), 0, t);
  const ImVec2 sw(wa.x + Px(10, s), wa.y + Px(9, s));
  const float sw_w = Px(30, s), sw_h = Px(18, s);
  ImGui::SetCursorScreenPos(sw);
  if (!card.watermark_allowed) ImGui::BeginDisabled();
  const bool flip = ImGui::InvisibleButton("##tab_watermark_switch", ImVec2(sw_w, sw_h));
  if (!card.watermark_allowed) ImGui::EndDisabled();
  card.watermark_toggle = ExportUiLastItemRect();
  if (!card.watermark_allowed && HoveredEvenDisabled()) SetTooltipInHost("%s", kWatermarkPlatesTooltip);
  if (flip && card.watermark_allowed) {
    // The card's values were read before this click, so the ones that depend on the switch are
    // worked out again. Otherwise the knob, summary and problem colour would lag one frame behind.
    output.job.watermark.enabled = !output.job.watermark.enabled;
    card.watermark_on = output.job.watermark.enabled;
    card.watermark_line = WatermarkSummary(output.job.watermark);
    card.problem = RecipeOutputProblem(output);
    form.dirty = true;
  }
  {
    const float r = Px(9, s);
    dl->AddRectFilled(sw, ImVec2(sw.x + sw_w, sw.y + sw_h),
                      Role(!card.watermark_allowed ? 4 : card.watermark_on ? 11 : 6), r);
    const float kr = r - Px(2, s), inset = Px(2, s) + kr;
    // The knob keeps a margin of 2 in both positions. At scale 1 its radius is 9 - 2 = 7 and the
    // inset 9, so its centre is 9 from the left when off and 30 - 9 = 21 when on.
    const ImVec2 knob(card.watermark_on ? sw.x + sw_w - inset : sw.x + inset, sw.y + sw_h / 2);
    dl->AddCircleFilled(knob, kr, Role(!card.watermark_allowed ? 10 : card.watermark_on ? 13 : 9));
  }
  {
    ScopedFontSize f(nullptr, 0.8f);
    const float th = ImGui::GetTextLineHeight();
    dl->AddText(ImVec2(sw.x + sw_w + Px(8, s), std::round(sw.y + (sw_h - th) / 2)),
                Role(card.watermark_allowed ? 7 : 10), "Watermark");
  }
  {
    ScopedFontSize f(nullptr, 0.72f);
    const ImVec2 ts = ImGui::CalcTextSize("Edit");
    const float tx = wb.x - Px(10, s) - ts.x;
    ImGui::SetCursorScreenPos(ImVec2(tx - Px(4, s), std::round(sw.y + (sw_h - Px(18, s)) / 2)));
    if (!card.watermark_allowed) ImGui::BeginDisabled();
    // An invisible button draws nothing, so its label is just an ID. The word itself is drawn
    // below, and the click area reaches 4 past it on both sides.
    const bool edit = ImGui::InvisibleButton("Edit##tab_watermark_edit", ImVec2(ts.x + Px(8, s), Px(18, s)));
    if (!card.watermark_allowed) ImGui::EndDisabled();
    card.watermark_edit = ExportUiLastItemRect();
    dl->AddText(ImVec2(tx, std::round(sw.y + (sw_h - ts.y) / 2)), Role(card.watermark_allowed ? 11 : 10), "Edit");
    if (edit && card.watermark_allowed && hooks.edit_watermark) hooks.edit_watermark(i);
  }
  {
    ScopedFontSize f(model.label_font, 0.72f);
    DrawTextClipped(dl, ImVec2(sw.x, sw.y + sw_h + Px(6, s)), Role(9), card.watermark_line,
                    std::max(0.0f, (wb.x - wa.x) - Px(20, s)));
    DrawTextClipped(dl, ImVec2(left, wb.y + Px(4, s)), Role(card.problem.empty() ? 9 : 45), card.path,
                    std::max(0.0f, w - Px(24, s)));
  }
  ImGui::PopID();
  // Added last, once the rectangles of the cross, the switch and Edit have been filled in.
  out.cards.push_back(std::move(card));
}

// Draws the dashed card after the last output and the preset menu it opens. Picking a preset
// appends a copy of its job to the recipe. The cards of this frame are already drawn by then, so
// the new one appears in the next.
void DrawAddOutput(ExportTabForm& form, const ExportTabModel& model, ExportTabOutput& out, ImVec2 at, float card_h,
                   float s) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float w = Px(170, s);
  ImGui::SetCursorScreenPos(at);
  if (ImGui::InvisibleButton("Add Output##tab_add", ImVec2(w, card_h))) ImGui::OpenPopup("##tab_add_output");
  const bool hovered = ImGui::IsItemHovered();
  out.add_card = ExportUiLastItemRect();
  const ImVec2 b(at.x + w, at.y + card_h);
  DashedRect(dl, at, b, Role(hovered ? 9 : 6), Px(5, s), std::max(1.0f, s));
  const ImU32 ink = Role(hovered ? 7 : 9);
  const float cx = at.x + w / 2, my = at.y + card_h / 2;
  const float py = my - Px(22, s), arm = Px(8, s), t = std::max(1.0f, 2 * s);
  dl->AddLine(ImVec2(cx - arm, py), ImVec2(cx + arm, py), ink, t);
  dl->AddLine(ImVec2(cx, py - arm), ImVec2(cx, py + arm), ink, t);
  float below = 0;
  {
    ScopedFontSize f(nullptr, 0.85f);
    const ImVec2 ts = ImGui::CalcTextSize("Add Output");
    const float ty = std::round(my - ts.y / 4);
    dl->AddText(ImVec2(std::round(cx - ts.x / 2), ty), ink, "Add Output");
    below = ty + ts.y;
  }
  {
    ScopedFontSize f(nullptr, 0.72f);
    const ImVec2 ts = ImGui::CalcTextSize("from a preset");
    dl->AddText(ImVec2(std::round(cx - ts.x / 2), below), Role(9), "from a preset");
  }
  // Reserves a strip to the right of the card, so the column's scroll range goes a little past its
  // edge and the dashes do not end up against the border.
  ImGui::SetCursorScreenPos(ImVec2(b.x, at.y));
  ImGui::Dummy(ImVec2(Px(14, s), 1));

  if (BeginPopupInHost("##tab_add_output")) {
    for (const ExportPresetGroup& g : GroupExportPresets(model.presets)) {
      ImGui::Separator();
      {
        ScopedFontSize f(nullptr, 0.72f);
        ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
        ImGui::TextUnformatted(g.title.c_str());
        ImGui::PopStyleColor();
      }
      for (std::int32_t idx : g.presets) {
        const ExportPresetEntry& p = model.presets[static_cast<size_t>(idx)];
        ImGui::PushID(idx);
        const std::string label = ExportPresetLabel(p.name) + "##" + p.name;
        const bool chosen = ImGui::Selectable(label.c_str());
        out.add_menu.push_back({p.name, ExportUiLastItemRect()});
        ImGui::PopID();
        if (!chosen) continue;
        RecipeOutput o;
        o.preset = p.name;
        o.job = p.job;
        // The preset supplies the settings alone. Its sources, its range and its path are cleared
        // so that they do not leak into the recipe; until a path is set, the card shows "No path
        // yet".
        o.job.source.clear();
        o.job.sources.clear();
        o.job.in = o.job.out = -1;
        o.job.output.clear();
        o.job.preset = p.name;
        form.recipe.outputs.push_back(std::move(o));
        // The new output sits at the end, so with three outputs before, its index is 3.
        out.added_index = static_cast<std::int32_t>(form.recipe.outputs.size()) - 1;
        form.dirty = true;
      }
    }
    ImGui::EndPopup();
  }
}

void DrawOutputs(ExportTabForm& form, const ExportTabModel& model, const ExportTabHooks& hooks, ExportTabOutput& out,
                 float s) {
  const float l80 = LineAt(nullptr, 0.8f), l72 = LineAt(nullptr, 0.72f);
  const float pitch = l80 + Px(7, s);
  // The least height at which a card's contents fit: header strip, four rows, watermark box, gaps
  // and the path line. With text lines of 13 and 12, the pitch is 20 and the sum is 13 + 20 + 14 +
  // 80 + 40 + 54 = 221. If the column is lower than this, the cards keep the height and the column
  // scrolls.
  const float content = l80 + Px(20, s) + Px(14, s) + 4 * pitch + Px(40, s) + (Px(42, s) + l72);
  const float card_h = std::max(ImGui::GetContentRegionAvail().y, content);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  std::int32_t remove = -1;
  float x = start.x;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(form.recipe.outputs.size()); ++i) {
    DrawCard(form, model, hooks, out, i, ImVec2(x, start.y), card_h, s, remove);
    x += Px(250, s) + Px(12, s);
  }
  DrawAddOutput(form, model, out, ImVec2(x, start.y), card_h, s);
  // Erasing waits until the cards are drawn, because doing it inside the loop would shift the
  // indices and invalidate the reference DrawCard holds. An output added just above went to the
  // end, so the stored index still points at the right one. The removed card stays in this frame's
  // output.
  if (remove >= 0 && remove < static_cast<std::int32_t>(form.recipe.outputs.size())) {
    form.recipe.outputs.erase(form.recipe.outputs.begin() + remove);
    out.removed_index = remove;
    form.dirty = true;
  }
}

// Opens a column as a child window, and the caller must close it with EndChild whatever BeginChild
// returned. Children without a border ignore window padding by default, which is why the padding
// flag is set.
void BeginColumn(const char* id, ImVec2 at, ImVec2 size, ImGuiWindowFlags extra, float s) {
  ImGui::SetCursorScreenPos(at);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(14, s), Px(14, s)));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(41));
  ImGui::BeginChild(id, ImVec2(std::max(1.0f, size.x), size.y), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | extra);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

// Called each frame and returns at once while the popup is closed. The hook's result goes into the
// form's message, and the popup closes on failure as well, so the header is where the user reads
// the error.
void DrawSavePopup(ExportTabForm& form, const ExportTabHooks& hooks, ExportTabOutput& out, float s) {
  ScopedFontSize f(nullptr, 0.9f);
  if (!BeginPopupInHost("##tab_save_recipe")) return;
  out.save_popup_open = true;
  ImGui::TextUnformatted("Save This Recipe");
  // Focus is set just on the frame the popup appears. Setting it each frame would keep pulling the
  // keyboard back to the name field.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(Px(260, s));
  const bool enter = ImGui::InputTextWithHint("##tab_recipe_name", "Recipe name", form.name_buffer,
                                              sizeof form.name_buffer, ImGuiInputTextFlags_EnterReturnsTrue);
  out.recipe_name_field = ExportUiLastItemRect();
  // Kept in a variable so that the disabled block is opened and closed on the same answer.
  const bool empty = form.name_buffer[0] == '\0';
  if (empty) ImGui::BeginDisabled();
  const bool confirm = ImGui::Button("Save##tab_recipe_save");
  if (empty) ImGui::EndDisabled();
  out.recipe_save_button = ExportUiLastItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Cancel##tab_recipe_cancel")) ImGui::CloseCurrentPopup();
  // Enter in the text field does not go through the disabled button, so the test for an empty name
  // is needed here again.
  if ((confirm || enter) && !empty) {
    const std::string name = form.name_buffer;
    if (hooks.save_recipe) {
      std::string error;
      if (hooks.save_recipe(name, error)) {
        form.message = "Recipe saved: " + name;
        form.message_is_error = false;
      } else {
        form.message = "Cannot save the recipe: " + error;
        form.message_is_error = true;
      }
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Asks for the recipient before a run that needs one, and starts the run itself on confirm. The
// name is held in the form's buffer for as long as the prompt is open and is wiped on run, on
// cancel and on any other way of closing.
void DrawRecipientPrompt(ExportTabForm& form, ExportTabOutput& out, Runner& runner, float s) {
  if (!BeginPopupInHost("##tab_recipient")) {
    // Reached in each frame without the prompt, which covers closing it by a click outside, where
    // neither button runs.
    form.recipient_buffer[0] = '\0';
    return;
  }
  out.recipient_popup_open = true;
  {
    ScopedFontSize f(nullptr, 0.9f);
    ImGui::TextUnformatted("Who receives this export?");
  }
  {
    ScopedFontSize f(nullptr, 0.85f);
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::TextUnformatted("The name goes into the watermark and the file names that ask for it. It is not saved.");
    ImGui::PopStyleColor();
  }
  // Read before the text field, so it tells what the buffer held when the frame began; a first
  // letter typed now counts from the next frame.
  out.recipient_entered = form.recipient_buffer[0] != '\0';
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(Px(320, s));
  const bool enter = ImGui::InputTextWithHint("##tab_recipient_name", "Recipient", form.recipient_buffer,
                                              sizeof form.recipient_buffer, ImGuiInputTextFlags_EnterReturnsTrue);
  out.recipient_field = ExportUiLastItemRect();
  // Tests the name as it would appear in a path, not the raw text, so input that leaves nothing
  // usable there cannot start a run by button or by Enter.
  const bool usable = !RecipientForPath(form.recipient_buffer).empty();
  bool go = false;
  {
    const std::string label = out.run_label + "##tab_recipient_go";
    const float h = ImGui::GetFrameHeight();
    go = PrimaryButton(label.c_str(), ImVec2(ImGui::CalcTextSize(out.run_label.c_str()).x + Px(24, s), h), usable);
    out.recipient_go = ExportUiLastItemRect();
    ImGui::SameLine();
    const bool cancel =
        SecondaryButton("Cancel##tab_recipient_cancel", ImVec2(ImGui::CalcTextSize("Cancel").x + Px(24, s), h));
    out.recipient_cancel = ExportUiLastItemRect();
    if (cancel) {
      form.recipient_buffer[0] = '\0';
      ImGui::CloseCurrentPopup();
    }
  }
  if ((go || enter) && usable) {
    // Copied before the buffer is wiped, since the run needs the text. The hook gets it as typed,
    // not in its path form.
    const std::string recipient = form.recipient_buffer;
    form.recipient_buffer[0] = '\0';
    runner.Run(recipient);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Draws the whole tab for one frame and returns what happened in it. Counts, labels and the
// blocker come from the form as it stands on entry, so a tick or a new output changes the total,
// the run label and the run state in the next frame.
ExportTabOutput DrawExportTab(ExportTabForm& form, const ExportTabModel& model, const ExportTabHooks& hooks) {
  ExportTabOutput out;
  out.drawn = true;
  const float s = model.scale > 0 ? model.scale : 1.0f;
  // Ticks belong to positions in the playlist, not to names. New clips at the end start ticked:
  // on, off becomes on, off, on, on when the playlist grows from two to four. A shorter playlist
  // drops the ticks past its end.
  form.ticked.resize(model.clips.size(), true);
  std::int32_t n = 0;
  if (form.recipe.source == 1) {
    n = model.current_clip >= 0 ? 1 : 0;
  } else {
    for (bool t : form.ticked) n += t ? 1 : 0;
  }
  const std::int32_t outputs = static_cast<std::int32_t>(form.recipe.outputs.size());
  out.recipe_name = form.recipe.name;
  out.total_line = RecipeTotalLine(n, outputs);
  // Widened to 64 bits before multiplying so the product cannot overflow. Four clips and three
  // outputs give "Export 12 files".
  const std::int64_t files = static_cast<std::int64_t>(std::max(0, outputs)) * std::max(0, n);
  out.run_label = "Export " + CountWord(files, " file", " files");
  out.blocker = RecipeBlocker(form.recipe, n, true);
  // An empty blocker means the recipe can run; any text disables the button and is shown as the
  // reason.
  out.run_enabled = out.blocker.empty();

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float width = std::max(0.0f, avail.x), height = std::max(0.0f, avail.y);
  out.area = RectOf(origin, ImVec2(origin.x + width, origin.y + height));
  const float bar_h = std::min(Px(54, s), height);
  bool run_pressed = false, open_save = false;
  DrawHeader(form, model, hooks, out, origin, width, bar_h, s, run_pressed, open_save);
  if (open_save) {
    // The popup starts with the current name, so saving again under it takes one key press. A name
    // longer than the buffer is cut.
    CopyInto(form.name_buffer, sizeof form.name_buffer, form.recipe.name);
    ImGui::OpenPopup("##tab_save_recipe");
  }

  const float body_h = height - bar_h;
  if (body_h >= 1) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = origin.y + bar_h;
    // The two left columns have a fixed width until the window gets narrow, then a share of it,
    // and the outputs take the rest. At scale 1 a width of 1200 gives 280, 250 and 670; a width of
    // 800 gives 240, 200 and 360.
    const float w1 = std::min(Px(280, s), std::floor(0.3f * width));
    const float w2 = std::min(Px(250, s), std::floor(0.25f * width));
    const float w3 = std::max(1.0f, width - w1 - w2);
    // No scrollbar here, because the clip list inside the column scrolls by itself.
    BeginColumn("##tab_sources", ImVec2(origin.x, top), ImVec2(w1, body_h), ImGuiWindowFlags_NoScrollbar, s);
    DrawSources(form, model, out, s, n);
    ImGui::EndChild();
    // After EndChild the column itself is the last item of the outer window, so this gives the
    // column's rectangle and not that of something in it.
    out.sources_column = ExportUiLastItemRect();
    BeginColumn("##tab_start_from", ImVec2(origin.x + w1, top), ImVec2(w2, body_h), 0, s);
    DrawStartFrom(form, model, out, s);
    ImGui::EndChild();
    out.start_from_column = ExportUiLastItemRect();
    BeginColumn("##tab_outputs", ImVec2(origin.x + w1 + w2, top), ImVec2(w3, body_h),
                ImGuiWindowFlags_HorizontalScrollbar, s);
    DrawOutputs(form, model, hooks, out, s);
    ImGui::EndChild();
    out.outputs_column = ExportUiLastItemRect();
    const float t = std::max(1.0f, s);
    for (float x : {origin.x + w1, origin.x + w1 + w2})
      dl->AddLine(ImVec2(x, top), ImVec2(x, origin.y + height), Role(5), t);
  }

  Runner runner{form, hooks, out};
  if (run_pressed) {
    // A recipe that needs a recipient opens the prompt with an empty field, and the run waits for
    // its confirmation. Other recipes start at once with an empty recipient.
    if (RecipeNeedsRecipient(form.recipe)) {
      form.recipient_buffer[0] = '\0';
      ImGui::OpenPopup("##tab_recipient");
    } else {
      runner.Run(std::string());
    }
  }
  // Both popups are drawn after the clicks are handled, so one opened above can appear in the same
  // frame. The recipient prompt must be called even when closed, because that call wipes the name.
  DrawSavePopup(form, hooks, out, s);
  DrawRecipientPrompt(form, out, runner, s);

  // The tab takes exactly its area, so the panel never scrolls.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, height));
  return out;
}

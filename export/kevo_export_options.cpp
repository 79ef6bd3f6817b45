// The kvfx block of the export settings: profile, quality, grain and black
// protection, EXR layers, and the folded temporal GOP and BC6H options.
#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "export/export_widgets.h"
#include "export/export_window_view.h"
#include "kevo/player/kvfx_noise.h"

namespace ExportViewDetail {

namespace {

// Zero width, so only height is added; ImGui puts its usual item spacing around it as well.
void Gap(float n, float s) { ImGui::Dummy(ImVec2(0, Px(n, s))); }

// Call it right after the toggle's row: it records the rectangle of the last item drawn, so
// another item in between would be recorded instead.
void AddToggle(ExportOutput& out, const char* key) { out.kevo_toggles.push_back({key, ExportUiLastItemRect()}); }

}  // namespace

// Runs once per frame: it draws the controls, writes edits straight into the form's job and
// refills `out` with what was shown and where. The lists in `out` are cleared first, so one reused
// between frames does not grow.
void DrawKevoOptions(ExportForm& form, const ExportModel& model, ExportOutput& out) {
  ExportJob& job = FormJob(form);
  const float s = model.scale > 0 ? model.scale : 1.0f;
  // The profile index follows kProfiles below: 0 wavelet, 1 htj2k, 2 lossless, 3 raw, so the first
  // two are the lossy ones. It is read before the segments are drawn, so a click on another
  // profile reaches the rest of the panel on the next frame.
  const int p = KevoProfileOf(job);
  const bool lossy = p < 2;
  out.kevo_shown = true;
  out.kevo_profile_segments.clear();
  out.kevo_toggles.clear();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  Gap(4, s);
  {
    ScopedFontSize f(model.title_font, 0.9f);
    ImGui::TextUnformatted("KEVO options");
  }
  out.kevo_heading_rect = ExportUiLastItemRect();
  Gap(2, s);

  // Two equal columns with a gap between them, rounded down to whole pixels: 421 wide with a gap
  // of 20 gives 200 each.
  const float col = std::floor((avail - Px(20, s)) / 2);
  const ImVec2 top = ImGui::GetCursorScreenPos();

  // Profile.
  ImGui::BeginGroup();
  FieldLabel("Profile");
  {
    ScopedFontSize f(nullptr, 0.85f);
    static const char* const kProfiles[] = {"wavelet", "htj2k", "lossless", "raw"};
    const int k = Segmented("##kevo_profile",
                            {"Wavelet##kevo_wavelet", "HTJ2K##kevo_htj2k", "Lossless##kevo_lossless", "Raw##kevo_raw"},
                            p, s, col, Px(30, s), &out.kevo_profile_segments, nullptr);
    if (k >= 0) job.compression = kProfiles[k];
  }
  ImGui::EndGroup();
  // Each column is a group placed by hand, so its bottom edge is kept; the taller one decides
  // where the full-width rows start.
  const float left_bottom = ImGui::GetItemRectMax().y;

  // Quality.
  const float rx = top.x + col + Px(20, s);
  ImGui::SetCursorScreenPos(ImVec2(rx, top.y));
  ImGui::BeginGroup();
  // Taken before the label moves the cursor, so the value can be drawn right-aligned on the
  // label's own line. Draw list text takes no layout space.
  const float label_y = ImGui::GetCursorScreenPos().y;
  FieldLabel("Quality");
  out.kevo_quality = lossy ? "q" + std::to_string(job.quality) : "exact";
  {
    ScopedFontSize f(model.label_font, 0.8f);
    const float w = ImGui::CalcTextSize(out.kevo_quality.c_str()).x;
    dl->AddText(ImVec2(rx + col - w, label_y), Role(lossy ? 7 : 10), out.kevo_quality.c_str());
  }
  if (!lossy) ImGui::BeginDisabled();
  // ImGui asserts on a button of zero width, which a very narrow panel could ask for, hence the
  // minimum of 1.
  ImGui::InvisibleButton("##kevo_quality", ImVec2(std::max(1.0f, col), Px(30, s)));
  const bool held = lossy && ImGui::IsItemActive();
  if (!lossy) ImGui::EndDisabled();
  out.kevo_quality_rect = ExportUiLastItemRect();
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The track is inset by the knob's radius so that the knob stays inside the button at both
    // ends.
    const float r = Px(8, s), x0 = a.x + r, x1 = b.x - r, c = (a.y + b.y) / 2;
    // The width check also keeps the division below from dividing by zero.
    if (held && x1 > x0) {
      const float t = std::clamp((ImGui::GetIO().MousePos.x - x0) / (x1 - x0), 0.0f, 1.0f);
      // The slider covers 85 to 97 in whole steps: the middle gives 85 + 6 = 91, and t = 0.3 gives
      // 3.6, rounded to 4, so 89.
      job.quality = 85 + static_cast<int>(std::lround(12 * t));
    }
    // A job can hold a quality outside the slider's range. At 50 the knob rests at the left end
    // while the label still says q50, and the job keeps 50 until the slider is dragged.
    const float t = std::clamp((job.quality - 85) / 12.0f, 0.0f, 1.0f);
    dl->AddRectFilled(ImVec2(x0, c - 2), ImVec2(x1, c + 2), Role(6), 2);
    if (lossy) {
      const float kx = x0 + t * (x1 - x0);
      dl->AddRectFilled(ImVec2(x0, c - 2), ImVec2(kx, c + 2), Role(11), 2);
      dl->AddCircleFilled(ImVec2(kx, c), r, Role(7));
      dl->AddCircle(ImVec2(kx, c), r, Role(11), 0, std::max(1.0f, 2 * s));
    }
  }
  {
    ScopedFontSize f(nullptr, 0.7f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const char* right = "q97 \xC2\xB7 closer to the source";
    dl->AddText(at, Role(lossy ? 9 : 10), "q85 \xC2\xB7 lighter");
    dl->AddText(ImVec2(rx + col - ImGui::CalcTextSize(right).x, at.y), Role(lossy ? 9 : 10), right);
    // The two captions went through the draw list, so this reserves their line and makes it count
    // in the group's height.
    ImGui::Dummy(ImVec2(col, ImGui::GetTextLineHeight()));
  }
  ImGui::EndGroup();
  const float right_bottom = ImGui::GetItemRectMax().y;

  ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(left_bottom, right_bottom) + ImGui::GetStyle().ItemSpacing.y));
  Gap(4, s);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    dl->AddLine(at, ImVec2(at.x + avail, at.y), Role(5), std::max(1.0f, s));
  }
  Gap(6, s);

  // Any nonzero noise floor shows as on. Switching on writes -1, so a custom value is not restored
  // by switching off and on again.
  bool grain = job.noise_floor != 0.0f;
  if (ToggleRow("##kevo_grain", "Grain-aware", "No bits spent below the sensor noise.", &grain, avail, s, nullptr,
                lossy))
    job.noise_floor = grain ? -1.0f : 0.0f;
  AddToggle(out, "grain_aware");
  // Also answers on a disabled row, so a user can read why it is greyed out. The tooltip text is a
  // printf format, hence its doubled percent sign.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip(
        "Measures the frame's noise and stops the wavelet from encoding detail finer than\n"
        "the grain. Much smaller files on camera plates; the grain itself is kept, not the\n"
        "false precision under it. Off: every value keeps 0.6 %% of its own precision.");
  Gap(2, s);
  // The fade is on when its upper bound lies above its lower one; 0 and 0 mean off.
  bool protect = job.noise_floor_fade[1] > job.noise_floor_fade[0];
  // Evaluated after the grain row, so switching grain off disables this row in the same frame. The
  // stored fade is left as it is.
  out.protect_blacks_enabled = p == 1 && job.noise_floor != 0.0f;
  if (ToggleRow("##kevo_protect", "Protect blacks", "Fades the noise floor near black (HTJ2K profile only).", &protect,
                avail, s, nullptr, out.protect_blacks_enabled)) {
    // A default-constructed job supplies the fade's standard bounds, so they are not repeated
    // here.
    const ExportJob fresh;
    job.noise_floor_fade[0] = protect ? fresh.noise_floor_fade[0] : 0.0f;
    job.noise_floor_fade[1] = protect ? fresh.noise_floor_fade[1] : 0.0f;
  }
  AddToggle(out, "protect_blacks");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string fade = NoiseFloorFadeName(job.noise_floor_fade[0], job.noise_floor_fade[1]);
    ImGui::SetTooltip(
        "On: the darks keep their grain instead of a step to black. Near zero the noise floor\n"
        "fades out (0 to 0.5 sigma of the grain) instead of rounding faint values to an exact 0.\n"
        "Off: the floor as before, with its step near black; a slightly smaller file.\n"
        "Needs the HTJ2K profile and Grain-aware.\n"
        "Files made with it need a recent Vestrel Review (HTJ2K chunks of version 2);\n"
        "without it they stay readable by earlier versions.\n"
        "This job: noise_floor_fade \"%s\"",
        fade.c_str());
  }
  // Follows the profile alone: the warning shows for HTJ2K even while the toggle is off. The
  // warning's rectangle is written only in that case, so read it only when this flag is true.
  out.protect_blacks_warning = p == 1;
  if (p == 1) {
    ScopedFontSize f(nullptr, 0.78f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float z = Px(13, s), lh = ImGui::GetTextLineHeight();
    // The icon is a triangle with an exclamation mark, drawn in a square of side z centred on the
    // text line. Its points are fractions of z, so it scales with the interface.
    const ImVec2 o(at.x + Px(44, s), at.y + (lh - z) / 2);
    const ImU32 warn = Role(45);
    const float t = std::max(1.0f, 1.4f * s);
    dl->AddTriangle(ImVec2(o.x + 0.5f * z, o.y + 0.1f * z), ImVec2(o.x + 0.95f * z, o.y + 0.9f * z),
                    ImVec2(o.x + 0.05f * z, o.y + 0.9f * z), warn, t);
    dl->AddLine(ImVec2(o.x + 0.5f * z, o.y + 0.4f * z), ImVec2(o.x + 0.5f * z, o.y + 0.6f * z), warn, t);
    dl->AddLine(ImVec2(o.x + 0.5f * z, o.y + 0.72f * z), ImVec2(o.x + 0.5f * z, o.y + 0.76f * z), warn, t);
    dl->AddText(ImVec2(o.x + z + Px(6, s), at.y), warn, kKevoProtectBlacksWarning);
    // Covers indent, icon, gap and text, because nothing above took layout space; the rectangle
    // recorded next is this one.
    ImGui::Dummy(ImVec2(Px(44, s) + z + Px(6, s) + ImGui::CalcTextSize(kKevoProtectBlacksWarning).x, lh));
    out.kevo_warning_rect = ExportUiLastItemRect();
  }
  Gap(2, s);
  ToggleRow("##kevo_all_layers", "All EXR layers as AOVs", "Every layer of a multi-part EXR source goes into the file.",
            &job.all_layers, avail, s, nullptr, true);
  AddToggle(out, "all_layers");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "A multi-part EXR source keeps every layer in the .kvfx frame;\n"
        "the player switches between them without re-reading the rest.");
  Gap(2, s);

  // Only HTJ2K with a GOP above 1 is named, since 0 and 1 both leave intra frames alone. A GOP of
  // 8 with the companion reads "GOP 8 · BC6H"; under another profile a stored GOP of 8 still reads
  // "intra only".
  out.kevo_advanced_summary = p == 1 && job.temporal_gop > 1 ? "GOP " + std::to_string(job.temporal_gop) : "intra only";
  if (job.bc6h) out.kevo_advanced_summary += " \xC2\xB7 BC6H";
  FoldingRow("##kevo_advanced", "Advanced: temporal GOP (CG renders), BC6H GPU companion", &form.kevo_advanced_open, s);
  out.kevo_advanced_rect = ExportUiLastItemRect();
  // While folded, the summary takes the place of the controls. The return comes before Indent, so
  // no Unindent is owed, and neither the GOP rectangle nor the bc6h toggle is reported for this
  // frame.
  if (!form.kevo_advanced_open) {
    ImGui::SameLine(0, Px(10, s));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Px(4, s));
    MonoLine(model.label_font, out.kevo_advanced_summary, 9);
    return;
  }
  ImGui::Indent(Px(18, s));
  {
    ScopedFontSize f(nullptr, 0.85f);
    ImGui::SetNextItemWidth(Px(120, s));
    // Disabled rather than reset, so the GOP is still there when the user goes back to HTJ2K.
    if (p != 1) ImGui::BeginDisabled();
    int gop = job.temporal_gop;
    // The field edits a copy and the job receives the clamped value: typing 100 stores 64, and -3
    // stores 0.
    if (ImGui::InputInt("Temporal GOP (0 = off)##kevo_gop", &gop, 1, 100)) job.temporal_gop = std::clamp(gop, 0, 64);
    if (p != 1) ImGui::EndDisabled();
    out.kevo_gop_rect = ExportUiLastItemRect();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip(
          "One intra frame then GOP-1 frames coded as the difference to the previous frame, reprojected\n"
          "through the camera and the depth pass when the render carries them. Same precision as intra,\n"
          "much smaller on renders (static pixels cost nothing); useless on camera plates (grain).\n"
          "A P-frame needs its references to decode: keep the GOP short (8) for scrubbing. HTJ2K profile only.");
  }
  // The width is reduced by the indent so that the row ends at the same right edge as the rows
  // above.
  ToggleRow("##kevo_bc6h", "BC6H companion", "GPU blocks of the color pass, 1 byte per pixel in VRAM; slow to encode.",
            &job.bc6h, avail - Px(18, s), s, nullptr, true);
  AddToggle(out, "bc6h");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Also writes the RGB of the main pass as BC6H blocks that the GPU decodes natively:\n"
        "with 'KEVO: BC6H companion in VRAM' on in Cache & Performance, frames take 1 byte per\n"
        "pixel in RAM and VRAM with no CPU decode. Slow to encode (reference encoder); RGB only.");
  ImGui::Unindent(Px(18, s));
}

}  // namespace ExportViewDetail

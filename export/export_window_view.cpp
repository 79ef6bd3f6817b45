/*
 * Draws one frame of the export window from a form and a model, and returns a record of the
 * rectangles, texts and clicks of that frame. DrawExportWindow takes its geometry from
 * PlanExportWindow, then draws header, preset cards, settings column and footer in that order. The
 * order matters: a clicked card is applied to the job only after both columns are drawn, so the
 * blocker, summary and footer already show the new job. The form carries the state from one frame
 * to the next; starting an export, saving a preset and showing the queue go out through the hooks.
 */
#include "export/export_window_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <imgui_internal.h>

#include "export/export_widgets.h"

using namespace ExportViewDetail;

namespace {

const char* const kDot = " \xC2\xB7 ";

ExportUiRect RectOf(ImVec2 a, ImVec2 b) { return ExportUiRectOf(a, b); }

std::string CountWord(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

float TextW(const char* text, float factor) {
  ScopedFontSize f(nullptr, factor);
  return ImGui::CalcTextSize(text).x;
}

}  // namespace

// The lookup is exact, letter case included; a name without an entry is returned as it is, so an
// unlisted preset shows its own name.
std::string ExportPresetLabel(const std::string& name) {
  static const std::map<std::string, std::string> kLabels = {
      {"dailies_prores_lt", "Dailies \xC2\xB7 ProRes LT"},
      {"dailies_dnxhr_sq", "Dailies \xC2\xB7 DNxHR SQ"},
      {"jpg_review", "Review stills \xC2\xB7 JPEG"},
      {"kvfx_review", "Review \xC2\xB7 KEVO"},
      {"master_prores_hq", "Master \xC2\xB7 ProRes HQ"},
      {"master_prores_4444", "Master \xC2\xB7 ProRes 4444"},
      {"master_dnxhr_444", "Master \xC2\xB7 DNxHR 444"},
      {"tiff_16bit_viewer", "Master \xC2\xB7 TIFF 16-bit"},
      {"plates_exr_half_zip", "Plates \xC2\xB7 EXR half"},
      {"plates_exr_float_piz", "Plates \xC2\xB7 EXR float"},
      {"dpx_10bit", "Plates \xC2\xB7 DPX 10-bit"},
      {"kvfx_lossless", "Plates \xC2\xB7 KEVO lossless"},
      {"client_h264", "Client \xC2\xB7 H.264"},
      {"client_h265", "Client \xC2\xB7 HEVC"},
  };
  const auto it = kLabels.find(name);
  return it == kLabels.end() ? name : it->second;
}

// Returns indices into `presets`, not copies, so the result holds only while that list keeps its
// order. Listed names come out in the order of the table, whatever order the input has; each index
// lands in exactly one group, and a group with nothing in it is left out.
std::vector<ExportPresetGroup> GroupExportPresets(const std::vector<ExportPresetEntry>& presets) {
  static const std::vector<std::pair<const char*, std::vector<const char*>>> kGroups = {
      {"REVIEW", {"dailies_prores_lt", "dailies_dnxhr_sq", "jpg_review", "kvfx_review"}},
      {"MASTER", {"master_prores_hq", "master_prores_4444", "master_dnxhr_444", "tiff_16bit_viewer"}},
      {"PLATES", {"plates_exr_half_zip", "plates_exr_float_piz", "dpx_10bit", "kvfx_lossless"}},
      {"CLIENT", {"client_h264", "client_h265"}},
  };
  std::vector<bool> taken(presets.size(), false);
  std::vector<ExportPresetGroup> out;
  for (const auto& [title, names] : kGroups) {
    ExportPresetGroup g{title, {}};
    for (const char* name : names) {
      for (size_t i = 0; i < presets.size(); ++i) {
        // A user preset that carries a built-in name is passed over here and ends up under CUSTOM.
        // Only the first built-in match is taken; a second one with the same name stays untaken
        // and goes to OTHER.
        if (taken[i] || presets[i].user || presets[i].name != name) continue;
        taken[i] = true;
        g.presets.push_back(static_cast<std::int32_t>(i));
        break;
      }
    }
    if (!g.presets.empty()) out.push_back(std::move(g));
  }
  ExportPresetGroup other{"OTHER", {}}, custom{"CUSTOM", {}};
  for (size_t i = 0; i < presets.size(); ++i) {
    if (presets[i].user) custom.presets.push_back(static_cast<std::int32_t>(i));
    else if (!taken[i]) other.presets.push_back(static_cast<std::int32_t>(i));
  }
  std::stable_sort(custom.presets.begin(), custom.presets.end(), [&](std::int32_t a, std::int32_t b) {
    return exportui_detail::Lower(presets[static_cast<size_t>(a)].name) <
           exportui_detail::Lower(presets[static_cast<size_t>(b)].name);
  });
  if (!other.presets.empty()) out.push_back(std::move(other));
  if (!custom.presets.empty()) out.push_back(std::move(custom));
  return out;
}

std::string ExportSummaryLine(const std::string& label, const std::string& size_text, bool whole_playlist,
                              std::int32_t clips, const ExportRange& range, std::int32_t step, bool burn_in) {
  std::string third;
  if (whole_playlist) {
    third = CountWord(clips, " clip", " clips");
  } else if (range.valid) {
    // Both ends count, so frames 1001 to 1010 with step 3 give 9 / 3 + 1 = 4: 1001, 1004, 1007 and
    // 1010. A step below 1 counts as 1, which also avoids a division by zero, and a reversed range
    // gives 0 frames.
    const std::int32_t n = range.last < range.first ? 0 : (range.last - range.first) / std::max(step, 1) + 1;
    third = CountWord(n, " frame", " frames");
  } else {
    third = "the clip's range";
  }
  return (label.empty() ? std::string("Custom") : label) + kDot + size_text + kDot + third + kDot +
         (burn_in ? "burn-in on" : "no burn-in");
}

// Centres the window in the work area with a margin of 16 units, at most 1080 x 880 units. At
// scale 1 a work area of 1920 x 1080 at the origin gives 1080 x 880 at (420, 100), and the body
// gets 880 - 64 - 72 = 744.
ExportWindowPlan PlanExportWindow(ImVec2 work_pos, ImVec2 work_size, float scale) {
  const float s = scale > 0 ? scale : 1.0f;
  const float margin = Px(16, s), largest_w = Px(1080, s), largest_h = Px(880, s);
  ExportWindowPlan p;
  p.header = Px(64, s);
  p.footer = Px(72, s);
  float w = std::floor(std::clamp(work_size.x - 2 * margin, 0.0f, largest_w));
  float h = std::floor(std::clamp(work_size.y - 2 * margin, 0.0f, largest_h));
  // Too low for header and footer together: the margin is given up first, then the header, then
  // the footer. At scale 1 a work height of 140 gives h = 136 and no body; 100 gives a footer of
  // 72 and a header of 28; 50 gives no header and a footer of 50.
  if (h < p.header + p.footer) {
    h = std::floor(std::min(std::max(p.header + p.footer, work_size.y - 2 * margin), work_size.y));
    if (h - p.footer < p.header) p.header = h - p.footer;
    if (p.header <= 0) p.header = 0;
    p.footer = std::min(p.footer, h);
  }
  p.body = std::max(0.0f, h - p.header - p.footer);
  p.size = ImVec2(w, h);
  p.pos = ImVec2(std::round(work_pos.x + (work_size.x - w) / 2), std::round(work_pos.y + (work_size.y - h) / 2));
  return p;
}

// An `open` that is null or false draws nothing and gives a record with `visible` false. The form
// is both read and written.
ExportOutput DrawExportWindow(bool* open, ExportForm& form, const ExportModel& model, const ExportHooks& hooks) {
  ExportOutput out;
  if (!open || !*open) return out;
  ExportJob& job = FormJob(form);
  const float s = model.scale > 0 ? model.scale : 1.0f;
  const ExportWindowPlan plan = PlanExportWindow(model.work_pos, model.work_size, s);
  out.window_pos = plan.pos;
  out.window_size = plan.size;
  out.header_height = plan.header;
  out.body_height = plan.body;
  out.footer_height = plan.footer;
  const float H = plan.header, F = plan.footer;
  const bool output_mode = model.output_mode;
  if (output_mode) form.whole_playlist = true;
  // The planned position is given once per form, so the user can drag the window afterwards. The
  // size is set on each frame and follows the work area and the scale.
  if (!form.placed) {
    ImGui::SetNextWindowPos(plan.pos);
    form.placed = true;
  }
  ImGui::SetNextWindowSize(plan.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Px(14, s));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, std::max(1.0f, s));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, Role(2));
  ImGui::PushStyleColor(ImGuiCol_Border, Role(6));
  const char* title = output_mode ? "Output settings" : "Export";
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
  // ImGui takes the window's identity from the part after ###, so the two modes are two separate
  // windows.
  const bool shown = ImGui::Begin(output_mode ? "Output settings###export_output_window" : "Export###export_window",
                                  nullptr, flags);
  // Begin has already used these values, so they are popped at once; left on the stack they would
  // also style the children and the popup. Popping before the test on `shown` keeps the stacks
  // balanced on the early return too.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (!shown) {
    // ImGui wants End for each Begin, even one that returned false. The fresh record drops the
    // plan values stored above.
    ImGui::End();
    return ExportOutput{};
  }
  out.visible = true;
  {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImVec2 pos = w->Pos;
    const float min_x = model.work_pos.x, max_x = model.work_pos.x + model.work_size.x - plan.size.x;
    const float min_y = model.work_pos.y, max_y = model.work_pos.y + model.work_size.y - plan.size.y;
    // Brings a window that was dragged out, or whose work area shrank, back inside. The half pixel
    // of slack avoids moves for rounding alone. The inner max keeps the clamp bounds in order when
    // the window is larger than the area; it then stays at the top left edge.
    if (pos.x < min_x - 0.5f || pos.x > max_x + 0.5f || pos.y < min_y - 0.5f || pos.y > max_y + 0.5f) {
      pos.x = std::clamp(pos.x, min_x, std::max(min_x, max_x));
      pos.y = std::clamp(pos.y, min_y, std::max(min_y, max_y));
      ImGui::SetWindowPos(pos);
    }
  }
  // Read after the possible move, so everything below is laid out from the corrected position
  // within the same frame.
  const ImVec2 wp = ImGui::GetWindowPos();
  const ImVec2 ws = ImGui::GetWindowSize();
  out.window = RectOf(wp, ImVec2(wp.x + ws.x, wp.y + ws.y));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float line = std::max(1.0f, s);
  bool close = false;

  // Header.
  out.header = RectOf(wp, ImVec2(wp.x + ws.x, wp.y + H));
  float title_right = wp.x + Px(24, s);
  {
    ScopedFontSize f(model.title_font, 1.12f);
    const ImVec2 ts = ImGui::CalcTextSize(title);
    dl->AddText(ImVec2(wp.x + Px(24, s), wp.y + std::round((H - ts.y) / 2)), Role(7), title);
    title_right += ts.x;
  }
  const float cross = Px(30, s);
  const float cross_x = wp.x + ws.x - Px(24, s) - cross;
  if (H > 0) {
    ImGui::SetCursorScreenPos(ImVec2(cross_x, wp.y + std::round((H - cross) / 2)));
    if (CloseCross(cross, s)) close = true;
    out.close = ExportUiLastItemRect();
  }
  float line_right = cross_x - Px(12, s);
  float line_left = title_right + Px(16, s);
  if (!output_mode) {
    out.source_line = ExportSourceLine(model.clip, job, form.whole_playlist, model.playlist_clips);
    if (H > 0) {
      ScopedFontSize f(nullptr, 0.85f);
      const std::string first = std::string(job.source.empty() ? "Clip on screen" : "One clip") + "###export_clip";
      const std::string second = "Whole playlist \xC2\xB7 " + CountWord(model.playlist_clips, " clip", " clips") +
                                 "###export_playlist";
      ImGui::SetCursorScreenPos(ImVec2(title_right + Px(16, s), wp.y + std::round((H - Px(28, s) - Px(6, s)) / 2)));
      std::vector<ExportUiRect> tabs;
      const int k = Segmented("##export_scope", {first, second}, form.whole_playlist ? 1 : 0, s, 0, Px(28, s), &tabs,
                              nullptr);
      // No click gives -1 and changes nothing. Going to the playlist also forgets a named source,
      // so coming back to a single clip starts with the one on screen.
      if (k == 0) form.whole_playlist = false;
      if (k == 1) {
        form.whole_playlist = true;
        job.source.clear();
      }
      if (tabs.size() == 2) {
        out.clip_tab = tabs[0];
        out.playlist_tab = tabs[1];
        line_left = tabs[1].max.x + Px(3, s) + Px(16, s);
      }
    }
    // Only a named source needs a way back to the clip on screen. The button takes its room from
    // the right of the source line.
    if (H > 0 && !form.whole_playlist && !job.source.empty()) {
      ScopedFontSize f(nullptr, 0.8f);
      const float bw = ImGui::CalcTextSize("Use the Clip on Screen").x + Px(16, s);
      const float bx = cross_x - Px(12, s) - bw;
      ImGui::SetCursorScreenPos(ImVec2(bx, wp.y + std::round((H - Px(26, s)) / 2)));
      if (SecondaryButton("Use the Clip on Screen##export_use_screen", ImVec2(bw, Px(26, s)))) job.source.clear();
      line_right = bx - Px(12, s);
    }
  } else {
    out.source_line = model.output_name;
  }
  if (H > 0) {
    ScopedFontSize f(model.label_font, 0.8f);
    DrawTextClipped(dl, ImVec2(line_left, wp.y + std::round((H - ImGui::GetTextLineHeight()) / 2)), Role(9),
                    out.source_line, std::max(0.0f, line_right - line_left));
    dl->AddLine(ImVec2(wp.x, wp.y + H - line / 2), ImVec2(wp.x + ws.x, wp.y + H - line / 2), Role(5), line);
  }

  // Body.
  const ExportJob snapshot = job;
  if (plan.body > 0) {
    const float body_top = wp.y + H;
    out.body = RectOf(ImVec2(wp.x, body_top), ImVec2(wp.x + ws.x, body_top + plan.body));
    // The preset column takes 45 % of the width up to 290 units: at scale 1 a window 1080 wide
    // gives 290, one 600 wide gives 270.
    const float pw = std::min(std::floor(0.45f * ws.x), Px(290, s));
    ImGui::SetCursorScreenPos(ImVec2(wp.x, body_top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(12, s), Px(14, s)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Px(8, s), Px(4, s)));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(3));
    ImGui::BeginChild("##export_presets", ImVec2(pw, plan.body), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    {
      const std::vector<ExportPresetGroup> groups = GroupExportPresets(model.presets);
      ImDrawList* cdl = ImGui::GetWindowDrawList();
      for (size_t gi = 0; gi < groups.size(); ++gi) {
        if (gi) ImGui::Dummy(ImVec2(0, Px(10, s)));
        {
          ScopedFontSize f(nullptr, 0.72f);
          ImGui::SetCursorPosX(ImGui::GetCursorPosX() + Px(8, s));
          ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
          ImGui::TextUnformatted(groups[gi].title.c_str());
          ImGui::PopStyleColor();
        }
        ExportDrawnGroup drawn{groups[gi].title, {}};
        float l1 = 0, l2 = 0;
        {
          ScopedFontSize f(nullptr, 0.85f);
          l1 = ImGui::GetTextLineHeight();
        }
        {
          ScopedFontSize f(model.label_font, 0.72f);
          l2 = ImGui::GetTextLineHeight();
        }
        const float card_h = l1 + l2 + 2 * Px(8, s) + s;
        for (std::int32_t idx : groups[gi].presets) {
          const ExportPresetEntry& p = model.presets[static_cast<size_t>(idx)];
          // The index is part of the id, so two presets with the same name stay separate buttons.
          ImGui::PushID(idx);
          const float cw = std::max(1.0f, ImGui::GetContentRegionAvail().x);
          // A click is only noted here and applied after the settings column, so that column still
          // draws the old job and the card is highlighted from the next frame on.
          if (ImGui::InvisibleButton(p.name.c_str(), ImVec2(cw, card_h))) out.clicked_preset = idx;
          const bool hovered = ImGui::IsItemHovered();
          ImGui::PopID();
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          const bool applied = idx == form.preset_index;
          if (applied) {
            cdl->AddRectFilled(a, b, RoleA(11, 0.12f), Px(8, s));
            cdl->AddRect(a, b, RoleA(11, 0.55f), Px(8, s));
          } else if (hovered) {
            cdl->AddRectFilled(a, b, Role(2), Px(8, s));
          }
          {
            ScopedFontSize f(nullptr, 0.85f);
            DrawTextClipped(cdl, ImVec2(a.x + Px(10, s), a.y + Px(8, s)), Role(applied ? 7 : 8),
                            ExportPresetLabel(p.name), cw - Px(20, s));
          }
          {
            ScopedFontSize f(model.label_font, 0.72f);
            DrawTextClipped(cdl, ImVec2(a.x + Px(10, s), a.y + Px(8, s) + l1 + s), Role(9), ExportPresetSpecLine(p.job),
                            cw - Px(20, s));
          }
          if (hovered)
            ImGui::SetTooltip("%s%s", p.name.c_str(), p.user ? " (the studio's preset)" : "");
          drawn.presets.push_back({p.name, RectOf(a, b)});
        }
        out.groups.push_back(std::move(drawn));
      }
      // Asked before EndChild, while the child is still the current window; its rectangle is asked
      // after EndChild, when the child has become the last item.
      out.presets_scroll_max = ImGui::GetScrollMaxY();
    }
    ImGui::EndChild();
    out.presets_column = ExportUiLastItemRect();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    dl->AddLine(ImVec2(wp.x + pw, body_top), ImVec2(wp.x + pw, body_top + plan.body), Role(5), line);

    ImGui::SetCursorScreenPos(ImVec2(wp.x + pw + line, body_top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(24, s), Px(18, s)));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, Role(41));
    ImGui::BeginChild("##export_settings", ImVec2(ws.x - pw - line, plan.body), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    // Popped as soon as the child has begun, so lists opened from the settings do not inherit this
    // padding.
    ImGui::PopStyleVar();
    DrawExportSettings(form, model, hooks, out);
    ImGui::Dummy(ImVec2(0, Px(4, s)));
    out.settings_scroll_max = ImGui::GetScrollMaxY();
    ImGui::EndChild();
    out.settings_column = ExportUiLastItemRect();
    ImGui::PopStyleColor();
  }

  // Presets: apply a clicked card, else notice a changed preset field.
  if (out.clicked_preset >= 0 && out.clicked_preset < static_cast<std::int32_t>(model.presets.size())) {
    // The preset replaces the whole job except what belongs to this export: source, in and out
    // points, output and watermark. Step and burn-in, for example, come from the preset.
    ExportJob next = model.presets[static_cast<size_t>(out.clicked_preset)].job;
    next.source = job.source;
    next.in = job.in;
    next.out = job.out;
    next.output = job.output;
    next.watermark = job.watermark;
    job = next;
    form.preset_index = out.clicked_preset;
  } else if (form.preset_index >= 0 && ExportPresetFields(snapshot) != ExportPresetFields(job)) {
    // The settings column changed a field that presets cover, so the form no longer matches its
    // preset and reads as Custom. On the frame of a click this test is not reached, otherwise the
    // new preset's own fields would count as an edit.
    form.preset_index = -1;
  }
  // The index lives in the form while the list comes with each model, so it could point past the
  // end of a shorter list. The form's index is left alone here and only the label falls back to
  // Custom.
  const bool valid_preset =
      form.preset_index >= 0 && form.preset_index < static_cast<std::int32_t>(model.presets.size());
  out.preset_label = valid_preset ? ExportPresetLabel(model.presets[static_cast<size_t>(form.preset_index)].name)
                                  : "Custom";
  out.preset = valid_preset ? model.presets[static_cast<size_t>(form.preset_index)].name : "";

  // Footer.
  out.whole_playlist = form.whole_playlist;
  const float foot_top = wp.y + H + plan.body;
  out.footer = RectOf(ImVec2(wp.x, foot_top), ImVec2(wp.x + ws.x, foot_top + F));
  dl->AddLine(ImVec2(wp.x, foot_top + line / 2), ImVec2(wp.x + ws.x, foot_top + line / 2), Role(5), line);
  ExportBlockerInput bi;
  bi.job = &job;
  bi.whole_playlist = form.whole_playlist;
  bi.clip_count = model.playlist_clips;
  bi.has_clip_on_screen = model.has_clip_on_screen;
  if (job.codec == ExportCodec::H264) bi.encoders = model.h264_encoders;
  if (job.codec == ExportCodec::H265) bi.encoders = model.h265_encoders;
  out.blocker = ExportBlocker(bi);
  // rfind with position 0 tests for a prefix. An output's settings can be edited with no clips in
  // the playlist, so this one reason is dropped; the test depends on the exact wording
  // ExportBlocker uses.
  if (output_mode && out.blocker.rfind("The playlist is empty", 0) == 0) out.blocker.clear();
  out.export_label = output_mode           ? "OK"
                     : form.whole_playlist ? "Export " + CountWord(model.playlist_clips, " clip", " clips")
                                           : "Export";
  if (output_mode) {
    out.summary = out.preset_label + kDot + ExportSizeText(0, 0, job) + kDot + "each clip" + kDot +
                  (job.burn_in ? "burn-in on" : "no burn-in");
  } else {
    const ExportClipRange r = ExportShownRange(job, model.clip);
    ExportRange range;
    range.first = r.valid ? r.first : 0;
    range.last = r.valid ? r.last : -1;
    range.valid = r.valid;
    // With a whole playlist or an unknown clip there is no single size, so zeros are passed, as in
    // output mode.
    const bool sized = model.clip.known && !form.whole_playlist;
    out.summary = ExportSummaryLine(out.preset_label,
                                    ExportSizeText(sized ? model.clip.width : 0, sized ? model.clip.height : 0, job),
                                    form.whole_playlist, model.playlist_clips, range, job.step, job.burn_in);
  }

  bool go = false, save = false;
  const float bh = Px(38, s), gap = Px(10, s);
  const float by = foot_top + std::round((F - bh) / 2);
  // x is the left edge of the button placed last and moves from right to left: Export, Cancel,
  // Save as Preset, then Exports. The room left of it afterwards goes to the summary.
  float x = wp.x + ws.x - Px(24, s);
  const bool queue = model.queue_count > 0 && !output_mode;
  if (F > 0) {
    float export_w = 0;
    {
      ScopedFontSize f(model.title_font, 0.9f);
      export_w = ImGui::CalcTextSize(out.export_label.c_str()).x + Px(40, s);
    }
    const float cancel_w = TextW("Cancel", 0.9f) + Px(32, s);
    const float save_w = TextW("Save as Preset...", 0.9f) + Px(28, s);
    const float queue_w = TextW("Exports", 0.9f) + Px(28, s);
    x -= export_w;
    {
      ScopedFontSize f(model.title_font, 0.9f);
      ImGui::SetCursorScreenPos(ImVec2(x, by));
      const std::string label = out.export_label + "##export_go";
      // A blocker disables the button, except in output mode, where the settings can be submitted
      // while the blocker is still shown. The tooltip needs AllowWhenDisabled, as ImGui otherwise
      // reports no hover on a disabled item.
      go = PrimaryButton(label.c_str(), ImVec2(export_w, bh), out.blocker.empty() || output_mode);
      out.export_button = ExportUiLastItemRect();
      if (!out.blocker.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", out.blocker.c_str());
    }
    ScopedFontSize f(nullptr, 0.9f);
    x -= gap + cancel_w;
    ImGui::SetCursorScreenPos(ImVec2(x, by));
    if (SecondaryButton("Cancel##export_cancel", ImVec2(cancel_w, bh))) close = true;
    out.cancel_button = ExportUiLastItemRect();
    x -= gap + save_w;
    ImGui::SetCursorScreenPos(ImVec2(x, by));
    save = SecondaryButton("Save as Preset...##export_save", ImVec2(save_w, bh));
    out.save_preset_button = ExportUiLastItemRect();
    if (queue) {
      x -= gap + queue_w;
      ImGui::SetCursorScreenPos(ImVec2(x, by));
      if (SecondaryButton("Exports##export_show_queue", ImVec2(queue_w, bh)) && hooks.show_queue) hooks.show_queue();
      out.queue_button = ExportUiLastItemRect();
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", model.queue_tooltip.c_str());
    }
  }
  if (F > 0) {
    const float left = wp.x + Px(24, s), width = std::max(0.0f, x - gap - left);
    const std::string* second = nullptr;
    int second_role = 9;
    // The blocker takes the second line first, so a message stays hidden in the form until nothing
    // blocks.
    if (!out.blocker.empty()) {
      second = &out.blocker;
      second_role = 45;
    } else if (!form.message.empty()) {
      second = &form.message;
      second_role = form.message_is_error ? 42 : 9;
    }
    float h1 = 0, h2 = 0;
    {
      ScopedFontSize f(nullptr, 0.85f);
      h1 = ImGui::GetTextLineHeight();
    }
    {
      ScopedFontSize f(nullptr, 0.78f);
      h2 = ImGui::GetTextLineHeight();
    }
    const float total = second ? h1 + Px(3, s) + h2 : h1;
    const float y = foot_top + std::round((F - total) / 2);
    {
      ScopedFontSize f(nullptr, 0.85f);
      DrawTextClipped(dl, ImVec2(left, y), Role(7), out.summary, width);
    }
    if (second) {
      ScopedFontSize f(nullptr, 0.78f);
      DrawTextClipped(dl, ImVec2(left, y + h1 + Px(3, s)), Role(second_role), *second, width);
    }
  }

  // Save as Preset.
  if (save) {
    // The field starts empty unless the applied preset is the user's own, whose name is then
    // offered again. snprintf cuts it to the buffer, at most 127 bytes and the closing zero.
    form.preset_name[0] = '\0';
    if (valid_preset && model.presets[static_cast<size_t>(form.preset_index)].user) {
      const std::string& n = model.presets[static_cast<size_t>(form.preset_index)].name;
      std::snprintf(form.preset_name, sizeof form.preset_name, "%s", n.c_str());
    }
    ImGui::OpenPopup("##export_save_preset");
  }
  bool popup_open = false;
  {
    ScopedFontSize f(nullptr, 0.9f);
    if (ImGui::BeginPopup("##export_save_preset")) {
      popup_open = true;
      ImGui::TextUnformatted("Save these settings as a preset");
      // Focus is moved on the popup's first frame only, and goes to the next item, the name field;
      // moved on each frame it would be taken from the buttons.
      if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(Px(240, s));
      const bool enter = ImGui::InputTextWithHint("##export_preset_name", "Preset name", form.preset_name,
                                                  sizeof form.preset_name, ImGuiInputTextFlags_EnterReturnsTrue);
      // Read once, which keeps BeginDisabled and EndDisabled paired. It also stops the Enter key,
      // which the disabled button would not.
      const bool empty = form.preset_name[0] == '\0';
      if (empty) ImGui::BeginDisabled();
      const bool confirm = ImGui::Button("Save##export_preset_save");
      if (empty) ImGui::EndDisabled();
      ImGui::SameLine();
      if (ImGui::Button("Cancel##export_preset_cancel")) ImGui::CloseCurrentPopup();
      if ((confirm || enter) && !empty) {
        const std::string name = form.preset_name;
        // Without the hook the popup closes with no message. A failed save closes it too, and the
        // error goes to the form's message.
        if (hooks.save_preset) {
          if (hooks.save_preset(name, job)) {
            form.message = "Preset saved: " + name;
            form.message_is_error = false;
          } else {
            form.message = "Cannot save the preset " + name;
            form.message_is_error = true;
          }
        }
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }

  // Export or OK.
  if (go && hooks.start) {
    // The footer is already drawn, so a message set here is first seen on the next frame, though
    // this frame's record holds it. In export mode the window stays open after a successful start;
    // in output mode success closes it and failure keeps it open with the hook's own error text.
    std::string error;
    const bool ok = hooks.start(form, error);
    if (!output_mode) {
      if (ok) {
        out.started = true;
        form.message = form.whole_playlist ? CountWord(model.playlist_clips, " export queued", " exports queued")
                                           : "Export queued";
        form.message_is_error = false;
      } else {
        form.message = "Cannot start: " + error;
        form.message_is_error = true;
      }
    } else if (ok) {
      out.started = true;
      close = true;
    } else {
      form.message = error;
      form.message_is_error = true;
    }
  }

  // Escape closes, unless a field or the preset popup has it.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !popup_open && !ImGui::IsAnyItemActive() &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    close = true;
  ImGui::End();
  out.format_options_open = form.format_options_open;
  out.message = form.message;
  out.message_is_error = form.message_is_error;
  out.job = job;
  // Cleared last, so a window closed on this frame still returns a full record; the form keeps its
  // edits.
  if (close) *open = false;
  return out;
}

#include "export/export_window_view.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui_shell/headless_ui.h"

namespace {

const std::string kDot = " \xC2\xB7 ";

ExportPresetEntry Preset(const std::string& name, ExportFormat format, bool user = false) {
  ExportPresetEntry p;
  p.name = name;
  p.job.format = format;
  p.job.codec = ExportCodec::ProresLt;
  p.user = user;
  return p;
}

ExportModel Model() {
  ExportModel m;
  m.presets = {Preset("dailies_prores_lt", ExportFormat::Mov), Preset("plates_exr_half_zip", ExportFormat::Exr),
               Preset("odd_one", ExportFormat::Png), Preset("gamma", ExportFormat::Dpx, true),
               Preset("alpha", ExportFormat::Tiff, true), Preset("Beta", ExportFormat::Jpg, true)};
  m.presets[1].job.compression = "zip";
  m.clip.known = true;
  m.clip.name = "shotA.mov";
  m.clip.width = 64;
  m.clip.height = 36;
  m.clip.fps = 24;
  m.clip.frames = 100;
  m.clip.first_frame = 1001;
  m.has_clip_on_screen = true;
  m.playlist_clips = 2;
  m.work_pos = ImVec2(0, 0);
  m.work_size = ImVec2(1400, 1000);
  return m;
}

struct Ui {
  Ui() : ui(ImVec2(1400, 1000)) {}
  ExportOutput Frame(ExportForm& form, const ExportModel& m, const ExportHooks& hooks, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    const ExportOutput out = DrawExportWindow(&open, form, m, hooks);
    ImGui::Render();
    return out;
  }
  // Settles the window, then clicks the rectangle `pick` chooses; the
  // output of the release frame.
  ExportOutput Click(ExportForm& form, const ExportModel& m, const ExportHooks& hooks,
                     const std::function<ExportUiRect(const ExportOutput&)>& pick) {
    ExportOutput out;
    for (int i = 0; i < 2; ++i) out = Frame(form, m, hooks, ImVec2(-1, -1), false);
    const ExportUiRect r = pick(out);
    EXPECT_TRUE(r.drawn);
    const ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    Frame(form, m, hooks, c, false);
    Frame(form, m, hooks, c, true);
    return Frame(form, m, hooks, c, false);
  }
  ExportOutput Drag(ExportForm& form, const ExportModel& m, ImVec2 from, ImVec2 to) {
    Frame(form, m, {}, from, false);
    Frame(form, m, {}, from, true);
    Frame(form, m, {}, to, true);
    return Frame(form, m, {}, to, false);
  }
  uitest::HeadlessUi ui;
  bool open = true;
};

TEST(ExportWindowView, WindowPlanFollowsTheWorkArea) {
  struct Case {
    float w, h, want_w, want_h, header, footer, body;
  } cases[] = {
      {1400, 1000, 1080, 880, 64, 72, 880 - 136},
      {800, 100, 768, 100, 28, 72, 0},
      {800, 150, 768, 136, 64, 72, 0},
      {800, 600, 768, 568, 64, 72, 568 - 136},
  };
  for (const Case& c : cases) {
    const ExportWindowPlan p = PlanExportWindow(ImVec2(10, 20), ImVec2(c.w, c.h), 1.0f);
    EXPECT_FLOAT_EQ(p.size.x, c.want_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.size.y, c.want_h) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.header, c.header) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.footer, c.footer) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.body, c.body) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(p.pos.x, std::round(10 + (c.w - c.want_w) / 2));
  }
  EXPECT_FLOAT_EQ(PlanExportWindow(ImVec2(0, 0), ImVec2(3000, 3000), 2.0f).size.x, 2160);
}

TEST(ExportWindowView, PresetGroupsLabelsAndSummary) {
  const ExportModel m = Model();
  const std::vector<ExportPresetGroup> g = GroupExportPresets(m.presets);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].title, "REVIEW");
  EXPECT_EQ(g[1].title, "PLATES");
  EXPECT_EQ(g[2].title, "OTHER");
  EXPECT_EQ(g[3].title, "CUSTOM");
  // alpha, Beta, gamma: case does not count.
  EXPECT_EQ(g[3].presets, (std::vector<std::int32_t>{4, 5, 3}));
  // A user preset with a built-in name still goes under CUSTOM.
  std::vector<ExportPresetEntry> clash = {Preset("client_h264", ExportFormat::Mp4, true)};
  ASSERT_EQ(GroupExportPresets(clash).size(), 1u);
  EXPECT_EQ(GroupExportPresets(clash)[0].title, "CUSTOM");
  EXPECT_TRUE(GroupExportPresets({}).empty());

  EXPECT_EQ(ExportPresetLabel("client_h265"), "Client" + kDot + "HEVC");
  EXPECT_EQ(ExportPresetLabel("mine"), "mine");
  ExportRange r{10, 5, true};
  EXPECT_EQ(ExportSummaryLine("", "64 \xC3\x97 36", false, 1, r, 1, false),
            "Custom" + kDot + "64 \xC3\x97 36" + kDot + "0 frames" + kDot + "no burn-in");
  r = {0, 9, true};
  EXPECT_EQ(ExportSummaryLine("L", "s", false, 1, r, 4, true), "L" + kDot + "s" + kDot + "3 frames" + kDot + "burn-in on");
  EXPECT_EQ(ExportSummaryLine("L", "s", true, 1, r, 1, false), "L" + kDot + "s" + kDot + "1 clip" + kDot + "no burn-in");
  EXPECT_EQ(ExportSummaryLine("L", "s", false, 1, ExportRange{}, 1, false),
            "L" + kDot + "s" + kDot + "the clip's range" + kDot + "no burn-in");
}

TEST(ExportWindowView, ClickingACardAppliesThePresetButKeepsRangeAndPath) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Mov;
  form.in = 3;
  form.out = 9;
  std::snprintf(form.output_text, sizeof form.output_text, "/tmp/out/<clip>.mov");
  const ExportModel m = Model();
  ExportOutput out = ui.Click(form, m, {}, [](const ExportOutput& o) {
    EXPECT_EQ(o.groups.size(), 4u);
    return o.groups[1].presets[0].second;  // plates_exr_half_zip
  });
  EXPECT_EQ(form.preset_index, 1);
  EXPECT_EQ(form.format, ExportFormat::Exr);
  EXPECT_EQ(form.compression, "zip");
  EXPECT_EQ(form.in, 3);
  EXPECT_EQ(form.out, 9);
  EXPECT_EQ(form.output, "/tmp/out/<clip>.mov");
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.preset_label, "Plates" + kDot + "EXR half");
  EXPECT_EQ(out.preset, "plates_exr_half_zip");
  EXPECT_EQ(out.format_text, "EXR sequence");
  // A preset field changed later turns the label back to Custom.
  out = ui.Click(form, m, {}, [](const ExportOutput& o) {
    return o.toggles.at(0).second;  // burn_in
  });
  EXPECT_TRUE(form.burn_in);
  EXPECT_EQ(form.preset_index, -1);
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.preset_label, "Custom");
  EXPECT_EQ(out.preset, "");
}

TEST(ExportWindowView, RangeHandlesStopAtEachOther) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Png;
  std::snprintf(form.output_text, sizeof form.output_text, "/tmp/out");
  const ExportModel m = Model();
  ExportOutput out;
  for (int i = 0; i < 2; ++i) out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  ASSERT_TRUE(out.track_rect.drawn);
  EXPECT_EQ(out.range_mode, 0);
  const float x0 = out.track_rect.min.x + 6, x1 = out.track_rect.max.x - 6;
  auto at = [&](int f) { return x0 + f * (x1 - x0) / 99; };
  auto centre = [](const ExportUiRect& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); };
  out = ui.Drag(form, m, centre(out.out_handle_rect), ImVec2(at(40), centre(out.out_handle_rect).y));
  EXPECT_EQ(form.in, 0);
  EXPECT_EQ(form.out, 40);
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.range_mode, 2);
  EXPECT_EQ(out.range_line, "1001 \xE2\x80\x93 1041 (41 frames)" + kDot + "step 1");
  EXPECT_NE(out.final_name.find("shotA.1041.png"), std::string::npos) << out.final_name;
  // The in handle dragged past the out point stops there.
  out = ui.Drag(form, m, centre(out.in_handle_rect), ImVec2(at(80), centre(out.in_handle_rect).y));
  EXPECT_EQ(form.in, 40);
  EXPECT_EQ(form.out, 40);
  // Whole Clip and Use In / Out set the range modes.
  out = ui.Click(form, m, {}, [](const ExportOutput& o) { return o.whole_clip_rect; });
  EXPECT_EQ(form.in, 0);
  EXPECT_EQ(form.out, 99);
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.range_mode, 1);
  ui.Click(form, m, {}, [](const ExportOutput& o) { return o.use_in_out_rect; });
  EXPECT_EQ(form.in, -1);
  EXPECT_EQ(form.out, -1);
}

TEST(ExportWindowView, BlockerDisablesExportAndStartReportsTheOutcome) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Mov;
  const ExportModel m = Model();
  int starts = 0;
  bool answer = false;
  ExportHooks hooks;
  hooks.start = [&](ExportForm&, std::string& error) {
    ++starts;
    error = "the disk is full";
    return answer;
  };
  ExportOutput out = ui.Click(form, m, hooks, [](const ExportOutput& o) { return o.export_button; });
  EXPECT_EQ(out.blocker, "Choose where to save: a folder and a file name (Browse...).");
  EXPECT_EQ(starts, 0);
  std::snprintf(form.output_text, sizeof form.output_text, "/tmp/a.mov");
  out = ui.Click(form, m, hooks, [](const ExportOutput& o) { return o.export_button; });
  EXPECT_EQ(out.blocker, "");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(form.message, "Cannot start: the disk is full");
  EXPECT_TRUE(form.message_is_error);
  EXPECT_EQ(form.output, "/tmp/a.mov");  // kept
  answer = true;
  out = ui.Click(form, m, hooks, [](const ExportOutput& o) { return o.export_button; });
  EXPECT_TRUE(out.started);
  EXPECT_EQ(form.message, "Export queued");
  EXPECT_FALSE(form.message_is_error);
  // The playlist tab counts its clips.
  std::snprintf(form.output_text, sizeof form.output_text, "/tmp/<clip>.mov");
  out = ui.Click(form, m, hooks, [](const ExportOutput& o) { return o.playlist_tab; });
  EXPECT_TRUE(form.whole_playlist);
  EXPECT_EQ(out.export_label, "Export 2 clips");
  out = ui.Click(form, m, hooks, [](const ExportOutput& o) { return o.export_button; });
  EXPECT_EQ(form.message, "2 exports queued");
}

TEST(ExportWindowView, KevoBlockWritesQualityAndGop) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Kvfx;
  form.kevo_advanced_open = true;
  std::snprintf(form.output_text, sizeof form.output_text, "/tmp/k");
  const ExportModel m = Model();
  ExportOutput out;
  for (int i = 0; i < 2; ++i) out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  ASSERT_TRUE(out.kevo_shown);
  EXPECT_EQ(out.kevo_quality, "q90");
  ASSERT_EQ(out.kevo_profile_segments.size(), 4u);
  ASSERT_TRUE(out.kevo_quality_rect.drawn);
  // Past the right end of the slider: 97.
  const ExportUiRect q = out.kevo_quality_rect;
  const float y = (q.min.y + q.max.y) / 2;
  ui.Drag(form, m, ImVec2(q.min.x + 20, y), ImVec2(q.max.x + 200, y));
  EXPECT_EQ(form.quality, 97);
  ui.Drag(form, m, ImVec2(q.max.x - 20, y), ImVec2(q.min.x - 50, y));
  EXPECT_EQ(form.quality, 85);
  // HTJ2K turns the GOP field and the protect-blacks warning on.
  out = ui.Click(form, m, {}, [](const ExportOutput& o) { return o.kevo_profile_segments[1]; });
  EXPECT_EQ(form.compression, "htj2k");
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_TRUE(out.protect_blacks_warning);
  EXPECT_TRUE(out.protect_blacks_enabled);
  EXPECT_EQ(out.kevo_advanced_summary, "intra only");
  EXPECT_EQ(out.kevo_toggles.size(), 4u);
  // Lossless: exact, and the slider does not move.
  out = ui.Click(form, m, {}, [](const ExportOutput& o) { return o.kevo_profile_segments[2]; });
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.kevo_quality, "exact");
  ui.Drag(form, m, ImVec2(q.min.x + 20, y), ImVec2(q.max.x + 200, y));
  EXPECT_EQ(form.quality, 85);
}

TEST(ExportWindowView, NameChipsAndMp4Lists) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Mp4;
  form.codec = ExportCodec::H264;
  form.audio = ExportAudio::Aac;
  std::snprintf(form.output_text, sizeof form.output_text, "shots/<clip>_v<version>.mov");
  ExportModel m = Model();
  m.h264_encoders = {"h264_nvenc", "h264_vaapi", "h264_qsv"};
  ExportOutput out;
  for (int i = 0; i < 2; ++i) out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  ASSERT_EQ(out.name_parts.size(), 4u);
  EXPECT_TRUE(out.name_parts[0].token);
  EXPECT_EQ(out.name_parts[0].text, "clip");
  EXPECT_EQ(out.name_parts[1].text, "_v");
  EXPECT_NE(out.encoder_note.find("h264_nvenc, h264_vaapi, h264_qsv"), std::string::npos);
  EXPECT_FALSE(out.encoder_note_warning);
  EXPECT_TRUE(out.has_format_options);
  EXPECT_EQ(out.format_options_summary, "CRF 18");
  EXPECT_EQ(out.audio_text, "AAC");
  EXPECT_EQ(out.codec_label, "Codec");
}

}  // namespace

namespace {

TEST(ExportWindowView, ClickingTheOutputFieldTakesTypingAndShowsChipsAfterEnter) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Png;
  const ExportModel m = Model();
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 13;
  ui.Click(form, m, {}, [](const ExportOutput& o) { return o.output_field_rect; });
  EXPECT_TRUE(form.editing_output);
  // The field takes the keyboard within a frame or two.
  for (int i = 0; i < 3; ++i) ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_NE(GImGui->ActiveId, 0u);
  for (char c : std::string("/o/<clip>.####.png")) ImGui::GetIO().AddInputCharacter(c);
  ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_STREQ(form.output_text, "/o/<clip>.####.png");
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Enter]] = true;
  ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Enter]] = false;
  ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_FALSE(form.editing_output);
  const ExportOutput out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  ASSERT_EQ(out.name_parts.size(), 2u);
  EXPECT_TRUE(out.name_parts[0].token);
  EXPECT_EQ(form.output, "/o/<clip>.####.png");
}

}  // namespace

namespace {

TEST(ExportWindowView, OutOfRangeValuesAreHeldWhereTheyAreDrawn) {
  Ui ui;
  ExportForm form;
  form.format = ExportFormat::Png;
  form.step = 0;
  form.custom_size = true;
  form.resize_w = -5;
  form.resize_h = -1;
  ExportModel m = Model();
  ExportOutput out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(form.step, 1);
  EXPECT_EQ(form.resize_w, 0);
  EXPECT_EQ(form.resize_h, 0);
  EXPECT_EQ(out.size_choice, 3);
  EXPECT_TRUE(out.size_w_rect.drawn);
  // A 3840-wide clip: Half gives 1920, shown as "1920 wide".
  form.custom_size = false;
  m.clip.width = 3840;
  m.clip.height = 2160;
  out = ui.Click(form, m, {}, [](const ExportOutput& o) { return o.size_segments.at(2); });
  EXPECT_EQ(form.resize_w, 1920);
  out = ui.Frame(form, m, {}, ImVec2(-1, -1), false);
  EXPECT_EQ(out.size_choice, 1);
  EXPECT_EQ(out.size_line, "3840 \xC3\x97 2160 \xE2\x86\x92 1920 \xC3\x97 1080, aspect kept");
  // Half is not offered for the whole playlist.
  form.whole_playlist = true;
  form.resize_w = 0;
  ui.Click(form, m, {}, [](const ExportOutput& o) { return o.size_segments.at(2); });
  EXPECT_EQ(form.resize_w, 0);
}

}  // namespace

#include "export/export_watermark_window.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui_shell/headless_ui.h"

namespace {

using namespace watermark_window_detail;

ImVec2 Centre(const ExportUiRect& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); }

bool Inside(const ExportUiRect& inner, const ExportUiRect& outer) {
  return inner.min.x >= outer.min.x - 0.5f && inner.min.y >= outer.min.y - 0.5f &&
         inner.max.x <= outer.max.x + 0.5f && inner.max.y <= outer.max.y + 0.5f;
}

// A tooltip was drawn in the last frame.
bool TooltipShown() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) return true;
  return false;
}

bool Overlaps(const ExportUiRect& a, const ExportUiRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

struct WindowFrame : ::testing::Test {
  WindowFrame() : ui(ImVec2(1200, 1000)) {
    model.work_pos = ImVec2(0, 20);
    model.work_size = ImVec2(1200, 980);
    model.info.recipient = "Recipient";
    model.info.date = "2026-12-30";
    model.info.time = "10:20";
    model.info.clip = "sh010";
    model.info.version = "v003";
    form.open = true;
    form.title = "Client review";
    form.watermark.enabled = true;
    apply = [this](const ExportWatermark& w) { applied = w; };
  }
  WatermarkWindowOutput Frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    WatermarkWindowOutput out = DrawWatermarkWindow(form, model, apply);
    ImGui::Render();
    return out;
  }
  // Settles the window and clicks the rectangle `pick` chooses.
  WatermarkWindowOutput Click(ExportUiRect (*pick)(const WatermarkWindowOutput&)) {
    WatermarkWindowOutput out = Frame();
    out = Frame();
    const ExportUiRect r = pick(out);
    EXPECT_TRUE(r.drawn);
    return ClickAt(Centre(r));
  }
  WatermarkWindowOutput ClickAt(ImVec2 c) {
    Frame(c, false);
    const WatermarkWindowOutput pressed = Frame(c, true);
    const WatermarkWindowOutput released = Frame(c, false);
    return released.drawn ? released : pressed;
  }
  WatermarkWindowOutput Drag(ImVec2 from, ImVec2 to) {
    Frame(from, false);
    Frame(from, true);
    Frame(to, true);
    return Frame(to, false);
  }
  void PressEscape() {
    uitest::PressEscape([this] { Frame(); });
  }

  uitest::HeadlessUi ui;
  WatermarkWindowForm form;
  WatermarkWindowModel model;
  std::optional<ExportWatermark> applied;
  WatermarkWindowApply apply;
};

TEST(WatermarkWindowValues, ShownTextsClampsAndSteps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float size;
    const char* text;
    float stepped;
  } sizes[] = {{3.0f, "3 % of height", 3.0f},   {2.5f, "2.5 % of height", 2.5f}, {3.04f, "3 % of height", 3.0f},
               {2.3f, "2.3 % of height", 2.5f}, {2.2f, "2.2 % of height", 2.0f}, {0.2f, "1 % of height", 1.0f},
               {25.0f, "20 % of height", 20.0f}, {nan, "3 % of height", 3.0f}};
  for (const auto& c : sizes) {
    EXPECT_EQ(SizeText(c.size), c.text) << c.size;
    EXPECT_FLOAT_EQ(SteppedSize(c.size), c.stepped) << c.size;
  }
  EXPECT_EQ(OpacityText(55), "55 %");
  EXPECT_EQ(OpacityText(5), "10 %");
  EXPECT_EQ(OpacityText(150), "100 %");

  EXPECT_EQ(AppendToken("", "date"), "{date}");
  EXPECT_EQ(AppendToken("CONFIDENTIAL", "date"), "CONFIDENTIAL {date}");
  EXPECT_EQ(AppendToken("to ", "date"), "to {date}");
  const std::string full(505, 'x');
  EXPECT_EQ(AppendToken(full, "date"), full) << "past the field's 511 bytes";

  EXPECT_EQ(ToggleTiled(3), kWatermarkTiled);
  EXPECT_EQ(ToggleTiled(kWatermarkTiled), kWatermarkBottomRight);
}

TEST(WatermarkWindowValues, WindowPlanFollowsTheWorkArea) {
  const struct {
    float w, h, want_w, want_h, want_y;
  } cases[] = {
      {1200, 1000, 540, 730, 20 + 135},  // centred
      {400, 300, 368, 268, 20 + 16},     // the margin wins over centring
      {200, 100, 240, 168, 20 + 16},     // never smaller than its bands
  };
  for (const auto& c : cases) {
    const WindowPlan p = PlanWatermarkWindow(ImVec2(0, 20), ImVec2(c.w, c.h), 1.0f);
    EXPECT_FLOAT_EQ(p.size.x, c.want_w) << c.w;
    EXPECT_FLOAT_EQ(p.size.y, c.want_h) << c.h;
    EXPECT_FLOAT_EQ(p.pos.x, std::round((c.w - c.want_w) / 2)) << c.w;
    EXPECT_FLOAT_EQ(p.pos.y, c.want_y) << c.h;
  }
  EXPECT_FLOAT_EQ(PlanWatermarkWindow(ImVec2(0, 0), ImVec2(3000, 3000), 2.0f).size.x, 1080);
}

TEST_F(WindowFrame, DrawsEveryPartAndThePreviewMarks) {
  WatermarkWindowOutput out = Frame();
  out = Frame();
  ASSERT_TRUE(out.drawn);
  EXPECT_EQ(out.preview_text, "Recipient \xC2\xB7 2026-12-30 \xC2\xB7 CONFIDENTIAL");
  EXPECT_EQ(out.opacity_text, "55 %");
  EXPECT_EQ(out.size_text, "3 % of height");
  EXPECT_EQ(out.cells.size(), 9u);
  ASSERT_EQ(out.tokens.size(), WatermarkTokenNames().size());
  for (size_t i = 0; i < out.tokens.size(); ++i) {
    EXPECT_EQ(out.tokens[i].first, WatermarkTokenNames()[i]);
    EXPECT_TRUE(Inside(out.tokens[i].second, out.window)) << out.tokens[i].first;
  }
  for (const ExportUiRect* r : {&out.toggle, &out.preview, &out.text_field, &out.tiled, &out.opacity, &out.size,
                                &out.forensic, &out.done, &out.cancel}) {
    EXPECT_TRUE(r->drawn);
    EXPECT_TRUE(Inside(*r, out.window));
  }
  EXPECT_FLOAT_EQ(out.preview.max.y - out.preview.min.y, 170);
  EXPECT_LT(out.cancel.max.x, out.done.min.x);

  // One mark, bottom right of the preview, placed by WatermarkLayout.
  ASSERT_EQ(out.marks.size(), 1u);
  const ExportUiRect& m = out.marks[0];
  const float w = m.max.x - m.min.x, h = m.max.y - m.min.y;
  const float pw = out.preview.max.x - out.preview.min.x, ph = out.preview.max.y - out.preview.min.y;
  const std::vector<WatermarkBox> boxes =
      WatermarkLayout(static_cast<int>(pw), static_cast<int>(ph), w, h, kWatermarkBottomRight);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(m.min.x, out.preview.min.x + boxes[0].x);
  EXPECT_FLOAT_EQ(m.min.y, out.preview.min.y + boxes[0].y);
  EXPECT_TRUE(Inside(m, out.preview));
  EXPECT_GT(m.min.x - out.preview.min.x, pw / 2);
  EXPECT_GT(m.min.y - out.preview.min.y, ph / 2);
  // 3 % of a 170-pixel box is below the least text size of 11.
  EXPECT_GE(h, 11.0f);

  // A larger size draws a larger mark; tiled draws many, all over the box.
  form.watermark.size = 12;
  out = Frame();
  ASSERT_EQ(out.marks.size(), 1u);
  EXPECT_GT(out.marks[0].max.y - out.marks[0].min.y, h * 1.5f);
  form.watermark.position = kWatermarkTiled;
  out = Frame();
  EXPECT_GT(out.marks.size(), 3u);
  for (const ExportUiRect& r : out.marks) EXPECT_TRUE(Overlaps(r, out.preview));
}

TEST_F(WindowFrame, NoMarksWithoutTextOrWhenOff) {
  form.watermark.text = "";
  WatermarkWindowOutput out = Frame();
  EXPECT_EQ(out.preview_text, "");
  EXPECT_TRUE(out.marks.empty());
  // Frame tokens expand to nothing in the preview (it has no frame).
  form.watermark.text = "{frame}{timecode}";
  out = Frame();
  EXPECT_EQ(out.preview_text, "");
  EXPECT_TRUE(out.marks.empty());
  form.watermark.text = "CONFIDENTIAL";
  form.watermark.enabled = false;
  out = Frame();
  EXPECT_EQ(out.preview_text, "CONFIDENTIAL");
  EXPECT_TRUE(out.marks.empty());
}

TEST_F(WindowFrame, ChipsCellsTiledAndSwitchEditTheWorkingCopy) {
  form.watermark.text = "CONFIDENTIAL";
  Click([](const WatermarkWindowOutput& o) { return o.tokens[1].second; });  // date
  EXPECT_EQ(form.watermark.text, "CONFIDENTIAL {date}");
  WatermarkWindowOutput out = Frame();
  EXPECT_EQ(out.preview_text, "CONFIDENTIAL 2026-12-30");

  Click([](const WatermarkWindowOutput& o) { return o.cells[1]; });
  EXPECT_EQ(form.watermark.position, 1);
  out = Frame();
  ASSERT_EQ(out.marks.size(), 1u);
  EXPECT_LT(out.marks[0].min.y - out.preview.min.y, 40) << "top centre";
  Click([](const WatermarkWindowOutput& o) { return o.tiled; });
  EXPECT_EQ(form.watermark.position, kWatermarkTiled);
  Click([](const WatermarkWindowOutput& o) { return o.tiled; });
  EXPECT_EQ(form.watermark.position, kWatermarkBottomRight);

  Click([](const WatermarkWindowOutput& o) { return o.toggle; });
  EXPECT_FALSE(form.watermark.enabled);
  // The forensic row does nothing.
  const ExportWatermark before = form.watermark;
  Click([](const WatermarkWindowOutput& o) { return o.forensic; });
  EXPECT_EQ(WatermarkToJson(form.watermark), WatermarkToJson(before));
  EXPECT_TRUE(form.open);
  EXPECT_FALSE(applied);
}

TEST_F(WindowFrame, SlidersClampAndStepTheirValues) {
  WatermarkWindowOutput out = Frame();
  out = Frame();
  const ExportUiRect o = out.opacity, s = out.size;
  Drag(ImVec2(o.min.x + 2, Centre(o).y), ImVec2(o.min.x - 200, Centre(o).y));
  EXPECT_EQ(form.watermark.opacity, 10);
  Drag(ImVec2(o.min.x + 2, Centre(o).y), ImVec2(o.max.x + 200, Centre(o).y));
  EXPECT_EQ(form.watermark.opacity, 100);
  out = Frame();
  EXPECT_EQ(out.opacity_text, "100 %");
  for (float f : {0.21f, 0.47f, 0.73f}) {
    Drag(ImVec2(s.min.x + 2, Centre(s).y), ImVec2(s.min.x + f * (s.max.x - s.min.x), Centre(s).y));
    EXPECT_GE(form.watermark.size, 1.0f);
    EXPECT_LE(form.watermark.size, 20.0f);
    EXPECT_FLOAT_EQ(form.watermark.size * 2, std::round(form.watermark.size * 2)) << f;
  }
  EXPECT_GT(form.watermark.size, 10.0f);
}

TEST_F(WindowFrame, DoneAppliesCancelAndEscapeDoNot) {
  form.watermark.text = "x";
  Click([](const WatermarkWindowOutput& o) { return o.cells[0]; });
  WatermarkWindowOutput out = Click([](const WatermarkWindowOutput& o) { return o.cancel; });
  EXPECT_FALSE(form.open);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(out.applied);
  EXPECT_FALSE(Frame().drawn) << "closed";

  form.open = true;
  form.placed = false;
  Frame();
  PressEscape();
  EXPECT_FALSE(form.open);
  EXPECT_FALSE(applied);

  form.open = true;
  form.placed = false;
  form.watermark.opacity = 70;
  out = Click([](const WatermarkWindowOutput& o) { return o.done; });
  EXPECT_FALSE(form.open);
  EXPECT_TRUE(out.applied);
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->position, 0);
  EXPECT_EQ(applied->opacity, 70);
  EXPECT_EQ(applied->text, "x");
}

TEST_F(WindowFrame, PlatesDisableEverythingButTheButtons) {
  form.allowed = false;
  form.watermark.position = 4;
  WatermarkWindowOutput out = Frame();
  EXPECT_FALSE(form.watermark.enabled) << "forced off";
  EXPECT_TRUE(out.marks.empty());
  Click([](const WatermarkWindowOutput& o) { return o.toggle; });
  EXPECT_FALSE(form.watermark.enabled);
  Click([](const WatermarkWindowOutput& o) { return o.cells[0]; });
  Click([](const WatermarkWindowOutput& o) { return o.tokens[0].second; });
  EXPECT_EQ(form.watermark.position, 4);
  EXPECT_EQ(form.watermark.text, kWatermarkDefaultText);
  // Hovering the disabled switch explains why.
  out = Frame();
  Frame(Centre(out.preview));
  EXPECT_FALSE(TooltipShown());
  Frame(Centre(out.toggle));
  Frame(Centre(out.toggle));
  EXPECT_TRUE(TooltipShown());

  Click([](const WatermarkWindowOutput& o) { return o.done; });
  ASSERT_TRUE(applied);
  EXPECT_FALSE(applied->enabled);
}

}  // namespace

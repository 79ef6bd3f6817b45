#include "export/export_widgets.h"

#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui_shell/headless_ui.h"

namespace {

using namespace ExportViewDetail;

// One window per frame at the top left; `draw` runs inside it.
struct Ui {
  Ui() : ui(ImVec2(800, 600)) {}
  void Frame(ImVec2 mouse, bool down, const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
  }
  // Draws a few frames, then presses and releases at `at`.
  void Click(ImVec2 at, const std::function<void()>& draw) {
    Frame(ImVec2(-1, -1), false, draw);
    Frame(at, false, draw);
    Frame(at, true, draw);
    Frame(at, false, draw);
  }
  uitest::HeadlessUi ui;
};

ImVec2 Centre(const ExportUiRect& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); }

TEST(ExportWidgets, TextClippingKeepsWholeCharactersAndFits) {
  Ui ui;
  ui.Frame(ImVec2(0, 0), false, [] {
    struct Case {
      std::string text;
      float width;
      std::string want;
    } cases[] = {
        {"abcdef", ImGui::CalcTextSize("abcdef").x, "abcdef"},  // exactly as wide: whole
        {"abcdef", ImGui::CalcTextSize("ab...").x, "ab..."},
        {"abcdef", 1.0f, "..."},  // narrower than the dots
        // Two-byte letters are never cut in half.
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", ImGui::CalcTextSize("a\xC3\xA9...").x + 0.5f, "a\xC3\xA9..."},
    };
    for (const Case& c : cases) EXPECT_EQ(ClippedText(c.text, c.width), c.want) << c.text << " at " << c.width;
  });
}

TEST(ExportWidgets, SegmentedDividesItsWidthOrSizesToTheLabels) {
  Ui ui;
  std::vector<ExportUiRect> even, sized;
  int none = 0;
  ui.Frame(ImVec2(0, 0), false, [&] {
    even.clear();
    sized.clear();
    Segmented("##a", {"A", "A much longer label##x"}, 0, 1.0f, 300, 30, &even, nullptr);
    Segmented("##b", {"A", "A much longer label##x"}, 0, 1.0f, 0, 30, &sized, nullptr);
    none = Segmented("##c", {}, 0, 1.0f, 300, 30, nullptr, nullptr);
  });
  ASSERT_EQ(even.size(), 2u);
  // (300 - 2*3 - 4) / 2 = 145 each, whatever the labels.
  EXPECT_FLOAT_EQ(even[0].max.x - even[0].min.x, 145);
  EXPECT_FLOAT_EQ(even[1].max.x - even[1].min.x, 145);
  EXPECT_FLOAT_EQ(even[1].min.x - even[0].max.x, 4);
  EXPECT_FLOAT_EQ(even[0].max.y - even[0].min.y, 30);
  ASSERT_EQ(sized.size(), 2u);
  EXPECT_GT(sized[1].max.x - sized[1].min.x, sized[0].max.x - sized[0].min.x);
  EXPECT_EQ(none, -1);
}

TEST(ExportWidgets, DisabledSegmentsAndTogglesIgnoreClicks) {
  Ui ui;
  std::vector<ExportUiRect> rects;
  ExportUiRect toggle_rect, on_rect;
  bool off_value = true, on_value = false;
  int clicked = -1, last = -1;
  bool toggled = false;
  const std::vector<bool> disabled = {false, true};
  auto draw = [&] {
    rects.clear();
    last = Segmented("##s", {"One", "Two"}, 1, 1.0f, 200, 30, &rects, &disabled);
    if (last >= 0) clicked = last;
    toggled |= ToggleRow("##t", "Title", "Hint", &off_value, 300, 1.0f, &toggle_rect, false);
    ToggleRow("##u", "On", "Hint", &on_value, 300, 1.0f, &on_rect, true);
  };
  ui.Frame(ImVec2(-1, -1), false, draw);
  ui.Click(Centre(rects[1]), draw);
  EXPECT_EQ(clicked, -1);
  ui.Click(Centre(rects[0]), draw);
  EXPECT_EQ(clicked, 0);
  ui.Click(Centre(toggle_rect), draw);
  EXPECT_TRUE(toggle_rect.drawn);
  EXPECT_FALSE(toggled);
  EXPECT_TRUE(off_value);
  ui.Click(Centre(on_rect), draw);
  EXPECT_TRUE(on_value);
}

TEST(ExportWidgets, FoldingRowAndCloseCrossAnswerClicks) {
  Ui ui;
  bool open = false, closed = false;
  ExportUiRect fold, cross;
  auto draw = [&] {
    FoldingRow("##f", "Format options", &open, 1.0f);
    fold = ExportUiLastItemRect();
    closed |= CloseCross(30, 1.0f);
    cross = ExportUiLastItemRect();
  };
  ui.Frame(ImVec2(-1, -1), false, draw);
  EXPECT_FLOAT_EQ(cross.max.x - cross.min.x, 30);
  ui.Click(Centre(fold), draw);
  EXPECT_TRUE(open);
  ui.Click(Centre(cross), draw);
  EXPECT_TRUE(closed);
}

TEST(ExportWidgets, FontFractionsDoNotCompoundWhenNested) {
  Ui ui;
  ui.Frame(ImVec2(0, 0), false, [] {
    const float base = ImGui::GetFontSize();
    ImFont* font = ImGui::GetFont();
    const float scale = font->Scale;
    {
      ScopedFontSize a(nullptr, 0.85f);
      EXPECT_NEAR(ImGui::GetFontSize(), 0.85f * base, 0.01f);
      ScopedFontSize b(nullptr, 0.8f);
      EXPECT_NEAR(ImGui::GetFontSize(), 0.8f * base, 0.01f);
      EXPECT_NEAR(UnscaledFontSize(), base, 0.01f);
    }
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), base);
    EXPECT_FLOAT_EQ(font->Scale, scale);
  });
}

}  // namespace

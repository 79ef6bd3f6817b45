/*
 * Drives the level question through ImGui frames without a display and checks what a click on
 * either card or on Skip reports. Each frame sets the mouse, draws the modal from a model and
 * returns an output, whose rectangles tell the following frames where to click. An answer of -1
 * means that no card was chosen; the skipped flag tells pressing Skip from a question still
 * waiting.
 */
#include "ui/shell/ui_level_question.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui_shell/headless_ui.h"

namespace {

struct Ui {
  Ui() { ctx = uitest::CreateHeadlessContext(ImVec2(1200, 800)); }
  ~Ui() { ImGui::DestroyContext(ctx); }
  UiLevelQuestionOutput Frame(const UiLevelQuestionModel& m, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    // The mouse is set before NewFrame, since that is where ImGui works out hovering and clicks
    // for the frame.
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    const UiLevelQuestionOutput out = DrawUiLevelQuestion(m);
    ImGui::Render();
    return out;
  }
  // Lets the modal size itself, then clicks the middle of the rectangle
  // that `pick` chooses; returns the output of the release frame.
  template <class Pick>
  UiLevelQuestionOutput ClickOn(const UiLevelQuestionModel& m, Pick pick) {
    UiLevelQuestionOutput out;
    for (int i = 0; i < 3; ++i) out = Frame(m, ImVec2(1, 1), false);
    const SessionUiRect r = pick(out);
    const ImVec2 c((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    // The pointer rests on the target for a frame before the press, and the answer is taken from
    // the release, when an ImGui button fires by default.
    Frame(m, c, false);
    Frame(m, c, true);
    return Frame(m, c, false);
  }
  ImGuiContext* ctx;
};

TEST(UiLevelQuestion, CardsAnswerAndCloseSkipReportsNoAnswer) {
  struct Case {
    int pick;  // 0 review card, 1 all card, 2 Skip
    int answer;
    bool skipped;
  } cases[] = {{0, 0, false}, {1, 1, false}, {2, -1, true}};
  for (const Case& c : cases) {
    // A fresh context for each case keeps a popup or a held button from reaching the next one.
    Ui ui;
    char name[128] = {}, email[128] = {};
    UiLevelQuestionModel m;
    m.name = name;
    m.email = email;
    m.buffer_size = sizeof name;
    m.name_hint = "Account Name";
    const UiLevelQuestionOutput out = ui.ClickOn(m, [&](const UiLevelQuestionOutput& o) {
      EXPECT_TRUE(o.shown);
      EXPECT_TRUE(o.name_field.drawn && o.email_field.drawn);
      return c.pick == 0 ? o.review_card : c.pick == 1 ? o.all_card : o.skip_button;
    });
    EXPECT_EQ(out.answer, c.answer) << c.pick;
    EXPECT_EQ(out.skipped, c.skipped) << c.pick;
    // Closed in the same frame.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << c.pick;
  }
}

TEST(UiLevelQuestion, WithoutBuffersOnlyTheCardsTheHelpAndSkip) {
  Ui ui;
  UiLevelQuestionModel m;
  UiLevelQuestionOutput out;
  for (int i = 0; i < 3; ++i) out = ui.Frame(m, ImVec2(1, 1), false);
  EXPECT_TRUE(out.shown);
  EXPECT_TRUE(out.review_card.drawn && out.all_card.drawn && out.skip_button.drawn);
  EXPECT_FALSE(out.name_field.drawn);
  EXPECT_FALSE(out.email_field.drawn);
  EXPECT_EQ(out.answer, -1);
  // The modal is centred and 480 wide at scale 1: the cards fill it less the padding.
  EXPECT_NEAR((out.review_card.x0 + out.review_card.x1) / 2, 600, 1.0f);
  // The padding is 20 on each side, which leaves the card 440 wide.
  EXPECT_NEAR(out.review_card.x1 - out.review_card.x0, 480 - 40, 1.0f);
  EXPECT_LT(out.review_card.y1, out.all_card.y0);
}

TEST(UiLevelQuestion, CardOutlineIsTheScaleUnrounded) {
  // The outline follows the scale but does not go below one pixel: 0.75 gives 1, while 1.25 stays
  // 1.25.
  EXPECT_FLOAT_EQ(UiLevelCardOutline(0.75f), 1.0f);
  EXPECT_FLOAT_EQ(UiLevelCardOutline(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(UiLevelCardOutline(1.25f), 1.25f);
}

}  // namespace

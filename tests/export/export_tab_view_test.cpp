/*
 * Drives the export tab through real ImGui frames without a window, then checks the rectangles,
 * texts and state that each frame reports. A test builds a form and a model, the harness draws
 * frames with a scripted mouse and keyboard, and clicks are aimed at rectangles taken from the
 * previous output. The form is the state that lives across frames: it holds the recipe, the ticks,
 * the message and the text buffers, so a later step in a test depends on the earlier ones. A popup
 * opened by a click is looked at one frame later, as the release frame was already being drawn.
 * Two tests skip the tab itself and call its detail functions directly.
 */
#include "export/export_tab_view.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui_shell/headless_ui.h"

namespace {

// Joins the parts of card titles, formats and the selection line in the expected texts. The space
// after the last escape also ends it: a hex escape takes in every hex digit that follows it.
const std::string kDot = " \xC2\xB7 ";

// The preset goes into both the output and its job, while the name stays unset. Texts that refer
// to such an output therefore fall back on the preset, as "plates_png" does in the blocker for two
// equal paths.
RecipeOutput Output(const std::string& preset, ExportFormat format, const std::string& path) {
  RecipeOutput o;
  o.preset = preset;
  o.job.format = format;
  o.job.output = path;
  o.job.preset = preset;
  return o;
}

// Builds a playlist of shot_0, shot_1 and so on, with one input space per clip so that the two
// lists stay the same length. With no clips the current index is -1, which means nothing is on
// screen; otherwise it is the first clip.
ExportTabModel Model(int clips) {
  ExportTabModel m;
  for (int i = 0; i < clips; ++i) {
    m.clips.push_back("shot_" + std::to_string(i));
    m.input_spaces.push_back("");
  }
  m.current_clip = clips > 0 ? 0 : -1;
  m.recipe_names = {"Alpha", "Beta"};
  ExportPresetEntry png{"plates_png", {}, false};
  png.job.format = ExportFormat::Png;
  ExportPresetEntry jpg{"jpg_review", {}, false};
  jpg.job.format = ExportFormat::Jpg;
  // The path and the in point are here to be dropped: AddOutputFromAPreset checks that an output
  // made from this preset has an empty path and an in point of -1.
  jpg.job.output = "/preset/keeps/none";
  jpg.job.in = 4;
  m.presets = {jpg, png};
  return m;
}

// Holds one headless ImGui session and the size of the host window, which fills it. The tab keeps
// part of its state in ImGui between frames, such as open popups, so a sequence of steps has to go
// through the same Ui.
struct Ui {
  explicit Ui(ImVec2 size = ImVec2(1400, 600)) : ui(size), size(size) {}
  // Draws one complete frame and returns what the tab reported. The input is set before NewFrame,
  // because that is where ImGui turns it into hover, press and text events; set later, it would
  // count for the next frame.
  ExportTabOutput Frame(ExportTabForm& form, const ExportTabModel& m, const ExportTabHooks& hooks, ImVec2 mouse,
                        bool down, const char* typed = nullptr) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    if (typed) io.AddInputCharactersUTF8(typed);
    ImGui::NewFrame();
    // With the window at the origin, no decoration and no padding, the tab starts at (0, 0) and
    // has the full size. The tests can then compare its rectangles with plain numbers such as 1400
    // - 16.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // Begin has read the padding by now. Popping it here, before the tab is drawn, lets the tab's
    // own child windows and popups keep the normal style.
    ImGui::PopStyleVar();
    const ExportTabOutput out = DrawExportTab(form, m, hooks);
    ImGui::End();
    ImGui::Render();
    return out;
  }
  // Three frames with the mouse outside and the button up, so nothing is hovered and sizes that
  // ImGui takes from the frame before have time to settle. The last output is returned. These are
  // real draws, so they also change the form, for example by filling in the ticks.
  ExportTabOutput Settle(ExportTabForm& form, const ExportTabModel& m, const ExportTabHooks& hooks) {
    ExportTabOutput out;
    for (int i = 0; i < 3; ++i) out = Frame(form, m, hooks, ImVec2(-1, -1), false);
    return out;
  }
  // Clicks the middle of `r` (hover, press, release); the release frame's output.
  ExportTabOutput ClickAt(ExportTabForm& form, const ExportTabModel& m, const ExportTabHooks& hooks, ExportUiRect r) {
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
    // to return one.
    EXPECT_TRUE(r.drawn);
    const ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    // The item has to be hovered before the button goes down, and ImGui buttons normally act on
    // the release, so the three frames must come in this order at the same point.
    Frame(form, m, hooks, c, false);
    Frame(form, m, hooks, c, true);
    return Frame(form, m, hooks, c, false);
  }
  // Settles first and then lets `pick` choose the target from that output, so the click uses
  // current positions even if the form or model changed since the last frame. For a popup item,
  // tests call ClickAt with a rectangle from a frame that shows the popup.
  ExportTabOutput Click(ExportTabForm& form, const ExportTabModel& m, const ExportTabHooks& hooks,
                        const std::function<ExportUiRect(const ExportTabOutput&)>& pick) {
    return ClickAt(form, m, hooks, pick(Settle(form, m, hooks)));
  }
  uitest::HeadlessUi ui;
  ImVec2 size;
};

// The usual starting form: an unnamed PNG and a JPEG called "Stills", with different paths so that
// neither blocks the run. The ticks are left empty and get filled by the first draw.
ExportTabForm TwoOutputs() {
  ExportTabForm f;
  f.recipe.name = "Delivery";
  f.recipe.outputs.push_back(Output("plates_png", ExportFormat::Png, "/out/<clip>/"));
  RecipeOutput jpg = Output("jpg_review", ExportFormat::Jpg, "/out/jpg/<clip>/");
  jpg.name = "Stills";
  f.recipe.outputs.push_back(jpg);
  return f;
}

float W(const ExportUiRect& r) { return r.max.x - r.min.x; }

TEST(ExportTabView, LayoutOfTheHeaderColumnsAndCards) {
  Ui ui;
  ExportTabForm form = TwoOutputs();
  const ExportTabOutput o = ui.Settle(form, Model(3), {});
  ASSERT_TRUE(o.drawn);
  EXPECT_FLOAT_EQ(o.bar.max.y - o.bar.min.y, 54);
  EXPECT_FLOAT_EQ(o.area.max.x, 1400);
  EXPECT_FLOAT_EQ(o.run_button.max.x, 1400 - 16);
  EXPECT_FLOAT_EQ(o.run_button.max.y - o.run_button.min.y, 34);
  EXPECT_FLOAT_EQ(W(o.recipe_list), 220);
  EXPECT_FLOAT_EQ(o.save_button.min.x, o.recipe_list.max.x + 10);
  EXPECT_FLOAT_EQ(W(o.sources_column), 280);
  EXPECT_FLOAT_EQ(W(o.start_from_column), 250);
  // The two columns on the left take 280 + 250 = 530, and the outputs get the rest, 870 of 1400.
  EXPECT_FLOAT_EQ(o.outputs_column.min.x, 530);
  EXPECT_FLOAT_EQ(o.outputs_column.max.x, 1400);
  EXPECT_FLOAT_EQ(o.sources_column.min.y, 54);
  ASSERT_EQ(o.source_segments.size(), 2u);
  ASSERT_EQ(o.start_from_options.size(), 2u);
  ASSERT_EQ(o.cards.size(), 2u);
  EXPECT_FLOAT_EQ(W(o.cards[0].rect), 250);
  EXPECT_FLOAT_EQ(o.cards[1].rect.min.x - o.cards[0].rect.max.x, 12);
  // The add card stands on the same row as the others: 250 + 12 + 250 + 12 + 170 = 694, which fits
  // in the 870 of the column.
  EXPECT_FLOAT_EQ(o.add_card.min.x, o.cards[1].rect.max.x + 12);
  EXPECT_FLOAT_EQ(W(o.add_card), 170);
  EXPECT_FLOAT_EQ(o.cards[0].remove_rect.max.x, o.cards[0].rect.max.x - 10);
  EXPECT_EQ(o.cards[0].dot_role, ThemeRole::accent);
  EXPECT_EQ(o.cards[1].dot_role, ThemeRole::warning_text);
  // The dot colours repeat after three cards, so index 3 has the colour of index 0. Indexes 2 and
  // 3 are asked for directly because the form has two cards.
  EXPECT_EQ(ExportTabDetail::CardDot(2), ThemeRole::success_text);
  EXPECT_EQ(ExportTabDetail::CardDot(3), ThemeRole::accent);
  // 3 clips x 2 outputs.
  EXPECT_EQ(o.total_line, RecipeTotalLine(3, 2));
  EXPECT_EQ(o.run_label, "Export 6 files");
  EXPECT_TRUE(o.run_enabled) << o.blocker;
  // No tick was set by the test: a clip new to the form starts ticked, which gives 3 of 3 and so 6
  // files.
  EXPECT_EQ(o.rows.size(), 3u);
  EXPECT_EQ(o.selection_line, "3 of 3 selected");
  EXPECT_EQ(o.input_line, "As each clip");

  // Twice the scale: twice the lengths, the columns capped by the tab's width.
  ExportTabModel big = Model(3);
  big.scale = 2;
  const ExportTabOutput b = ui.Settle(form, big, {});
  EXPECT_FLOAT_EQ(b.bar.max.y - b.bar.min.y, 108);
  EXPECT_FLOAT_EQ(W(b.sources_column), 420);  // floor(0.3 x 1400) < 560
  // The cap is for the columns and not for the cards, which take the full 2 x 250.
  EXPECT_FLOAT_EQ(W(b.cards[0].rect), 500);
}

TEST(ExportTabView, NoRoomUnderTheHeaderDrawsOnlyTheHeader) {
  // The window is 40 high and the header wants 54, so the bar is cut to 40 and nothing is left for
  // the columns.
  Ui ui(ImVec2(900, 40));
  ExportTabForm form = TwoOutputs();
  const ExportTabOutput o = ui.Settle(form, Model(1), {});
  EXPECT_TRUE(o.bar.drawn);
  EXPECT_FLOAT_EQ(o.bar.max.y - o.bar.min.y, 40);
  EXPECT_FALSE(o.sources_column.drawn);
  EXPECT_FALSE(o.outputs_column.drawn);
  EXPECT_TRUE(o.cards.empty());
}

TEST(ExportTabView, BlockerAndTotalLines) {
  // A source of 0 means the ticked clips and 1 means the clip on screen. The file count is clips
  // times outputs: the last row has four clips but counts one, so 1 x 2 = 2 files. An empty
  // blocker means that the button must be enabled.
  struct Case {
    const char* what;
    int clips, current, source, outputs;
    const char* blocker;
    const char* label;
  } cases[] = {
      {"no outputs", 3, 0, 0, 0, "Add an output: each one is a file per clip.", "Export 0 files"},
      {"nothing on screen", 3, -1, 1, 1, "No clip on screen.", "Export 0 files"},
      {"one clip, one output", 1, 0, 0, 1, "", "Export 1 file"},
      {"clip on screen", 4, 2, 1, 2, "", "Export 2 files"},
  };
  Ui ui;
  for (const Case& c : cases) {
    // A fresh form for each row, so ticks and outputs from the row before cannot change the count.
    ExportTabForm form;
    form.recipe.source = c.source;
    // Each output gets its own folder, /o0/ and then /o1/, or the check for equal paths would
    // block the row with two outputs.
    for (int i = 0; i < c.outputs; ++i)
      form.recipe.outputs.push_back(Output("plates_png", ExportFormat::Png, "/o" + std::to_string(i) + "/<clip>/"));
    ExportTabModel m = Model(c.clips);
    m.current_clip = c.current;
    const ExportTabOutput o = ui.Settle(form, m, {});
    EXPECT_EQ(o.blocker, c.blocker) << c.what;
    EXPECT_EQ(o.run_enabled, std::string(c.blocker).empty()) << c.what;
    EXPECT_EQ(o.run_label, c.label) << c.what;
    if (c.outputs == 0) {
      EXPECT_TRUE(o.cards.empty() && o.add_card.drawn) << c.what;
    }
    if (c.source == 1) {
      EXPECT_EQ(o.selection_line, "The clip on screen alone") << c.what;
    }
  }
  // A recipient never blocks the button: it is asked for.
  ExportTabForm form = TwoOutputs();
  form.recipe.outputs[1].job.watermark.enabled = true;
  EXPECT_TRUE(ui.Settle(form, Model(2), {}).run_enabled);
  // Two outputs with one path.
  form.recipe.outputs[1].job.output = form.recipe.outputs[0].job.output;
  const ExportTabOutput o = ui.Settle(form, Model(2), {});
  EXPECT_EQ(o.blocker, "plates_png and Stills write the same files: give one another path.");
  EXPECT_FALSE(o.run_enabled);
}

// Asks for the card texts straight from a recipe, with no ImGui frame. The four outputs cover an
// output without a preset, one without a path, an unexpected codec number and a format that takes
// no watermark.
TEST(ExportTabView, CardValues) {
  ExportRecipe r;
  RecipeOutput mov = Output("", ExportFormat::Mov, "/m/<clip>.mov");
  mov.job.codec = ExportCodec::ProresHq;
  RecipeOutput mp4 = Output("client_h265", ExportFormat::Mp4, "");
  mp4.job.codec = ExportCodec::H265;
  mp4.job.burn_in = true;
  RecipeOutput odd = Output("", ExportFormat::Mov, "/m/<clip>.mov");
  // A codec number that the label code may not know, as a damaged recipe could hold. The card must
  // still show a usable label, here the one for ProRes 422 HQ.
  odd.job.codec = static_cast<ExportCodec>(42);
  odd.job.burn_in = true;
  // With both flags set the custom burn-in wins: the card says "Custom", while burn_in alone gives
  // "Info Bar".
  odd.job.custom_burn_in = true;
  odd.job.resize_w = 1920;
  RecipeOutput dpx = Output("dpx_10bit", ExportFormat::Dpx, "/d/<clip>/");
  dpx.job.display_space = "no such space";
  r.outputs = {mov, mp4, odd, dpx};
  using ExportTabDetail::CardValues;
  const ExportTabCard a = CardValues(r, 0), b = CardValues(r, 1), c = CardValues(r, 2), d = CardValues(r, 3);
  EXPECT_EQ(a.title, "Custom");
  EXPECT_EQ(a.format, "MOV" + kDot + "ProRes 422 HQ");
  EXPECT_EQ(a.out_space, "As the grade");
  EXPECT_EQ(a.size, "Source");
  EXPECT_EQ(a.burn_in, "None");
  EXPECT_TRUE(a.watermark_allowed);
  EXPECT_FALSE(a.watermark_on);
  EXPECT_EQ(b.title, "Client" + kDot + "HEVC");
  EXPECT_EQ(b.format, "MP4" + kDot + "HEVC");
  EXPECT_EQ(b.burn_in, "Info Bar");
  // A missing path shows up twice: as a hint in the place of the path and as a problem of the
  // card.
  EXPECT_EQ(b.path, "No path yet: click to set it");
  EXPECT_EQ(b.problem, "No path: choose where the files go.");
  EXPECT_EQ(c.format, "MOV" + kDot + "ProRes 422 HQ");
  EXPECT_EQ(c.burn_in, "Custom");
  EXPECT_EQ(c.size, "1920 wide");
  EXPECT_FALSE(d.watermark_allowed);
  EXPECT_FALSE(d.watermark_on);
  EXPECT_EQ(d.watermark_line, "Plates stay clean");
  // A display space that is not recognised is shown as it was written, so the user can see what
  // the recipe asks for.
  EXPECT_EQ(d.out_space, "no such space");
  EXPECT_EQ(d.dot_role, ThemeRole::accent);
  // This switch belongs to the whole recipe, so it changes the output space text without any
  // change to the output itself.
  r.start_from = false;
  EXPECT_EQ(CardValues(r, 1).out_space, "Source, no grade");
  // An index outside the outputs gives an empty card.
  EXPECT_TRUE(CardValues(r, 9).title.empty());
}

TEST(ExportTabView, TicksFollowThePlaylistAndClicksFlipThem) {
  Ui ui;
  ExportTabForm form = TwoOutputs();
  (void)ui.Settle(form, Model(3), {});
  EXPECT_EQ(form.ticked, (std::vector<bool>{true, true, true}));
  // Growing from 3 to 5 clips keeps this cleared tick and adds two set ones. Shrinking to 2 then
  // drops the end of the list and leaves {true, false}, so one clip counts.
  form.ticked[1] = false;
  (void)ui.Settle(form, Model(5), {});
  EXPECT_EQ(form.ticked, (std::vector<bool>{true, false, true, true, true}));
  ExportTabOutput o = ui.Settle(form, Model(2), {});
  EXPECT_EQ(form.ticked, (std::vector<bool>{true, false}));
  EXPECT_EQ(o.row_ticked, (std::vector<bool>{true, false}));
  EXPECT_EQ(o.total_line, RecipeTotalLine(1, 2));
  form.dirty = false;
  o = ui.Click(form, Model(2), {}, [](const ExportTabOutput& x) { return x.rows[1].second; });
  EXPECT_TRUE(form.ticked[1]);
  EXPECT_FALSE(form.dirty);  // ticks are not the recipe's
  EXPECT_EQ(o.rows[1].first, "shot_1");

  // The clip on screen: rows do not take clicks and show the row on screen.
  form.recipe.source = 1;
  ExportTabModel m = Model(3);
  m.current_clip = 2;
  o = ui.Click(form, m, {}, [](const ExportTabOutput& x) { return x.rows[0].second; });
  EXPECT_TRUE(form.ticked[0]);
  EXPECT_EQ(o.row_ticked, (std::vector<bool>{false, false, true}));
}

TEST(ExportTabView, ALongListCountsTheRowsOutOfView) {
  // A window 300 high is too short for ten rows, so the clip list has to scroll.
  Ui ui(ImVec2(1400, 300));
  ExportTabForm form = TwoOutputs();
  form.ticked = {true, false, true, false, true, false, false, false, false, false};
  const ExportTabOutput o = ui.Settle(form, Model(10), {});
  // The clip list's own window bounds what is in view.
  ImGuiWindow* list = nullptr;
  // ImGui builds the name of a child window from its parent's name, its own label and an id, so
  // the search looks for the label inside the full name.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::strstr(w->Name, "##tab_clips")) list = w;
  ASSERT_NE(list, nullptr);
  // Counts the hidden rows again from their rectangles, independently of the tab. A row that is
  // partly cut off counts as hidden, with half a pixel of tolerance for rounding.
  int hidden = 0;
  for (const auto& row : o.rows)
    hidden += row.second.min.y < list->Pos.y - 0.5f || row.second.max.y > list->Pos.y + list->Size.y + 0.5f ? 1 : 0;
  // The count must lie strictly between none and all ten, otherwise the test would pass without a
  // list that is really cut.
  ASSERT_GT(hidden, 0);
  ASSERT_LT(hidden, 10);
  EXPECT_EQ(o.selection_line, "+ " + std::to_string(hidden) + " more" + kDot + "3 of 10 selected");
  // All in view: the count alone.
  Ui tall(ImVec2(1400, 900));
  EXPECT_EQ(tall.Settle(form, Model(10), {}).selection_line, "3 of 10 selected");
}

TEST(ExportTabView, SourceAndStartFromChangeTheRecipe) {
  Ui ui;
  ExportTabForm form = TwoOutputs();
  ExportTabOutput o = ui.Click(form, Model(2), {}, [](const ExportTabOutput& x) { return x.source_segments[1]; });
  EXPECT_EQ(form.recipe.source, 1);
  EXPECT_TRUE(form.dirty);
  // Cleared between the clicks, so that each check of the flag speaks for the click just before
  // it.
  form.dirty = false;
  o = ui.Click(form, Model(2), {}, [](const ExportTabOutput& x) { return x.start_from_options[1]; });
  EXPECT_FALSE(form.recipe.start_from);
  EXPECT_TRUE(form.dirty);
  // This is the release frame, and the card already has the new text: the choice is applied before
  // the cards are filled in.
  EXPECT_EQ(o.cards[0].out_space, "Source, no grade");
  form.dirty = false;
  // The option already chosen changes nothing.
  (void)ui.Click(form, Model(2), {}, [](const ExportTabOutput& x) { return x.start_from_options[1]; });
  EXPECT_FALSE(form.dirty);
}

TEST(ExportTabView, CardClicksRemoveEditAndToggle) {
  Ui ui;
  ExportTabForm form = TwoOutputs();
  std::vector<int> edited, watermarks;
  ExportTabHooks hooks;
  // The hooks record the index they get, so the vectors show which output was meant and also how
  // many times a hook was called.
  hooks.edit_output = [&](int i) { edited.push_back(i); };
  hooks.edit_watermark = [&](int i) { watermarks.push_back(i); };

  ExportTabOutput o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) {
    ExportUiRect r = x.cards[1].rect;
    // ClickAt aims at the middle, so keeping the bottom 20 pixels puts the click 10 above the
    // card's lower edge.
    r.min.y = r.max.y - 20;  // low on the card, away from its controls
    return r;
  });
  EXPECT_EQ(edited, (std::vector<int>{1}));
  // Without a hook the click is still reported.
  bool seen = false;
  ExportTabForm again = TwoOutputs();
  // Drawn without hooks, so the report in edited_index is the one sign of the click. It is read
  // from the release frame, and the loop ends as soon as it is seen.
  for (int i = 0; i < 3 && !seen; ++i) {
    const ExportTabOutput s = ui.Settle(again, Model(2), {});
    ExportUiRect r = s.cards[0].rect;
    r.min.y = r.max.y - 20;
    const ImVec2 c((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    ui.Frame(again, Model(2), {}, c, false);
    ui.Frame(again, Model(2), {}, c, true);
    seen = ui.Frame(again, Model(2), {}, c, false).edited_index == 0;
  }
  EXPECT_TRUE(seen);

  // The JPEG's switch and Edit link; the PNG's are disabled.
  o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) { return x.cards[1].watermark_toggle; });
  EXPECT_TRUE(form.recipe.outputs[1].job.watermark.enabled);
  EXPECT_TRUE(form.dirty);
  EXPECT_TRUE(o.cards[1].watermark_on);
  o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) { return x.cards[0].watermark_toggle; });
  EXPECT_FALSE(form.recipe.outputs[0].job.watermark.enabled);
  EXPECT_EQ(o.cards[0].watermark_line, "Plates stay clean");
  // Two clicks on Edit links but one entry expected: the link on the PNG card does nothing and the
  // one on the JPEG card reports index 1.
  o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) { return x.cards[0].watermark_edit; });
  o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) { return x.cards[1].watermark_edit; });
  EXPECT_EQ(watermarks, (std::vector<int>{1}));
  EXPECT_EQ(edited, (std::vector<int>{1}));  // the card's controls are not the card

  // The cross removes the output and does not open its settings.
  form.dirty = false;
  o = ui.Click(form, Model(2), hooks, [](const ExportTabOutput& x) { return x.cards[0].remove_rect; });
  // The outputs after the removed one move up, so "Stills" is now at index 0. An index kept from
  // before the removal would point at the wrong output.
  ASSERT_EQ(form.recipe.outputs.size(), 1u);
  EXPECT_EQ(form.recipe.outputs[0].name, "Stills");
  EXPECT_TRUE(form.dirty);
  EXPECT_EQ(edited, (std::vector<int>{1}));
}

TEST(ExportTabView, AddOutputFromAPreset) {
  Ui ui;
  ExportTabForm form;
  ExportTabOutput o = ui.Click(form, Model(1), {}, [](const ExportTabOutput& x) { return x.add_card; });
  // The menu opens with the click and its items are first looked at in this extra frame. Their
  // rectangles are needed for the next click.
  o = ui.Frame(form, Model(1), {}, ImVec2(-1, -1), false);
  ASSERT_EQ(o.add_menu.size(), 2u);
  EXPECT_EQ(o.add_menu[0].first, "jpg_review");  // REVIEW before OTHER
  o = ui.ClickAt(form, Model(1), {}, o.add_menu[0].second);
  ASSERT_EQ(form.recipe.outputs.size(), 1u);
  // The job comes from the preset, but where and what to export does not: the path
  // "/preset/keeps/none" becomes empty and the in point 4 becomes -1. The preset's name is written
  // into the job as well, though the model left it unset there.
  const RecipeOutput& added = form.recipe.outputs[0];
  EXPECT_EQ(added.preset, "jpg_review");
  EXPECT_TRUE(added.name.empty());
  EXPECT_EQ(added.job.format, ExportFormat::Jpg);
  EXPECT_TRUE(added.job.output.empty());
  EXPECT_EQ(added.job.in, -1);
  EXPECT_EQ(added.job.preset, "jpg_review");
  EXPECT_TRUE(form.dirty);
  EXPECT_EQ(ui.Settle(form, Model(1), {}).cards.size(), 1u);
}

TEST(ExportTabView, RunMessages) {
  // `ok` is what the hook returns and `count` the number of exports it reports. In the last row
  // there is no hook at all, and the message has no reason after the colon.
  struct Case {
    const char* what;
    bool hook, ok;
    int count;
    const char* message;
    bool error;
  } cases[] = {
      {"two", true, true, 2, "2 exports queued", false},
      {"one", true, true, 1, "1 export queued", false},
      {"refused", true, false, 0, "Cannot start: the queue said no", true},
      {"no hook", false, false, 0, "Cannot start: ", true},
  };
  Ui ui;
  for (const Case& c : cases) {
    ExportTabForm form = TwoOutputs();
    // A value the tab would not pass, so an empty recipient from a real call differs from a hook
    // that was never called.
    std::string got = "unset";
    ExportTabHooks hooks;
    if (c.hook)
      hooks.run_recipe = [&](const std::string& who, std::int32_t& n, std::string& error) {
        got = who;
        n = c.count;
        if (!c.ok) error = "the queue said no";
        return c.ok;
      };
    const ExportTabOutput o = ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.run_button; });
    EXPECT_EQ(form.message, c.message) << c.what;
    EXPECT_EQ(form.message_is_error, c.error) << c.what;
    EXPECT_FALSE(o.recipient_popup_open) << c.what;
    if (c.hook) {
      EXPECT_EQ(got, "") << c.what;
    }
    // The message has to outlast the click: it is kept in the form and drawn again in later
    // frames.
    const ExportTabOutput next = ui.Settle(form, Model(1), hooks);
    EXPECT_EQ(next.message, c.message) << c.what;
  }
}

TEST(ExportTabView, TheRecipientIsAskedForWhenAnOutputPrintsIt) {
  Ui ui;
  std::vector<std::string> runs;
  ExportTabHooks hooks;
  // Each run adds the recipient it was given. The size of `runs` therefore tells whether a click
  // started an export or opened the prompt instead.
  hooks.run_recipe = [&](const std::string& who, std::int32_t& n, std::string&) {
    runs.push_back(who);
    n = 2;
    return true;
  };
  auto run = [](const ExportTabOutput& x) { return x.run_button; };

  // A path token with a capital R is not the token: no prompt.
  ExportTabForm form = TwoOutputs();
  form.recipe.outputs[0].job.output = "/out/<Recipient>/<clip>/";
  ExportTabOutput o = ui.Click(form, Model(1), hooks, run);
  EXPECT_FALSE(o.recipient_popup_open);
  ASSERT_EQ(runs.size(), 1u);
  // {RECIPIENT} with the watermark off does not ask either.
  form = TwoOutputs();
  form.recipe.outputs[1].job.watermark.text = "{RECIPIENT}";
  o = ui.Click(form, Model(1), hooks, run);
  EXPECT_EQ(runs.size(), 2u);

  // Switched on, it asks.
  form.recipe.outputs[1].job.watermark.enabled = true;
  o = ui.Click(form, Model(1), hooks, run);
  EXPECT_EQ(runs.size(), 2u);
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  ASSERT_TRUE(o.recipient_popup_open);
  EXPECT_FALSE(o.recipient_entered);
  // Only spaces and dots: the confirm button and Enter do nothing.
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false, " . .");
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  EXPECT_TRUE(o.recipient_entered);
  o = ui.ClickAt(form, Model(1), hooks, o.recipient_go);
  EXPECT_TRUE(o.recipient_popup_open);
  EXPECT_EQ(runs.size(), 2u);
  // Cancel clears the name and closes.
  o = ui.ClickAt(form, Model(1), hooks, o.recipient_cancel);
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  EXPECT_FALSE(o.recipient_popup_open);
  // The buffer is emptied on cancel, so the next prompt does not start with the old text.
  EXPECT_EQ(form.recipient_buffer[0], '\0');

  // A name runs with it, and is not kept.
  o = ui.Click(form, Model(1), hooks, run);
  // The field takes the focus one frame after the prompt appears.
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false, "Acme Post");
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  EXPECT_STREQ(form.recipient_buffer, "Acme Post");
  o = ui.ClickAt(form, Model(1), hooks, o.recipient_go);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs.back(), "Acme Post");
  EXPECT_EQ(form.recipient_buffer[0], '\0');
  EXPECT_EQ(form.message, "2 exports queued");
  // The name goes to the hook and nowhere else that stays visible: the buffer is empty again and
  // the message gives the count alone.
  EXPECT_EQ(form.message.find("Acme"), std::string::npos);
  EXPECT_FALSE(ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false).recipient_popup_open);
}

TEST(ExportTabView, SaveDuplicateAndTheChooser) {
  Ui ui;
  ExportTabForm form = TwoOutputs();
  // Longer than the name field on purpose. The buffer keeps 127 characters and the closing zero,
  // and the hook and the message both get the shortened name.
  form.recipe.name = std::string(200, 'n');
  std::string saved_as;
  bool save_ok = true;
  std::vector<int> selected;
  int news = 0;
  ExportTabHooks hooks;
  // save_ok is captured by reference, so setting it to false later makes the same hook fail.
  hooks.save_recipe = [&](const std::string& name, std::string& error) {
    saved_as = name;
    if (!save_ok) error = "cannot write /p/export_recipes/x.json";
    return save_ok;
  };
  // This hook renames the recipe in the form, as a real one would. The success message has to read
  // the name after the call, hence "Delivery copy" and not "Delivery".
  hooks.duplicate_recipe = [&](std::string& error) {
    if (form.recipe.name == "fail") {
      error = "cannot write /p";
      return false;
    }
    form.recipe.name += " copy";
    return true;
  };
  hooks.select_recipe = [&](int i) { selected.push_back(i); };
  hooks.new_recipe = [&] { ++news; };

  ExportTabOutput o = ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.save_button; });
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  ASSERT_TRUE(o.save_popup_open);
  // The field holds the name, cut to the buffer.
  EXPECT_EQ(std::strlen(form.name_buffer), 127u);
  o = ui.ClickAt(form, Model(1), hooks, o.recipe_save_button);
  EXPECT_EQ(saved_as, std::string(127, 'n'));
  EXPECT_EQ(form.message, "Recipe saved: " + std::string(127, 'n'));
  EXPECT_FALSE(form.message_is_error);
  EXPECT_FALSE(ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false).save_popup_open);

  save_ok = false;
  o = ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.save_button; });
  o = ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  o = ui.ClickAt(form, Model(1), hooks, o.recipe_save_button);
  EXPECT_EQ(form.message, "Cannot save the recipe: cannot write /p/export_recipes/x.json");
  EXPECT_TRUE(form.message_is_error);
  o = ui.Settle(form, Model(1), hooks);
  EXPECT_EQ(o.message, form.message);

  form.recipe.name = "Delivery";
  (void)ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.duplicate_button; });
  EXPECT_EQ(form.message, "Duplicated: Delivery copy");
  form.recipe.name = "fail";
  (void)ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.duplicate_button; });
  EXPECT_EQ(form.message, "Cannot duplicate: cannot write /p");
  EXPECT_TRUE(form.message_is_error);

  // The chooser lists the saved recipes, then "New Recipe".
  (void)ui.Click(form, Model(1), hooks, [](const ExportTabOutput& x) { return x.recipe_list; });
  for (int i = 0; i < 2; ++i) ui.Frame(form, Model(1), hooks, ImVec2(-1, -1), false);
  // ImGui's own name for the popup of a combo opened at the first level. The test finds the list
  // through it because the tab's output gives no rectangles for the entries.
  ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  const float item_h = ImGui::GetTextLineHeightWithSpacing();
  // The middle of the first entry: half a line below the point where the popup starts its content,
  // and a little in from the left edge.
  const ImVec2 first(list->Pos.x + 20, list->DC.CursorStartPos.y + item_h / 2);
  ExportUiRect r;
  // A rectangle without size has its middle at this very point, so ClickAt clicks exactly there.
  r.min = r.max = first;
  r.drawn = true;
  (void)ui.ClickAt(form, Model(1), hooks, r);
  EXPECT_EQ(selected, (std::vector<int>{0}));
}

TEST(ExportTabView, DashedRectDrawsADashPerTwoDashLengths) {
  uitest::HeadlessUi ui(ImVec2(200, 200));
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // ImGui raises this index for each vertex it adds, so a difference between two readings measures
  // what was drawn. One plain line gives the cost of a dash, which avoids fixing a vertex count
  // that depends on ImGui's line drawing settings.
  const unsigned before = dl->_VtxCurrentIdx;
  dl->AddLine(ImVec2(0, 0), ImVec2(5, 0), 0xffffffff, 1);
  const unsigned one = dl->_VtxCurrentIdx - before;
  const unsigned start = dl->_VtxCurrentIdx;
  // Sides of 20, 10, 20 and 10 with dashes of 5: 2 + 1 + 2 + 1.
  ExportTabDetail::DashedRect(dl, ImVec2(10, 10), ImVec2(30, 20), 0xffffffff, 5, 1);
  EXPECT_EQ(dl->_VtxCurrentIdx - start, 6 * one);
  const unsigned flat = dl->_VtxCurrentIdx;
  // A rectangle of no height: its two sides of length 0 draw nothing.
  ExportTabDetail::DashedRect(dl, ImVec2(10, 10), ImVec2(30, 10), 0xffffffff, 5, 1);
  EXPECT_EQ(dl->_VtxCurrentIdx - flat, 4 * one);
  // Closes the frame begun above, so the session does not end in the middle of one.
  ImGui::Render();
}

}  // namespace

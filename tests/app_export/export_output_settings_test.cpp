// The output-settings window and the watermark window's controller over the
// export tab's recipe, driven through the export dialog's frame.
#include "app/export/export_output_settings.h"

#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/export/export_dialog.h"
#include "app/export/export_tab_panel.h"
#include "app/export/export_watermark_settings.h"
#include "export/export_watermark_window.h"
#include "export/export_window_view.h"
#include "ui_shell/headless_ui.h"

namespace {

// The preset's job is copied whole, so the preset name and output path must be set after the loop
// or the copy would overwrite them. A name not among the built-in presets leaves a default job
// that still carries that name.
RecipeOutput FromPreset(const std::string& preset, const std::string& output) {
  RecipeOutput o;
  o.preset = preset;
  for (const auto& [name, job] : BuiltInExportPresets())
    if (name == preset) o.job = job;
  o.job.preset = preset;
  o.job.output = output;
  return o;
}

ImVec2 Centre(const ExportUiRect& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); }

// Starts each test from the same two outputs, plates at index 0 and JPEG review at index 1, with
// both windows closed. The forms are globals that outlive a test, so everything a test may change
// is reset here.
struct TabWindows : ::testing::Test {
  TabWindows() : ui(ImVec2(1500, 1040)) {
    g_export_tab_form = ExportTabForm{};
    g_export_tab_form.recipe.outputs = {FromPreset("plates_exr_half_zip", "/out/plates/<clip>/"),
                                        FromPreset("jpg_review", "/out/jpg/<clip>/")};
    g_export_tab_form.recipe.outputs[0].job.watermark.enabled = true;
    g_export_tab_user_presets.clear();
    g_show_export_output = false;
    g_export_output_index = -1;
    g_show_export_dialog = false;
    g_watermark_form = WatermarkWindowStartForm();
    g_watermark_card = -1;
  }
  ~TabWindows() override {
    g_show_export_output = false;
    g_watermark_form.open = false;
  }
  // Mouse state has to be set before NewFrame, which turns it into hover and click state for the
  // widgets drawn after it. The default position lies outside the display, so nothing is hovered.
  void Frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    DrawExportDialog();
    ImGui::Render();
  }
  // Two frames to settle, then a click on what `pick` finds in them.
  void Click(const std::function<ExportUiRect()>& pick) {
    Frame();
    Frame();
    const ExportUiRect r = pick();
    // A failed ASSERT leaves only this helper; the calling test goes on without the click.
    ASSERT_TRUE(r.drawn);
    // Hover, press and release each get a frame of their own, because ImGui finds clicks by
    // comparing the button with the frame before and its buttons normally fire on release. The
    // rect is a copy, so redrawing does not move the target.
    Frame(Centre(r));
    Frame(Centre(r), true);
    Frame(Centre(r));
  }
  ExportUiRect Toggle(const std::string& name) {
    for (const auto& [n, rect] : g_export_output_last.toggles)
      if (n == name) return rect;
    return {};
  }
  std::vector<RecipeOutput>& Outputs() { return g_export_tab_form.recipe.outputs; }

  uitest::HeadlessUi ui;
};

TEST_F(TabWindows, OpeningOutsideTheRecipeDoesNothing) {
  for (int index : {-1, 2, 99}) {
    OpenExportOutputSettings(index);
    EXPECT_FALSE(g_show_export_output) << index;
  }
  OpenExportOutputSettings(1);
  // A marker value: reloading the form from an output would wipe it, so finding 7 afterwards
  // proves that the refused call left the form alone.
  g_export_output_form.in = 7;
  OpenExportOutputSettings(5);
  EXPECT_EQ(g_export_output_index, 1);
  EXPECT_EQ(g_export_output_form.in, 7) << "the open form is kept";

  // Card 2 is one past the last output and is tried with the settings closed. Card -3 is tried
  // with them open but pointing at output 4, which the two-output recipe does not have.
  for (int card : {2, -3}) {
    g_show_export_output = card != 2;  // a negative card needs the window open
    g_export_output_index = 4;         // ... and its output in the recipe
    OpenWatermarkWindow(card);
    EXPECT_FALSE(g_watermark_form.open) << card;
  }
  g_show_export_output = false;
  // The index is valid again, so the closed settings window is the one reason left to refuse.
  g_export_output_index = 1;
  OpenWatermarkWindow(-1);
  EXPECT_FALSE(g_watermark_form.open) << "the output settings are closed";
}

TEST_F(TabWindows, OkWritesTheEditedJobIntoTheOutput) {
  OpenExportOutputSettings(1);
  ASSERT_TRUE(g_show_export_output);
  EXPECT_STREQ(g_export_output_form.output_text, "/out/jpg/<clip>/");
  Frame();
  Frame();
  ASSERT_TRUE(g_export_output_last.visible);
  EXPECT_EQ(g_export_output_last.preset, "jpg_review") << "the output's preset is selected";
  EXPECT_EQ(g_export_output_last.source_line, ExportPresetLabel("jpg_review"));
  EXPECT_EQ(g_export_output_last.export_label, "OK");
  EXPECT_TRUE(g_export_output_last.watermark_shown);

  Click([&] { return g_export_output_last.watermark_toggle_rect; });
  EXPECT_TRUE(g_export_output_form.watermark.enabled);
  EXPECT_FALSE(Outputs()[1].job.watermark.enabled) << "nothing written before OK";
  EXPECT_FALSE(g_export_tab_form.dirty);
  // The range and source belong to a single run, not to a recipe. They are set here to show that
  // OK drops them: in and out come back as -1 and the source as empty.
  g_export_output_form.in = 4;
  g_export_output_form.source = "/elsewhere/a.mov";
  Click([&] { return g_export_output_last.export_button; });

  EXPECT_FALSE(g_show_export_output) << "OK closes";
  EXPECT_TRUE(g_export_tab_form.dirty);
  const RecipeOutput& o = Outputs()[1];
  EXPECT_TRUE(o.job.watermark.enabled);
  EXPECT_EQ(o.job.format, ExportFormat::Jpg);
  EXPECT_EQ(o.job.output, "/out/jpg/<clip>/");
  EXPECT_EQ(o.job.in, -1);
  EXPECT_EQ(o.job.out, -1);
  EXPECT_EQ(o.job.source, "");
  // Switching the watermark on does not count as leaving the preset, unlike the burn-in change
  // further down.
  EXPECT_EQ(o.preset, "jpg_review");
  EXPECT_EQ(o.job.preset, "jpg_review");
  EXPECT_EQ(Outputs()[0].job.output, "/out/plates/<clip>/") << "the other output is untouched";

  // A changed preset field leaves the output without a preset.
  OpenExportOutputSettings(1);
  Click([&] { return Toggle("burn_in"); });
  Click([&] { return g_export_output_last.export_button; });
  EXPECT_TRUE(Outputs()[1].job.burn_in);
  EXPECT_EQ(Outputs()[1].preset, "");
}

TEST_F(TabWindows, ClosesWhenItsOutputLeavesTheRecipe) {
  OpenExportOutputSettings(1);
  Frame();
  ASSERT_TRUE(g_export_output_last.visible);
  // Index 1 now points past the end of the recipe, and the next drawn frame has to notice that
  // before using it.
  Outputs().pop_back();
  Frame();
  EXPECT_FALSE(g_show_export_output);
  EXPECT_TRUE(Outputs()[0].job.watermark.enabled);
}

TEST_F(TabWindows, WatermarkFromTheOutputSettingsEditsItsForm) {
  OpenExportOutputSettings(1);
  Click([&] { return g_export_output_last.watermark_edit_rect; });
  ASSERT_TRUE(g_watermark_form.open);
  // Card -1 stands for the form of the open output settings rather than an output of the recipe.
  // An edit then takes two steps: Done copies the watermark into that form, and OK copies the form
  // into the recipe.
  EXPECT_EQ(g_watermark_card, -1);
  EXPECT_TRUE(g_watermark_form.allowed);
  EXPECT_EQ(g_watermark_form.title, ExportPresetLabel("jpg_review"));
  Click([&] { return g_watermark_last.cells[0]; });
  Click([&] { return g_watermark_last.done; });
  EXPECT_FALSE(g_watermark_form.open);
  EXPECT_EQ(g_export_output_form.watermark.position, 0);
  EXPECT_EQ(Outputs()[1].job.watermark.position, kWatermarkBottomRight) << "until the window's OK";
  EXPECT_FALSE(g_export_tab_form.dirty);
  Click([&] { return g_export_output_last.export_button; });
  EXPECT_EQ(Outputs()[1].job.watermark.position, 0);
}

TEST_F(TabWindows, WatermarkOfACardWritesOnlyOnDone) {
  // A name given to the output takes the place of the preset's label in the title.
  Outputs()[1].name = "Client stills";
  OpenWatermarkWindow(1);
  ASSERT_TRUE(g_watermark_form.open);
  EXPECT_EQ(g_watermark_card, 1);
  EXPECT_EQ(g_watermark_form.title, "Client stills");
  Click([&] { return g_watermark_last.tiled; });
  EXPECT_EQ(g_watermark_form.watermark.position, kWatermarkTiled);
  Click([&] { return g_watermark_last.cancel; });
  EXPECT_FALSE(g_watermark_form.open);
  EXPECT_EQ(Outputs()[1].job.watermark.position, kWatermarkBottomRight);
  EXPECT_FALSE(g_export_tab_form.dirty);

  OpenWatermarkWindow(1);
  Click([&] { return g_watermark_last.tiled; });
  // The first pass was cancelled, so the window opens again with the watermark still off, and this
  // click switches it on.
  Click([&] { return g_watermark_last.toggle; });
  Click([&] { return g_watermark_last.done; });
  EXPECT_EQ(Outputs()[1].job.watermark.position, kWatermarkTiled);
  EXPECT_TRUE(Outputs()[1].job.watermark.enabled);
  EXPECT_TRUE(g_export_tab_form.dirty);

  // Plates: opened switched off and written back off.
  g_export_tab_form.dirty = false;
  OpenWatermarkWindow(0);
  EXPECT_FALSE(g_watermark_form.allowed);
  EXPECT_EQ(g_watermark_form.title, ExportPresetLabel("plates_exr_half_zip"));
  // No edit is made, yet Done still writes: the fixture had enabled the watermark on this output,
  // and it ends up off with the recipe marked dirty.
  Click([&] { return g_watermark_last.done; });
  EXPECT_FALSE(Outputs()[0].job.watermark.enabled);
  EXPECT_TRUE(g_export_tab_form.dirty);
}

TEST_F(TabWindows, DoneWritesNothingOnceTheCardIsGone) {
  OpenWatermarkWindow(1);
  Click([&] { return g_watermark_last.tiled; });
  // Copied before the pop, so the comparison below can show that Done did not write into the
  // remaining output instead.
  const std::vector<RecipeOutput> before = {Outputs()[0]};
  Outputs().pop_back();
  Click([&] { return g_watermark_last.done; });
  EXPECT_FALSE(g_watermark_form.open);
  EXPECT_FALSE(g_export_tab_form.dirty);
  EXPECT_EQ(Outputs()[0].job.watermark.position, before[0].job.watermark.position);

  // Opened from the output settings, which close before "Done".
  OpenExportOutputSettings(0);
  g_export_output_form.format = ExportFormat::Mov;
  OpenWatermarkWindow(-1);
  ASSERT_TRUE(g_watermark_form.open);
  // Closed directly, with no frame in between, so the watermark window stays open while the form
  // it came from is no longer in use.
  g_show_export_output = false;
  Click([&] { return g_watermark_last.cells[3]; });
  Click([&] { return g_watermark_last.done; });
  // Cell 3 was picked, so finding 3 here would mean that Done had written into the closed
  // settings' form.
  EXPECT_NE(g_export_output_form.watermark.position, 3);
}

}  // namespace

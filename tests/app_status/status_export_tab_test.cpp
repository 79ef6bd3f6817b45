/*
 * Checks the export tab's JSON status against hand-made records, with no interface running: frame
 * numbers are passed in as plain integers. Form() supplies the recipe being edited and Drawn() the
 * last layout; Fixture joins them through pointers, and ExportTabStatusJson turns them into JSON.
 * The first test covers the keys that remain when the layout is too old, the second the layout,
 * the popups and the rectangles that become null. Expected values come from these helpers or from
 * defaults of fields they leave alone.
 */
#include "app/status/status_export_tab.h"

#include <algorithm>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Takes two corners, not a position and a size. Setting drawn matters: a default ExportUiRect has
// it off and is reported as null.
ExportUiRect Rect(float x0, float y0, float x1, float y1) {
  ExportUiRect r;
  r.min = ImVec2(x0, y0);
  r.max = ImVec2(x1, y1);
  r.drawn = true;
  return r;
}

// The three outputs take different routes to a title: no name and no preset gives "Custom", a name
// wins over the preset beside it, and a preset alone gives a title made from the preset.
ExportTabForm Form() {
  ExportTabForm f;
  f.recipe.name = "Client delivery";
  f.recipe.source = 1;
  f.recipe.start_from = false;
  f.selected = 2;
  f.dirty = true;
  // Reported as the indices of the true entries, so these five flags become 0, 2, 4.
  f.ticked = {true, false, true, false, true};
  RecipeOutput bare;
  bare.job.format = ExportFormat::Dpx;
  bare.job.output = "/o/<clip>/";
  // This output is given no path, and the first test expects the "No path" problem for it while
  // the one before it, which has a path, reports an empty problem.
  RecipeOutput named;
  named.name = "Stills";
  named.preset = "jpg_review";
  named.job.format = ExportFormat::Jpg;
  named.job.watermark.enabled = true;
  RecipeOutput preset;
  preset.preset = "client_h264";
  // The cast makes a value with no matching format, to show that the status still writes a valid
  // format name for it.
  preset.job.format = static_cast<ExportFormat>(77);
  preset.job.output = "/o/<clip>.mp4";
  f.recipe.outputs = {bare, named, preset};
  return f;
}

// The rectangles differ from one another, so two members swapped in the JSON make a comparison
// fail. The bar ends at y 554, where the three columns start; these meet at x 280 and x 530.
ExportTabOutput Drawn() {
  ExportTabOutput o;
  o.drawn = true;
  o.area = Rect(0, 500, 1200, 900);
  o.bar = Rect(0, 500, 1200, 554);
  o.recipe_list = Rect(60, 511, 280, 543);
  o.save_button = Rect(290, 511, 380, 543);
  o.duplicate_button = Rect(390, 511, 470, 543);
  o.run_button = Rect(1050, 510, 1184, 544);
  o.sources_column = Rect(0, 554, 280, 900);
  // Order carries meaning: the first segment is reported as "playlist" and the second as "clip".
  o.source_segments = {Rect(14, 580, 140, 606), Rect(140, 580, 266, 606)};
  o.start_from_column = Rect(280, 554, 530, 900);
  o.start_from_options = {Rect(297, 590, 513, 620), Rect(297, 624, 513, 654)};
  o.outputs_column = Rect(530, 554, 1200, 900);
  o.add_card = Rect(544, 568, 714, 880);
  // The two escapes are the UTF-8 bytes of the multiplication sign. A hex escape takes in as many
  // hex digits as follow it, so the space after it is needed to end it.
  o.total_line = "1 clip \xC3\x97 3 outputs = 3 files";
  o.run_label = "Export 3 files";
  o.blocker = "Stills: No path: choose where the files go.";
  o.input_line = "As each clip";
  o.selection_line = "The clip on screen alone";
  o.message = "Recipe saved: Client delivery";
  o.rows = {{"a", Rect(14, 620, 266, 648)}, {"b", Rect(14, 650, 266, 678)}};
  o.row_ticked = {true};  // fewer ticks than rows
  ExportTabCard c;
  c.title = "Stills";
  c.format = "JPEG";
  c.out_space = "Source, no grade";
  c.size = "Source";
  c.burn_in = "None";
  c.path = "No path yet: click to set it";
  c.problem = "No path: choose where the files go.";
  c.rect = Rect(544, 568, 794, 880);
  c.remove_rect = Rect(762, 577, 784, 599);
  c.watermark_on = true;
  c.watermark_allowed = true;
  c.watermark_line = "recipient";
  c.watermark_toggle = Rect(566, 700, 596, 718);
  c.watermark_edit = Rect(750, 700, 772, 718);
  o.cards = {c};
  o.add_menu = {{"jpg_review", Rect(550, 600, 750, 620)}};
  // Only the recipient popup is opened here. The save popup stays closed, so one record shows both
  // an object and a null.
  o.recipient_popup_open = true;
  o.recipient_field = Rect(600, 400, 920, 420);
  o.recipient_go = Rect(600, 430, 700, 450);
  o.recipient_cancel = Rect(710, 430, 770, 450);
  o.recipient_entered = true;
  return o;
}

// Owns what the records point at, so it must outlive them. Since records() stores the addresses of
// form and last, a later change to either shows in the next status call without rebuilding the
// data.
struct Fixture {
  ExportUiRect item = Rect(300, 480, 360, 500);
  ExportTabForm form = Form();
  ExportTabOutput last = Drawn();
  ExportTabRecords records() {
    ExportTabRecords r;
    r.tab_item = &item;
    r.tab_item_frame = 100;
    r.form = &form;
    r.saved = {"Alpha", "Client delivery"};
    r.last = &last;
    r.last_frame = 100;
    return r;
  }
};

// The exact key set while the tab's layout is not shown. Adding a key to that block means adding
// it here too.
const std::vector<std::string> kAlways = {"tab",    "open",    "recipe", "dirty",  "selected",         "saved",
                                          "source", "start_from", "outputs", "ticked", "watermark_window",
                                          "output_settings"};

TEST(ExportTabStatus, TheRecipeIsAlwaysReported) {
  Fixture f;
  ExportTabRecords r = f.records();
  r.last_frame = 97;  // three frames old
  // The tab item has a frame of its own, apart from the layout's. At frame 100 the item is one
  // frame old and keeps its rectangle, while the layout has expired and "open" is false.
  r.tab_item_frame = 99;
  const json j = ExportTabStatusJson(r, 100);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> want = kAlways;
  // nlohmann::json keeps object keys sorted, so the wanted list is sorted before the two are
  // compared. Comparing whole lists catches an extra key as well as a missing one.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["tab"], json({300, 480, 360, 500}));
  EXPECT_FALSE(j["open"].get<bool>());
  EXPECT_EQ(j["recipe"], "Client delivery");
  EXPECT_TRUE(j["dirty"].get<bool>());
  EXPECT_EQ(j["selected"], 2);
  EXPECT_EQ(j["saved"], json({"Alpha", "Client delivery"}));
  EXPECT_EQ(j["source"], "clip");
  EXPECT_EQ(j["start_from"], "source");
  EXPECT_EQ(j["ticked"], json({0, 2, 4}));
  EXPECT_EQ(j["watermark_window"], json({{"open", false}}));
  EXPECT_EQ(j["output_settings"], json({{"open", false}}));
  ASSERT_EQ(j["outputs"].size(), 3u);
  const json& bare = j["outputs"][0];
  EXPECT_EQ(bare["title"], "Custom");
  EXPECT_EQ(bare["preset"], "");
  EXPECT_EQ(bare["format"], "dpx");
  EXPECT_EQ(bare["output"], "/o/<clip>/");
  EXPECT_EQ(bare["problem"], "");
  EXPECT_EQ(bare["watermark"]["position"], "bottom_right");
  EXPECT_FALSE(bare["watermark"]["enabled"].get<bool>());
  EXPECT_EQ(j["outputs"][1]["title"], "Stills");
  EXPECT_TRUE(j["outputs"][1]["watermark"]["enabled"].get<bool>());
  EXPECT_EQ(j["outputs"][1]["problem"], "No path: choose where the files go.");
  EXPECT_EQ(j["outputs"][2]["title"], "Client \xC2\xB7 H.264");
  EXPECT_EQ(j["outputs"][2]["format"], "exr");  // a code out of range

  // A tab item drawn long ago, and records never drawn.
  r.tab_item_frame = 50;
  EXPECT_TRUE(ExportTabStatusJson(r, 100)["tab"].is_null());
  // Default records still give a full answer. They also cover the other names: Form() sets source
  // 1 and start_from false for "clip" and "source", while the defaults give "playlist" and
  // "grade_as_shown".
  ExportTabRecords none;
  const json empty = ExportTabStatusJson(none, 5);
  EXPECT_TRUE(empty["tab"].is_null());
  EXPECT_FALSE(empty["open"].get<bool>());
  EXPECT_EQ(empty["source"], "playlist");
  EXPECT_EQ(empty["start_from"], "grade_as_shown");
  EXPECT_EQ(empty["ticked"], json::array());
}

TEST(ExportTabStatus, TheLayoutWhileTheTabIsShown) {
  Fixture f;
  ExportTabRecords r = f.records();
  // A ready-made JSON block that is passed through. When it is left unset, as in the test above,
  // the key holds just "open": false.
  r.watermark_window = {{"open", true}, {"card", 1}};
  // The layout was drawn at frame 100, so at 102 it is two frames old, the last age that still
  // counts as shown.
  const json j = ExportTabStatusJson(r, 102);
  ASSERT_TRUE(j["open"].get<bool>());
  EXPECT_EQ(j["watermark_window"]["card"], 1);
  EXPECT_EQ(j["area"], json({0, 500, 1200, 900}));
  EXPECT_EQ(j["bar"], json({0, 500, 1200, 554}));
  EXPECT_EQ(j["recipe_list"], json({60, 511, 280, 543}));
  EXPECT_EQ(j["buttons"]["save"], json({290, 511, 380, 543}));
  EXPECT_EQ(j["buttons"]["duplicate"], json({390, 511, 470, 543}));
  EXPECT_EQ(j["buttons"]["run"], json({1050, 510, 1184, 544}));
  EXPECT_EQ(j["total_line"], "1 clip \xC3\x97 3 outputs = 3 files");
  EXPECT_EQ(j["run_label"], "Export 3 files");
  EXPECT_FALSE(j["run_enabled"].get<bool>());
  EXPECT_EQ(j["blocker"], "Stills: No path: choose where the files go.");
  EXPECT_EQ(j["message"], "Recipe saved: Client delivery");
  const json& s = j["sources"];
  EXPECT_EQ(s["column"], json({0, 554, 280, 900}));
  EXPECT_EQ(s["playlist"], json({14, 580, 140, 606}));
  EXPECT_EQ(s["clip"], json({140, 580, 266, 606}));
  // The sources block takes selection_line; input_line goes to the start_from_ui block below.
  EXPECT_EQ(s["line"], "The clip on screen alone");
  ASSERT_EQ(s["rows"].size(), 2u);
  EXPECT_EQ(s["rows"][0], json({{"name", "a"}, {"ticked", true}, {"rect", {14, 620, 266, 648}}}));
  EXPECT_FALSE(s["rows"][1]["ticked"].get<bool>());  // beyond the drawn ticks
  EXPECT_EQ(j["start_from_ui"]["column"], json({280, 554, 530, 900}));
  EXPECT_EQ(j["start_from_ui"]["segments"].size(), 2u);
  EXPECT_EQ(j["start_from_ui"]["input_line"], "As each clip");
  EXPECT_EQ(j["outputs_column"], json({530, 554, 1200, 900}));
  EXPECT_EQ(j["add_card"], json({544, 568, 714, 880}));
  EXPECT_EQ(j["add_menu"], json::array({{{"preset", "jpg_review"}, {"rect", {550, 600, 750, 620}}}}));
  ASSERT_EQ(j["cards"].size(), 1u);
  const json& c = j["cards"][0];
  // Nine of the ten keys are compared below. The count catches a key that is added or dropped.
  EXPECT_EQ(c.size(), 10u);
  EXPECT_EQ(c["title"], "Stills");
  EXPECT_EQ(c["format"], "JPEG");
  EXPECT_EQ(c["out_space"], "Source, no grade");
  EXPECT_EQ(c["size"], "Source");
  EXPECT_EQ(c["burn_in"], "None");
  EXPECT_EQ(c["path"], "No path yet: click to set it");
  EXPECT_EQ(c["problem"], "No path: choose where the files go.");
  EXPECT_EQ(c["remove"], json({762, 577, 784, 599}));
  EXPECT_EQ(c["watermark"], json({{"on", true},
                                  {"allowed", true},
                                  {"line", "recipient"},
                                  {"toggle", {566, 700, 596, 718}},
                                  {"edit", {750, 700, 772, 718}}}));
  // The save popup closed: null, not absent.
  ASSERT_TRUE(j.contains("save_popup"));
  // j is const, and the const operator[] has no defined result for a missing key, so presence is
  // asserted before the value is read.
  EXPECT_TRUE(j["save_popup"].is_null());
  EXPECT_EQ(j["recipient_popup"], json({{"field", {600, 400, 920, 420}},
                                        {"ok", {600, 430, 700, 450}},
                                        {"cancel", {710, 430, 770, 450}},
                                        {"entered", true}}));
  // Swaps the two popups, so that between j and k both are seen open and closed.
  f.last.save_popup_open = true;
  f.last.recipe_name_field = Rect(1, 2, 3, 4);
  f.last.recipe_save_button = Rect(5, 6, 7, 8);
  f.last.recipient_popup_open = false;
  const json k = ExportTabStatusJson(f.records(), 100);
  EXPECT_EQ(k["save_popup"], json({{"field", {1, 2, 3, 4}}, {"ok", {5, 6, 7, 8}}}));
  EXPECT_TRUE(k["recipient_popup"].is_null());
  // A rectangle not drawn is null.
  f.last.add_card = ExportUiRect{};
  // Null tells a reader that nothing was drawn, which four zeros would not.
  EXPECT_TRUE(ExportTabStatusJson(f.records(), 100)["add_card"].is_null());
}

}  // namespace

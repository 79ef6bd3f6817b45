/*
 * Checks the JSON status of the export dialog, the export queue, the watermark window and the
 * output settings window. Drawn() and DrawnQueue() make complete records, Now() gives the frame
 * and work area, and the tests change single fields before building the JSON. ExportUiStatusJson,
 * WatermarkWindowStatusJson and ExportOutputSettingsStatusJson decide from flags and frame age
 * whether a window counts as open; ExportWindowStatusJson writes the dialog's block whatever its
 * age. A closed window is expected to shrink to "open": false, with no stale layout left in it.
 */
#include "app/status/status_export.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Corners, marked as drawn. Members that a helper does not fill with this stay undrawn and are
// expected as null, such as the queue row's "bar".
ExportUiRect Rect(float x0, float y0, float x1, float y1) {
  ExportUiRect r;
  r.min = ImVec2(x0, y0);
  r.max = ImVec2(x1, y1);
  r.drawn = true;
  return r;
}

// The work area is given as position and size but reported as corners: y 20 with height 700
// becomes a bottom edge of 720, the limit that the footer tests work against.
ExportUiNow Now(int frame) {
  ExportUiNow now;
  now.frame = frame;
  now.dpi_scale = 1.5f;
  now.work_x = 0;
  now.work_y = 20;
  now.work_w = 1000;
  now.work_h = 700;
  return now;
}

// A visible dialog whose footer ends at y 650, well inside the work area of Now(). No preset,
// blocker or button rectangles are set, so tests that need them add them.
ExportOutput Drawn() {
  ExportOutput o;
  o.visible = true;
  o.window = Rect(100, 50, 900, 650);
  o.footer = Rect(100, 590, 900, 650);
  o.window_size = ImVec2(800, 600);
  o.source_line = "clip.mov · 1001–1048";
  o.preset_label = "Custom";
  o.export_label = "Export";
  o.summary = "PNG · source size";
  o.groups.push_back({"REVIEW", {{"jpg_review", Rect(110, 80, 300, 120)}}});
  // One toggle with a rectangle and one without, to show that an undrawn toggle keeps its key and
  // gets null.
  o.toggles = {{"burn_in", Rect(1, 2, 3, 4)}, {"hardware", ExportUiRect{}}};
  o.name_parts = {{"out/", false}, {"<clip>", true}};
  o.job.format = ExportFormat::Png;
  return o;
}

// A queue with a single row. State 1 is expected as "running".
ExportQueueOutput DrawnQueue() {
  ExportQueueOutput q;
  q.drawn = true;
  q.header = "Exports · 1 running";
  q.window = Rect(500, 40, 1000, 200);
  q.clear = Rect(800, 50, 900, 78);
  q.close = Rect(950, 50, 978, 78);
  ExportQueueRow row;
  row.id = 3;
  row.state = 1;
  row.name = "a.mov · dailies_prores_lt";
  row.meta = "4 / 10";
  row.action = "Cancel";
  row.note = "Exporting";
  row.action_enabled = true;
  row.row = Rect(508, 100, 992, 160);
  row.action_rect = Rect(900, 108, 980, 134);
  q.rows.push_back(row);
  return q;
}

}  // namespace

// Records count while drawn in this frame or the two before; three frames
// ago is too old. Closed windows report only their "open".
TEST(ExportUiStatus, RecentRecordsOnly) {
  const ExportUiRect menu = Rect(10, 2, 80, 22);
  const ExportOutput dialog = Drawn();
  const ExportQueueOutput queue = DrawnQueue();
  // Ages 0 and 2 are accepted and 3 is refused, which pins the limit between frames 98 and 97 when
  // now is 100. The three records share an age, so they expire together.
  for (int age : {0, 2, 3}) {
    ExportUiRecords in;
    in.menu_item = &menu;
    in.menu_item_frame = 100 - age;
    in.dialog_wanted = true;
    in.dialog = &dialog;
    in.dialog_frame = 100 - age;
    in.queue_wanted = true;
    in.queue = &queue;
    in.queue_frame = 100 - age;
    const json j = ExportUiStatusJson(in, Now(100));
    if (age == 3) {
      // Compares the whole document, so a leftover key such as "frame" or "header" in a closed
      // block fails the test.
      EXPECT_EQ(j, json::parse(R"({"menu_item": null, "open": false, "queue": {"open": false}})")) << j.dump();
      continue;
    }
    EXPECT_EQ(j["menu_item"], json::array({10.0, 2.0, 80.0, 22.0}));
    EXPECT_TRUE(j["open"]);
    // The frame in which the record was drawn, not the current one: for age 2 this is 98.
    EXPECT_EQ(j["frame"], 100 - age);
    EXPECT_EQ(j["source_line"], "clip.mov · 1001–1048");
    EXPECT_EQ(j["queue"]["header"], "Exports · 1 running");
    EXPECT_EQ(j["queue"]["close"], json::array({950.0, 50.0, 978.0, 78.0}));
    ASSERT_EQ(j["queue"]["rows"].size(), 1u);
    // A whole-object comparison, so a new key in a queue row must be added here as well.
    EXPECT_EQ(j["queue"]["rows"][0], json({{"id", 3},
                                           {"state", "running"},
                                           {"name", "a.mov · dailies_prores_lt"},
                                           {"meta", "4 / 10"},
                                           {"action", "Cancel"},
                                           {"action_enabled", true},
                                           {"action_rect", {900.0, 108.0, 980.0, 134.0}},
                                           {"note", "Exporting"},
                                           {"row", {508.0, 100.0, 992.0, 160.0}},
                                           {"bar", nullptr}}));
  }
}

// The records carry the current frame, so age cannot be what closes them. The cases are: drawn but
// not wanted, wanted but marked as not shown, and wanted with no record at all.
TEST(ExportUiStatus, WantedClosedOrNotDrawnIsNotOpen) {
  const ExportOutput dialog = Drawn();
  ExportOutput hidden = Drawn();
  hidden.visible = false;
  const ExportQueueOutput queue = DrawnQueue();
  ExportQueueOutput undrawn = DrawnQueue();
  undrawn.drawn = false;
  const struct {
    bool dialog_wanted;
    const ExportOutput* dialog;
    bool queue_wanted;
    const ExportQueueOutput* queue;
  } cases[] = {{false, &dialog, false, &queue}, {true, &hidden, true, &undrawn}, {true, nullptr, true, nullptr}};
  for (const auto& c : cases) {
    ExportUiRecords in;
    in.dialog_wanted = c.dialog_wanted;
    in.dialog = c.dialog;
    in.dialog_frame = 50;
    in.queue_wanted = c.queue_wanted;
    in.queue = c.queue;
    in.queue_frame = 50;
    EXPECT_EQ(ExportUiStatusJson(in, Now(50)),
              json::parse(R"({"menu_item": null, "open": false, "queue": {"open": false}})"));
  }
}

// "footer_visible" with its half-pixel tolerance, "preset" null without a
// name, "export_enabled" from the blocker alone, "kevo" only for kvfx and
// no "watermark" key unless the row was drawn.
TEST(ExportWindowStatus, BlockTable) {
  // The work area ends at 720. A footer bottom of 720.4 is within half a pixel and counts as
  // visible, 720.6 does not, and an undrawn footer is not visible even at 650.
  const struct {
    float footer_bottom;
    bool footer_drawn;
    const char* preset;
    const char* blocker;
    ExportFormat format;
    bool watermark_row;
    bool footer_visible;
  } cases[] = {
      {650.0f, true, "", "", ExportFormat::Png, false, true},
      {720.4f, true, "jpg_review", "Choose where to save.", ExportFormat::Kvfx, false, true},
      {720.6f, true, "", "", ExportFormat::Mov, true, false},
      {650.0f, false, "", "", ExportFormat::Png, false, false},
  };
  for (const auto& c : cases) {
    ExportOutput o = Drawn();
    o.footer.max.y = c.footer_bottom;
    // Keeps the footers in the table inside the window, so that the result turns on the footer's
    // bottom edge and its drawn flag.
    o.window.max.y = 800;
    o.footer.drawn = c.footer_drawn;
    o.preset = c.preset;
    o.blocker = c.blocker;
    o.job.format = c.format;
    o.job.compression = "lossless";
    o.kevo_shown = c.format == ExportFormat::Kvfx;
    o.watermark_shown = c.watermark_row;
    // Set in every case, to show that being allowed does not add the "watermark" key; the drawn
    // row does.
    o.watermark_allowed = true;
    // The record is three frames older than now and still gives a full block. The age check
    // belongs to the callers of this function, not to the function itself.
    const json j = ExportWindowStatusJson(o, 77, Now(80));
    EXPECT_EQ(j["footer_visible"], c.footer_visible) << c.footer_bottom;
    // Both arms are json on purpose. With bare values the result would be a const char*, and a
    // null pointer is not a JSON null.
    EXPECT_EQ(j["preset"], *c.preset ? json(c.preset) : json(nullptr));
    EXPECT_EQ(j["preset_label"], "Custom");
    EXPECT_EQ(j["export_enabled"], std::string(c.blocker).empty());
    EXPECT_EQ(j["blocker"], c.blocker);
    EXPECT_EQ(j["frame"], 77);
    EXPECT_DOUBLE_EQ(j["dpi_scale"].get<double>(), 1.5);
    EXPECT_EQ(j["work_area"], json::array({0.0, 20.0, 1000.0, 720.0}));
    // Taken from window_size. The window rectangle, now running from 50 to 800, would give 750.
    EXPECT_EQ(j["height"], 600.0);
    EXPECT_EQ(j["scope"], "clip");
    EXPECT_EQ(j["job"]["format"], ExportFormatKey(c.format));
    EXPECT_EQ(j.contains("watermark"), c.watermark_row);
    if (c.format == ExportFormat::Kvfx) {
      ASSERT_TRUE(j["kevo"].is_object());
      // Fixes the number of keys in the block, though just two are compared by value.
      EXPECT_EQ(j["kevo"].size(), 15u);
      EXPECT_EQ(j["kevo"]["profile"], "Lossless");
      EXPECT_EQ(j["kevo"]["warning"], nullptr);
    } else {
      EXPECT_TRUE(j["kevo"].is_null());
    }
  }
}

TEST(ExportWindowStatus, DrawnPartsAsRecorded) {
  ExportOutput o = Drawn();
  o.whole_playlist = true;
  o.size_choice = 7;
  o.range_mode = 1;
  o.encoder_note = "Encoded by NVENC";
  o.encoder_note_warning = true;
  o.has_format_options = true;
  o.format_options_open = true;
  o.format_options_summary = "q90";
  // The undrawn segment must stay in the list as null; dropping it would shift the index of those
  // after it.
  o.colour_segments = {Rect(1, 1, 2, 2), ExportUiRect{}};
  const json j = ExportWindowStatusJson(o, 5, Now(5));
  EXPECT_EQ(j["scope"], "playlist");
  EXPECT_EQ(j["size"]["choice"], "custom");
  EXPECT_EQ(j["range"]["mode"], "whole_clip");
  // The note has text but no rectangle was recorded, so the object is present with a null "rect".
  EXPECT_EQ(j["encoder_note"], json({{"text", "Encoded by NVENC"}, {"warning", true}, {"rect", nullptr}}));
  EXPECT_EQ(j["format_options"], json({{"open", true}, {"summary", "q90"}, {"rect", nullptr}}));
  EXPECT_EQ(j["colour"]["segments"], json::array({json::array({1.0, 1.0, 2.0, 2.0}), nullptr}));
  // A list of name and rectangle pairs becomes one object keyed by name.
  EXPECT_EQ(j["toggles"], json({{"burn_in", {1.0, 2.0, 3.0, 4.0}}, {"hardware", nullptr}}));
  EXPECT_EQ(j["groups"], json::array({{{"title", "REVIEW"},
                                       {"presets", {{{"name", "jpg_review"}, {"rect", {110.0, 80.0, 300.0, 120.0}}}}}}}));
  EXPECT_EQ(j["save_to"]["parts"],
            json::array({{{"text", "out/"}, {"token", false}}, {{"text", "<clip>"}, {"token", true}}}));
  EXPECT_EQ(j["buttons"]["export"], nullptr);
  // A fresh record: no note and no format options drawn.
  const json fresh = ExportWindowStatusJson(ExportOutput{}, 0, Now(0));
  // Without a note the whole member is null, rather than an object with empty fields.
  EXPECT_TRUE(fresh["encoder_note"].is_null());
  EXPECT_TRUE(fresh["format_options"].is_null());
  EXPECT_EQ(fresh["size"]["choice"], "source");
  EXPECT_EQ(fresh["range"]["mode"], "in_out");
}

namespace {

// Walks the watermark window through its conditions: form open, output drawn, and a frame less
// than three old. The arguments after the two records are the drawn frame, the card index and the
// current frame.
TEST(ExportTabWindowsStatus, WatermarkWindowWhileOpenAndRecent) {
  WatermarkWindowForm form;
  form.open = true;
  form.allowed = false;
  form.watermark.position = kWatermarkTiled;
  WatermarkWindowOutput o;
  o.drawn = true;
  o.window = Rect(300, 100, 840, 830);
  // The nine cells share one rectangle because only their number is checked.
  o.cells.assign(9, Rect(1, 2, 3, 4));
  o.tokens = {{"recipient", Rect(5, 6, 7, 8)}, {"date", ExportUiRect{}}};
  o.marks = {Rect(10, 10, 20, 15)};
  o.preview_text = "Recipient";
  o.opacity_text = "55 %";
  o.size_text = "3 % of height";

  const json open = WatermarkWindowStatusJson(form, o, 40, 2, 42);
  EXPECT_EQ(open.size(), 20u) << open.dump();
  EXPECT_EQ(open["open"], true);
  EXPECT_EQ(open["card"], 2);
  EXPECT_EQ(open["allowed"], false);
  EXPECT_EQ(open["watermark"]["position"], "tiled");
  EXPECT_EQ(open["window"], json({300, 100, 840, 830}));
  EXPECT_TRUE(open["toggle"].is_null()) << "not drawn";
  EXPECT_EQ(open["cells"].size(), 9u);
  EXPECT_EQ(open["tokens"][0], json({{"token", "recipient"}, {"rect", {5, 6, 7, 8}}}));
  EXPECT_TRUE(open["tokens"][1]["rect"].is_null());
  EXPECT_EQ(open["marks"], json::array({{10, 10, 20, 15}}));
  EXPECT_EQ(open["size_text"], "3 % of height");
  // Frame -1 at frame 0 is one frame old, so the window still counts as open, and a card index of
  // -1 is passed through unchanged.
  EXPECT_EQ(WatermarkWindowStatusJson(form, o, -1, -1, 0)["card"], -1);

  const json closed = {{"open", false}};
  EXPECT_EQ(WatermarkWindowStatusJson(form, o, 39, 2, 42), closed) << "three frames old";
  o.drawn = false;
  EXPECT_EQ(WatermarkWindowStatusJson(form, o, 42, 2, 42), closed);
  // Restored before the form is closed, so that each of the last two checks fails on one condition
  // alone.
  o.drawn = true;
  form.open = false;
  EXPECT_EQ(WatermarkWindowStatusJson(form, o, 42, 2, 42), closed);
}

TEST(ExportTabWindowsStatus, OutputSettingsIsTheExportWindowBlockWithItsIndex) {
  const ExportOutput o = Drawn();
  const json j = ExportOutputSettingsStatusJson(true, o, 10, 1, Now(12));
  const json window = ExportWindowStatusJson(o, 10, Now(12));
  // Two more keys than the window block, namely "open" and "index". If the window block ever had a
  // key of either name, the sum would no longer fit.
  EXPECT_EQ(j.size(), window.size() + 2);
  for (auto it = window.begin(); it != window.end(); ++it) EXPECT_EQ(j[it.key()], it.value()) << it.key();
  EXPECT_EQ(j["open"], true);
  EXPECT_EQ(j["index"], 1);

  const json closed = {{"open", false}};
  // Drawn at 10, so frame 12 is still recent and 13 is not. The next two checks keep frame 12 and
  // close the window through the flag and through a record that was not shown.
  EXPECT_EQ(ExportOutputSettingsStatusJson(true, o, 10, 1, Now(13)), closed);
  EXPECT_EQ(ExportOutputSettingsStatusJson(false, o, 10, 1, Now(12)), closed);
  EXPECT_EQ(ExportOutputSettingsStatusJson(true, ExportOutput{}, 10, 1, Now(12)), closed);
}

}  // namespace

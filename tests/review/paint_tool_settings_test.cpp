// The "paint_tools" block: per-tool settings, the paint bar's remembered
// state and the presets, with every clamp and default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/log.h"
#include "review/paint_bar_layout.h"
#include "review/paint_tool_settings.h"

using nlohmann::json;

namespace {

// Checks the reading and writing of tool settings, bar extras and presets as JSON, mostly through
// tables of inputs and expected results. Fallback() gives defaults unlike the values the tables
// ask for, so a field that was read can be told from one that kept its default. DrawOf() sends one
// value through the reader as the draw tool and hands back that slot. Later tests write state out
// and read it again, to show that the round trip changes only alpha and unset colours.
PaintToolSettings Fallback() {
  PaintToolSettings f;
  f.color[0] = 0.9f;
  f.color[1] = 0.8f;
  f.color[2] = 0.7f;
  f.color[3] = 0.5f;  // the reader gives alpha 1 whatever the default says
  f.colorSet = false;
  f.size = 7;
  f.opacity = 0.75f;
  f.softness = 0.125f;
  return f;
}

// Starts from a fresh state on each call, so no row of a table can see the values read for the row
// before.
PaintToolSettings DrawOf(const json& draw) {
  PaintToolSettingsState st;
  PaintToolSettingsFromJson(st, {{"draw", draw}}, Fallback());
  return st.tools[kPaintSlotDraw];
}

}  // namespace

TEST(PaintToolSettingsJson, ToolNumbersAreClampedOrKeepTheDefault) {
  // Size is held to 1..100, opacity and softness to 0..1: 500 becomes 100, 0 becomes 1 and an
  // opacity of -1 becomes 0. A value of the wrong kind, such as the string "0.5" or true, is not
  // converted; the field keeps the fallback's 7, 0.75 or 0.125.
  const struct {
    const char* what;
    json draw;
    float size, opacity, softness;
  } cases[] = {
      {"size above", {{"size", 500}}, 100, 0.75f, 0.125f},
      {"size zero", {{"size", 0}}, 1, 0.75f, 0.125f},
      {"opacity below", {{"opacity", -1}}, 7, 0, 0.125f},
      {"softness string", {{"softness", "0.5"}}, 7, 0.75f, 0.125f},
      {"softness above", {{"softness", 1.5}}, 7, 0.75f, 1},
      {"integer kinds", {{"size", 12}, {"opacity", 1}, {"softness", 0}}, 12, 1, 0},
      {"booleans are not numbers", {{"size", true}, {"opacity", false}}, 7, 0.75f, 0.125f},
      {"in range", {{"size", 33.5}, {"opacity", 0.25}, {"softness", 0.5}}, 33.5f, 0.25f, 0.5f},
      {"draw not an object", json::array({1, 2}), 7, 0.75f, 0.125f},
  };
  for (const auto& c : cases) {
    const PaintToolSettings t = DrawOf(c.draw);
    EXPECT_FLOAT_EQ(t.size, c.size) << c.what;
    EXPECT_FLOAT_EQ(t.opacity, c.opacity) << c.what;
    EXPECT_FLOAT_EQ(t.softness, c.softness) << c.what;
    EXPECT_FALSE(t.colorSet) << c.what;
    EXPECT_FLOAT_EQ(t.color[3], 1.0f) << c.what;
  }
}

TEST(PaintToolSettingsJson, ColourTakenOnlyFromThreeOrFourNumbers) {
  // The array is taken whole or not at all: one string among the numbers leaves all three default
  // channels in place. Accepted channels are clamped to 0..1, so 2, -1, 0.5 reads as 1, 0, 0.5,
  // and a fourth number is ignored.
  const struct {
    const char* what;
    json color;
    bool set;
    float r, g, b;
  } cases[] = {
      {"clamped three", {2, -1, 0.5}, true, 1, 0, 0.5f},
      {"four, alpha dropped", {0.1, 0.2, 0.3, 0.4}, true, 0.1f, 0.2f, 0.3f},
      {"two", {0.1, 0.2}, false, 0.9f, 0.8f, 0.7f},
      {"five", {0.1, 0.2, 0.3, 0.4, 0.5}, false, 0.9f, 0.8f, 0.7f},
      {"a string inside", {0.1, "x", 0.3}, false, 0.9f, 0.8f, 0.7f},
      {"integers", {1, 0, 1}, true, 1, 0, 1},
      {"an object", {{"r", 1}}, false, 0.9f, 0.8f, 0.7f},
  };
  for (const auto& c : cases) {
    const PaintToolSettings t = DrawOf({{"color", c.color}});
    EXPECT_EQ(t.colorSet, c.set) << c.what;
    EXPECT_FLOAT_EQ(t.color[0], c.r) << c.what;
    EXPECT_FLOAT_EQ(t.color[1], c.g) << c.what;
    EXPECT_FLOAT_EQ(t.color[2], c.b) << c.what;
    EXPECT_FLOAT_EQ(t.color[3], 1.0f) << c.what;
  }
}

TEST(PaintToolSettingsJson, EveryToolFromItsOwnKeyAndDefaultsForTheRest) {
  PaintToolSettingsState st;
  st.liveTool = 2;
  st.showingStroke = true;
  st.shownStroke = 5;
  PaintToolSettingsFromJson(st, {{"text", {{"size", 40}}}, {"shape", {{"opacity", 0.2}}}, {"Arrow", {{"size", 90}}}},
                            Fallback());
  EXPECT_FLOAT_EQ(st.tools[kPaintSlotDraw].size, 7);
  EXPECT_FLOAT_EQ(st.tools[kPaintSlotText].size, 40);
  EXPECT_FLOAT_EQ(st.tools[kPaintSlotArrow].size, 7);  // key names match exactly
  EXPECT_FLOAT_EQ(st.tools[kPaintSlotShape].opacity, 0.2f);
  // The observer's fields are left as they were.
  EXPECT_EQ(st.liveTool, 2);
  EXPECT_TRUE(st.showingStroke);
  EXPECT_EQ(st.shownStroke, 5);

  // Not an object: every tool is the default, with alpha 1.
  PaintToolSettingsFromJson(st, "nonsense", Fallback());
  // The text size was 40 after the first read, so finding 7 here shows that a bad block replaces
  // old values and does not merely skip them.
  for (const PaintToolSettings& t : st.tools) {
    EXPECT_FLOAT_EQ(t.size, 7);
    EXPECT_FLOAT_EQ(t.color[0], 0.9f);
    EXPECT_FLOAT_EQ(t.color[3], 1.0f);
  }
}

TEST(PaintToolSettingsJson, WritesWidenedFloatsAndColourOnlyWhenSet) {
  PaintToolSettingsState st;
  st.tools[kPaintSlotDraw].size = 12;
  st.tools[kPaintSlotDraw].opacity = 0.3f;
  st.tools[kPaintSlotDraw].colorSet = true;
  st.tools[kPaintSlotDraw].color[0] = 1;
  st.tools[kPaintSlotDraw].color[3] = 1;
  const json j = PaintToolSettingsToJson(st);
  ASSERT_EQ(j.size(), 4u);
  for (const char* k : {"draw", "text", "arrow", "shape"}) ASSERT_TRUE(j.contains(k)) << k;
  // 0.3f is not the double 0.3: widened, it is 0.30000001192092896, and the writer must pass that
  // on unrounded so that reading it back gives the same float.
  EXPECT_EQ(j["draw"]["opacity"].get<double>(), 0.30000001192092896);
  EXPECT_EQ(j["draw"]["color"], json::array({1.0, 0.0, 0.0, 1.0}));
  EXPECT_FALSE(j["text"].contains("color"));
  // Size, opacity and softness; leaving the colour key out is how colorSet false is stored.
  EXPECT_EQ(j["text"].size(), 3u);
}

TEST(PaintBarExtrasJson, ToolShapeKindAndEraser) {
  // Tool names map to numbers in the order draw 0, text 1, arrow 2, shape 3, and square and circle
  // to 0 and 1. Names match case exactly, and an unknown or mistyped one gives 0. The eraser size
  // is clamped to 1..100, but eraserSizeSet turns true only when a number was there; otherwise the
  // size stays 0.
  const struct {
    const char* what;
    json in;
    std::uint32_t tool, shape;
    float eraser;
    bool set;
  } cases[] = {
      {"all given", {{"tool", "arrow"}, {"shape_kind", "circle"}, {"eraser", {{"size", 20}}}}, 2, 1, 20, true},
      {"capital S", {{"tool", "Shape"}}, 0, 0, 0, false},
      {"text", {{"tool", "text"}}, 1, 0, 0, false},
      {"shape", {{"tool", "shape"}, {"shape_kind", "square"}}, 3, 0, 0, false},
      {"circle in capitals", {{"shape_kind", "CIRCLE"}}, 0, 0, 0, false},
      {"eraser too small", {{"eraser", {{"size", 0.5}}}}, 0, 0, 1, true},
      {"eraser too large", {{"eraser", {{"size", 1000}}}}, 0, 0, 100, true},
      {"eraser empty", {{"eraser", json::object()}}, 0, 0, 0, false},
      {"eraser size a string", {{"eraser", {{"size", "5"}}}}, 0, 0, 0, false},
      {"eraser a number", {{"eraser", 5}}, 0, 0, 0, false},
      {"tool a number", {{"tool", 2}}, 0, 0, 0, false},
      {"not an object", json::array(), 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    const PaintBarExtras e = PaintBarExtrasFromJson(c.in);
    EXPECT_EQ(e.tool, c.tool) << c.what;
    EXPECT_EQ(e.shapeKind, c.shape) << c.what;
    EXPECT_FLOAT_EQ(e.eraserSize, c.eraser) << c.what;
    EXPECT_EQ(e.eraserSizeSet, c.set) << c.what;
  }
}

TEST(PaintBarKeptJson, WritesToolNamesShapeKindAndEraserOnlyWhenSet) {
  PaintBarKept k;
  k.tool = 3;
  k.shapeKind = 1;
  json j = PaintBarKeptToJson(k);
  EXPECT_EQ(j["tool"], "shape");
  EXPECT_EQ(j["shape_kind"], "circle");
  EXPECT_FALSE(j.contains("eraser"));
  EXPECT_FALSE(j.contains("presets"));
  k.tool = 9;  // out of range
  k.shapeKind = 7;
  k.eraserSizeSet = true;
  k.eraserSize = 42.5f;
  j = PaintBarKeptToJson(k);
  // A number with no name is written as the name for 0, which the reader accepts.
  EXPECT_EQ(j["tool"], "draw");
  EXPECT_EQ(j["shape_kind"], "square");
  EXPECT_EQ(j["eraser"], json({{"size", 42.5}}));
}

TEST(PaintBarKeptJson, WrittenThenReadGivesTheSameState) {
  PaintBarKept k;
  // Slots 1 and 3 stay unset, so their zeros must not come back. The alpha of 0.4 in slot 0 shows
  // that a saved alpha is replaced by 1.
  const float colours[4][4] = {{1, 0, 0, 0.4f}, {0, 0, 0, 0}, {0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0}};
  for (int i = 0; i < kPaintToolSlots; ++i) {
    k.tools[i].size = 10.0f + i;
    k.tools[i].opacity = 0.1f * (i + 1);
    k.tools[i].softness = 0.3f;
    k.tools[i].colorSet = i % 2 == 0;
    for (int c = 0; c < 4; ++c) k.tools[i].color[c] = colours[i][c];
  }
  k.tool = 2;
  k.shapeKind = 1;
  k.eraserSize = 17;
  k.eraserSizeSet = true;
  // Going through real text also tests that the printed numbers parse back to the same floats,
  // which the comparison below needs exactly.
  const json text = json::parse(PaintBarKeptToJson(k).dump());

  PaintToolSettingsState st;
  PaintToolSettingsFromJson(st, text, Fallback());
  const PaintBarExtras e = PaintBarExtrasFromJson(text);
  const PaintToolSettings fb = Fallback();
  for (int i = 0; i < kPaintToolSlots; ++i) {
    PaintToolSettings want = k.tools[i];
    if (!want.colorSet) std::copy(fb.color, fb.color + 4, want.color);  // unset: the reader's default
    want.color[3] = 1;  // alpha always 1
    EXPECT_EQ(st.tools[i], want) << "tool " << i;
  }
  EXPECT_EQ(e.tool, 2u);
  EXPECT_EQ(e.shapeKind, 1u);
  EXPECT_EQ(e.eraserSize, 17);
  EXPECT_TRUE(e.eraserSizeSet);
}

TEST(PaintBarPresetsJson, ReadsAtMost32UniqueWellFormedPresets) {
  json list = json::array();
  for (int i = 0; i < 40; ++i)
    list.push_back({{"name", "Preset " + std::to_string(i)}, {"bar", {{"draw", {{"size", i + 1}}}}}});
  std::vector<PaintBarPreset> got = PaintBarPresetsFromJson(list, Fallback());
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got.front().name, "Preset 0");
  EXPECT_EQ(got.back().name, "Preset 31");
  // Preset 31 was given size 31 + 1, so the first 32 are kept in order and the last 8 dropped.
  EXPECT_FLOAT_EQ(got.back().bar.tools[kPaintSlotDraw].size, 32);

  const json mixed = json::array({
      {{"name", " Red "}, {"bar", {{"tool", "text"}, {"eraser", {{"size", 8}}}}}},
      {{"name", "Red"}, {"bar", {{"tool", "arrow"}}}},          // same name after trimming: the first wins
      {{"name", "Array bar"}, {"bar", json::array()}},          // skipped
      {{"name", 12}, {"bar", json::object()}},                  // skipped
      {{"name", "   "}, {"bar", json::object()}},               // empty name: skipped
      {{"name", "No bar"}},                                     // skipped
      "not an object",                                          // skipped
      {{"name", "red"}, {"bar", {{"shape_kind", "circle"}}}},   // another case is another name
  });
  // Static, so that the lambda can use it without a capture; it then outlives the test, hence the
  // clear() for a repeated run in one process.
  static std::vector<std::string> lines;
  lines.clear();
  logdetail::SetConsoleSink([](std::string&& line, bool, const char*) {
    if (line.find("[Paint] preset ") != std::string::npos) lines.push_back(std::move(line));
  });
  got = PaintBarPresetsFromJson(mixed, Fallback());
  // The sink is removed before the next ASSERT, which returns from the test at once on failure and
  // would leave the sink in place for later tests.
  logdetail::SetConsoleSink(nullptr);
  // One line for each preset left out, naming it and why.
  ASSERT_EQ(lines.size(), 6u);
  // The numbers count the array's entries from 1, so the second "Red" is 2. The first and last
  // entries are kept, which leaves 2 to 7 for the six lines.
  const char* why[] = {"2 of \"paint_tools\" is left out: its name \"Red\" is taken", "3 of", "4 of", "5 of",
                       "6 of \"paint_tools\" is left out: it has no \"bar\"", "7 of \"paint_tools\" is left out: it is not"};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(why[i]), std::string::npos) << lines[i];
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "Red");
  EXPECT_EQ(got[0].bar.tool, 1u);
  EXPECT_TRUE(got[0].bar.eraserSizeSet);
  EXPECT_FLOAT_EQ(got[0].bar.eraserSize, 8);
  EXPECT_FLOAT_EQ(got[0].bar.tools[kPaintSlotDraw].size, 7);  // the caller's default
  EXPECT_EQ(got[1].name, "red");
  EXPECT_EQ(got[1].bar.shapeKind, 1u);
  EXPECT_TRUE(PaintBarPresetsFromJson(json::object(), Fallback()).empty());

  // Written and read again, in order.
  const json written = PaintBarPresetsToJson(got);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["name"], "Red");
  EXPECT_EQ(written[0]["bar"]["tool"], "text");
  const std::vector<PaintBarPreset> again = PaintBarPresetsFromJson(written, Fallback());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].name, "red");
  EXPECT_EQ(again[1].bar.shapeKind, 1u);
  // A second round trip yields the same JSON, so saving a loaded list does not alter it.
  EXPECT_EQ(PaintBarPresetsToJson(again), written);
}

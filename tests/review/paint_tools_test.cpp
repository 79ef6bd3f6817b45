// The drawing tools' settings: pen widths over sample sequences, the slots
// and the eraser's memory across tool changes, text mirroring, loading
// "paint_tools" and the delayed save.
#include <gtest/gtest.h>

#include "review/paint_tools.h"

using nlohmann::json;

namespace {

// Runs PaintTools frame by frame with hand-set tool, time and button state. Loaded() reads a
// config and follows it once; Frame() then plays one more frame, reporting the tool before the
// settings in the same order. A test edits t.brush between frames and checks where the edit ends
// up: in the tool's slot, in the eraser's memory, or nowhere. Time is an argument, so the save
// delay is tested without waiting. The pen width filter is tested on its own.
const float kStart[4] = {0.9f, 0.2f, 0.1f, 1.0f};

// Loaded, followed once with the brush, as the player starts.
PaintTools Loaded(const json& block = json(), int tool = kToolBrush) {
  PaintTools t;
  json config = json::object();
  // A null block leaves the key out of the config altogether, which is how the defaults are
  // tested.
  if (!block.is_null()) config["paint_tools"] = block;
  LoadPaintToolSettings(t, config, json(), tool, kStart);
  ObservePaintToolChange(t, tool, true);
  ObservePaintToolSettings(t, tool, true, kStart, {}, 0.0, false);
  return t;
}

// One frame with `tool` active.
PaintSaveDecision Frame(PaintTools& t, int tool, double now = 0.0, bool held = false,
                        const PaintSelectedText& sel = {}) {
  ObservePaintToolChange(t, tool, true);
  return ObservePaintToolSettings(t, tool, true, kStart, sel, now, held);
}

}  // namespace

TEST(PenBrushWidth, SampleSequences) {
  struct Sample {
    bool pressure;  // the pen touches and reports pressure
    float p;
    bool down, restart;
    float want;
  };
  // Each new width is the mean of the previous one and the width for the pressure now: 0.2 gives
  // 0.369, then 0.5 (alone 0.635) gives (0.369 + 0.635) / 2 = 0.502, then 0.9 (alone 0.932) gives
  // 0.717. A restart or a release drops the previous width, so the 0.9 after the lift gives 0.932
  // in full. A pressure that is not a number counts as full, and others are held to 0..1.
  const struct {
    const char* name;
    std::vector<Sample> samples;
  } cases[] = {
      {"first point at 0.5", {{true, 0.5f, true, true, 0.635f}}},
      {"1 then 0 halves towards a tenth", {{true, 1.0f, true, true, 1.0f}, {true, 0.0f, true, false, 0.55f}}},
      {"restart forgets the filter", {{true, 1.0f, true, true, 1.0f}, {true, 0.0f, true, true, 0.1f}}},
      {"no pen gives -1", {{false, 0.0f, true, true, -1.0f}, {false, 0.0f, true, false, -1.0f}}},
      {"lost contact keeps the width while held",
       {{true, 0.2f, true, true, 0.369f}, {false, 0.0f, true, false, 0.369f}, {false, 0.0f, false, false, -1.0f},
        {true, 0.9f, true, false, 0.932f}}},
      {"nonsense pressures", {{true, NAN, true, true, 1.0f}, {true, -3.0f, true, true, 0.1f}, {true, 7.0f, true, true, 1.0f}}},
      {"0.2 0.5 0.9", {{true, 0.2f, true, true, 0.369f}, {true, 0.5f, true, false, 0.502f}, {true, 0.9f, true, false, 0.717f}}},
  };
  for (const auto& c : cases) {
    PenWidthFilter f;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const Sample& s = c.samples[i];
      const float got = PenBrushWidth(f, s.pressure, s.p, s.down, s.restart);
      EXPECT_NEAR(got, s.want, 1e-6) << c.name << " sample " << i;
      EXPECT_EQ(f.last, got);
    }
  }
}

TEST(PaintTools, NoBlockGivesWhiteSlotsAndTheStartColour) {
  PaintTools t = Loaded();
  for (const auto& slot : t.settings.tools) {
    EXPECT_FALSE(slot.colorSet);
    EXPECT_FLOAT_EQ(slot.size, 10.0f / 3.0f);
    EXPECT_EQ(slot.opacity, 1.0f);
    EXPECT_EQ(slot.softness, 0.0f);
  }
  EXPECT_EQ(t.settings.liveTool, 0);
  EXPECT_EQ(t.shapeType, 0);
  EXPECT_EQ(t.brush.color[0], kStart[0]);
  EXPECT_EQ(t.brush.color[1], kStart[1]);
  // Ten seconds is far past the half-second delay, so a change noted during loading would be saved
  // here.
  EXPECT_FALSE(Frame(t, kToolBrush, 10.0).save) << "loading never causes a save";
}

TEST(PaintTools, SlotsFollowTheToolAndKeepTheirChanges) {
  PaintTools t = Loaded();
  t.brush.size = 12.0f;
  t.brush.color[0] = 0.0f;
  t.brush.colorSet = true;
  // The edits are followed for one frame before the tool changes, so they are in the draw slot by
  // then.
  Frame(t, kToolBrush);
  Frame(t, kToolArrow);
  EXPECT_FLOAT_EQ(t.brush.size, 10.0f / 3.0f) << "the arrow has its own memory";
  EXPECT_FALSE(t.brush.colorSet);
  EXPECT_EQ(t.brush.color[0], kStart[0]);
  t.brush.size = 40.0f;
  Frame(t, kToolArrow);
  // The laser has no slot, so the arrow's 40 stays in the brush.
  Frame(t, kToolLaser);
  EXPECT_FLOAT_EQ(t.brush.size, 40.0f);
  Frame(t, kToolBrush);
  EXPECT_FLOAT_EQ(t.brush.size, 12.0f);
  EXPECT_TRUE(t.brush.colorSet);
  EXPECT_EQ(t.brush.color[0], 0.0f);
  Frame(t, kToolArrow);
  EXPECT_FLOAT_EQ(t.brush.size, 40.0f);
  EXPECT_FLOAT_EQ(t.settings.tools[kPaintSlotDraw].size, 12.0f);
  // A colour taken with the picker lands in the last drawing tool.
  Frame(t, kToolPicker);
  t.brush.color[1] = 0.5f;
  t.brush.colorSet = true;
  Frame(t, kToolPicker);
  EXPECT_TRUE(t.settings.tools[kPaintSlotArrow].colorSet);
  EXPECT_EQ(t.settings.tools[kPaintSlotArrow].color[1], 0.5f);
}

TEST(PaintTools, TheEraserKeepsItsOwnSize) {
  PaintTools t = Loaded(json{{"eraser", {{"size", 30}}}});
  t.brush.size = 8.0f;
  t.brush.opacity = 0.5f;
  Frame(t, kToolBrush);
  Frame(t, kToolEraser);
  // Only the size is swapped for the eraser; the opacity carries over from the brush.
  EXPECT_FLOAT_EQ(t.brush.size, 30.0f);
  EXPECT_FLOAT_EQ(t.brush.opacity, 0.5f);
  EXPECT_FLOAT_EQ(t.settings.tools[kPaintSlotDraw].size, 8.0f) << "the eraser's size never enters a slot";
  EXPECT_EQ(t.previousActiveTool, kToolBrush);
  t.brush.size = 45.0f;
  Frame(t, kToolEraser);
  Frame(t, kToolBrush);
  EXPECT_FLOAT_EQ(t.brush.size, 8.0f);
  EXPECT_FLOAT_EQ(t.brush.opacity, 0.5f);
  EXPECT_FLOAT_EQ(t.memory.eraserSize, 45.0f);
  const json kept = PaintToolSettingsForProfile(t, kToolBrush, true);
  EXPECT_EQ(kept["eraser"]["size"], 45.0);
  EXPECT_EQ(kept["draw"]["size"], 8.0);
}

TEST(PaintTools, LaserAtLoadTakesTheSavedToolAndReturnsToIt) {
  PaintTools t = Loaded(json{{"tool", "arrow"}, {"arrow", {{"size", 25}}}, {"shape_kind", "circle"}}, kToolLaser);
  EXPECT_EQ(t.settings.liveTool, kToolArrow);
  EXPECT_EQ(t.previousActiveTool, kToolArrow);
  EXPECT_EQ(t.oneLineBrushTool, kToolArrow);
  EXPECT_EQ(t.shapeType, 1);
  EXPECT_FLOAT_EQ(t.brush.size, 25.0f);
}

TEST(PaintTools, ASelectedTextShowsItsOwnValuesWithoutTouchingTheSlot) {
  PaintTools t = Loaded();
  Frame(t, kToolText);
  AnnotationStroke red;
  red.type = 1;
  red.color[0] = 1.0f;
  red.color[3] = 1.0f;
  red.size = 40.0f;
  // The second frame is the one that matters: by then the brush holds the stroke's 40, which must
  // not be mistaken for an edit and stored in the text slot.
  for (int i = 0; i < 2; ++i) Frame(t, kToolText, 0.0, false, {3, &red});
  EXPECT_FLOAT_EQ(t.brush.size, 40.0f);
  EXPECT_EQ(t.brush.color[1], 0.0f);
  EXPECT_TRUE(t.settings.showingStroke);
  EXPECT_FLOAT_EQ(t.settings.tools[kPaintSlotText].size, 10.0f / 3.0f);
  Frame(t, kToolText);
  EXPECT_FLOAT_EQ(t.brush.size, 10.0f / 3.0f);
  EXPECT_EQ(t.brush.color[1], kStart[1]);
  // A text drawn with the slot's own values changes nothing.
  AnnotationStroke same = red;
  std::copy(kStart, kStart + 4, same.color);
  same.size = 10.0f / 3.0f;
  Frame(t, kToolText, 0.0, false, {5, &same});
  EXPECT_FALSE(t.settings.showingStroke);
}

TEST(PaintTools, AChangeIsSavedHalfASecondAfterTheLastOneAndNeverWhileHeld) {
  PaintTools t = Loaded();
  // A three-second slider drag: the value changes every frame, button held.
  double now = 1.0;
  for (int i = 0; i < 180; ++i, now += 1.0 / 60.0) {
    // Sizes run from 4 to 4 + 179 * 0.1 = 21.9, the value the slot must still hold at the end.
    t.brush.size = 4.0f + static_cast<float>(i) * 0.1f;
    EXPECT_FALSE(Frame(t, kToolBrush, now, true).save);
  }
  // The loop steps the time once more after its last frame, so the last change lies one frame
  // back.
  const double last_change = now - 1.0 / 60.0;
  PaintSaveDecision d = Frame(t, kToolBrush, now, false);
  EXPECT_FALSE(d.save);
  // The delay runs from the last change, not from the release of the button.
  EXPECT_NEAR(d.wakeAt, last_change + 0.5, 1e-9);
  d = Frame(t, kToolBrush, last_change + 0.5, false);
  EXPECT_TRUE(d.save);
  EXPECT_FALSE(Frame(t, kToolBrush, last_change + 5.0, false).save) << "saved once";
  // A colour that follows the start colour is no change.
  const float other[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  EXPECT_FALSE(ObservePaintToolSettings(t, kToolBrush, true, other, {}, 100.0, false).save);
  // The brush has no colour of its own, so it takes the new start colour's blue of 1 without a
  // save falling due.
  EXPECT_EQ(t.brush.color[2], 1.0f);
  // Another seat driving: nothing follows.
  t.brush.size = 77.0f;
  EXPECT_FALSE(ObservePaintToolSettings(t, kToolBrush, false, kStart, {}, 200.0, false).save);
  EXPECT_FLOAT_EQ(t.settings.tools[kPaintSlotDraw].size, 21.9f);
}

// The stroke model: equality, the frame tag, the stroke JSON both ways (and
// what earlier builds wrote), authors, the export summary and the merge of a
// media's drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "review/annotation.h"

using nlohmann::json;

namespace {

// Builds the base stroke of these tests: opaque red with one point at the default width 1.0 and
// one at 0.5, so a written stroke shows both a point without "w" and one with it. All other
// members keep their defaults, which lets a test change just the one it is about.
AnnotationStroke Line(float x0, float x1) {
  AnnotationStroke s;
  s.points = {{x0, 0.25f, 1.0f}, {x1, 0.75f, 0.5f}};
  s.color[0] = 1.0f;
  s.color[3] = 1.0f;
  return s;
}

// Works on a copy, so the stroke passed in stays unsigned and can serve as the other side of a
// comparison. An rgb of -1 stands for a name without a colour; 0 is black, a real colour.
AnnotationStroke Signed(AnnotationStroke s, const std::string& name, int32_t rgb) {
  s.author = {name, rgb};
  return s;
}

// Parentheses matter here: with braces, nlohmann::json may take the value as an initializer list
// and wrap it in an array.
json Written(const AnnotationStroke& s) { return json(s); }

// Starts from a default stroke and lets the exceptions of from_json pass through, which the tests
// of unreadable values depend on.
AnnotationStroke Read(const json& j) {
  AnnotationStroke s;
  from_json(j, s);
  return s;
}

// Some of these defaults double as "not set" in the JSON: a hold of 1, a width of 1.0 and an
// author colour of -1 are left out when written. Changing one changes what existing drawings mean
// when the key is absent.
TEST(StrokeModel, DefaultStrokeHoldsItsDefaults) {
  const AnnotationStroke s;
  EXPECT_EQ(s.size, 5.0f);
  EXPECT_EQ(s.font_idx, 1);
  EXPECT_EQ(s.hold, 1);
  EXPECT_EQ(s.author.rgb, -1);
  EXPECT_TRUE(s.author.name.empty());
  EXPECT_EQ(s.track, 0);
  EXPECT_EQ(s.type, 0);
  EXPECT_FALSE(s.proposed);
  for (float c : s.color) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(StrokePoint().w, 1.0f);
}

// The standard only promises that a moved-from std::string is valid, not that it is empty, so the
// emptied texts are checked here and not taken for granted.
TEST(StrokeModel, MovingEmptiesPointsAndTexts) {
  AnnotationStroke a = Signed(Line(0.1f, 0.2f), "Ann", 0x102030);
  a.text = "t";
  a.version = "v2";
  a.hold = 4;
  AnnotationStroke b = std::move(a);
  EXPECT_EQ(b.points.size(), 2u);
  EXPECT_EQ(b.author.name, "Ann");
  EXPECT_EQ(b.hold, 4);
  EXPECT_TRUE(a.points.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_TRUE(a.text.empty());
  EXPECT_TRUE(a.version.empty());
  EXPECT_TRUE(a.author.name.empty());
}

// Three differences do not make another drawing: the proposed flag, a hold of 1 against any other
// hold, and no author against some author. The relation is therefore not transitive: holds 3 and
// 12 both match a hold of 1 but not each other. A caller must not group strokes by chaining
// matches.
TEST(StrokeModel, SameStrokeCases) {
  const AnnotationStroke base = Line(0.1f, 0.4f);
  // Copies the base for each case, so the two sides differ in exactly the member the lambda
  // changes.
  auto with = [&](auto change) {
    AnnotationStroke s = base;
    change(s);
    return s;
  };
  // NaN never equals itself, so two strokes with the same NaN width count as different, even
  // though their members were set identically.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct Case {
    const char* what;
    AnnotationStroke a, b;
    bool same;
  } cases[] = {
      {"a copy", base, base, true},
      {"only proposed differs", base, with([](AnnotationStroke& s) { s.proposed = true; }), true},
      {"hold 1 against 12", base, with([](AnnotationStroke& s) { s.hold = 12; }), true},
      {"hold 3 against 12", with([](AnnotationStroke& s) { s.hold = 3; }), with([](AnnotationStroke& s) { s.hold = 12; }),
       false},
      {"unsigned against signed", base, Signed(base, "Ann", 0xff0000), true},
      {"same name, colour against none", Signed(base, "Ann", -1), Signed(base, "Ann", 0xff0000), false},
      {"other names", Signed(base, "Ann", 1), Signed(base, "Bo", 1), false},
      {"a NaN width", with([&](AnnotationStroke& s) { s.points[0].w = nan; }),
       with([&](AnnotationStroke& s) { s.points[0].w = nan; }), false},
      {"one point moved", base, with([](AnnotationStroke& s) { s.points[1].x += 1e-6f; }), false},
      {"a point more", base, with([](AnnotationStroke& s) { s.points.push_back({}); }), false},
      {"alpha", base, with([](AnnotationStroke& s) { s.color[3] = 0.5f; }), false},
      {"feather", base, with([](AnnotationStroke& s) { s.feather = 0.5f; }), false},
      {"shape kind", base, with([](AnnotationStroke& s) { s.shape_type = 1; }), false},
      {"text", base, with([](AnnotationStroke& s) { s.text = "x"; }), false},
      {"bold", base, with([](AnnotationStroke& s) { s.is_bold = true; }), false},
      {"alignment", base, with([](AnnotationStroke& s) { s.alignment = 2; }), false},
      {"track", base, with([](AnnotationStroke& s) { s.track = 1; }), false},
      {"version", base, with([](AnnotationStroke& s) { s.version = "v1"; }), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameStroke(c.a, c.b), c.same) << c.what;
    // The exceptions for hold and author have a set and an unset side, so each case is also run
    // with the strokes swapped to show that the order does not matter.
    EXPECT_EQ(SameStroke(c.b, c.a), c.same) << c.what << " (turned round)";
  }
}

// The tag takes the first stroke of each track, writes the track letter and then the version if
// there is one, and joins the two parts with a bar.
TEST(StrokeModel, AnnotatedFrameTag) {
  auto on = [](int track, const std::string& version) {
    AnnotationStroke s;
    s.track = track;
    s.version = version;
    return s;
  };
  EXPECT_EQ(AnnotatedFrameTag({}), "");
  EXPECT_EQ(AnnotatedFrameTag({on(0, "alpha"), on(1, "beta")}), "A alpha | B beta");
  EXPECT_EQ(AnnotatedFrameTag({on(1, "")}), "B");
  // The first stroke has no version, and the search does not go on to the "v2" of the second.
  EXPECT_EQ(AnnotatedFrameTag({on(0, ""), on(0, "v2")}), "A") << "only the first stroke of a track counts";
  // The B stroke comes first in the list, yet A leads the tag: the parts are ordered by track and
  // not by stroke.
  EXPECT_EQ(AnnotatedFrameTag({on(1, "v9"), on(7, "v1")}), "A v1 | B v9") << "any track but 1 is A";
}

// nlohmann::json keeps object keys sorted, so the whole text can be compared. Only author, hold,
// proposed and a point's "w" are left out at their defaults; the other keys are written even when
// nothing was changed.
TEST(StrokeJson, WritesSortedKeysAndOnlyWhatDiffersFromTheDefaults) {
  // 0.5 is exact in binary and 0.3f is not, so the second x comes out as 0.30000001192092896.
  // Coordinates are written unrounded, unlike widths, and so read back to the same float.
  AnnotationStroke s = Line(0.5f, 0.3f);
  s.points[0].w = 1.0f;
  s.points[1].w = 0.25f;
  EXPECT_EQ(Written(s).dump(),
            R"({"alignment":0,"color":[1.0,0.0,0.0,1.0],"feather":0.0,"font_idx":1,"is_bold":false,"is_italic":false,)"
            R"("points":[{"x":0.5,"y":0.25},{"w":0.25,"x":0.30000001192092896,"y":0.75}],"shape_type":0,"size":5.0,)"
            R"("text":"","track":"A","type":0,"version":""})");
  s.hold = 2;
  s.proposed = true;
  s.track = 1;
  // Colour 0 must still be written as "#000000"; a test for non-zero in place of non-negative
  // would lose black.
  s.author = {"Ann", 0};
  const json j = Written(s);
  EXPECT_EQ(j["hold"], 2);
  EXPECT_EQ(j["proposed"], true);
  EXPECT_EQ(j["track"], "B");
  EXPECT_EQ(j["author"].dump(), R"({"name":"Ann","rgb":"#000000"})");
  s.author.rgb = -1;
  EXPECT_EQ(Written(s)["author"].dump(), R"({"name":"Ann"})");
  // Going back to the defaults must remove the keys again, not write them as false and 1.
  s.proposed = false;
  s.hold = 1;
  EXPECT_FALSE(Written(s).contains("proposed"));
  EXPECT_FALSE(Written(s).contains("hold"));
}

// Widths are limited to 0.1 to 1.0 and rounded to three decimals. Whether "w" is left out is
// decided by the width before that: 0.9996 rounds to 1.0 and 1.5 is cut to 1.0, but both are still
// written.
TEST(StrokeJson, WidthWrittenClampedAndRounded) {
  const struct {
    float w;
    const char* text;  // the point's "w" as written, "" for none
  } cases[] = {{1.0f, ""},
               {0.12345f, "0.123"},
               {0.05f, "0.1"},
               {0.1f, "0.1"},
               {1.5f, "1.0"},
               {std::numeric_limits<float>::quiet_NaN(), "1.0"},
               {std::numeric_limits<float>::infinity(), "1.0"},
               {0.9996f, "1.0"},
               {0.5556f, "0.556"}};
  for (const auto& c : cases) {
    const json p = StrokePoint{0.0f, 0.0f, c.w};
    if (c.text[0] == 0) {
      EXPECT_FALSE(p.contains("w")) << c.w;
    } else {
      ASSERT_TRUE(p.contains("w")) << c.w;
      EXPECT_EQ(p["w"].dump(), c.text) << c.w;
    }
  }
}

// Reading applies the same limits and rounding again, so a file with 0.05 gives 0.1 and one with
// 0.1234 gives 0.123. Integers count as numbers; a string or a boolean gives the default 1.0 and
// does not throw.
TEST(StrokeJson, WidthRead) {
  const struct {
    json w;
    float expected;
  } cases[] = {{-3, 0.1f}, {1.7, 1.0f}, {2.5, 1.0f}, {"0.5", 1.0f}, {0.05, 0.1f}, {0.1234, 0.123f},
               {2, 1.0f},  {0, 0.1f},   {true, 1.0f}, {0.5, 0.5f}};
  for (const auto& c : cases) {
    StrokePoint p;
    from_json(json{{"x", 0}, {"y", 0}, {"w", c.w}}, p);
    EXPECT_FLOAT_EQ(p.w, c.expected) << c.w.dump();
  }
  // A point object without any keys is accepted and gives x 0 and width 1.0.
  StrokePoint p;
  from_json(json::object(), p);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.w, 1.0f);
}

// For track, hold, proposed and version a wrong type or value falls back to the default and leaves
// the rest of the stroke readable. A hold outside 1 to 999 becomes 1 and is not clamped, so 1000
// gives 1. The rows with 1u and 2u matter because nlohmann::json stores signed and unsigned
// integers as different types, and parsing text yields unsigned ones for non-negative numbers.
TEST(StrokeJson, LenientKeysTakeTheirDefaults) {
  const struct {
    const char* key;
    json value;
    int track, hold;
    bool proposed;
    const char* version;
  } cases[] = {
      {"track", "b", 1, 1, false, ""},       {"track", "B", 1, 1, false, ""},   {"track", 1, 1, 1, false, ""},
      {"track", 1u, 1, 1, false, ""},        {"track", 1.0, 0, 1, false, ""},   {"track", true, 0, 1, false, ""},
      {"track", "A", 0, 1, false, ""},       {"track", 2, 0, 1, false, ""},     {"hold", 1, 0, 1, false, ""},
      {"hold", 999, 0, 999, false, ""},      {"hold", 1000, 0, 1, false, ""},   {"hold", -5, 0, 1, false, ""},
      {"hold", 3.0, 0, 1, false, ""},        {"hold", 2u, 0, 2, false, ""},     {"hold", "4", 0, 1, false, ""},
      {"proposed", true, 0, 1, true, ""},    {"proposed", 1, 0, 1, false, ""},  {"version", "v3", 0, 1, false, "v3"},
      {"version", 3, 0, 1, false, ""},
  };
  for (const auto& c : cases) {
    // Starts from a complete valid stroke and replaces one key, so a failure points at that key
    // alone.
    json j = Written(Line(0.1f, 0.2f));
    j[c.key] = c.value;
    const AnnotationStroke s = Read(j);
    EXPECT_EQ(s.track, c.track) << c.key << " " << c.value.dump();
    EXPECT_EQ(s.hold, c.hold) << c.key << " " << c.value.dump();
    EXPECT_EQ(s.proposed, c.proposed) << c.key << " " << c.value.dump();
    EXPECT_EQ(s.version, c.version) << c.key << " " << c.value.dump();
  }
}

// Unlike the lenient keys, these throw on a wrong type. Numbers still convert among themselves,
// and a boolean passes as a size, but the two flags insist on real booleans. A null is not the
// same as an absent key: a null feather throws. The track row is here to show that even an object
// there does not spoil the stroke.
TEST(StrokeJson, ValuesThatMakeAStrokeUnreadable) {
  const struct {
    const char* key;
    json value;
    bool readable;
  } cases[] = {
      {"color", {1, 0, 0}, false},       {"color", {1, 0, 0, 0.5, 9}, true}, {"color", "red", false},
      {"points", "bad", false},          {"points", {1, 2}, false},          {"points", {{{"x", "1"}}}, false},
      {"size", "big", false},            {"size", true, true},               {"feather", json(), false},
      {"type", "brush", false},          {"type", 2.7, true},                {"shape_type", json::array(), false},
      {"font_idx", "1", false},          {"alignment", json::object(), false}, {"text", 5, false},
      {"is_bold", 1, false},             {"is_italic", "no", false},         {"track", json::object(), true},
  };
  for (const auto& c : cases) {
    json j = Written(Line(0.1f, 0.2f));
    j[c.key] = c.value;
    bool readable = true;
    try {
      Read(j);
    } catch (const json::exception&) {
      readable = false;
    }
    EXPECT_EQ(readable, c.readable) << c.key << " " << c.value.dump();
  }
  EXPECT_THROW(Read(json::array()), json::type_error);
  EXPECT_THROW(StrokesFromJson(json::object()), json::type_error);
  // A colour needs at least four numbers; a fifth is ignored and must not shift the first four.
  json five = Written(Line(0.1f, 0.2f));
  five["color"] = {0.25, 0.5, 0.75, 1.0, 9.0};
  EXPECT_EQ(Read(five).color[2], 0.75f);
  json cut = Written(Line(0.1f, 0.2f));
  cut["type"] = 2.7;
  EXPECT_EQ(Read(cut).type, 2) << "a float read as an integer is truncated";
}

TEST(StrokeJson, AbsentKeysReadAsDefaults) {
  const AnnotationStroke s = Read(json::object());
  EXPECT_TRUE(SameStroke(s, AnnotationStroke()));
  // SameStroke lets a hold of 1 match any hold and no author match any author, so it cannot prove
  // these two defaults; they are checked directly.
  EXPECT_EQ(s.hold, 1);
  EXPECT_EQ(s.author.rgb, -1);
}

// A bad name drops the whole author, a valid colour included, as in the 129-byte case; a bad
// colour drops only the colour. The limit of 128 counts bytes and not characters.
TEST(StrokeAuthor, NamesAndColoursRead) {
  const std::string long_name(129, 'a');
  const struct {
    const char* what;
    json author;
    std::string name;
    int32_t rgb;
  } cases[] = {
      {"name and colour", {{"name", "Ann"}, {"rgb", "#a1B2c3"}}, "Ann", 0xa1b2c3},
      {"name only", {{"name", "Ann"}}, "Ann", -1},
      {"bad digit keeps the name", {{"name", "Ann"}, {"rgb", "#a1b2cg"}}, "Ann", -1},
      {"short colour", {{"name", "Ann"}, {"rgb", "#fff"}}, "Ann", -1},
      {"colour not a string", {{"name", "Ann"}, {"rgb", 255}}, "Ann", -1},
      {"128 bytes", {{"name", std::string(128, 'a')}}, std::string(128, 'a'), -1},
      {"129 bytes", {{"name", long_name}, {"rgb", "#ffffff"}}, "", -1},
      {"only spaces", {{"name", "   "}}, "", -1},
      {"a tab", {{"name", "An\tn"}}, "", -1},
      {"a right-to-left override", {{"name", "An\xE2\x80\xAEn"}}, "", -1},
      {"invalid UTF-8", {{"name", std::string("An\xFFn")}}, "", -1},
      {"U+FFFD", {{"name", "An\xEF\xBF\xBDn"}}, "", -1},
      {"a C1 control", {{"name", "An\xC2\x85n"}}, "", -1},
      {"name not a string", {{"name", 5}}, "", -1},
      {"no name", {{"rgb", "#ffffff"}}, "", -1},
      {"not an object", "Ann", "", -1},
  };
  for (const auto& c : cases) {
    const PaintAuthor::Author a = PaintAuthor::FromStrokeJson({{"author", c.author}});
    EXPECT_EQ(a.name, c.name) << c.what;
    EXPECT_EQ(a.rgb, c.rgb) << c.what;
  }
  EXPECT_EQ(PaintAuthor::RgbText(0x0a0b0c), "#0a0b0c");
  // Only the low 24 bits are printed, so the text is six digits long whatever the high byte holds.
  EXPECT_EQ(PaintAuthor::RgbText(0x7f123456), "#123456");
  EXPECT_EQ(PaintAuthor::ToJson({"Ann", 0}).dump(), R"({"name":"Ann","rgb":"#000000"})");
}

// The older form has points as arrays of x, y and width, a single "kind", a plain string as author
// and "media_version". Width 0.33333 is rounded to 0.333 as in the current form.
TEST(StrokeJson, EarlierBuildsStrokesRead) {
  const json old = json::parse(R"({"points": [[0.125, 0.25, 1.0], [0.5, 0.75, 0.33333]],
      "color": [0.0, 0.0, 1.0, 1.0], "size": 3.0, "feather": 0.0, "kind": 4, "track": 1,
      "author": "Bo", "media_version": "v003"})");
  const AnnotationStroke s = Read(old);
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[0].x, 0.125f);
  EXPECT_EQ(s.points[0].w, 1.0f);
  EXPECT_FLOAT_EQ(s.points[1].w, 0.333f);
  EXPECT_EQ(s.type, 3);
  EXPECT_EQ(s.shape_type, 1);
  EXPECT_EQ(s.track, 1);
  EXPECT_EQ(s.version, "v003");
  EXPECT_EQ(s.author.name, "Bo");
  EXPECT_EQ(s.author.rgb, -1);
  // Writing always uses the current keys, so an old stroke is converted once it is saved, and its
  // full-width point loses the "w".
  const json back = Written(s);
  EXPECT_FALSE(back.contains("kind"));
  EXPECT_FALSE(back.contains("media_version"));
  EXPECT_EQ(back["author"]["name"], "Bo");
  EXPECT_EQ(back["points"][0].dump(), R"({"x":0.125,"y":0.25})");

  // Kinds 0 to 3 map straight to the type with shape 0; kind 4 is type 3 with shape 1.
  const struct {
    int kind, type, shape;
  } kinds[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 3, 1}};
  for (const auto& k : kinds) {
    const AnnotationStroke r = Read({{"kind", k.kind}});
    EXPECT_EQ(r.type, k.type) << k.kind;
    EXPECT_EQ(r.shape_type, k.shape) << k.kind;
  }
  // When both are present on a text, "text_size" wins over "size": 24 and not 2.
  const AnnotationStroke text = Read({{"kind", 1}, {"text", "fix"}, {"text_size", 24.0}, {"size", 2.0}});
  EXPECT_EQ(text.size, 24.0f) << "a text's height was kept apart";
  EXPECT_EQ(Read({{"kind", 0}, {"author", std::string("a\tb")}}).author.name, "") << "the name checks hold";
  // The old array form has no defaults for coordinates, in contrast to an empty point object,
  // which reads as 0.
  EXPECT_THROW(Read({{"points", {{0.5}}}}), json::exception) << "a point needs x and y";
}

// The result is a fragment that begins with a comma, to be appended inside a JSON object that
// already has a key; with nothing to say it is empty, so no stray comma is left. Ann signs two
// strokes, once without a colour, and is listed once with the colour. Holds 1, 4 and 2 give 4.
TEST(PaintAuthorExport, FrameKeys) {
  AnnotationStroke a = Signed(Line(0.1f, 0.2f), "Ann", 0x00ff00);
  AnnotationStroke b = Signed(Line(0.3f, 0.4f), "Ann", -1);
  AnnotationStroke c = Line(0.5f, 0.6f);
  b.hold = 4;
  c.hold = 2;
  EXPECT_EQ(PaintAuthor::ExportFrameKeys({a, b, c}), R"(, "authors": [{"name":"Ann","rgb":"#00ff00"}], "hold": 4)");
  EXPECT_EQ(PaintAuthor::ExportFrameKeys({}), "");
  c.proposed = true;
  // A hold of 0 is left out just like the default 1.
  c.hold = 0;
  EXPECT_EQ(PaintAuthor::ExportFrameKeys({c}), R"(, "proposed": true)");
  // Authors are listed in the order of their strokes, not by name: Bo comes before Ann.
  const AnnotationStroke d = Signed(Line(0.1f, 0.2f), "Bo", -1);
  EXPECT_EQ(PaintAuthor::ExportFrameKeys({d, a}), R"(, "authors": [{"name":"Bo"},{"name":"Ann","rgb":"#00ff00"}])");
}

// Local repairs a name where the reader would reject it: forbidden characters are taken out and
// the rest is kept. An empty result, or a name equal to the excluded one, gives no author and no
// colour either.
TEST(PaintAuthorLocal, Cases) {
  const std::string three = "\xE2\x82\xAC";  // one three-byte character
  std::string forty_three;
  // 43 characters of three bytes make 129 bytes, one over the limit. Cutting at byte 128 would
  // split the last character, so 42 whole ones remain, which is 126 bytes.
  for (int i = 0; i < 43; ++i) forty_three += three;
  const struct {
    const char* what;
    std::string name;
    int32_t colour;
    std::string excluded, want;
    int32_t rgb;
  } cases[] = {
      {"empty name", "", 0xff0000, "", "", -1},
      {"the login name", "ann", 0xff0000, "ann", "", -1},
      {"a name", "Ann Lee", 0x123456, "ann", "Ann Lee", 0x123456},
      {"only spaces", "   ", 1, "", "", -1},
      {"spaces kept around", "  Ann ", 1, "", "  Ann ", 1},
      {"a tab removed", "An\tn", 1, "", "Ann", 1},
      {"an override removed", "An\xE2\x80\xAEn", 1, "", "Ann", 1},
      {"a stray byte removed", "An\xFFn", 1, "", "Ann", 1},
      {"a cut sequence dropped", "An\xE2\x82n", 1, "", "Ann", 1},
      {"U+FFFD removed", "An\xEF\xBF\xBDn", 1, "", "Ann", 1},
      {"colour's high bits", "Ann", 0x7f00ff00, "", "Ann", 0x00ff00},
      {"no colour", "Ann", -5, "", "Ann", -1},
      {"200 letters", std::string(200, 'x'), 1, "", std::string(128, 'x'), 1},
      {"43 three-byte characters", forty_three, 1, "", forty_three.substr(0, 126), 1},
      {"last character at 127", std::string(127, 'x') + three, 1, "", std::string(127, 'x'), 1},
      {"only controls", "\t\n", 1, "", "", -1},
  };
  for (const auto& c : cases) {
    const PaintAuthor::Author a = PaintAuthor::Local(c.name, c.colour, c.excluded);
    EXPECT_EQ(a.name, c.want) << c.what;
    EXPECT_EQ(a.rgb, c.rgb) << c.what;
    // What Local makes passes the reader's checks.
    if (!a.name.empty()) {
      EXPECT_EQ(PaintAuthor::FromStrokeJson({{"author", PaintAuthor::ToJson(a)}}).name, a.name) << c.what;
    }
  }
}

TEST(PaintAuthorLocal, NameColourAndPacking) {
  EXPECT_EQ(PaintAuthor::NameColour(""), 0x42d4f4);
  // FNV-1a of "a" is 0xe40c292c: index 4 of the palette.
  EXPECT_EQ(PaintAuthor::NameColour("a"), 0xf58231);
  EXPECT_EQ(PaintAuthor::NameColour("Ann Lee"), PaintAuthor::NameColour(std::string("Ann Lee")));
  // 0.5 * 255 is 127.5 and gives 0x80, so channels are rounded and not truncated to 0x7f.
  EXPECT_EQ(PaintAuthor::PackColour(1.0f, 0.0f, 0.5f), 0xff0080);
  // Channels are clamped first: -1 becomes 0, 2 becomes 0xff, and 0.2 * 255 is 51, or 0x33.
  EXPECT_EQ(PaintAuthor::PackColour(-1.0f, 2.0f, 0.2f), 0x00ff33);
  EXPECT_EQ(PaintAuthor::PackColour(std::nanf(""), 0.0f, 0.0f), 0);
}

TEST(MergeMediaStrokes, NoDuplicatesAndCompletesWhatIsThere) {
  const AnnotationStroke s = Line(0.1f, 0.2f);
  FrameAnnotationMap src, dst;
  src[3].strokes = {s, s};
  src[4].strokes = {};
  MergeMediaStrokes(dst, src);
  ASSERT_EQ(dst.count(3), 1u);
  EXPECT_EQ(dst[3].strokes.size(), 1u) << "a stroke twice in the source comes once";
  // Uses count because dst[4] would create the very entry this checks for.
  EXPECT_EQ(dst.count(4), 0u) << "an empty source frame adds nothing";
  MergeMediaStrokes(dst, src);
  EXPECT_EQ(dst[3].strokes.size(), 1u) << "merging again changes nothing";

  // The same drawing, now signed and with a hold, must complete the stroke already there and not
  // be added beside it. This works because SameStroke accepts an unset author and a hold of 1 as a
  // match.
  FrameAnnotationMap signed_src;
  AnnotationStroke signed_held = Signed(s, "Ann", 0x112233);
  signed_held.hold = 7;
  signed_src[3].strokes = {signed_held};
  // One undo entry is put in beforehand, so the later size of 1 shows that the merge neither adds
  // a step nor clears the stack.
  dst[3].undo_stack.push_back({});
  MergeMediaStrokes(dst, signed_src);
  ASSERT_EQ(dst[3].strokes.size(), 1u);
  EXPECT_EQ(dst[3].strokes[0].author.name, "Ann");
  EXPECT_EQ(dst[3].strokes[0].author.rgb, 0x112233);
  EXPECT_EQ(dst[3].strokes[0].hold, 7);
  EXPECT_EQ(dst[3].undo_stack.size(), 1u) << "the merge is not an undo step";

  // The reverse case: the target already has a hold and lacks only the author. The source's hold
  // of 1 means unset and must not overwrite the 5.
  FrameAnnotationMap held;
  held[3].strokes = {s};
  held[3].strokes[0].hold = 5;
  FrameAnnotationMap signed_once;
  signed_once[3].strokes = {Signed(s, "Ann", 0x112233)};
  MergeMediaStrokes(held, signed_once);
  ASSERT_EQ(held[3].strokes.size(), 1u);
  EXPECT_EQ(held[3].strokes[0].author.name, "Ann");
  EXPECT_EQ(held[3].strokes[0].hold, 5) << "hold 5 is kept";

  // SameStroke ignores the proposed flag, so only a direct check shows that it arrives with the
  // copied stroke.
  AnnotationStroke proposed = Line(0.7f, 0.8f);
  proposed.proposed = true;
  FrameAnnotationMap other;
  other[9].strokes = {proposed};
  MergeMediaStrokes(dst, other);
  ASSERT_EQ(dst[9].strokes.size(), 1u);
  EXPECT_TRUE(dst[9].strokes[0].proposed) << "every member is copied";
}

// Random strokes written and read back are the same drawing, and written
// again give the same text.
TEST(StrokeJson, RandomStrokesSurviveWritingAndReading) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other values elsewhere.
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Widths are drawn in whole thousandths from 0.1 to 1.0. Anything finer or outside would be
  // changed by the writer, and the strokes would no longer match.
  std::uniform_int_distribution<int> small(0, 4), thousandths(100, 1000), points(0, 6), holds(0, 1200);
  const std::vector<std::string> names = {"", "Ann", "Bo \xC3\xA9", "  x  ", std::string(128, 'n'), "a\tb"};
  const std::vector<std::string> texts = {"", "fix the edge", "\xE2\x82\xAC 12", "line\nbreak"};
  for (int n = 0; n < 500; ++n) {
    AnnotationStroke s;
    // The loop draws its count once, from 0 to 6, so empty strokes occur too. The x values run
    // from -0.5 to 1.5, since coordinates outside 0 to 1 must survive unclamped.
    for (int k = points(rng); k > 0; --k)
      s.points.push_back({unit(rng) * 2 - 0.5f, unit(rng), static_cast<float>(thousandths(rng) / 1000.0)});
    for (float& c : s.color) c = unit(rng);
    s.size = unit(rng) * 100;
    s.feather = unit(rng);
    s.type = small(rng) % 4;
    s.shape_type = small(rng) % 2;
    s.text = texts[static_cast<size_t>(small(rng)) % texts.size()];
    s.font_idx = small(rng);
    s.is_bold = small(rng) % 2;
    s.is_italic = small(rng) % 2;
    s.alignment = small(rng) % 4;
    s.track = small(rng) % 2;
    s.version = small(rng) % 2 ? "v" + std::to_string(n) : "";
    // The name goes through Local first, because the reader would drop "a\tb" whole. The largest
    // colour, 499 * 997 = 497503, fits in 24 bits.
    s.author = PaintAuthor::Local(names[static_cast<size_t>(n) % names.size()], small(rng) ? n * 997 : -1, "");
    // The reader turns a hold outside 1 to 999 into 1, so the draw is clamped; going up to 1200
    // makes the upper end come up often.
    s.hold = std::clamp(holds(rng), 1, 999);
    s.proposed = small(rng) == 0;
    const std::string text = json(s).dump();
    const AnnotationStroke back = Read(json::parse(text));
    EXPECT_TRUE(SameStroke(s, back)) << text;
    // SameStroke ignores proposed and forgives a hold of 1, so both are compared on their own. The
    // text comparison below also catches a lost author, which SameStroke would let pass.
    EXPECT_EQ(back.proposed, s.proposed) << text;
    EXPECT_EQ(back.hold, s.hold) << text;
    EXPECT_EQ(json(back).dump(), text);
  }
}

}  // namespace

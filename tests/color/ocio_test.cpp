// OCIO configurations, their summary and refusals on real and broken files,
// the display request, the bridge, the CPU twins against OCIO's own
// ocioconvert on the same image, and the shader composition.
#include "color/cpu_grade.h"
#include "color/ocio_config.h"
#include "color/ocio_display.h"
#include "color/ocio_scrub.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace OcioConfigLogic;
using namespace OcioDisplayLogic;

namespace {

// The small config, the one most tests here load. Its name is also what the label checks expect to
// find.
const std::string kCg = std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";
const std::string kStudio = std::string(VP_FIXTURES) + "/ocio/studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";

// The folder may exist from an earlier run; create_directories accepts that, so each caller can
// ask for it again.
std::string TempDir() {
  std::string d = std::string(VP_BINARY_DIR) + "/tests/color_ocio";
  fs::create_directories(d);
  return d;
}

// Writes a test file and returns its path. Binary mode keeps the bytes as given, and the temporary
// stream closes at the end of its statement, so the file is complete before anyone loads it.
std::string Write(const std::string& name, const std::string& text) {
  std::string p = TempDir() + "/" + name;
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

OcioChoice File(const std::string& p) { return {OcioSource::File, p}; }

TEST(OcioChoice, ProblemsLabelsAndJson) {
  struct Case {
    OcioChoice c;
    std::string problem;
  } cases[] = {
      {{OcioSource::None, ""}, "no config chosen"},
      {{static_cast<OcioSource>(7), ""}, "unknown config source"},
      {File(""), "the config path is empty"},
      {File("/a/b.OCIO"), ""},
      {File("/a/b.OcioZ"), ""},
      {File(".ocio"), ""},
      {File("/a/b.ocio.bak"), "not an OCIO config (a .ocio or .ocioz file)"},
      {File(std::string(4091, 'a') + ".ocio"), ""},
      {File(std::string(4092, 'a') + ".ocio"), "the config path is too long"},
      {File(std::string("a\0b.ocio", 8)), "the config path holds a NUL character"},
      {{OcioSource::Builtin, "ocio://"}, "a built-in config name starts with ocio://"},
      {{OcioSource::Builtin, "ocio://" + std::string(249, 'a')}, ""},
      {{OcioSource::Builtin, "ocio://" + std::string(250, 'a')}, "the built-in config name is too long"},
      {{OcioSource::Builtin, "ocio://a b"}, "the built-in config name holds a character OCIO does not use"},
  };
  // The value is cut to 30 characters to keep a failure message readable for the rows with
  // thousands.
  for (const Case& c : cases) EXPECT_EQ(OcioChoiceProblem(c.c), c.problem) << c.c.value.substr(0, 30);
  EXPECT_EQ(OcioChoiceLabel({OcioSource::Builtin, "ocio://cg"}), "cg (OCIO built-in)");
  EXPECT_EQ(OcioChoiceLabel({OcioSource::Builtin, "cg"}), "cg");
  // Backslashes separate folders on every platform, because a session may come from another one.
  EXPECT_EQ(OcioChoiceLabel(File("C:\\x\\studio.ocio")), "studio.ocio");
  EXPECT_EQ(OcioChoiceLabel({}), "built-in colors");
  // Only the first line of the detail is kept, and its trailing dots and spaces are trimmed. When
  // nothing remains, the colon is left out as well.
  EXPECT_EQ(OcioLoadError("it is not valid", "bad thing. . \nsecond"), "it is not valid: bad thing");
  EXPECT_EQ(OcioLoadError("it is not valid", ". . "), "it is not valid");
  // The detail is limited to 300 characters: of 301, the first 297 stay and three dots fill the
  // rest.
  EXPECT_EQ(OcioLoadError("p", std::string(301, 'x')), "p: " + std::string(297, 'x') + "...");
  OcioConfigSummary s;
  s.colorSpaces = {"a"};
  s.looks = {"l1", "l2"};
  EXPECT_EQ(OcioCountsText(s), "1 color space, 0 displays, 0 views, 2 looks");
  std::string problem;
  // Null stands for no stored preference, which is a default choice and not a problem.
  EXPECT_EQ(OcioChoiceFromJson(nullptr, &problem), OcioChoice{});
  EXPECT_EQ(problem, "");
  OcioChoiceFromJson({{"source", "builtin"}, {"name", "ocio://a b"}}, &problem);
  EXPECT_EQ(problem, "ocio_config: the built-in config name holds a character OCIO does not use");
  OcioChoiceFromJson({{"source", "file"}}, &problem);
  EXPECT_EQ(problem, "ocio_config has no path");
  OcioChoiceFromJson(nlohmann::json::array(), &problem);
  EXPECT_EQ(problem, "ocio_config is not an object");
  EXPECT_EQ(OcioChoiceFromJson(OcioChoiceToJson(File("/x/y.ocio")), &problem), File("/x/y.ocio"));
  EXPECT_TRUE(OcioChoiceToJson({}).is_null());
  OcioState st;
  st.active = true;
  st.loadingRequest = 3;
  st.generation = 5;
  st.lastRequest = 3;
  // Going back to built-in colours clears the pending request and raises generation from 5 to 6,
  // but keeps lastRequest at 3. If the number went back, a later load could get the number of one
  // still running, and the old result would be taken for the new one.
  OcioUseBuiltIn(st);
  EXPECT_FALSE(st.active);
  EXPECT_EQ(st.loadingRequest, 0u);
  EXPECT_EQ(st.generation, 6u);
  EXPECT_EQ(st.lastRequest, 3u);
  EXPECT_EQ(OcioSystemInfoLabel(st), "none (built-in color pipeline)");
}

TEST(OcioConfig, RealConfigsLoadAndSummarise) {
  OcioLoadResult r = LoadOcioConfig(File(kCg), 1);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.request, 1u);
  ASSERT_TRUE(r.config);
  const OcioConfigSummary& s = r.summary;
  EXPECT_EQ(s.majorVersion, 2);
  EXPECT_FALSE(s.colorSpaces.empty());
  auto at = std::find(s.colorSpaces.begin(), s.colorSpaces.end(), "ACEScg");
  ASSERT_NE(at, s.colorSpaces.end());
  // twins runs parallel to colorSpaces, so the position found in one list is the index into the
  // other.
  EXPECT_EQ(s.twins[at - s.colorSpaces.begin()], 0);
  EXPECT_EQ(s.defaultDisplay, "sRGB - Display");
  EXPECT_FALSE(s.defaultView.empty());
  // The config has ACEScg itself, so the bridge uses it directly and needs no detour through
  // ACES2065-1.
  OcioBridge b = ChooseOcioBridge(s);
  EXPECT_EQ(b.space, "ACEScg");
  EXPECT_FALSE(b.viaAces2065);
  OcioFileRule rule = OcioFileRuleFor(r.config, "/shots/a.exr");
  EXPECT_EQ(rule.colorSpace, "ACES2065-1");
  // The path matched no rule of its own and got its space from the default rule, which a caller
  // may want to treat as a weaker answer.
  EXPECT_TRUE(rule.onlyDefaultRule);
  EXPECT_EQ(OcioFileRuleFor(nullptr, "/x").colorSpace, "");
  OcioLoadResult studio = LoadOcioConfig(File(kStudio), 2);
  ASSERT_TRUE(studio.ok) << studio.error;
  EXPECT_GT(studio.summary.colorSpaces.size(), s.colorSpaces.size());
  // OcioSystemInfoLabel reads the state and not the load result, so the fields are filled by hand
  // and reset right after.
  g_ocio.active = true;
  g_ocio.activeChoice = File(kCg);
  g_ocio.summary = s;
  EXPECT_NE(OcioSystemInfoLabel(g_ocio).find("cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"), std::string::npos);
  OcioUseBuiltIn(g_ocio);
}

// Each refusal must start with a fixed sentence and must not show the folder the file lies in. The
// checks compare beginnings only, because text from OCIO or the name of the config can follow.
TEST(OcioConfig, BrokenConfigsAreRefusedWithASentence) {
  fs::create_directories(TempDir() + "/folder.ocio");
  std::string big = TempDir() + "/big.ocio";
  {
    // The inner scope closes the stream, so the whole file is on disk before the loader measures
    // it.
    std::ofstream out(big, std::ios::binary);
    out << "ocio_profile_version: 2\n";
    // 20 shifted left by 20 is 20,971,520 bytes, above the limit of 16 MiB. The content is a
    // comment in YAML, so size is the only ground for refusal.
    out << std::string(20u << 20, '#');
  }
  std::string yaml = Write("broken.ocio", "ocio_profile_version: 2\nroles: [unclosed\n");
  // A config that parses, but whose single colour space is also listed as inactive. It passes the
  // reading step and is refused for having nothing to offer.
  std::string inactive = Write("inactive.ocio",
                               "ocio_profile_version: 2\nroles:\n  default: lin\n"
                               "displays:\n  d:\n    - !<View> {name: v, colorspace: lin}\n"
                               "inactive_colorspaces: [lin]\n"
                               "colorspaces:\n  - !<ColorSpace>\n    name: lin\n");
  std::string archive = Write("pack.ocioz", "PK\x03\x04");
  struct Case {
    OcioChoice c;
    std::string starts;
  } cases[] = {
      {File(TempDir() + "/missing.ocio"), "the file was not found"},
      {File(TempDir() + "/folder.ocio"), "it is not a file"},
      {File(big), "it is larger than 16 MiB, too large for a config"},
      {File(archive), "config archives (.ocioz) need OCIO 2.2 or later"},
      {File(yaml), "it cannot be read: "},
      {{OcioSource::Builtin, "ocio://cg-config-v1.0.0_aces-v1.3_ocio-v2.1"}, "OCIO has no such built-in config: "},
      {File("/x/y.txt"), "not an OCIO config"},
  };
  for (const Case& c : cases) {
    OcioLoadResult r = LoadOcioConfig(c.c, 9);
    EXPECT_FALSE(r.ok) << c.c.value;
    EXPECT_FALSE(r.config);
    EXPECT_EQ(r.error.rfind(c.starts, 0), 0u) << r.error;
    EXPECT_EQ(r.error.find(TempDir()), std::string::npos) << "a folder leaked: " << r.error;
  }
  OcioLoadResult none = LoadOcioConfig(File(inactive), 4);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "it has no active color space");
  OcioLoadResult yaml_r = LoadOcioConfig(File(yaml), 8);
  ASSERT_FALSE(yaml_r.log.empty());
  // The log entry is the counterpart of the short error: the same sentence, but with the folder
  // left in for whoever has to find the file.
  EXPECT_EQ(yaml_r.log.back().rfind("load error: it cannot be read", 0), 0u);
  EXPECT_NE(yaml_r.log.back().find(TempDir()), std::string::npos);  // the log keeps the full text
  EXPECT_FALSE(OcioBuiltinConfigKnown("ocio://cg-config-v1.0.0_aces-v1.3_ocio-v2.1"));
  EXPECT_FALSE(OcioLibraryVersion().empty());
  // A config read through the text road with its folder as working folder.
  std::ifstream in(kCg);
  std::stringstream ss;
  ss << in.rdbuf();
  OcioLoadResult text = LoadOcioConfigFromText(ss.str(), fs::path(kCg).parent_path().string(), 5);
  EXPECT_TRUE(text.ok) << text.error;
  // The converter that cannot give OCIO a path falls back to the text road.
  OcioLoadResult via = LoadOcioConfigVia(File(kCg), 6, [](const std::string&) { return std::string(); });
  EXPECT_TRUE(via.ok) << via.error;
}

// Absolute paths shrink to their file name, while the words and punctuation around them stay. The
// cases also fix what must not be touched: relative paths, a lone slash and a web address.
TEST(OcioScrub, FoldersLeaveMessages) {
  EXPECT_EQ(OcioDisplayLogic::OcioWithoutFolders("cannot open /home/u/luts/a.cube (errno 2)"),
            "cannot open a.cube (errno 2)");
  EXPECT_EQ(OcioDisplayLogic::OcioWithoutFolders("/abs/start.ocio failed"), "start.ocio failed");
  EXPECT_EQ(OcioDisplayLogic::OcioWithoutFolders("rel/path/x and / alone"), "rel/path/x and / alone");
  EXPECT_EQ(OcioDisplayLogic::OcioWithoutFolders("at \"C:\\a\\b.cube\"."), "at \"b.cube\".");
  // The config's own path becomes its name. Another file below the same folder keeps its relative
  // part, so the reader can still tell which LUT is meant.
  EXPECT_EQ(OcioScrubPaths("bad /srv/cfg/x.ocio and /srv/cfg/luts/l.cube", {"/srv/cfg/x.ocio"}, false),
            "bad x.ocio and the config's folder/luts/l.cube");
  EXPECT_EQ(OcioScrubPaths("see http://host/x and C:\\p\\q.cube, then", {}, false),
            "see http://host/x and q.cube, then");
  EXPECT_EQ(OcioScrubPaths("ab", {}, false), "ab");
  EXPECT_EQ(OneLineWithoutPaths("first /a/b/c.txt\nsecond"), "first c.txt");
}

// Builds the context variables for a clip. A bad variable is dropped and described in problem,
// while the valid ones are kept.
TEST(OcioContext, VariablesAndKeys) {
  std::string problem;
  OcioContextVars v = OcioContextForClip("", "sh010", "comp", {{"seq", "sq01"}, {"1bad", "x"}}, &problem);
  // SHOT and TASK come first in the key. "1bad" is refused because it starts with a digit; it
  // sorts before "seq" in the JSON object, so this also shows that a refusal does not end the
  // loop.
  EXPECT_EQ(v.Key(), "SHOT=sh010;TASK=comp;seq=sq01;");
  EXPECT_EQ(problem, "a context variable's name is not a name");
  problem.clear();
  v = OcioContextForClip("a/b", "", std::string(129, 't'), nullptr, &problem);
  // SHOT fails on its slash and TASK on its 129 characters, so nothing is left. The message names
  // SHOT, the first of the two.
  EXPECT_TRUE(v.vars.empty());
  EXPECT_EQ(problem, "context variable SHOT has a path separator");
  problem.clear();
  OcioContextForClip("s", "", "", {{"LUT", "x$y"}}, &problem);
  EXPECT_EQ(problem, "context variable LUT has a variable sign ($ or %)");
  problem.clear();
  nlohmann::json many = nlohmann::json::object();
  // Counting from 10 keeps the names equally long, v10 to v27. With SHOT and TASK that makes 20
  // variables, of which 16 are kept.
  for (int i = 0; i < 18; ++i) many["v" + std::to_string(10 + i)] = "x";
  v = OcioContextForClip("s", "", "t", many, &problem);
  EXPECT_EQ(v.vars.size(), 16u);
  EXPECT_EQ(problem, "more than 16 context variables");
  OcioDisplayRequest a, b;
  a.view = {"d", "v", ""};
  b = a;
  b.trackB.inputSpace = "other";
  EXPECT_EQ(a.Key(), b.Key());  // without track B
  b.hasB = true;
  EXPECT_NE(a.Key(), b.Key());
}

// Covers how the viewport shader is rewritten to call the OCIO stages, and how LUT samplers are
// given texture units.
TEST(OcioCompose, MarkersAndUnits) {
  // A minimal shader with the lines the composer looks for: the start of main and one conversion
  // in and out for each track.
  const std::string base =
      "void f(){}\nvoid main()\n{\ncolorA.rgb = ToLinearACEScg(colorA.rgb, InputSpaceA);\n"
      "colorB.rgb = ToLinearACEScg(colorB.rgb, InputSpaceB);\n"
      "colorA.rgb = FromLinearACEScg(colorA.rgb, DisplaySpaceA);\n"
      "colorB.rgb = FromLinearACEScg(colorB.rgb, DisplaySpaceB);\n}\n";
  OcioProgramStages st;
  // Only track A's output has an OCIO stage. The other three wrappers must fall back to the
  // shader's own conversions, as the checks below show.
  st.outA = {"vec4 OcioStageOutA(vec4 c) { return c; }", "OcioStageOutA"};
  std::string err;
  std::string out = ComposeOcioShader(base, st, err);
  ASSERT_FALSE(out.empty()) << err;
  EXPECT_NE(out.find("colorA.rgb = OcioOutA(colorA.rgb);"), std::string::npos);
  EXPECT_NE(out.find("vec3 OcioOutA(vec3 c) { return OcioStageOutA(vec4(c, 1.0)).rgb; }"), std::string::npos);
  EXPECT_NE(out.find("vec3 OcioInB(vec3 c, int s) { return ToLinearACEScg(c, s); }"), std::string::npos);
  EXPECT_NE(out.find("vec3 OcioOutB(vec3 c) { return FromLinearACEScg(c, DisplaySpaceB); }"), std::string::npos);
  // GLSL needs a function to be declared before it is called, so the stage has to stand ahead of
  // main.
  EXPECT_LT(out.find("OcioStageOutA(vec4 c)"), out.find("void main()"));
  // The appended text makes the marker occur twice, and the composer refuses because it could not
  // tell where to insert.
  EXPECT_TRUE(ComposeOcioShader(base + "void main()", st, err).empty());
  EXPECT_EQ(err, "the viewport shader does not have \"void main()\" exactly once");
  std::vector<std::string> twelve, thirteen;
  for (int i = 0; i < 12; ++i) twelve.push_back("s" + std::to_string(i));
  thirteen = twelve;
  thirteen.push_back("s12");
  // Twelve of 16 units are open to LUTs, the last being unit 15; the other four are kept back.
  // Twelve samplers therefore fit and a thirteenth does not.
  EXPECT_EQ(AssignOcioUnits(twelve, 16, &err).size(), 12u);
  EXPECT_EQ(AssignOcioUnits(twelve, 16, &err).back().unit, 15);
  EXPECT_TRUE(AssignOcioUnits(thirteen, 16, &err).empty());
  EXPECT_EQ(err, "the view needs 13 LUTs, this graphics card binds 12");
  // With 3 units, fewer than the four kept back, the number available is reported as 0 and does
  // not go negative.
  EXPECT_TRUE(AssignOcioUnits({"a"}, 3, &err).empty());
  EXPECT_EQ(err, "the view needs 1 LUTs, this graphics card binds 0");
  EXPECT_TRUE(AssignOcioUnits({"a", "a"}, 16, &err).empty());
  EXPECT_EQ(err, "two LUTs share the sampler a");
}

// A request for track A alone, with the bridge chosen from the config's summary. The display and
// view match those given to ocioconvert further down, which the comparison there depends on. An
// empty input means that no OCIO input conversion is made.
OcioDisplayRequest RequestFor(const OcioConfigSummary& s, const std::string& input) {
  OcioDisplayRequest r;
  OcioBridge b = ChooseOcioBridge(s);
  r.bridgeSpace = b.space;
  r.bridgeViaAces2065 = b.viaAces2065;
  r.view = {"sRGB - Display", "ACES 1.0 - SDR Video", ""};
  r.trackA.inputSpace = input;
  return r;
}

TEST(OcioProgram, BuildStagesAndRefusals) {
  OcioLoadResult r = LoadOcioConfig(File(kCg), 1);
  ASSERT_TRUE(r.ok) << r.error;
  OcioDisplayRequest req = RequestFor(r.summary, "");
  OcioProgramBuild b = BuildOcioProgram(r.config.get(), req);
  ASSERT_TRUE(b.ok) << b.error;
  // An empty input space produces no input stage, and without a track B there is no output stage
  // for it either.
  EXPECT_TRUE(b.stages.inA.function.empty());
  EXPECT_EQ(b.stages.outA.function, "OcioStageOutA");
  EXPECT_TRUE(b.stages.outB.function.empty());
  EXPECT_FALSE(b.twinB);
  EXPECT_EQ(b.processorsId.rfind("builtin|", 0), 0u);
  req.trackA.inputSpace = "no such space";
  b = BuildOcioProgram(r.config.get(), req);
  EXPECT_FALSE(b.ok);
  // rawError keeps what OCIO said, while error is the version for display and must fit on one
  // line.
  EXPECT_FALSE(b.rawError.empty());
  EXPECT_EQ(b.error.find('\n'), std::string::npos);
  EXPECT_EQ(BuildOcioProgram(nullptr, req).error, "no OCIO config");
  // OCIO expands variables marked with $ or % in file paths, so a LUT path that holds such a sign
  // could end up naming another file.
  req.lutPath = "/a/%b.cube";
  // The input is made valid again, so that the LUT path is the only thing left to refuse.
  req.trackA.inputSpace = "";
  EXPECT_EQ(BuildOcioProgram(r.config.get(), req).error.rfind("the .cube's path has a '$' or a '%'", 0), 0u);
  std::string err;
  // The CPU twin has to refuse the same path with the same sentence, or the viewer and the CPU
  // road would disagree.
  EXPECT_FALSE(BuildOcioTwin(r.config, req, req.trackA, &err));
  EXPECT_EQ(err.rfind("the .cube's path", 0), 0u);
}

// The CPU twin must give what OCIO's own ocioconvert gives on the same image.
TEST(OcioTwins, MatchOcioconvertOnTheSameImage) {
  const std::string dir = TempDir();
  const std::string in = dir + "/twin_in.exr";
  // A gradient between four corner colours. Its values run from 0 up to 4, so the comparison
  // covers dark tones as well as highlights above 1.
  const std::string cmd_make = "oiiotool --pattern fill:topleft=0,0,0:topright=4,0.2,0.1:bottomleft=0.02,0.5,1:"
                               "bottomright=1,2,0.05 32x8 3 -d float -o '" + in + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd_make.c_str()), 0) << "oiiotool could not write the test image";
  struct Case {
    std::string input_space;  // empty: the pixels are ACEScg already
    std::string ocio_space;
  } cases[] = {{"", "ACEScg"}, {"sRGB - Texture", "sRGB - Texture"}, {"ACES2065-1", "ACES2065-1"}};
  OcioLoadResult r = LoadOcioConfig(File(kCg), 1);
  ASSERT_TRUE(r.ok);
  // Reads an image as floats and spreads it to four values per pixel, the layout the grade works
  // on. It returns false if the file cannot be opened.
  auto read = [](const std::string& path, std::vector<float>& px, int& w, int& h) {
    auto img = OIIO::ImageInput::open(path);
    if (!img) return false;
    const OIIO::ImageSpec& spec = img->spec();
    w = spec.width;
    h = spec.height;
    std::vector<float> rgb(size_t(w) * h * spec.nchannels);
    img->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, rgb.data());
    // Filling with 1 sets alpha; the loop then overwrites the first three values of each pixel and
    // skips any further channels in the file.
    px.assign(size_t(w) * h * 4, 1.0f);
    for (int i = 0; i < w * h; ++i)
      for (int c = 0; c < 3; ++c) px[size_t(i) * 4 + c] = rgb[size_t(i) * spec.nchannels + c];
    return true;
  };
  std::vector<float> src;
  int w = 0, h = 0;
  ASSERT_TRUE(read(in, src, w, h));
  for (const Case& c : cases) {
    const std::string out = dir + "/twin_out.exr";
    // The OCIO environment variable selects the config for this one command, so the tool uses the
    // same file as the twin.
    std::string cmd = "OCIO='" + kCg + "' ocioconvert --view '" + in + "' '" + c.ocio_space + "' '" + out +
                      "' 'sRGB - Display' 'ACES 1.0 - SDR Video' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<float> want;
    int w2 = 0, h2 = 0;
    ASSERT_TRUE(read(out, want, w2, h2));
    // The loop below uses one index for both images, so their pixel counts have to agree first.
    ASSERT_EQ(w2 * h2, w * h);
    OcioDisplayRequest req = RequestFor(r.summary, c.input_space);
    std::string err;
    auto twin = BuildOcioTwin(r.config, req, req.trackA, &err);
    ASSERT_TRUE(twin) << err;
    // Only a named input space gives the twin an input step. The first case has none and is
    // compared on its display step alone.
    EXPECT_EQ(twin->HasInput(), !c.input_space.empty());
    // Through the CPU grade with a neutral grade: the twin's input, nothing,
    // the twin's display.
    std::vector<float> px = src;
    // px is a fresh copy for each case because the grade changes the pixels in place. Default
    // parameters leave the colours alone, so a difference can only come from the twin.
    GradingParams g;
    g.input_space = 0;  // without a twin input the pixels are ACEScg
    CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
    GradePixelsWithTwin(px.data(), w * h, g, &lut, *twin, nullptr, false);
    double worst = 0;
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k) worst = std::max(worst, double(std::fabs(px[i * 4 + k] - want[i * 4 + k])));
    // The largest difference in any red, green or blue value counts, not an average, so a single
    // bad pixel fails the case. Alpha is not compared.
    EXPECT_LT(worst, 2e-4) << c.ocio_space;
  }
}

}  // namespace

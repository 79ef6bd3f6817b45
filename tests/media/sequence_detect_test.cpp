/*
 * Checks how a single path grows into the ordered list of frames it belongs to, using real files
 * in fresh folders under the build tree. A typical test writes frames with MakeFrames, keeps the
 * returned paths as the expected answer and asks DetectSequence about one of them. CounterDelta
 * measures the folder listings and header reads a call cost, so the price of an answer is pinned
 * as well as the answer. The auto-detect setting, the pending single-frame choice and the hooks
 * outlive a call, so statement order matters in the tests that change them. The last test feeds
 * the same disk check to GroupLaunchSequenceFrames.
 */
#include "media/sequence_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_numbers.h"
#include "media/sequence_group.h"
#include "sequence_fixtures.h"

namespace {

using namespace seqfixtures;

// The counters are running totals, so the struct keeps their values at construction and reports
// the difference. Declare it right before the calls to be measured: a detection made earlier is
// already in the snapshot and does not count.
struct CounterDelta {
  uint64_t listings0 = SequenceLogic::DetectionCounters().listings.load();
  uint64_t headers0 = SequenceLogic::DetectionCounters().header_reads.load();
  uint64_t Listings() const { return SequenceLogic::DetectionCounters().listings.load() - listings0; }
  uint64_t Headers() const { return SequenceLogic::DetectionCounters().header_reads.load() - headers0; }
};

// The ranges cover a start at 1, a roll from 999 to 1000 inside a six-digit field, and a start at
// 1001. Asking from the middle shows that frames on both sides are found: for 1 to 100, frames[50]
// is frame 51, and frames 1 to 50 must come back too.
TEST(SequenceDetect, FindsEveryFrameOfPaddedSequencesInFrameOrder) {
  fs::path exr = Picture(8, 8, "exr");
  ASSERT_FALSE(exr.empty()) << "oiiotool failed";
  struct Case {
    const char* pattern;
    int first, last;
  };
  const Case cases[] = {{"shot_%04d.exr", 1, 100}, {"plate.%06d.exr", 995, 1004}, {"render%04d.exr", 1001, 1010}};
  for (const Case& c : cases) {
    fs::path dir = FreshDir(std::string("padded_") + std::to_string(c.first));
    std::vector<std::string> frames = MakeFrames(dir, c.pattern, c.first, c.last, exr);
    Touch(dir / "notes.txt");
    // The text before the digits is "shot_v", not "shot_", so in the first case this file shares
    // the extension and the digit count and must still stay out.
    Touch(dir / "shot_v0012.exr");
    CounterDelta d;
    std::vector<std::string> got = DetectSequence(frames[frames.size() / 2]);
    EXPECT_EQ(got, frames) << c.pattern;
    EXPECT_EQ(d.Listings(), 1u) << "one folder listing per detection";
  }
}

// Byte order would put shot_10.png before shot_2.png. The number is therefore read back from each
// returned name: position 9 must hold frame 10.
TEST(SequenceDetect, UnpaddedFramesComeBackInFrameOrder) {
  fs::path dir = FreshDir("unpadded");
  std::vector<std::string> frames = MakeFrames(dir, "shot_%d.png", 1, 120, Picture(8, 8, "png"));
  std::vector<std::string> got = DetectSequence(frames[0]);
  ASSERT_EQ(got.size(), 120u);
  for (int k = 0; k < 120; ++k) EXPECT_EQ(SequenceFileFrameNumber(got[k]), k + 1) << "position " << k;
}

// A dot before the number and an unbroken run from 1 to 30 settle the matter here.
// NameRulesOnTheirOwn shows the same rule refusing a gap and an underscore.
TEST(SequenceDetect, RendererNamesNeverReadHeaders) {
  fs::path dir = FreshDir("render_names");
  // Empty files: any header read would fail, the names alone must decide.
  std::vector<std::string> frames = MakeFrames(dir, "beauty.%04d.exr", 1, 30, {});
  CounterDelta d;
  EXPECT_EQ(DetectSequence(frames[3]), frames);
  EXPECT_EQ(d.Headers(), 0u);
}

TEST(SequenceDetect, GapsAndMissingFramesUseTheHeaderSizes) {
  fs::path dir = FreshDir("gaps");
  fs::path small = Picture(8, 8, "exr");
  std::vector<std::string> frames;
  for (int f : {1, 2, 4}) {
    frames.push_back((dir / Name("a.%04d.exr", f)).string());
    CopyTo(small, frames.back());
  }
  CounterDelta d;
  EXPECT_EQ(DetectSequence(frames[0]), frames);  // not consecutive: two headers decide
  // Two reads for three files: the cost is not one header per frame.
  EXPECT_EQ(d.Headers(), 2u);

  // An unreadable header (a corrupt frame at an end) counts as unknown: accepted.
  fs::path corrupt = FreshDir("gaps_corrupt");
  std::vector<std::string> c = MakeFrames(corrupt, "a.%04d.exr", 1, 2, small);
  Touch(corrupt / "a.0004.exr", "not an exr");
  c.push_back((corrupt / "a.0004.exr").string());
  EXPECT_EQ(DetectSequence(c[1]), c);
}

// Consecutive numbers are not enough when the names leave doubt: 64x48 against 32x16 splits the
// pair. Both files are asked, because the answer must be the asked path alone from either side.
TEST(SequenceDetect, DifferentPictureSizesAreNoSequence) {
  fs::path dir = FreshDir("sizes");
  CopyTo(Picture(64, 48, "dpx"), dir / "plate_1001.dpx");
  CopyTo(Picture(32, 16, "dpx"), dir / "plate_1002.dpx");
  EXPECT_EQ(DetectSequence((dir / "plate_1001.dpx").string()),
            std::vector<std::string>{(dir / "plate_1001.dpx").string()});
  EXPECT_EQ(DetectSequence((dir / "plate_1002.dpx").string()),
            std::vector<std::string>{(dir / "plate_1002.dpx").string()});
}

TEST(SequenceDetect, LoneFilesMoviesAndMissingFiles) {
  fs::path dir = FreshDir("lone");
  std::vector<std::string> four = MakeFrames(dir, "shot_%04d.exr", 1, 4, {});
  Touch(dir / "clip_0001.mov");
  Touch(dir / "clip_0002.mov");
  Touch(dir / "still.png");
  Touch(dir / "big_123456789.exr");
  Touch(dir / "big_123456790.exr");
  CounterDelta d;
  std::string movie = (dir / "clip_0001.mov").string();
  EXPECT_EQ(DetectSequence(movie), std::vector<std::string>{movie});
  std::string still = (dir / "still.png").string();
  EXPECT_EQ(DetectSequence(still), std::vector<std::string>{still});
  EXPECT_EQ(d.Listings(), 0u) << "movies and unnumbered names list nothing";

  // Nine digits are too long for a frame number, so the neighbour ending in 790 is not picked up
  // although it is the next number.
  std::string nine = (dir / "big_123456789.exr").string();
  EXPECT_EQ(DetectSequence(nine), std::vector<std::string>{nine});
  // A missing frame beside existing ones brings the existing ones.
  EXPECT_EQ(DetectSequence((dir / "shot_0005.exr").string()), four);
  // A numbered name with neither itself nor any sibling on disk gives an empty list, unlike the
  // unnumbered missing name below.
  EXPECT_TRUE(DetectSequence((dir / "gone_0001.exr").string()).empty());
  // An unnumbered name is never listed: the path alone, whether it exists or not.
  std::string gone = (dir / "gone.exr").string();
  EXPECT_EQ(DetectSequence(gone), std::vector<std::string>{gone});
  // Backslashes come back as slashes.
  std::string back = dir.string() + "\\shot_0001.exr";
  EXPECT_EQ(DetectSequence(back), four);
}

// The process moves into the folder so that the bare name exists there. A listing would have found
// three frames; the result must hold just the one asked for, and nothing at all for a missing
// name.
TEST(SequenceDetect, ANameWithoutAFolderIsNeverListed) {
  fs::path dir = FreshDir("no_folder");
  MakeFrames(dir, "frame_%04d.exr", 1, 3, {});
  fs::path before = fs::current_path();
  fs::current_path(dir);
  CounterDelta d;
  std::vector<std::string> got = DetectSequence("frame_0001.exr");
  std::vector<std::string> missing = DetectSequence("frame_0009.exr");
  // The working directory belongs to the whole process, so it is put back before the results are
  // checked and before later tests run.
  fs::current_path(before);
  EXPECT_EQ(got, std::vector<std::string>{"frame_0001.exr"});
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(d.Listings(), 0u);
}

// Files that share a folder are kept apart by the exact text before the number and by the padding.
// The comp_v001 frames exist with four and with six digits, and asking for 0006 must not bring
// 000006.
TEST(SequenceDetect, SeveralSequencesVersionsAndNegativeNumbersInOneFolder) {
  fs::path dir = FreshDir("several");
  fs::path m = Picture(8, 8, "exr");
  std::vector<std::string> a = MakeFrames(dir, "comp_v001.%04d.exr", 1, 12, m);
  std::vector<std::string> b = MakeFrames(dir, "comp_v002.%04d.exr", 1, 8, m);
  std::vector<std::string> neg = MakeFrames(dir, "sim.-%03d.exr", 1, 5, m);
  std::vector<std::string> pos = MakeFrames(dir, "sim.%03d.exr", 0, 5, m);
  std::vector<std::string> proxy = MakeFrames(dir, "comp_v001.%06d.exr", 1, 12, m);
  EXPECT_EQ(DetectSequence(a[5]), a);
  EXPECT_EQ(DetectSequence(b[0]), b);
  EXPECT_EQ(DetectSequence(neg[2]), neg);  // "-" belongs to the name, not to the number
  EXPECT_EQ(DetectSequence(pos[2]), pos);
  EXPECT_EQ(DetectSequence(proxy[2]), proxy);
  // Version folders keep their own sequences.
  fs::path v1 = FreshDir("versions/v001"), v2 = FreshDir("versions/v002");
  std::vector<std::string> s1 = MakeFrames(v1, "shot.%04d.exr", 1, 5, m);
  std::vector<std::string> s2 = MakeFrames(v2, "shot.%04d.exr", 1, 7, m);
  EXPECT_EQ(DetectSequence(s1[0]), s1);
  EXPECT_EQ(DetectSequence(s2[0]), s2);
}

TEST(SequenceDetect, ThousandsOfUnrelatedFilesAndNearMisses) {
  fs::path dir = FreshDir("crowded");
  // The step 7919 shares no factor with 100000, so the 3000 names are all different and come in
  // scattered order: i = 13 gives 102947 % 100000, hence doc_2947x.txt.
  for (int i = 0; i < 3000; ++i) Touch(dir / ("doc_" + std::to_string(i * 7919 % 100000) + "x.txt"));
  for (int i = 0; i < 50; ++i) Touch(dir / ("take" + std::to_string(100 + i) + ".exr"));  // 3 digits behind a letter
  for (int i = 1; i <= 9; ++i) Touch(dir / ("shot_v00" + std::to_string(i) + ".exr"));  // version tokens
  std::vector<std::string> s = MakeFrames(dir, "bg.%04d.exr", 1, 10, {});
  EXPECT_EQ(DetectSequence(s[0]), s);
  std::string near = (dir / "take120.exr").string();
  // Numbers 100 to 149 are consecutive, yet three digits right behind a letter do not count as
  // frames, so take120 stays alone.
  EXPECT_EQ(DetectSequence(near), std::vector<std::string>{near});
  std::string ver = (dir / "shot_v003.exr").string();
  EXPECT_EQ(DetectSequence(ver), std::vector<std::string>{ver});
}

// The steps build on each other: a choice made by DecideSingleFrame is remembered for its path and
// changes what DetectSequence returns for it later. Moving a line changes what the following ones
// test.
TEST(SequenceDetect, SingleFrameRowsAndTheAutoDetectSetting) {
  fs::path dir = FreshDir("single");
  std::vector<std::string> frames = MakeFrames(dir, "shot_%04d.exr", 1, 6, {});
  SetAutoDetectSequence(false, false);
  EXPECT_TRUE(DecideSingleFrame(frames[0], false));
  EXPECT_EQ(DetectSequence(frames[0]), std::vector<std::string>{frames[0]});
  EXPECT_EQ(DetectSequence(frames[1]), frames) << "only the added path is single";

  // A restored row whose kept choice is "sequence" wins over the setting, once.
  SequenceLogic::NextAddSingleFrame() = {frames[0], 0};
  EXPECT_FALSE(DecideSingleFrame(frames[0], false));
  EXPECT_EQ(DetectSequence(frames[0]), frames);
  // Reading the kept choice uses it up: single_frame falls back to -1, so the next file added is
  // decided by the setting again.
  EXPECT_EQ(SequenceLogic::NextAddSingleFrame().single_frame, -1);
  // A choice for another path does not apply.
  SequenceLogic::NextAddSingleFrame() = {frames[2], 0};
  // The pending choice names frames[2], so for frames[1] the setting decides, and it is still off.
  EXPECT_TRUE(DecideSingleFrame(frames[1], false));
  EXPECT_FALSE(DecideSingleFrame(dir.string() + "/clip_0001.mov", true));
  SetAutoDetectSequence(true, false);
  EXPECT_FALSE(DecideSingleFrame(frames[1], false));
  EXPECT_FALSE(DecideSingleFrame(frames[0], false));

  int saves = 0;
  SequenceLogic::SetSessionSaveHook([&] { ++saves; });
  SetAutoDetectSequence(true, true);   // unchanged: nothing
  SetAutoDetectSequence(false, true);  // changed: saved
  SetAutoDetectSequence(true, false);  // changed, not asked to save
  // The hook holds a reference to the local `saves`, so it must be cleared before the test
  // returns.
  SequenceLogic::SetSessionSaveHook(nullptr);
  EXPECT_EQ(saves, 1);
}

// The render rule needs at least two names, text and a dot before the number, equal digit counts
// and no gap; breaking one of these is enough for a refusal. LooksLikeSequence accepts looser
// names but also weighs the sizes.
TEST(SequenceDetect, NameRulesOnTheirOwn) {
  using StillsLogic::LooksLikeSequence;
  using StillsLogic::NamesSayRender;
  EXPECT_TRUE(NamesSayRender({"a.0001.exr", "a.0002.exr", "a.0003.exr"}, false));
  EXPECT_FALSE(NamesSayRender({"a.0001.exr", "a.0002.exr", "a.0004.exr"}, false));
  EXPECT_FALSE(NamesSayRender({"a_0001.exr", "a_0002.exr"}, false));
  EXPECT_FALSE(NamesSayRender({"a.0009.exr", "a.00010.exr"}, false));
  EXPECT_FALSE(NamesSayRender({"0001.exr", "0002.exr"}, false));
  EXPECT_FALSE(NamesSayRender({"a.0001.exr"}, false));
  EXPECT_TRUE(LooksLikeSequence({"a_1.exr", "a_2.exr"}, {}, {}, false));
  EXPECT_FALSE(LooksLikeSequence({"a_123456789.exr", "a_123456790.exr"}, {}, {}, false));
  EXPECT_FALSE(LooksLikeSequence({"a_1.exr", "a_2.exr"}, {10, 10}, {10, 12}, false));
  // A size of 0 means unknown and refuses nothing, whereas 10 against 12 in the line above is a
  // real difference.
  EXPECT_TRUE(LooksLikeSequence({"a_1.exr", "a_2.exr"}, {10, 10}, {0, 0}, false));
}

// SequenceGrownOnDisk returns the full new list only when frames were added and every listed one
// is still there. An empty result therefore covers no growth, empty input and a lost frame alike.
TEST(SequenceDetect, GrownOnDiskAndWholeSetChecks) {
  fs::path dir = FreshDir("grown");
  std::vector<std::string> fifty = MakeFrames(dir, "g.%04d.exr", 1, 50, {});
  EXPECT_TRUE(SequenceGrownOnDisk(fifty).empty());
  std::vector<std::string> sixty = fifty;
  for (const std::string& p : MakeFrames(dir, "g.%04d.exr", 51, 60, {})) sixty.push_back(p);
  EXPECT_EQ(SequenceGrownOnDisk(fifty), sixty);
  EXPECT_TRUE(SequenceGrownOnDisk({}).empty());
  // Index 10 is frame 11. Frames 51 to 60 are still on disk as extra files, so the loss alone
  // turns the answer empty.
  fs::remove(fifty[10]);
  EXPECT_TRUE(SequenceGrownOnDisk(fifty).empty()) << "a listed frame disappeared";

  // Frames 1, 2 and 60 pass together although frame 11 was removed above, so a hole on disk does
  // not refuse them.
  EXPECT_TRUE(FramesMakeASequenceOnDisk({sixty[0], sixty[1], sixty[59]}));
  EXPECT_FALSE(FramesMakeASequenceOnDisk({sixty[0], (dir / "other.0001.exr").string()}));
  EXPECT_FALSE(FramesMakeASequenceOnDisk({sixty[0]}));

  fs::path sized = FreshDir("by_size");
  CopyTo(Picture(16, 16, "png"), sized / "x_0003.png");
  CopyTo(Picture(16, 16, "png"), sized / "x_0001.png");
  CopyTo(Picture(24, 16, "png"), sized / "y_0001.png");
  CopyTo(Picture(16, 16, "png"), sized / "y_0002.png");
  // The frames are given as 3 then 1: neither the order nor the missing frame 2 matters when the
  // sizes agree. The y files differ only in width, 24 against 16.
  EXPECT_TRUE(FramesLookLikeASequenceBySize({(sized / "x_0003.png").string(), (sized / "x_0001.png").string()}));
  EXPECT_FALSE(FramesLookLikeASequenceBySize({(sized / "y_0001.png").string(), (sized / "y_0002.png").string()}));
}

TEST(SequenceDetect, SniffedMovieUnderAStillNameComesBackAlone) {
  fs::path dir = FreshDir("sniffed");
  std::vector<std::string> frames = MakeFrames(dir, "m_%04d.exr", 1, 3, {});
  std::string armed = frames[1];
  SequenceLogic::SetSniffArmedHook([&](const std::string& p) { return p == armed; });
  EXPECT_EQ(DetectSequence(armed), std::vector<std::string>{armed});
  // The hook's answer concerns the path being asked about: from frames[0] the armed file is still
  // listed as a member.
  EXPECT_EQ(DetectSequence(frames[0]), frames);
  // The lambda refers to the local `armed`, so it must not stay installed after the test.
  SequenceLogic::SetSniffArmedHook(nullptr);
}

}  // namespace

namespace {

// Runs the launch grouping with the real disk check in place of a stub. Frames 1 to 3 shrink to
// s[0] while notes.txt keeps its place, and with the fourth argument false the list comes back
// untouched.
TEST(SequenceDetect, LaunchListsAreCheckedAgainstTheDisk) {
  fs::path dir = FreshDir("launch");
  std::vector<std::string> s = MakeFrames(dir, "s_%04d.exr", 1, 3, {});
  std::string notes = (dir / "notes.txt").string();
  Touch(notes);
  ExtensionTest ext = [](const std::string& e) { return IsDropSequenceFrameExtension(e); };
  GroupCheck on_disk = [](const std::vector<std::string>& g) { return FramesMakeASequenceOnDisk(g); };
  std::vector<std::string> launch = {s[0], notes, s[1], s[2]};
  EXPECT_EQ(GroupLaunchSequenceFrames(launch, ext, false, true, on_disk), (std::vector<std::string>{s[0], notes}));
  EXPECT_EQ(GroupLaunchSequenceFrames(launch, ext, false, false, on_disk), launch);
  // A frame named in the launch that is not on disk keeps the files apart.
  std::vector<std::string> with_ghost = {s[0], s[1], (dir / "s_0004.exr").string()};
  EXPECT_EQ(GroupLaunchSequenceFrames(with_ghost, ext, false, true, on_disk), with_ghost);
}

}  // namespace

// The file dialog's listing rules: patterns, the order of entries, hidden
// and unreadable folders, and typed names.
#include "ui/shell/file_browser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the file dialog's rules against real files, then the whole dialog against headless frames.
// The listing tests each take an empty folder from Dir, fill it and compare the entries returned,
// order included. The fixture's tests start a dialog with a callback, then step frames that type
// text or press a key, so what they assert depends on the exact number of frames between input and
// answer. Dir's path holds the process id and the test's name, which keeps parallel runs and tests
// apart.
std::string Dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/file_browser/" + std::to_string(::getpid()) + "/" +
                        info->name();
  // Cleared first, because a process id can come round again and leftover files would upset the
  // exact comparisons.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// The temporary stream closes at the end of the statement, so the file is complete before a
// listing runs. The parent folder must exist already.
void Touch(const std::string& p) { std::ofstream(p) << "x"; }

TEST(FileBrowser, PatternsMatchWholeNamesWithoutCase) {
  struct Case {
    const char* name;
    const char* patterns;
    bool match;
  };
  // Patterns are separated by spaces and one match is enough. "review.vpl.old" fails because the
  // pattern has to reach the end of the name, and an empty list matches nothing, unlike "*".
  const Case cases[] = {
      {"review.vpl", "*.vpl", true},      {"REVIEW.VPL", "*.vpl", true},   {"review.vpl.old", "*.vpl", false},
      {"cut.edl", "*.vpl *.otio *.edl", true}, {"cut.otio", "*.vpl *.otio", true}, {"notes.txt", "*.vpl *.otio", false},
      {"anything", "*", true},            {"a.exr", "", false},            {"shot.0001.exr", "*.exr", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameMatchesPatterns(c.name, c.patterns), c.match) << c.name << " / " << c.patterns;
}

TEST(FileBrowser, FoldersFirstThenFilteredFilesHiddenLeftOut) {
  const std::string d = Dir();
  fs::create_directories(d + "/zeta");
  fs::create_directories(d + "/alpha");
  fs::create_directories(d + "/.hidden_dir");
  Touch(d + "/b.vpl");
  Touch(d + "/a.vpl");
  Touch(d + "/clip.mov");
  Touch(d + "/.secret.vpl");
  std::vector<FileBrowserEntry> e;
  std::string error;
  ASSERT_TRUE(ListFolderForDialog(d, "*.vpl", false, e, error)) << error;
  std::vector<std::string> names;
  for (const auto& x : e) names.push_back(x.name + (x.folder ? "/" : ""));
  // The pattern drops clip.mov but is not applied to folders, and names starting with a dot are
  // left out of both groups.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha/", "zeta/", "a.vpl", "b.vpl"}));
  // The list still holds four entries from the call above, so a size of 2 also shows that a
  // listing replaces what was there.
  ASSERT_TRUE(ListFolderForDialog(d, "*", true, e, error));
  EXPECT_EQ(e.size(), 2u);  // a folder dialog lists folders only
}

// Numbered frames of a still format are one entry named after the first
// frame; numbered movies (versions), lone frames and other runs stay apart.
TEST(FileBrowser, NumberedFramesAreOneSequenceEntry) {
  const std::string d = Dir();
  for (int f = 1001; f <= 1048; ++f) Touch(d + "/plate." + std::to_string(f) + ".exr");
  for (int f = 998; f <= 1002; ++f) Touch(d + "/plate_" + std::to_string(f) + ".png");  // 998 .. 1002: two widths
  Touch(d + "/shot_v001.mov");
  Touch(d + "/shot_v002.mov");
  // A single numbered file is no run: it keeps its own name and a frame count of 0.
  Touch(d + "/lone.0007.dpx");
  Touch(d + "/plate.1001.tif");  // same numbers, another format: a run of its own
  fs::create_directories(d + "/frames.0001.exr");  // a folder is never part of a run
  std::vector<FileBrowserEntry> e;
  std::string error;
  ASSERT_TRUE(ListFolderForDialog(d, "*", false, e, error)) << error;
  std::vector<std::string> labels;
  // Each entry is flattened to label=name#frames, so one comparison covers the text shown, the
  // file name behind it and the count.
  for (const auto& x : e) labels.push_back(x.label + "=" + x.name + "#" + std::to_string(x.frames));
  // Folders come first, then files by name: "plate." sorts before "plate_" because the dot has the
  // lower character code.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "frames.0001.exr/=frames.0001.exr#0",
                        "lone.0007.dpx=lone.0007.dpx#0",
                        "plate.[1001-1048].exr  (48 frames)=plate.1001.exr#48",
                        "plate.1001.tif=plate.1001.tif#0",
                        "plate_[998-1002].png  (5 frames)=plate_998.png#5",
                        "shot_v001.mov=shot_v001.mov#0",
                        "shot_v002.mov=shot_v002.mov#0",
                    }));
}

TEST(FileBrowser, AFileWhereAFolderIsExpectedSaysSo) {
  const std::string d = Dir();
  Touch(d + "/plain");
  // The list starts with a stale entry to show that a failed listing empties it, so old entries
  // are not shown for the wrong folder.
  std::vector<FileBrowserEntry> e = {{"stale", false, 0, "stale"}};
  std::string error;
  EXPECT_FALSE(ListFolderForDialog(d + "/plain", "*", false, e, error));
  EXPECT_TRUE(e.empty());
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_FALSE(ListFolderForDialog(d + "/missing", "*", false, e, error));
}

TEST(FileBrowser, TypedNamesResolveInTheFolder) {
  // Names resolve as text and get no extension added. An absolute name ignores the folder, a
  // trailing slash is dropped, and ".." at the root stays at the root.
  EXPECT_EQ(ResolveTypedPath("/shows/a", "review"), "/shows/a/review");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "../b/review.vpl"), "/shows/b/review.vpl");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "/tmp/x.vpl"), "/tmp/x.vpl");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "sub/"), "/shows/a/sub");
  EXPECT_EQ(ResolveTypedPath("/", ".."), "/");
}

}  // namespace

#include <imgui.h>

#include "ui_shell/headless_ui.h"

namespace {

// The browser driven through window-less interface frames: one dialog at a
// time, the answer a frame after it closed, a cancel answering nothing.
class BrowserFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = uitest::CreateHeadlessContext(ImVec2(1000, 700));
    ImGuiIO& io = ImGui::GetIO();
    // 10 and 11 are this fixture's own indexes into KeysDown; the tests pass the same numbers to
    // Frame for Enter and Escape.
    io.KeyMap[ImGuiKey_Enter] = 10;
    io.KeyMap[ImGuiKey_Escape] = 11;
    InstallFileBrowserDialogs();
  }
  void TearDown() override {
    // The starter is taken out before the context goes, so later code cannot start a dialog
    // through it.
    InstallNativeDialogStarter(nullptr);
    ImGui::DestroyContext(ctx);
  }
  // Runs one whole frame with the given text typed and at most one key held. The default key of -1
  // matches no index, so a plain Frame() releases everything and the next press counts as a new
  // one.
  void Frame(const std::string& type = std::string(), int key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    for (char c : type) io.AddInputCharacter(static_cast<unsigned>(c));
    for (int k = 0; k < 512; ++k) io.KeysDown[k] = k == key;
    ImGui::NewFrame();
    DrawFileBrowserDialogs();
    ImGui::EndFrame();
  }
  ImGuiContext* ctx = nullptr;
};

TEST_F(BrowserFrames, TypedNameAnswersAFrameAfterEnterAndOneDialogAtATime) {
  const std::string d = Dir();
  NativeDialogRequest save;
  save.name = "Save Playlist As";
  save.kind = NativeDialogKind::Save;
  save.filters = {{"Vestrel Playlist", "*.vpl"}};
  std::vector<std::vector<std::string>> answers;
  ASSERT_TRUE(StartNativeDialog(save, [&](std::vector<std::string> p) { answers.push_back(std::move(p)); }));
  NativeDialogRequest other = save;
  other.name = "Import Playlist";
  bool other_ran = false;
  // A second start while one dialog is open is refused, and its callback must not run later
  // either, which is checked once the first answer is in.
  EXPECT_FALSE(StartNativeDialog(other, [&](std::vector<std::string>) { other_ran = true; }));
  EXPECT_EQ(NativeDialogStatusJson()["title"], "Save Playlist As");
  EXPECT_TRUE(NativeDialogStatusJson()["open"].get<bool>());

  Frame();  // appears, the name field takes the focus
  Frame();
  Frame(d + "/review");
  Frame(std::string(), 10);  // Enter
  // The dialog counts as closed on the frame of the Enter press, before its callback has run; the
  // two are not the same moment.
  EXPECT_FALSE(NativeDialogStatusJson()["open"].get<bool>());
  EXPECT_TRUE(answers.empty());  // delivered on the next frame
  Frame();
  ASSERT_EQ(answers.size(), 1u);
  // The typed name comes back as it is: the "*.vpl" filter adds no extension.
  EXPECT_EQ(answers[0], std::vector<std::string>{d + "/review"});
  EXPECT_FALSE(other_ran);

  // The next dialog starts in the folder the last one was in; Escape cancels.
  NativeDialogRequest open;
  open.name = "Import Playlist";
  open.kind = NativeDialogKind::Open;
  ASSERT_TRUE(StartNativeDialog(open, [&](std::vector<std::string> p) { answers.push_back(std::move(p)); }));
  Frame();
  Frame(std::string(), 11);
  Frame();
  ASSERT_EQ(answers.size(), 2u);
  // A cancel still calls the callback, with an empty list, so the caller learns that the dialog is
  // over.
  EXPECT_TRUE(answers[1].empty());
  const nlohmann::json st = NativeDialogStatusJson();
  // With both dialogs over the counters agree, so the refused start must not have left them apart.
  EXPECT_EQ(st["ended"].get<int>(), st["started"].get<int>());
}

TEST_F(BrowserFrames, ATypedFolderIsEnteredNotAnswered) {
  const std::string d = Dir();
  fs::create_directories(d + "/sub");
  NativeDialogRequest save;
  save.name = "Save Playlist";
  save.kind = NativeDialogKind::Save;
  std::vector<std::vector<std::string>> answers;
  ASSERT_TRUE(StartNativeDialog(save, [&](std::vector<std::string> p) { answers.push_back(std::move(p)); }));
  Frame();
  Frame();
  Frame(d + "/sub");
  Frame(std::string(), 10);
  Frame();
  // The frame just run is where an answer would have been delivered, so an empty list here shows
  // that Enter only changed the folder.
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(NativeDialogStatusJson()["open"].get<bool>());
  // One more frame lets the name field take the focus back before text is typed into it.
  Frame();
  Frame("cut");  // the field has the keys again, relative to the folder entered
  Frame(std::string(), 10);
  Frame();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::vector<std::string>{d + "/sub/cut"});
}

}  // namespace

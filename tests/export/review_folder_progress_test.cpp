// The review folder's part folder and its publication: preparing beside the
// target, the whole-folder rename or the file-by-file move with its tries and
// "export.json" last, and the report of what reached the target.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/review_folder_pictures.h"
#include "export/review_folder_progress.h"
#include "vp_test_paths.h"

namespace fs = std::filesystem;

namespace {

// Clears what an earlier run left behind, so each test starts from an empty folder. Calling it
// twice with one name wipes the first caller's files.
std::string Fresh(const std::string& name) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "review-folder" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// The temporary stream is closed at the end of the statement, so the file is complete on disk
// before the next step looks at it. The parent folder must already exist.
void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, which then fails a comparison with
// expected content.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ReviewExportFrame Pic(uint64_t row, const std::string& image) { return {row, "S", 1, 1002, image}; }

TEST(ReviewFolderProgress, TargetMissingIsRenamedWholeAndLosesItsMarker) {
  const std::string root = Fresh("whole");
  // Trailing slashes have to go before ".part" is added; otherwise the part folder would lie
  // inside the target instead of beside it.
  auto rec = std::make_shared<ReviewExportProgress>(root + "/out//");
  EXPECT_EQ(rec->target, root + "/out");
  EXPECT_EQ(rec->part, root + "/out.part");
  // The announced pictures are what the report measures against: one that is listed here but never
  // arrives ends up in "missing".
  rec->SetPictures({Pic(0, "a.jpg")});
  ASSERT_TRUE(rec->Prepare());
  // The marker identifies the folder as the export's own. A later run relies on it before emptying
  // a leftover part folder.
  EXPECT_TRUE(fs::exists(rec->part + "/" + kReviewDirStagingMark));
  EXPECT_TRUE(rec->WriteFile("export.json", "{}"));
  EXPECT_TRUE(rec->WriteFile("export.html", "<html>"));
  rec->MarkDone();
  rec->Publish();
  const ReviewExportReport r = rec->Report();
  EXPECT_FALSE(r.complete);  // the picture never came
  EXPECT_TRUE(r.published);
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_EQ(r.missing[0].reason, "time limit");
  // The files are listed in the order they were written, and the marker is not among them.
  EXPECT_EQ(r.written, (std::vector<std::string>{"export.json", "export.html"}));
  EXPECT_FALSE(fs::exists(rec->part));
  EXPECT_FALSE(fs::exists(root + "/out/" + kReviewDirStagingMark));
  EXPECT_EQ(Read(root + "/out/export.json"), "{}");
  // A second Publish changes nothing.
  rec->Publish();
  EXPECT_EQ(rec->Report().written.size(), 2u);
}

// The target already exists here, so the new files have to be merged into it: a file of the same
// name is replaced and others stay.
TEST(ReviewFolderProgress, AnOlderTargetKeepsItsOtherFilesAndGetsTheNewOnes) {
  const std::string root = Fresh("older");
  fs::create_directories(root + "/out");
  Put(root + "/out/old.txt", "old");
  Put(root + "/out/export.json", "older");
  // A leftover part folder with its marker is emptied and reused.
  fs::create_directories(root + "/out.part/sub");
  Put(root + "/out.part/" + kReviewDirStagingMark, "");
  Put(root + "/out.part/stale.jpg", "x");
  auto rec = std::make_shared<ReviewExportProgress>(root + "/out");
  rec->SetPictures({});
  ASSERT_TRUE(rec->Prepare());
  // Both the stale picture and the subfolder are gone, so nothing from the interrupted export can
  // slip into this one.
  EXPECT_EQ(ReviewDirEntries(rec->part), (std::vector<std::string>{kReviewDirStagingMark}));
  rec->WriteFile("export.json", "new");
  rec->WriteFile("a_image_1.png", "p");
  rec->MarkDone();
  rec->Publish();
  const ReviewExportReport r = rec->Report();
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(Read(root + "/out/old.txt"), "old");
  EXPECT_EQ(Read(root + "/out/export.json"), "new");
  EXPECT_EQ(Read(root + "/out/a_image_1.png"), "p");
  EXPECT_FALSE(fs::exists(rec->part));
}

TEST(ReviewFolderProgress, PrepareRefusesWhatItMustNotTouch) {
  const std::string root = Fresh("refuse");
  Put(root + "/file", "f");
  fs::create_directories(root + "/foreign.part");
  Put(root + "/foreign.part/theirs.txt", "t");
  Put(root + "/plain.part", "a file");
  // The first two targets have no folder name to put a part folder beside, the third has a file as
  // its parent, and the last is not absolute. "foreign.part" lacks the marker and "plain.part" is
  // a file, so neither may be emptied.
  struct Case {
    std::string target;
  } cases[] = {{"/"}, {"C:"}, {root + "/file/review"}, {root + "/foreign"}, {root + "/plain"}, {"relative"}};
  for (const Case& c : cases) {
    auto rec = std::make_shared<ReviewExportProgress>(c.target);
    // Two pictures share one file name, so the second is reported as "same name" whether or not
    // the first could be written.
    rec->SetPictures({Pic(0, "a.jpg"), Pic(1, "a.jpg")});
    EXPECT_FALSE(rec->Prepare()) << c.target;
    // After a refused Prepare the remaining calls may still be made in their usual order; they
    // write nothing and the report tells what is missing.
    EXPECT_FALSE(rec->WriteFile("export.json", "{}"));
    rec->MarkDone();
    rec->Publish();
    const ReviewExportReport r = rec->Report();
    EXPECT_FALSE(r.published);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.written.empty());
    ASSERT_EQ(r.missing.size(), 2u);
    EXPECT_EQ(r.missing[0].reason, "not written");
    EXPECT_EQ(r.missing[1].reason, "same name");
  }
  // Unchanged contents show that the refusal came before anything was deleted.
  EXPECT_EQ(Read(root + "/foreign.part/theirs.txt"), "t");
  EXPECT_EQ(Read(root + "/plain.part"), "a file");
  EXPECT_FALSE(fs::exists(root + "/file.part"));
}

TEST(ReviewFolderProgress, RenamesAreTriedTwentyTimesAndTheRecordComesLast) {
  const std::string root = Fresh("tries");
  fs::create_directories(root + "/part");
  // The files are created out of order, so the order checked below comes from PublishReviewDir and
  // not from this loop.
  for (const char* n : {"export.json", "export.html", "b.jpg", "a.png"}) Put(fs::path(root) / "part" / n, n);
  Put(fs::path(root) / "part" / kReviewDirStagingMark, "");
  fs::create_directories(root + "/target");
  std::vector<std::string> moved;
  int calls = 0;
  // Stands in for the real rename and reports failure through the error code, not by throwing.
  // Calls 1 and 2 fail and call 3 is the first to move a file.
  auto flaky = [&](const std::string& from, const std::string& to, std::error_code& ec) {
    // The first file fails twice, then every rename goes through.
    if (++calls <= 2) {
      ec = std::make_error_code(std::errc::device_or_resource_busy);
      return;
    }
    fs::rename(from, to, ec);
    if (!ec) moved.push_back(fs::path(to).filename().string());
  };
  std::vector<std::string> list;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(PublishReviewDir(root + "/part", root + "/target", list, flaky));
  // Two failures mean two pauses, so at least 100 ms shows a default pause of about 50 ms or more
  // between tries.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  // "export.json" goes last, so whoever finds it in the target finds the other files there too.
  EXPECT_EQ(moved, (std::vector<std::string>{"a.png", "b.jpg", "export.html", "export.json"}));
  EXPECT_EQ(list, moved);
  // The marker is neither moved nor listed, yet it does not keep the emptied part folder alive.
  EXPECT_FALSE(fs::exists(root + "/part"));

  // A rename that never works leaves the file in the part folder.
  fs::create_directories(root + "/part2");
  Put(root + "/part2/export.json", "j");
  Put(root + "/part2/x.jpg", "x");
  // "target2" does not exist, so the whole folder could be renamed in one step. Refusing "part2"
  // as well forces the file-by-file way, where only the record fails.
  auto never_json = [&](const std::string& from, const std::string& to, std::error_code& ec) {
    if (fs::path(from).filename() == "export.json" || fs::path(from).filename() == "part2") {
      ec = std::make_error_code(std::errc::permission_denied);
      return;
    }
    fs::rename(from, to, ec);
  };
  // The 1 ms pause keeps the repeated tries short. The list still holds four names from the call
  // above, and the check below shows that it starts afresh.
  EXPECT_FALSE(PublishReviewDir(root + "/part2", root + "/target2", list, never_json, std::chrono::milliseconds(1)));
  EXPECT_EQ(list, (std::vector<std::string>{"x.jpg"}));
  EXPECT_TRUE(fs::exists(root + "/part2/export.json"));
  EXPECT_TRUE(fs::exists(root + "/target2/x.jpg"));
}

TEST(ReviewFolderProgress, WritesThatFailAreCountedAndNothingIsAdmittedOnceClosed) {
  // On Linux "/dev/full" opens normally but fails each write as if the disk were full, so the
  // error appears only when data is written or flushed.
  EXPECT_FALSE(WriteExportFile("/dev/full", std::string(1 << 16, 'x')));
  EXPECT_FALSE(WriteExportFile(Fresh("nofolder") + "/missing/x", "x"));
  const std::string root = Fresh("closed");
  auto rec = std::make_shared<ReviewExportProgress>(root + "/out");
  rec->SetPictures({});
  ASSERT_TRUE(rec->Prepare());
  // A folder where the file is to go: the write fails and is listed.
  fs::create_directories(rec->part + "/export.html");
  EXPECT_FALSE(rec->WriteFile("export.html", "<html>"));
  // Publishing closes the record: the later WriteFile is refused and its name is added to
  // "not_written", and MarkDone can no longer make the export complete.
  rec->Publish();  // closed before done: the waiter's case
  EXPECT_FALSE(rec->WriteFile("export.json", "{}"));
  rec->MarkDone();
  const ReviewExportReport r = rec->Report();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(rec->not_written, (std::vector<std::string>{"export.html", "export.json"}));
}

TEST(ReviewFolderProgress, TheWaiterPublishesAtItsLimit) {
  const std::string root = Fresh("waiter");
  auto rec = std::make_shared<ReviewExportProgress>(root + "/out");
  rec->SetPictures({Pic(0, "a.jpg")});
  ASSERT_TRUE(rec->Prepare());
  // The callback captures its own shared pointer, so the record lives as long as the callback
  // does. MarkDone is never called, so only the 0.05 second limit can lead to publication.
  AwaitReviewDirExport(rec, 0.05, [rec] { rec->Publish(); });
  // The 10 is just an upper bound for a slow machine; the wait should end soon after the limit.
  EXPECT_TRUE(rec->WaitPublished(10));
  EXPECT_EQ(rec->Report().missing.at(0).reason, "time limit");
  EXPECT_TRUE(fs::exists(root + "/out"));
}

TEST(ReviewFolderPictures, WorkerCounts) {
  struct Case {
    uint64_t rows;
    bool at_close;
    int32_t forced;
    uint64_t threads, memory, want;
  } cases[] = {
      {5, false, 4, 16, 0, 1},                     // forced counts only at close
      {2, true, 4, 16, 0, 2},                      // never more than the rows
      {5, true, 4, 16, 0, 4},
      {0, true, 0, 16, 0, 0},
      {0, false, 0, 16, 0, 0},
      {12, true, 0, 16, 0, 8},                     // unknown memory: rows, 8, threads
      {12, true, 0, 3, 0, 3},
      {12, true, 0, 0, 0, 1},                      // threads not reported
      {12, true, 0, 16, 5ull << 29, 1},            // 2.5 GiB
      {12, true, 0, 16, 12ull << 30, 8},           // 12 GiB: 9 by memory
      {6, true, 0, 16, 12ull << 30, 6},
  };
  // The smallest limit wins, but any rows at all get at least one worker and no rows get none.
  // With 12 rows and 12 GiB, memory would allow 9 and the cap makes it 8.
  for (const Case& c : cases) {
    ReviewWorkerFacts f{c.rows, c.at_close, c.forced, c.threads, c.memory};
    EXPECT_EQ(ReviewExportWorkerCount(f), c.want) << c.rows << " " << c.at_close << " " << c.forced;
  }
  struct Text {
    const char* text;
    // Only a whole number from 1 to 8 is taken. Anything else gives 0, which the worker count
    // treats as nothing forced.
    int32_t want;
  } texts[] = {{"4", 4}, {"1", 1}, {"8", 8}, {"4x", 0}, {"0", 0}, {"9", 0}, {"-1", 0}, {"", 0}, {nullptr, 0}};
  for (const Text& t : texts) EXPECT_EQ(ReviewExportWorkersFromText(t.text), t.want) << (t.text ? t.text : "null");
  // The cost is 40 bytes a pixel with a floor of 1 GiB: 320 * 180 * 40 is about 2.3 million, so
  // the floor applies, while 8192 * 8192 * 40 is 2.5 GiB.
  EXPECT_EQ(ReviewPictureCost(320, 180), 1ull << 30);
  EXPECT_EQ(ReviewPictureCost(8192, 8192), 8192ull * 8192 * 40);
  EXPECT_EQ(ReviewPictureCost(100000, 1), 1ull << 30);
}

TEST(ReviewFolderPictures, RowsRunOnceEachAndFailuresComeBackInOrder) {
  std::vector<std::atomic<int>> runs(40);
  std::atomic<int> started{0};
  const auto failed = RunRowsInParallel(
      40, 4,
      [&](uint64_t p) {
        // Counting before the throw lets the check below prove that failing rows also run exactly
        // once and are not retried.
        runs[p].fetch_add(1);
        if (p == 31 || p == 7) throw std::runtime_error("no");
      },
      [&](int, auto& body) {
        // The body is captured by reference, so RunRowsInParallel must join the threads before it
        // lets the body go.
        started.fetch_add(1);
        return std::thread([&body] { body(); });
      });
  // Row 31 may fail before row 7, depending on the threads; the result is in row order all the
  // same.
  EXPECT_EQ(failed, (std::vector<uint64_t>{7, 31}));
  // Four workers need only three threads, because the caller works as the fourth.
  EXPECT_EQ(started.load(), 3);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  // A thread that cannot start leaves the rows to the caller.
  std::atomic<int> done{0};
  const auto none = RunRowsInParallel(
      5, 3, [&](uint64_t) { done.fetch_add(1); },
      [](int, auto&) -> std::thread { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(done.load(), 5);
  const ReviewExportRows rows = ReviewExportRowsOf({{}, {Pic(1, "a"), Pic(1, "b")}, {}, {Pic(3, "c")}});
  EXPECT_EQ(rows.rows, (std::vector<uint64_t>{1, 3}));
  // Each entry is where a row's pictures begin in the joined list. Row 1 holds two, so rows 2 and
  // 3 both start at 2, and an empty row repeats the running count.
  EXPECT_EQ(rows.first, (std::vector<uint64_t>{0, 0, 2, 2}));
}

}  // namespace

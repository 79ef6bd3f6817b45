// The notes export's events as one line each, members in key order, and the
// small helpers the export shares: today's date, the playlist's name, the
// box at the end of a user's export.
#include <gtest/gtest.h>

#include <regex>

#include "export/review_folder_export.h"

namespace {

// Whole strings are compared, so a renamed, added or dropped member fails the test as surely as a
// wrong value does.
TEST(ReviewFolderEvents, LinesCarryTheReportInKeyOrder) {
  EXPECT_EQ(ReviewExportingEvent("/out/", 3).dump(), "{\"dir\":\"/out/\",\"event\":\"review-exporting\",\"pictures\":3}");
  // A default report counts as neither complete nor published, and its empty lists are written as
  // [] instead of being left out.
  ReviewExportReport empty;
  EXPECT_EQ(ReviewExportedEvent("/out", empty).dump(),
            "{\"complete\":false,\"dir\":\"/out\",\"event\":\"review-exported\",\"missing\":[],\"published\":false,"
            "\"written\":[]}");
  ReviewExportReport r;
  // The two flags are independent: a folder can be published while a picture is still missing.
  r.complete = false;
  r.published = true;
  r.written = {"a.jpg", "export.json"};
  // The row number is written as it is held, counted from 0, so row 2 goes with "A010_3" in the
  // picture's name.
  r.missing = {{2, "A010", 4, 1005, "A010_3_frame_1005.jpg", "no picture"}};
  EXPECT_EQ(ReviewExportedEvent("/out", r).dump(),
            "{\"complete\":false,\"dir\":\"/out\",\"event\":\"review-exported\",\"missing\":[{\"display_frame\":1005,"
            "\"frame\":4,\"image\":\"A010_3_frame_1005.jpg\",\"reason\":\"no picture\",\"row\":2,\"shot\":\"A010\"}],"
            "\"published\":true,\"written\":[\"a.jpg\",\"export.json\"]}");
  // "complete" stays true here although a picture is listed as missing, and the result with an
  // error text reads "ok" false.
  NotesExportedResult n{"/x.pdf", "pdf", "Cannot write /x.pdf", true, {"A010, frame 1001: no picture"}};
  EXPECT_EQ(NotesExportedEvent(n).dump(),
            "{\"complete\":true,\"error\":\"Cannot write /x.pdf\",\"event\":\"notes-file-exported\",\"format\":\"pdf\","
            "\"missing\":[\"A010, frame 1001: no picture\"],\"ok\":false,\"path\":\"/x.pdf\"}");
}

TEST(ReviewFolderEvents, SharedHelpers) {
  // Only the shape of the date is checked, so the test gives the same answer on every day.
  EXPECT_TRUE(std::regex_match(NotesExportToday(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
  // Just the last extension is cut, so "review.v2.vpl" keeps its ".v2". A backslash separates
  // folders too, and an empty path gives an empty name.
  struct Case {
    std::string path, name;
  } cases[] = {{"/a/b/review.v2.vpl", "review.v2"}, {"C:\\reviews\\day.vpl", "day"}, {"plain", "plain"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(NotesExportPlaylistNameOf(c.path), c.name) << c.path;
  const ReviewEndBox ok = ReviewExportEndBox("/out", 0, "");
  EXPECT_EQ(ok.title, "Export Complete");
  EXPECT_EQ(ok.text, "Notes successfully exported to:\n/out");
  EXPECT_FALSE(ok.error);
  // A count above zero turns the box into an error; the text gives the count but names only the
  // first file.
  const ReviewEndBox bad = ReviewExportEndBox("/out", 2, "export.html");
  EXPECT_EQ(bad.title, "Export Error");
  EXPECT_EQ(bad.text, "2 file(s) could not be written to:\n/out\nThe first was export.html.");
  EXPECT_TRUE(bad.error);
  // Each element is one argument, so spaces need no quoting. "--no-markup" makes zenity show the
  // text literally instead of reading it as markup.
  EXPECT_EQ(ReviewMessageBoxArgv("zenity", "Export Error", "Playlist is empty.", true),
            (std::vector<std::string>{"zenity", "--error", "--title=Export Error", "--text=Playlist is empty.",
                                      "--no-markup"}));
  EXPECT_EQ(ReviewMessageBoxArgv("kdialog", "Export Complete", "t", false),
            (std::vector<std::string>{"kdialog", "--title", "Export Complete", "--msgbox", "t"}));
}

}  // namespace

// The record a "--review-dir" launch registers is the one its close uses;
// an empty playlist exports nothing, and nothing is then left running.
TEST(ReviewFolderEvents, TheLaunchRecordIsTheOneTheCloseUses) {
  RegisterReviewDirExport("/tmp/vp-review-at-launch/");
  // Holding this pointer lets the later comparison show that the close used the very same object,
  // not an equal new one.
  const std::shared_ptr<ReviewExportProgress> registered = g_review_dir_waited;
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->target, "/tmp/vp-review-at-launch");
  EXPECT_EQ(registered->part, "/tmp/vp-review-at-launch.part");
  EXPECT_FALSE(ReviewDirExportStillRuns());
  const ReviewDirAtClose done = ExportReviewDirAtClose("/tmp/vp-review-at-launch", true);
  EXPECT_EQ(g_review_dir_waited, registered);
  EXPECT_FALSE(done.report.complete);
  EXPECT_FALSE(done.report.published);
  EXPECT_TRUE(done.report.written.empty());
  EXPECT_FALSE(ReviewDirExportStillRuns());
  // An empty folder clears the global record, which also keeps it from reaching later tests in the
  // same process.
  RegisterReviewDirExport("");
  EXPECT_FALSE(g_review_dir_waited);
}

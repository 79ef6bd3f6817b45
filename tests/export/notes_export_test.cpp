// The single-file notes export around the converters: which paths the
// automation may name, the default file name, the rates of the CSV, and the
// export thread's body on a published review folder: written and renamed
// into place, or refused with nothing left behind, the temporary folder
// always removed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/notes_export.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A path passes only when it is absolute and its last part ends in .pdf, .csv or .html in any
// letter case. Absolute means a leading slash, a drive letter with a colon and a slash of either
// kind, or a UNC share. "C:a.pdf" is refused because it depends on the drive's current folder, and
// "/tmp/x.pdf/a" because the extension belongs to a folder. A bare extension such as "/tmp/.pdf"
// is accepted.
TEST(NotesExport, PathsTheExportMayWrite) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"/tmp/a.pdf", true},      {"/tmp/a.CSV", true},       {"/tmp/a.Html", true},   {"C:\\notes\\a.pdf", true},
      {"c:/a.csv", true},        {"\\\\srv\\share\\a.html", true}, {"a.pdf", false},      {"./a.pdf", false},
      {"/tmp/a.txt", false},     {"/tmp/a", false},          {"/tmp/a.pdf/", false},  {"/tmp/x.pdf/a", false},
      {"/tmp/.pdf", true},       {"", false},                {"C:a.pdf", false},      {"/tmp/a.htm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NotesExportOpenable(c.path), c.ok) << c.path;
}

// Each run of characters outside letters, digits and the hyphen becomes one underscore, and
// underscores at the ends are dropped. In the accented case the two bytes of the é and the space
// after it give a single underscore, and the dot of "v2.1-b" another. A title with nothing left,
// like "__", disappears together with its separator.
TEST(NotesExport, DefaultNamesAndFormats) {
  EXPECT_EQ(NotesExportDefaultName("My Shot list (final)", "2024-05-07", kNotesPdf),
            "Review_My_Shot_list_final_2024-05-07.pdf");
  EXPECT_EQ(NotesExportDefaultName("", "2024-05-07", kNotesPdf), "Review_2024-05-07.pdf");
  EXPECT_EQ(NotesExportDefaultName("__", "2024-05-07", kNotesCsv), "Review_2024-05-07.csv");
  EXPECT_EQ(NotesExportDefaultName("caf\xC3\xA9 v2.1-b", "d", kNotesHtml), "Review_caf_v2_1-b_d.html");
  EXPECT_EQ(NotesFileFormatOf("PDF"), kNotesPdf);
  EXPECT_EQ(NotesFileFormatOf("html"), kNotesHtml);
  // An unknown word gives -1, and a number that is no format gives an empty word rather than a
  // null pointer.
  EXPECT_EQ(NotesFileFormatOf("txt"), -1);
  EXPECT_STREQ(NotesFileFormatWord(kNotesCsv), "csv");
  EXPECT_STREQ(NotesFileFormatWord(7), "");
}

// Choices 0 to 5 are fixed rates, 6 takes the row's own rate, and an index outside the list falls
// back to 24 whatever custom_fps holds. The first rate is the float 23.976 widened to double, so
// the literal 23.976 would fail the comparison.
TEST(NotesExport, RatesFollowEachRowsChoice) {
  const struct {
    int choice;
    float own;
    double rate;
  } cases[] = {{0, 0, 23.97599983215332}, {1, 0, 24}, {2, 0, 25}, {3, 0, 30},   {4, 0, 50},
               {5, 0, 60},              {6, 29.97f, static_cast<double>(29.97f)}, {-1, 0, 24}, {9, -3, 24}};
  std::vector<PlaylistItem> rows;
  for (const auto& c : cases) {
    PlaylistItem r;
    r.target_fps_idx = c.choice;
    r.custom_fps = c.own;
    EXPECT_DOUBLE_EQ(NotesCsvRateOf(r), c.rate) << c.choice;
    rows.push_back(r);
  }
  // The options carry one rate per playlist row in row order, so index 6 must still be the custom
  // rate.
  const NotesCsvOptions o = NotesCsvOptionsOf(rows, "Ann");
  EXPECT_EQ(o.author, "Ann");
  ASSERT_EQ(o.rates.size(), rows.size());
  EXPECT_DOUBLE_EQ(o.rates[6], static_cast<double>(29.97f));
}

class NotesExportFinish : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running at the same time out of each other's folders.
    // Anything left under the same id is removed first, because the tests count the files in
    // "out".
    base = fs::path(vp_test_binary_dir) / "tests" / "tmp" / "notes-export" / std::to_string(::getpid());
    fs::remove_all(base);
    fs::create_directories(base / "out");
  }
  void TearDown() override { fs::remove_all(base); }

  // A published review folder holding `record_text` in a temporary folder.
  std::shared_ptr<ReviewExportProgress> Published(const std::string& temp, const std::string& record_text) {
    fs::create_directories(temp);
    auto record = std::make_shared<ReviewExportProgress>(temp + "/review");
    record->SetPictures({});
    EXPECT_TRUE(record->Prepare());
    // An empty record_text publishes the folder without export.json, which the refusal test uses
    // as an unreadable review.
    if (!record_text.empty()) {
      EXPECT_TRUE(record->WriteFile("export.json", record_text));
    }
    // The record is done and published before it is returned, so FinishNotesFileExport has no
    // publication left to wait for and can run on the test's own thread.
    record->MarkDone();
    record->Publish();
    return record;
  }

  // Binary mode keeps the byte order mark and the CRLF pairs as stored. A file that cannot be
  // opened reads as an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
  }

  fs::path base;
  const std::string record_text = R"J({"shots": [{"name": "A010", "status": "Approved", "note": "=go"}]})J";
};

TEST_F(NotesExportFinish, WritesEachFormatOverAnExistingFileAndRemovesTheTemporaryFolder) {
  // The target is called notes.csv for all three formats, so the format argument decides the
  // content and not the extension. Each pass also replaces the file of the pass before it, the
  // first one replacing "old".
  const std::string target = (base / "out" / "notes.csv").string();
  std::ofstream(target) << "old";
  for (std::int32_t format : {kNotesCsv, kNotesHtml, kNotesPdf}) {
    const std::string temp = (base / ("temp" + std::to_string(format))).string();
    const NotesExportedResult r =
        FinishNotesFileExport(Published(temp, record_text), temp, target, format, {{24}, "Ann"}, {"Dailies", "d"});
    EXPECT_EQ(r.error, "") << format;
    EXPECT_EQ(r.path, target);
    EXPECT_EQ(r.format, NotesFileFormatWord(format));
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(fs::exists(temp)) << format;
    const std::string bytes = Slurp(target);
    if (format == kNotesCsv) {
      // "A010" has no version part and no frame range, so those cells are empty. The shot's own
      // note takes the author from the options, and "=go" gets an apostrophe so that a spreadsheet
      // does not run it as a formula.
      EXPECT_EQ(bytes, "\xEF\xBB\xBFShot,Version,Status,Author,Note,Timecode\r\nA010,,Approved,Ann,'=go,\r\n");
    } else if (format == kNotesHtml) {
      EXPECT_NE(bytes.find("<h1>Review \xE2\x80\x94 Dailies \xE2\x80\x94 d</h1>"), std::string::npos);
    } else {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    }
  }
  // One entry in "out" means that no partly written file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "out"), fs::directory_iterator()), 1);
}

// The first three cases fail on the target: its folder does not exist, its parent is a regular
// file, or it is itself a folder. The last three fail on the record: no export.json, JSON that is
// not an object, and JSON cut short.
TEST_F(NotesExportFinish, RefusesWithNothingLeftBehind) {
  fs::create_directories(base / "out" / "keep");
  std::ofstream(base / "out" / "file.txt") << "x";
  const std::string kept = (base / "out" / "keep" / "notes.pdf").string();
  std::ofstream(kept) << "before";
  struct Case {
    std::string path;
    std::string record;
    std::string error;
  } cases[] = {
      {(base / "missing" / "notes.pdf").string(), record_text, "Cannot write " + (base / "missing" / "notes.pdf").string()},
      {(base / "out" / "file.txt" / "n.pdf").string(), record_text,
       "Cannot write " + (base / "out" / "file.txt" / "n.pdf").string()},
      // A folder in the target's place is never replaced.
      {(base / "out" / "keep").string(), record_text, "Cannot write " + (base / "out" / "keep").string()},
      {kept, "", "The review could not be read back (export.json)"},
      {kept, "[1, 2]", "The review could not be read back (export.json)"},
      {kept, "{\"shots\": [", "The review could not be read back (export.json)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own temporary folder, so its removal is checked afresh every time.
    const std::string temp = (base / ("temp" + std::to_string(n++))).string();
    const NotesExportedResult r = FinishNotesFileExport(Published(temp, c.record), temp, c.path, kNotesPdf, {}, {});
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_FALSE(fs::exists(temp)) << c.path;
    EXPECT_FALSE(fs::exists(c.path + ".part")) << c.path;
  }
  // The export must not create the target's parent folder, and a failed export must leave the
  // earlier file's bytes untouched.
  EXPECT_FALSE(fs::exists(base / "missing"));
  EXPECT_EQ(Slurp(kept), "before");
  EXPECT_TRUE(fs::is_directory(base / "out" / "keep"));
}

TEST_F(NotesExportFinish, AnUnpublishedFolderIsReportedAsUnreadable) {
  // The review export never wrote its record (its part folder could not be
  // published): the wait ends at publication and the file is not made.
  const std::string temp = (base / "temp").string();
  fs::create_directories(temp);
  auto record = std::make_shared<ReviewExportProgress>(temp + "/review");
  // A regular file under the part folder's name keeps the folder from being created, so Prepare
  // returns false.
  std::ofstream(temp + "/review.part") << "a file where the part folder goes";
  record->SetPictures({});
  EXPECT_FALSE(record->Prepare());
  record->MarkDone();
  record->Publish();
  const std::string target = (base / "out" / "n.html").string();
  const NotesExportedResult r = FinishNotesFileExport(record, temp, target, kNotesHtml, {}, {});
  EXPECT_EQ(r.error, "The review could not be read back (export.json)");
  EXPECT_FALSE(r.complete);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace

/*
 * Checks how a playlist's note images are written to a folder beside the playlist file, under
 * names built from digest and content type. Each source image is written under the test's own
 * directory and remembered by the attachment store, from which a save or an export copies it. That
 * store is shared by the whole process, so the fixture resets its runner and its reporter, and the
 * tests mix their own name into the image bytes to keep digests apart. Without a runner the copies
 * are finished when the call returns; with the worker, a test has to wait before it looks.
 */
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "playlist/playlist_file.h"
#include "review/note_image_worker.h"
#include "playlist_test_support.h"

namespace {

// An image file with its own bytes, remembered by the process's store.
NoteAttachment StoredImage(const std::string& dir, const std::string& name, const std::string& bytes,
                           const std::string& type = "image/png") {
  // The digest is read back from the file, so the bytes must be on disk before it is taken.
  // Remember then ties that digest to the source path, which is how a later save finds the image.
  const std::string path = dir + "/src/" + name;
  pltest::WriteText(path, bytes);
  NoteAttachment a;
  a.sha256 = Sha256OfFile(path);
  a.name = name;
  a.content_type = type;
  // The size has to be the real one: a copy beside the playlist counts as written only when its
  // length agrees, as the "short" leftover further down shows.
  a.bytes = static_cast<int64_t>(bytes.size());
  a.width = 2;
  a.height = 1;
  NoteAttachmentStoreOfProcess().Remember(a.sha256, {path});
  return a;
}

class NoteImagesBesideTest : public ::testing::Test {
 protected:
  // A null runner keeps the copying inside the calling thread, so the tests can look at the folder
  // straight after a save.
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    store.path_rules = nullptr;
    NoteAttachmentStoreOfProcess().SetRunner(nullptr);
    // The reporter is used when no callback takes the count. It adds to the total rather than
    // replacing it, so a second, unexpected report would show up in the number.
    NoteAttachmentStoreOfProcess().SetNotWrittenReporter([this](int32_t n, const std::string& p) {
      reported += n;
      reported_path = p;
    });
  }
  // The reporter captures this fixture by pointer while the store lives on, so leaving it set
  // would let a later test's report write into a destroyed object.
  void TearDown() override { NoteAttachmentStoreOfProcess().SetNotWrittenReporter(nullptr); }
  std::string dir;
  PlaylistManager store;
  int32_t reported = 0;
  std::string reported_path;
};

// Images reach the folder from three places: a row's own note, a guest's note, and the note kept
// from a removed row. Each must be written, and the playlist text must refer to it.
TEST_F(NoteImagesBesideTest, SaveWritesEveryImageOnceAndTheFileNamesThem) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const NoteAttachment png = StoredImage(dir, "a.png", "png bytes of " + name);
  const NoteAttachment jpg = StoredImage(dir, "b.jpg", "jpeg bytes of " + name, "image/jpeg");
  const NoteAttachment kept = StoredImage(dir, "k.exr", "exr bytes of " + name, "image/x-exr");
  PlaylistItem a = pltest::Row("/m/a.mov"), b = pltest::Row("/m/b.mov"), gone = pltest::Row("/m/gone.mov");
  a.attachments = {png};
  b.attachments = {png};  // the same image twice gives one file
  GuestNote guest;
  guest.author = "guest";
  guest.text = "look here";
  guest.attachments = {jpg};
  b.guest_notes = {guest};
  gone.attachments = {kept};
  store.push_back(a);
  store.push_back(b);
  store.push_back(gone);
  store.RemoveRow(2);  // its image lives on in the kept notes

  const std::string vpl = dir + "/review.vpl";
  ASSERT_TRUE(store.SaveToJson(vpl));
  const std::string side = dir + "/review_attachments/";
  EXPECT_EQ(pltest::ReadText(side + png.sha256 + ".png"), "png bytes of " + name);
  EXPECT_EQ(pltest::ReadText(side + jpg.sha256 + ".jpg"), "jpeg bytes of " + name);
  EXPECT_EQ(pltest::ReadText(side + kept.sha256 + ".exr"), "exr bytes of " + name);
  // Three files are expected from four attachments: the png is shared by two rows, and the jpg and
  // the exr occur once each.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(side)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(reported, 0);
  const std::string text = pltest::ReadText(vpl);
  // The opening quote right before the folder name proves that the stored path is relative, which
  // is what lets the playlist and its folder move together.
  EXPECT_NE(text.find("\"review_attachments/" + png.sha256 + ".png\""), std::string::npos) << text;

  // Another machine: the file and its folder only. The load finds the images beside it.
  const std::string moved = dir + "/elsewhere";
  std::filesystem::create_directories(moved);
  std::filesystem::copy(vpl, moved + "/review.vpl");
  // Copying a directory without options takes only the files directly inside it, which is enough
  // because the images lie flat in the folder.
  std::filesystem::copy(dir + "/review_attachments", moved + "/review_attachments");
  PlaylistManager other;
  other.SetAutoSavePath(dir + "/autosave2.vpl");
  ASSERT_TRUE(other.LoadFromJson(moved + "/review.vpl", false));
  // The store already knows this digest from the source folder, so the test looks for the moved
  // path itself; a list that is merely not empty would prove nothing about the load.
  const auto places = NoteAttachmentStoreOfProcess().PlacesOf(kept.sha256);
  EXPECT_NE(std::find(places.begin(), places.end(), moved + "/review_attachments/" + kept.sha256 + ".exr"),
            places.end());
}

// The result counts images that are well formed but cannot be found. Malformed digests are passed
// over without being counted.
TEST_F(NoteImagesBesideTest, SecondSaveCopiesNothingAndMissingImagesAreCounted) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const NoteAttachment png = StoredImage(dir, "a.png", "bytes of " + name);
  NoteAttachment lost;
  lost.sha256 = std::string(64, 'e');  // never stored anywhere
  lost.content_type = "image/png";
  lost.bytes = 5;
  // Two malformed variants of a real digest: one in upper case, one cut to 63 characters. Neither
  // may produce a file or raise the count.
  NoteAttachment upper = png, short_digest = png;
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  short_digest.sha256.resize(63);
  PlaylistItem row = pltest::Row("/m/a.mov");
  row.attachments = {png, lost, upper, short_digest};
  store.push_back(row);

  const std::string vpl = dir + "/cut.final.vpl";
  // The start value can't be a count, so a callback that never ran would be noticed.
  int32_t got = -7;
  // Of the four attachments, png is copied, lost is counted, and upper and short_digest are
  // skipped, which gives 1.
  EXPECT_EQ(store.WriteAttachmentsBeside(vpl, [&](int32_t n) { got = n; }), 1);  // only the lost image counts
  EXPECT_EQ(got, 1);
  EXPECT_EQ(reported, 0);  // the callback took the count
  ASSERT_TRUE(store.SaveToJson(vpl));
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(reported_path, vpl);
  // Only the last extension is dropped from the playlist's name: cut.final.vpl gives
  // cut.final_attachments.
  const std::string target = dir + "/cut.final_attachments/" + png.sha256 + ".png";
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(dir + "/cut.final_attachments/" + upper.sha256 + ".png"));

  // The source gone, the copy beside the file still counts as written.
  std::filesystem::remove(dir + "/src/a.png");
  // The row now carries just the good image, so a count above 0 could only come from that one.
  row.attachments = {png};
  PlaylistManager again;
  again.SetAutoSavePath(dir + "/autosave2.vpl");
  again.push_back(row);
  EXPECT_EQ(again.WriteAttachmentsBeside(vpl, [&](int32_t n) { got = n; }), 0);
  EXPECT_EQ(got, 0);
  // A wrong-sized leftover is replaced only when the image can be found.
  pltest::WriteText(target, "short");
  // Five bytes don't match the recorded size and the source was removed above, so nothing can
  // repair the copy and the image counts as not written.
  EXPECT_EQ(again.WriteAttachmentsBeside(vpl, [&](int32_t n) { got = n; }), 1);
  EXPECT_EQ(got, 1);
}

TEST_F(NoteImagesBesideTest, NoImagesWritesNoFolder) {
  store.push_back(pltest::Row("/m/plain.mov"));
  ASSERT_TRUE(store.SaveToJson(dir + "/plain.vpl"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/plain_attachments"));
  int32_t got = -1;
  // The callback runs with 0 even when there is nothing to copy, so a caller can rely on it to
  // learn that the export is done.
  EXPECT_EQ(store.ExportWithImages(dir + "/out/plain_copy.vpl", [&](int32_t n) { got = n; }), 0);
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/out/plain_copy.vpl"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/plain_copy_attachments"));
}

TEST_F(NoteImagesBesideTest, ExportWritesACopyWithoutTakingItsPlace) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const NoteAttachment png = StoredImage(dir, "a.png", "export bytes of " + name);
  PlaylistItem row = pltest::Row("/m/a.mov");
  row.attachments = {png};
  store.push_back(row);
  // Stands for a review that is open and has unsaved changes. An export must leave both the path
  // and the flag as they are, because it writes a copy and does not save the review.
  g_current_playlist_path = dir + "/review.vpl";
  g_review_dirty = true;
  const std::string out = dir + "/out/deep/review_copy.vpl";
  EXPECT_EQ(store.ExportWithImages(out), 0);
  EXPECT_EQ(pltest::ReadText(dir + "/out/deep/review_copy_attachments/" + png.sha256 + ".png"),
            "export bytes of " + name);
  EXPECT_NE(pltest::ReadText(out).find("review_copy_attachments/" + png.sha256), std::string::npos);
  EXPECT_EQ(g_current_playlist_path, dir + "/review.vpl");
  EXPECT_TRUE(g_review_dirty.dirty.load());
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/deep/review_copy_cache"));
  // A file where a folder is expected: the export fails and copies nothing.
  EXPECT_EQ(store.ExportWithImages("/dev/full/x/review.vpl"), -1);
  // The path is a process-wide global, so it is emptied again for the tests that follow.
  g_current_playlist_path.clear();
}

// With the worker as runner, WriteAttachmentsBeside returns 0 before the outcome is known; the
// real count of 1, for the lost image, arrives through the callback.
TEST_F(NoteImagesBesideTest, TheWorkerCopiesInOrderAndReportsThroughTheCallback) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const NoteAttachment png = StoredImage(dir, "w.png", "worker bytes of " + name);
  NoteAttachment lost;
  lost.sha256 = std::string(64, 'd');
  PlaylistItem row = pltest::Row("/m/a.mov");
  row.attachments = {png, lost};
  store.push_back(row);
  NoteAttachmentStoreOfProcess().SetRunner(RunOnNoteImageWorker);
  // Atomics, because the callbacks write these on the worker thread while the test reads them on
  // its own.
  std::atomic<int32_t> first{-1}, second{-1};
  std::atomic<bool> on_worker{false};
  const auto caller = std::this_thread::get_id();
  EXPECT_EQ(store.WriteAttachmentsBeside(dir + "/one.vpl", [&](int32_t n) {
    on_worker = std::this_thread::get_id() != caller;
    first = n;
  }), 0);
  // Records -2 if the first callback has not run yet, so the final value of 1 proves the order as
  // well as the count.
  EXPECT_EQ(store.WriteAttachmentsBeside(dir + "/two.vpl", [&](int32_t n) { second = first.load() >= 0 ? n : -2; }),
            0);
  // The callbacks hold references to locals of this test, so the copies have to finish before
  // those are read or go out of scope.
  ASSERT_TRUE(WaitNoteImageCopies(10000));
  NoteAttachmentStoreOfProcess().SetRunner(nullptr);
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);  // ran after the first
  EXPECT_TRUE(on_worker.load());
  EXPECT_TRUE(std::filesystem::exists(dir + "/two_attachments/" + png.sha256 + ".png"));
}

TEST(NoteImageCopies, OneCopyPerWellFormedDigestNamedByType) {
  NoteAttachment a, b, c, bad;
  a.sha256 = std::string(64, 'a');
  a.content_type = "image/webp";
  b.sha256 = std::string(64, 'b');
  b.content_type = "image/tiff";
  c.sha256 = std::string(64, 'c');
  c.content_type = "application/octet-stream";
  bad.sha256 = "xyz";
  // Needs no files: the list of copies is worked out from the attachments and the path alone. The
  // malformed digest and the second a drop out, and the rest keep the order of first appearance:
  // a, b, c. A name that is nothing but .vpl counts as a stem, so the folder becomes
  // .vpl_attachments.
  const auto copies = NoteAttachments::SidecarCopies({{a, bad}, {b, a}, {c}}, "/p/.vpl");
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].target, ".vpl_attachments/" + a.sha256 + ".webp");
  EXPECT_EQ(copies[1].target, ".vpl_attachments/" + b.sha256 + ".tif");
  // A content type without a known extension leaves the digest as the whole file name.
  EXPECT_EQ(copies[2].target, ".vpl_attachments/" + c.sha256);
  EXPECT_EQ(NoteImagesNotWrittenText(2), "Playlist saved; 2 note image(s) not found, not written beside it");
}

}  // namespace

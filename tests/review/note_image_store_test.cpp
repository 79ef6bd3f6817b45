/*
 * Drives a real attachment store against a temporary folder and checks its return codes, the files
 * it leaves and its write counter. The fixture gives each test a clean directory and a provider
 * that reports a changeable folder and counts how often it is asked. Tests add generated PNG and
 * WebP headers through AddBytes, then look at the disk to confirm what was kept. Two plain tests
 * at the end cover the delay text and the exact size check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "review/note_attachment.h"
#include "review/review_notes.h"

namespace fs = std::filesystem;

namespace {

std::string PngBytes(uint32_t w, uint32_t h, size_t size = 64, char fill = 'x') {
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end after the eight byte signature.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  // Never cuts below the 24 header bytes, whatever size is asked for.
  b.resize(std::max<size_t>(size, b.size()), fill);
  return b;
}

std::string WebpX(unsigned char flags) {
  std::string b("RIFF\x40\0\0\0WEBPVP8X", 16);
  b.resize(30, '\0');
  // The flag byte of the extended header: 0x02 marks animation, while 0x10 marks alpha and leaves
  // the picture still.
  b[20] = static_cast<char>(flags);
  b[24] = 9;  // 10 x 10
  b[27] = 9;
  return b;
}

class NoteStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("note_store_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes what an earlier run of the same test left, since the file counts would include it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // This folder is not created here, so the first stored picture also proves that the store
    // makes it.
    folder_ = (dir_ / "note_attachments").string();
    // The lambda reads folder_ at the time of the call, so a test can change the answer after
    // SetUp.
    store_.SetFolderProvider([this] {
      ++asked_;
      return folder_;
    });
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that does not exist gives an empty list instead of an
    // exception. The sort is needed because directory order is unspecified.
    for (const auto& e : fs::directory_iterator(folder_, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  std::string folder_;
  int asked_ = 0;
  // Declared last and so destroyed first, while the members its provider refers to still exist.
  NoteAttachmentStore store_;
};

}  // namespace

TEST_F(NoteStore, RefusesBadBytesWithTheirCode) {
  std::string exactly(NoteAttachments::kMaxImageBytes, 'x');
  const std::string png_head = PngBytes(8, 8, 24);
  // Replaces the start without changing the length, so the string stays exactly at the limit. With
  // one more byte the picture is equally well formed, and size alone decides.
  exactly.replace(0, png_head.size(), png_head);
  std::string one_more = exactly + "x";
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"empty", "", kAttachEmpty},
      {"16 MiB plus one", one_more, kAttachTooLarge},
      {"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00\x00", kAttachUnsupportedType},
      {"text named png", "just some text, not a picture", kAttachUnsupportedType},
      {"8193 wide", PngBytes(8193, 10), kAttachBadDimensions},
      {"0 wide", PngBytes(0, 10), kAttachBadDimensions},
      {"animated webp", WebpX(0x02), kAttachAnimated},
      {"still webp", WebpX(0x10), kAttachStored},
      {"exactly 16 MiB", exactly, kAttachStored},
  };
  for (const Case& c : cases) {
    const auto added = store_.AddBytes(c.bytes, "a.png");
    EXPECT_EQ(added.code, c.code) << c.what;
    if (c.code != kAttachStored) {
      EXPECT_TRUE(added.image.sha256.empty()) << c.what;
      EXPECT_FALSE(NoteAttachRefusalText(c.code).empty()) << c.what;
    }
  }
  // Only the two accepted pictures are in the store.
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(NoteStore, KeepsEachPictureOnceByItsContent) {
  const std::string bytes = PngBytes(20, 10, 100);
  const auto first = store_.AddBytes(bytes, "/shots/ref.jpg");
  ASSERT_EQ(first.code, kAttachStored);
  EXPECT_EQ(first.image.content_type, "image/png");  // the bytes decide, not the name
  EXPECT_EQ(first.image.name, "ref.jpg");
  EXPECT_EQ(first.image.bytes, 100);
  EXPECT_EQ(first.image.width, 20);
  EXPECT_EQ(first.image.height, 10);
  EXPECT_EQ(first.image.sha256, Sha256OfBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(Files(), std::vector<std::string>{first.image.sha256 + ".png"});
  // Taken as a baseline: adding the same content must leave it alone, and a rewrite must raise it.
  const uint64_t gen = store_.WriteGeneration();
  EXPECT_GT(gen, 0u);

  const auto second = store_.AddBytes(bytes, "other.png");
  EXPECT_EQ(second.code, kAttachStored);
  EXPECT_EQ(second.image.sha256, first.image.sha256);
  EXPECT_EQ(store_.WriteGeneration(), gen);  // nothing written the second time
  EXPECT_EQ(Files().size(), 1u);

  // A stored file cut short by hand is replaced by the next add.
  const std::string path = store_.StoreFileOf(first.image);
  // The name still matches the content hash, so the store can notice the damage just by looking at
  // the file itself, here at 10 bytes instead of 100.
  fs::resize_file(path, 10);
  EXPECT_EQ(store_.AddBytes(bytes, "x.png").code, kAttachStored);
  EXPECT_EQ(fs::file_size(path), 100u);
  EXPECT_GT(store_.WriteGeneration(), gen);
  EXPECT_EQ(Files().size(), 1u);  // no temporary left
  std::ifstream in(path, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, bytes);
}

TEST_F(NoteStore, AStoreThatCannotBeWrittenSaysUnreadableAndLeavesNoTemporary) {
  // A file where the store's folder is expected.
  std::ofstream(folder_) << "not a folder";
  EXPECT_EQ(store_.AddBytes(PngBytes(4, 4), "a.png").code, kAttachUnreadable);
  EXPECT_EQ(store_.WriteGeneration(), 0u);
  EXPECT_TRUE(fs::is_regular_file(folder_));
  int left = 0;
  // Searches the parent, because folder_ is a plain file here; each match adds one.
  for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename().string().find(".part") != std::string::npos;
  EXPECT_EQ(left, 0);
}

TEST_F(NoteStore, AnEmptyFolderKeepsNothingAndIsAskedForAgain) {
  const std::string real = folder_;
  folder_.clear();
  EXPECT_EQ(store_.AddBytes(PngBytes(4, 4), "a.png").code, kAttachUnreadable);
  EXPECT_EQ(store_.AddBytes(PngBytes(4, 4), "a.png").code, kAttachUnreadable);
  // An empty answer is not remembered: both failed adds asked again. That lets the store recover
  // once a folder is known.
  EXPECT_GE(asked_, 2);
  folder_ = real;
  EXPECT_EQ(store_.AddBytes(PngBytes(4, 4), "a.png").code, kAttachStored);
  const int asked = asked_;
  EXPECT_EQ(store_.AddBytes(PngBytes(5, 5), "b.png").code, kAttachStored);
  EXPECT_EQ(asked_, asked);  // a folder once given is kept
}

TEST(NoteStoreSettings, CopyDelayText) {
  // Leading digits count and trailing text is ignored, so "250ms" is 250. The result stays within
  // 0 to 5000, and null or text without a number gives 0.
  const std::pair<const char*, int32_t> cases[] = {
      {nullptr, 0}, {"", 0}, {"99999", 5000}, {"-3", 0}, {"abc", 0}, {"250ms", 250}, {"  40", 40}, {"+7", 7},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(NoteCopyDelayMsFromText(text), ms) << (text ? text : "null");
}

TEST(NoteStoreSettings, SizeIsExact) {
  const std::string path = ::testing::TempDir() + "/size_is_exact.bin";
  std::ofstream(path, std::ios::binary) << "12345";
  EXPECT_TRUE(NoteAttachmentStore::SizeIs(path, 5));
  EXPECT_FALSE(NoteAttachmentStore::SizeIs(path, 4));
  EXPECT_FALSE(NoteAttachmentStore::SizeIs(path, 0));
  // A folder or a missing path must not pass for an empty file, even when the expected size is 0.
  EXPECT_FALSE(NoteAttachmentStore::SizeIs(::testing::TempDir(), 0));  // a folder
  EXPECT_FALSE(NoteAttachmentStore::SizeIs(path + ".missing", 0));
}

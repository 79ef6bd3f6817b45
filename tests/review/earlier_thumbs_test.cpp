// The loader of earlier notes' pictures: its limits on hand-made files, the
// scaling, the queue's order and cap, full-size work voided by a newer one,
// and the thumbnail cache's pending cap and trimming.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "review/earlier_thumbs.h"
#include "vp_test_paths.h"

namespace en = earlier_notes;
namespace fs = std::filesystem;

namespace {

class EarlierThumbs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder named after the running test keeps tests from sharing files. It is emptied before
    // the test and not after it: mkfifo would fail on a pipe left by an earlier run, while the
    // files of a failed run stay to be looked at.
    dir_ = std::string(VP_BINARY_DIR) + "/earlier_thumbs_test/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  // A picture whose left half is red and right half blue.
  std::string Png(const std::string& name, int w, int h) {
    // Widening to size_t before multiplying keeps the product out of int arithmetic.
    std::vector<unsigned char> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char* p = &px[(std::size_t(y) * w + x) * 4];
        p[0] = x < w / 2 ? 255 : 0;
        p[1] = 0;
        p[2] = x < w / 2 ? 0 : 255;
        p[3] = 255;
      }
    const std::string p = In(name);
    EXPECT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
    return p;
  }
  // Runs LoadPicture directly on the test's own thread, without queue or loader, so a failure here
  // concerns reading and scaling alone.
  static en::ThumbResult Load(const std::string& path, bool full = false, int side = 0) {
    return en::LoadPicture(en::ThumbJob{path, full, side, 0});
  }
  std::string dir_;
};

TEST_F(EarlierThumbs, PicturesAreScaledWithinTheirLimits) {
  struct Case {
    int w, h;
    bool full;
    int side;
    int ow, oh;
  };
  // Thumbnails fit into 256: 4096x100 shrinks by 16, and 100/16 = 6.25 becomes 6. A full-size
  // picture fits into the given side: 4000x500 at 1920 shrinks by 0.48 to a height of 240. Smaller
  // pictures are not enlarged, and a side of 0 sets no limit.
  for (const Case& c : std::vector<Case>{{4096, 100, false, 0, 256, 6},
                                         {100, 50, false, 0, 100, 50},
                                         {100, 50, true, 1920, 100, 50},
                                         {4000, 500, true, 1920, 1920, 240},
                                         {300, 200, true, 0, 300, 200}}) {
    const en::ThumbResult r = Load(Png("p.png", c.w, c.h), c.full, c.side);
    ASSERT_TRUE(r.ok) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.ow);
    EXPECT_EQ(r.height, c.oh);
    // Rows follow each other without padding, four bytes to a pixel. The index below relies on
    // that.
    ASSERT_EQ(r.pixels.size(), std::size_t(c.ow) * c.oh * 4);
    // The left edge stays red and the right edge blue.
    EXPECT_EQ(r.pixels[0], 255);
    EXPECT_EQ(r.pixels[2], 0);
    // The blue byte of the last pixel in the first row; for a width of 256 that is 255 * 4 + 2 =
    // 1022. Swapped channels or a wrong row length would show here.
    EXPECT_EQ(r.pixels[(std::size_t(c.ow) - 1) * 4 + 2], 255);
  }
  // A JPEG decodes too.
  std::vector<unsigned char> grey(64 * 32 * 3, 128);
  ASSERT_TRUE(stbi_write_jpg(In("g.jpg").c_str(), 64, 32, 3, grey.data(), 90));
  const en::ThumbResult j = Load(In("g.jpg"));
  ASSERT_TRUE(j.ok);
  EXPECT_EQ(j.width, 64);
  // JPEG is lossy, so the grey may be off by a little. The file has no alpha, and the loader must
  // fill it with 255.
  EXPECT_NEAR(j.pixels[0], 128, 3);
  EXPECT_EQ(j.pixels[3], 255);
}

TEST_F(EarlierThumbs, BadFilesGiveAMissingPictureAndTheLoaderGoesOn) {
  const std::string big = Png("big.png", 16, 16);
  // Zeros after the end of a PNG do not stop it from decoding, so only the size limit can refuse
  // this file. The temporary stream closes at the end of the statement, which is why the size can
  // be read right after it.
  std::ofstream(big, std::ios::app | std::ios::binary) << std::string(16 * 1024 * 1024, '\0');
  ASSERT_GT(fs::file_size(big), std::uintmax_t(16 * 1024 * 1024));
  const std::string exactly_big = In("max.png");
  {
    // 16 MiB plus one byte, nothing else.
    std::ofstream f(exactly_big, std::ios::binary);
    f << std::string(16 * 1024 * 1024 + 1, 'x');
  }
  // One pixel wider than the 4096 that the scaling test loads.
  const std::string wide = Png("wide.png", 4097, 2);
  const std::string whole = Png("whole.png", 64, 64);
  const std::string truncated = In("cut.png");
  {
    const std::string bytes = [&] {
      std::ifstream f(whole, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    // The header survives and still gives a sound size; the pixel data breaks off. Half a picture
    // must not be handed on as a good one.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string fifo = In("pipe.png");
  // Nothing writes to this pipe, so an ordinary blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = In("folder.png");
  fs::create_directories(folder);
  std::ofstream(In("empty.png"), std::ios::binary).flush();
  for (const std::string& p : {exactly_big, big, wide, truncated, fifo, folder, In("empty.png"), In("none.png"),
                               std::string("/dev/zero")}) {
    // The test finishing at all is part of the result: the pipe must not block the load, and
    // /dev/zero has no end to read up to.
    const en::ThumbResult r = Load(p);
    EXPECT_FALSE(r.ok) << p;
    EXPECT_TRUE(r.pixels.empty()) << p;
  }

  // Through the thread: every bad file comes back failed, and a good one
  // queued after them still loads.
  en::ThumbLoader loader;
  // Atomic because the callback counts from the loader's side while the test reads the number.
  std::atomic<int> woken{0};
  // Set before the first push, so that no result can arrive uncounted.
  loader.shared()->on_result = [&] { ++woken; };
  for (const std::string& p : {fifo, exactly_big, wide, truncated, folder, whole}) ASSERT_TRUE(loader.Push(p, false, 0));
  std::vector<en::ThumbResult> all, got;
  // With a deadline a stuck loader fails the count below instead of hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (all.size() < 6 && std::chrono::steady_clock::now() < until) {
    loader.TakeResults(got);
    for (auto& one : got) all.push_back(std::move(one));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(all.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(all[i].ok) << all[i].path;
  // Results come back in the order of the queue, so the good picture is the last of the six.
  EXPECT_EQ(all[5].path, whole);
  EXPECT_TRUE(all[5].ok);
  EXPECT_EQ(woken.load(), 6);
}

TEST_F(EarlierThumbs, QueueOrderCapAndFullSizeSupersession) {
  // No thread: the queue is looked at as Push leaves it.
  en::ThumbLoader loader([](std::shared_ptr<en::ThumbLoader::Shared>) { return true; });
  // The start function reports success without starting a thread, so nothing takes jobs away and
  // the state can be read without its mutex.
  auto& s = *loader.shared();
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(loader.Push("/t" + std::to_string(i) + ".png", false, 0));
  EXPECT_FALSE(loader.Push("/t64.png", false, 0));
  EXPECT_EQ(s.jobs.size(), 64u);
  // The queue already holds its 64 thumbnails, yet a full-size job is accepted: the cap counts
  // thumbnails only. The second push replaces the first, which gives 65 jobs and not 66, and it
  // goes to the front so that it does not wait behind the thumbnails.
  ASSERT_TRUE(loader.Push("/full1.png", true, 1920));
  ASSERT_TRUE(loader.Push("/full2.png", true, 1280));
  EXPECT_EQ(s.jobs.size(), 65u);
  EXPECT_EQ(s.jobs.front().path, "/full2.png");
  EXPECT_EQ(s.jobs.front().max_side, 1280);
  EXPECT_EQ(s.jobs.front().generation, s.full_generation);
  EXPECT_EQ(s.jobs[1].path, "/t0.png");

  // A waiting full-size result is voided by the next full-size push.
  s.results.push_back(en::ThumbResult{"/full2.png", true, true, 1, 1, {0, 0, 0, 0}});
  s.results.push_back(en::ThumbResult{"/t0.png", false, true, 1, 1, {0, 0, 0, 0}});
  s.has_results = true;
  ASSERT_TRUE(loader.Push("/full3.png", true, 0));
  ASSERT_EQ(s.results.size(), 1u);
  EXPECT_EQ(s.results[0].path, "/t0.png");
  // Only full-size work is removed: full3 leaves the queue, while the thumbnail jobs and the
  // waiting thumbnail result stay, so has_results must remain true.
  loader.VoidFullWork();
  EXPECT_EQ(s.jobs.front().path, "/t0.png");
  EXPECT_TRUE(s.has_results);
  loader.DropAllJobs();
  EXPECT_TRUE(s.jobs.empty());

  // A refused start queues nothing.
  en::ThumbLoader refused([](std::shared_ptr<en::ThumbLoader::Shared>) { return false; });
  EXPECT_FALSE(refused.Push("/a.png", true, 0));
  EXPECT_TRUE(refused.shared()->jobs.empty());
}

TEST_F(EarlierThumbs, AFullSizeResultOfAVoidedRequestIsDropped) {
  const std::string a = Png("a.png", 32, 32), b = Png("b.png", 40, 20);
  en::ThumbLoader loader;
  auto shared = loader.shared();
  ASSERT_TRUE(loader.Push(a, true, 0));
  // The thread may not have begun the first picture, may be decoding it or may have finished it by
  // now. The test must hold in each case, since no result is taken between the two pushes.
  ASSERT_TRUE(loader.Push(b, true, 0));
  std::vector<en::ThumbResult> got, all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    loader.TakeResults(got);
    for (auto& one : got) all.push_back(std::move(one));
    bool idle = false;
    {
      std::lock_guard<std::mutex> lk(shared->mutex);
      idle = shared->jobs.empty();
    }
    // Waiting for an empty queue as well as for the second picture lets a wrongly kept job of the
    // first one show up.
    if (!all.empty() && all.back().path == b && idle) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(all.empty());
  for (const auto& r : all) EXPECT_EQ(r.path, b);
  EXPECT_EQ(all.back().width, 40);
}

TEST_F(EarlierThumbs, CacheCapsPendingSlotsAndTrimsTheLeastRecentlyUsed) {
  en::ThumbCache cache;
  int pushed = 0;
  // Stands in for the loader's Push: it counts the call and reports the picture as queued.
  const auto push = [&](const std::string&) { return ++pushed, true; };
  for (int i = 0; i < 17; ++i) cache.Lookup("/p" + std::to_string(i) + ".png", 1, push);
  EXPECT_EQ(pushed, 16);
  EXPECT_EQ(cache.pending, 16);
  // With 16 pending, the lookup makes no slot and does not report the picture as missing, so a
  // later lookup can still ask for it.
  const en::ThumbView seventeenth = cache.Lookup("/p16.png", 1, push);
  EXPECT_FALSE(seventeenth.missing);
  EXPECT_EQ(cache.slots.count("/p16.png"), 0u);

  // A refused push marks its slot failed; a landing fills a pending slot once.
  cache.Clear({});
  EXPECT_TRUE(cache.Lookup("/refused.png", 2, [](const std::string&) { return false; }).missing);
  EXPECT_EQ(cache.pending, 0);
  cache.Lookup("/ok.png", 2, push);
  EXPECT_TRUE(cache.Land("/ok.png", 7, 10, 5));
  // A second landing is turned down and the slot keeps texture 7; the false tells the caller that
  // 8 was not taken over.
  EXPECT_FALSE(cache.Land("/ok.png", 8, 10, 5));
  EXPECT_EQ(cache.Lookup("/ok.png", 3, push).texture, 7u);
  cache.DropFailed();
  EXPECT_EQ(cache.slots.count("/refused.png"), 0u);

  // 70 ready: the trim keeps 64, the ones used in this frame and the most
  // recent others.
  cache.Clear({});
  for (int i = 0; i < 70; ++i) {
    const std::string p = "/r" + std::to_string(100 + i) + ".png";
    // The last value is the frame of last use. The first five get 50, the frame being trimmed; the
    // others get 10 + i, so number 5 was last used at 15.
    cache.slots[p] = en::ThumbSlot{1, std::uint32_t(1000 + i), 1, 1, std::uint64_t(i < 5 ? 50 : 10 + i)};
  }
  std::vector<std::uint32_t> freed;
  cache.Trim(50, [&](std::uint32_t t) { freed.push_back(t); });
  EXPECT_EQ(cache.slots.size(), 64u);
  // 70 - 64 = 6 slots must go, oldest use first: numbers 5 to 10, last used at 15 to 20. Numbers 0
  // to 4 come first by name but were used in this frame, so they stay.
  EXPECT_EQ(freed, (std::vector<std::uint32_t>{1005, 1006, 1007, 1008, 1009, 1010}));
  // More than 64 used in this frame: nothing goes.
  cache.Clear({});
  for (int i = 0; i < 70; ++i) cache.slots["/n" + std::to_string(i) + ".png"] = en::ThumbSlot{1, 1, 1, 1, 60};
  freed.clear();
  // The cap gives way here, because freeing a texture used in this frame would take it from a
  // picture still being shown.
  cache.Trim(60, [&](std::uint32_t t) { freed.push_back(t); });
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(cache.slots.size(), 70u);
}

}  // namespace

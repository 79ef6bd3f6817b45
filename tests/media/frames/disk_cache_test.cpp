/*
 * Exercises the disk spill of decoded frames at two levels. The format tests hand SpillFormat
 * hand-built header bytes with a claimed file size, so they need no file. The cache tests run a
 * DiskCache on a folder of their own under the build tree: a frame is queued, wait_idle lets the
 * writer finish, and then the file, the counters or a read back are compared. That wait has to
 * come before a look at the disk for a queued frame. Folder checks, quota, clearing on exit, close
 * and the return of buffers to a MemoryPool follow the same pattern.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "media/disk_cache.h"
#include "media/memory_pool.h"

namespace fs = std::filesystem;

namespace {

// Clears what an earlier run left but does not create the folder, so a DiskCache opened on the
// path has to make it. The name must belong to one test, since a second caller would wipe the
// first one's files.
std::string TestDir(const char* name) {
  const std::string d = std::string(VP_BINARY_DIR) + "/spill-" + name;
  fs::remove_all(d);
  return d;
}

// The sides are widened to 64 bits before they are multiplied, so the byte count cannot overflow
// int. The sample type stays as MakeFrame sets it; four bytes a pixel make RGBA only while that is
// the 8-bit type.
SharedFrame Rgba8(int w, int h, std::uint8_t fill, std::uint64_t sig = 0) {
  SharedFrame f = MakeFrame();
  f->width = w;
  f->height = h;
  f->byte_count = std::uint64_t(w) * std::uint64_t(h) * 4;
  f->pixels = std::make_shared<PixelBuffer>(f->byte_count, fill);
  f->source_signature = sig;
  f->decode_ms = 12.5f;
  f->state = 2;
  return f;
}

// Copies the value's bytes in host order. Callers name T because it fixes the field width:
// Append<std::uint64_t>(s, 0) adds eight bytes, a deduced int would add four.
template <class T>
void Append(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o << bytes;
}

TEST(SpillFormatTest, NamesHashTheWholeKey) {
  // Paths the old flattening mapped to one name now differ.
  EXPECT_NE(SpillFormat::FileNameFor(FrameID("/shots/a_b/x.dpx", 1)),
            SpillFormat::FileNameFor(FrameID("/shots/a/b_x.dpx", 1)));
  // FrameID takes path, frame, layer. Frame 1 of layer 2 and frame 12 of layer 0 must not meet
  // because their digits run together.
  EXPECT_NE(SpillFormat::FileNameFor(FrameID("/a", 1, 2)), SpillFormat::FileNameFor(FrameID("/a", 12, 0)));
  EXPECT_NE(SpillFormat::FileNameFor(FrameID("/a", 1, 0)), SpillFormat::FileNameFor(FrameID("/a", 1, 1)));
  EXPECT_EQ(SpillFormat::FileNameFor(FrameID("C:\\x", 3)), SpillFormat::FileNameFor(FrameID("C:/x", 3)));
  const std::string n = SpillFormat::FileNameFor(FrameID("/shots/a:b/clip.mov", 12));
  // 32 characters plus the four of ".bin": the length does not grow with the path.
  EXPECT_EQ(n.size(), 36u);
  EXPECT_EQ(n.substr(32), ".bin");
  EXPECT_EQ(n.find('/'), std::string::npos);
}

TEST(SpillFormatTest, HeaderSizesAreChecked) {
  // Builds a 40-byte header: magic, width, height, type and scale at 4 bytes each, a count of 8,
  // then fields of 8 and 4. The count is a parameter so that a row can make it disagree with the
  // sides or with the file.
  auto current = [](int w, int h, std::uint32_t type, std::uint64_t n) {
    std::string s = "VCA2";
    Append<std::int32_t>(s, w);
    Append<std::int32_t>(s, h);
    Append<std::uint32_t>(s, type);
    Append<float>(s, 1.0f);
    Append<std::uint64_t>(s, n);
    Append<std::uint64_t>(s, 0);
    Append<float>(s, 0);
    return s;
  };
  // For 2 x 2 bytes, counts of 12 and 16 make three and four channels, while 8 makes two and is
  // refused. The 65537 x 1 row has a matching count and file size, so only its side can refuse it.
  struct Case {
    const char* name;
    std::string head;
    std::uint64_t file_size;
    bool ok;
  } cases[] = {
      {"exact", current(2, 2, GlType::kUnsignedByte, 16), 40 + 16, true},
      {"rgb", current(2, 2, GlType::kUnsignedByte, 12), 40 + 12, true},
      {"two channels", current(2, 2, GlType::kUnsignedByte, 8), 40 + 8, false},
      {"rgb half float", current(2, 2, GlType::kHalfFloat, 24), 40 + 24, true},
      {"half float", current(2, 2, GlType::kHalfFloat, 32), 40 + 32, true},
      {"float", current(1, 1, GlType::kFloat, 16), 40 + 16, true},
      {"count too small for sides", current(100, 100, GlType::kUnsignedByte, 16), 40 + 16, false},
      {"count lies about the file", current(2, 2, GlType::kUnsignedByte, 16), 40 + 8, false},
      {"side too large", current(65537, 1, GlType::kUnsignedByte, 65537ull * 4), 40 + 65537ull * 4, false},
      {"zero width", current(0, 2, GlType::kUnsignedByte, 0), 40, false},
      {"unknown type", current(1, 1, 0x1234, 4), 44, false},
      {"short header", std::string("VCA2\1\0\0\0", 8), 8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpillFormat::ParseHeader(c.head, c.file_size).has_value(), c.ok) << c.name;
  }
  // Headerless: 12 + 4 bytes is one 8-bit pixel at scale 1.
  std::string bare;
  Append<std::int32_t>(bare, 1);
  Append<std::int32_t>(bare, 1);
  Append<std::uint32_t>(bare, GlType::kUnsignedByte);
  // There is no magic and no stored count here, so the count has to come from the sides and the
  // file size: 16 - 12 = 4 = 1 x 1 x 4.
  auto h = SpillFormat::ParseHeader(bare, 16);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->layout, SpillFormat::Layout::Headerless);
  EXPECT_EQ(h->byte_count, 4u);
  EXPECT_FALSE(h->has_key);
  EXPECT_FALSE(SpillFormat::ParseHeader(bare, 20));  // 8 bytes do not make 1 x 1
  // The older "VCAC" layout, its magic stored first letter in the top byte.
  std::string vcac = "CACV";
  Append<std::int32_t>(vcac, 1);
  Append<std::int32_t>(vcac, 2);
  Append<std::uint32_t>(vcac, GlType::kUnsignedByte);
  Append<float>(vcac, 0.5f);
  Append<std::uint64_t>(vcac, 8);
  h = SpillFormat::ParseHeader(vcac, 36);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->layout, SpillFormat::Layout::OldVcac);
  EXPECT_FLOAT_EQ(h->scale, 0.5f);
  // The keyed layout carries the whole key.
  SharedFrame f = Rgba8(2, 1, 0);
  // This header holds the path, so its length is taken from the string. A 2 x 1 frame adds 8
  // bytes; one byte less must be refused.
  const std::string keyed = SpillFormat::BuildHeader(FrameID("/k/clip.exr", 7, 2), *f);
  h = SpillFormat::ParseHeader(keyed, keyed.size() + 8);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->has_key);
  EXPECT_EQ(h->key, FrameID("/k/clip.exr", 7, 2));
  EXPECT_FALSE(SpillFormat::ParseHeader(keyed, keyed.size() + 7));
}

TEST(DiskCacheTest, WritesReadsAndChecksIdentity) {
  const std::string dir = TestDir("roundtrip");
  DiskCache disk(dir);
  ASSERT_TRUE(disk.enabled()) << disk.refusal_reason();
  const FrameID key("/shots/a.exr", 12, 1);
  EXPECT_TRUE(disk.queue_write(key, Rgba8(3, 2, 0x5A, 99)));
  ASSERT_TRUE(disk.wait_idle(5000));
  EXPECT_EQ(disk.files_written(), 1u);
  EXPECT_TRUE(disk.has_frame(key));
  EXPECT_FALSE(disk.has_frame(FrameID("/shots/a.exr", 12, 0)));

  // TestDir left no folder, so these modes are the ones the cache gave, open to the owner alone.
  // Comparing with st_size shows that disk_bytes counts the header as well as the pixels.
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(disk.get_path(key).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(disk.disk_bytes(), std::uint64_t(st.st_size));

  MemoryPool pool;
  SharedFrame back = MakeFrame();
  ASSERT_TRUE(disk.read_frame(key, back, 1.0f, 99, &pool));
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->byte_count, 24u);
  EXPECT_FLOAT_EQ(back->decode_ms, 12.5f);
  EXPECT_EQ((*back->pixels)[23], 0x5A);
  // Each refusal below has one cause. The first call keeps scale 1 and asks for signature 98
  // against the stored 99. The second gives signature 0, which matches any, so only scale 0.5 can
  // fail it.
  SharedFrame other = MakeFrame();
  EXPECT_FALSE(disk.read_frame(key, other, 1.0f, 98, &pool));   // another source version
  EXPECT_FALSE(disk.read_frame(key, other, 0.5f, 0, &pool));    // another tier
  EXPECT_TRUE(disk.read_frame(key, other, 0.0f, 0, &pool));     // any

  // A file planted under this key's name that names another key is refused.
  const FrameID stranger("/other/b.exr", 12, 1);
  SharedFrame f = Rgba8(3, 2, 1);
  std::string planted = SpillFormat::BuildHeader(stranger, *f);
  planted.append(24, '\1');
  WriteFile(disk.get_path(key), planted);
  EXPECT_FALSE(disk.read_frame(key, other, 0.0f, 0, &pool));
  // Older layouts cannot prove their key: refused.
  std::string old = "VCA2";
  Append<std::int32_t>(old, 1);
  Append<std::int32_t>(old, 1);
  Append<std::uint32_t>(old, GlType::kUnsignedByte);
  Append<float>(old, 1.0f);
  Append<std::uint64_t>(old, 4);
  Append<std::uint64_t>(old, 0);
  Append<float>(old, 0);
  // These pixels complete a well-formed 44-byte file of a kind ParseHeader accepts. The refusal is
  // read_frame's, which wants a key in the header.
  old.append(4, '\2');
  WriteFile(disk.get_path(key), old);
  EXPECT_FALSE(disk.read_frame(key, other, 0.0f, 0, &pool));
  // A truncated keyed file (a lie about its size) is refused too.
  std::string cut = SpillFormat::BuildHeader(key, *f);
  cut.append(10, '\3');
  WriteFile(disk.get_path(key), cut);
  EXPECT_FALSE(disk.read_frame(key, other, 0.0f, 0, &pool));
  fs::remove_all(dir);
}

// Movies without alpha are RGB, three samples a pixel; stills and sequences
// RGBA. Each layout of each sample type must come back as it went in.
TEST(DiskCacheTest, RgbAndRgbaOfEverySampleTypeComeBackAndOtherSizesAreRefused) {
  const std::string dir = TestDir("layouts");
  DiskCache disk(dir);
  ASSERT_TRUE(disk.enabled()) << disk.refusal_reason();
  struct Case {
    const char* name;
    std::uint32_t type;
    int sample_bytes;
    int channels;
  } cases[] = {
      {"RGB8 movie frame", GlType::kUnsignedByte, 1, 3}, {"RGBA8", GlType::kUnsignedByte, 1, 4},
      {"RGB16", GlType::kUnsignedShort, 2, 3},           {"RGBA16", GlType::kUnsignedShort, 2, 4},
      {"RGB half", GlType::kHalfFloat, 2, 3},            {"RGBA half", GlType::kHalfFloat, 2, 4},
      {"RGB float", GlType::kFloat, 4, 3},               {"RGBA float", GlType::kFloat, 4, 4},
  };
  const int w = 5, h = 3;
  MemoryPool pool;
  int frame = 0;
  for (const Case& c : cases) {
    SharedFrame f = MakeFrame();
    f->width = w;
    f->height = h;
    f->gl_type = c.type;
    f->byte_count = std::uint64_t(w) * h * c.channels * c.sample_bytes;
    f->has_alpha = c.channels == 4;
    // Spare bytes after the pixels, as decoders leave them: never written.
    f->pixels = std::make_shared<PixelBuffer>(f->byte_count + 256, 0xEE);
    // Steps of 7 modulo 256 repeat only after 256 bytes, and the largest frame here has 5 x 3 x 16
    // = 240. So no two pixel bytes of a frame are equal, and a shifted or swapped byte fails the
    // memcmp.
    for (std::size_t i = 0; i < f->byte_count; ++i) (*f->pixels)[i] = std::uint8_t(i * 7 + frame);
    const FrameID key("/clips/layouts.mov", ++frame);
    ASSERT_TRUE(disk.queue_write(key, f)) << c.name;
    ASSERT_TRUE(disk.wait_idle(5000));
    EXPECT_EQ(fs::file_size(disk.get_path(key)), SpillFormat::BuildHeader(key, *f).size() + f->byte_count)
        << c.name;
    SharedFrame back = MakeFrame();
    ASSERT_TRUE(disk.read_frame(key, back, 1.0f, 0, &pool)) << c.name;
    EXPECT_EQ(back->width, w) << c.name;
    EXPECT_EQ(back->height, h) << c.name;
    EXPECT_EQ(back->gl_type, c.type) << c.name;
    ASSERT_EQ(back->byte_count, f->byte_count) << c.name;
    EXPECT_EQ(std::memcmp(back->pixels->data(), f->pixels->data(), f->byte_count), 0) << c.name;
    EXPECT_EQ(SpillFormat::PixelChannels(w, h, c.type, f->byte_count), c.channels) << c.name;

    // Two samples a pixel, or one byte short, fit no layout: not written, and
    // a file claiming it is not read.
    for (std::uint64_t wrong : {std::uint64_t(w) * h * 2 * c.sample_bytes, f->byte_count - 1}) {
      SharedFrame bad = MakeFrame();
      *bad = *f;
      // Only the count changes; the copy shares f's pixel buffer, which is longer than either
      // wrong count. For RGB8 these are 30 and 44 against the right 45.
      bad->byte_count = wrong;
      EXPECT_FALSE(disk.queue_write(FrameID("/clips/wrong.mov", frame), bad)) << c.name << " " << wrong;
      // Key, header and payload agree with one another, so the refusal can only come from a count
      // that fits neither three nor four channels. The good file overwritten here has already been
      // checked.
      std::string planted = SpillFormat::BuildHeader(key, *bad);
      planted.append(std::size_t(wrong), '\1');
      WriteFile(disk.get_path(key), planted);
      SharedFrame none = MakeFrame();
      EXPECT_FALSE(disk.read_frame(key, none, 0.0f, 0, &pool)) << c.name << " " << wrong;
    }
  }
  EXPECT_FALSE(disk.has_frame(FrameID("/clips/wrong.mov", 1)));
  fs::remove_all(dir);
}

TEST(DiskCacheTest, ReplacingAFileCountsTheDifference) {
  const std::string dir = TestDir("replace");
  DiskCache disk(dir);
  const FrameID key("/r", 1);
  disk.queue_write(key, Rgba8(4, 4, 1));
  ASSERT_TRUE(disk.wait_idle(5000));
  const std::uint64_t first = disk.disk_bytes();
  disk.queue_write(key, Rgba8(2, 2, 1));
  ASSERT_TRUE(disk.wait_idle(5000));
  // Both files carry the same key and so equally long headers; only the pixels differ, 64 - 16 =
  // 48.
  EXPECT_EQ(disk.disk_bytes(), first - 48);
  EXPECT_EQ(fs::file_size(disk.get_path(key)), disk.disk_bytes());
  fs::remove_all(dir);
}

TEST(DiskCacheTest, QuotaDropsTheLeastRecentlyRead) {
  const std::string dir = TestDir("quota");
  DiskCache disk(dir);
  const FrameID a("/q", 1), b("/q", 2), c("/q", 3);
  disk.queue_write(a, Rgba8(4, 4, 1));
  ASSERT_TRUE(disk.wait_idle(5000));
  const std::uint64_t one = disk.disk_bytes();
  disk.queue_write(b, Rgba8(4, 4, 2));
  ASSERT_TRUE(disk.wait_idle(5000));
  // Reading a makes b the least recently used.
  fs::last_write_time(disk.get_path(a), fs::file_time_type::clock::now() - std::chrono::hours(2));
  // The times are set by hand because two writes in a row may be too close to order. Left like
  // this, a would be the older file and the one to go; the read has to renew it.
  fs::last_write_time(disk.get_path(b), fs::file_time_type::clock::now() - std::chrono::hours(1));
  SharedFrame tmp = MakeFrame();
  ASSERT_TRUE(disk.read_frame(a, tmp, 0, 0, nullptr));
  // Room for two and a half files: the third goes over, and dropping one is enough.
  disk.set_quota_bytes(one * 2 + one / 2);
  disk.queue_write(c, Rgba8(4, 4, 3));
  ASSERT_TRUE(disk.wait_idle(5000));
  EXPECT_TRUE(disk.has_frame(a));
  EXPECT_FALSE(disk.has_frame(b));
  EXPECT_TRUE(disk.has_frame(c));
  EXPECT_EQ(disk.disk_bytes(), 2 * one);
  fs::remove_all(dir);
}

TEST(DiskCacheTest, UnsafeFoldersTurnTheCacheOff) {
  const std::string base = TestDir("unsafe");
  fs::create_directories(base);
  const std::string open_dir = base + "/open";
  fs::create_directories(open_dir);
  ::chmod(open_dir.c_str(), 0777);
  {
    // The mode was set with chmod because the umask trims what create_directories asks for. Other
    // users may write to a 0777 folder, so the cache stays off and queue_write refuses.
    DiskCache disk(open_dir);
    EXPECT_FALSE(disk.enabled());
    EXPECT_FALSE(disk.queue_write(FrameID("/x", 1), Rgba8(1, 1, 0)));
    disk.set_enabled(true);
    EXPECT_FALSE(disk.enabled());  // stays off
  }
  const std::string target = base + "/target";
  fs::create_directories(target);
  const std::string link = base + "/link";
  fs::create_directory_symlink(target, link);
  {
    DiskCache disk(link);
    EXPECT_FALSE(disk.enabled());
    EXPECT_NE(disk.refusal_reason().find("cannot open"), std::string::npos);
  }
  // A private folder of another user (as the spill folder pre-created in
  // /tmp by someone else): as root the test hands its own folder over.
  const std::string foreign = base + "/foreign";
  fs::create_directories(foreign);
  ::chmod(foreign.c_str(), 0700);
  ASSERT_EQ(::geteuid(), 0u) << "handing a folder to another user needs root, as CI runs";
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0) << std::strerror(errno);
  {
    DiskCache disk(foreign);
    EXPECT_FALSE(disk.enabled());
    EXPECT_EQ(disk.refusal_reason(), "the folder belongs to another user");
  }
  EXPECT_NE(DiskCache::DefaultFolder().find("VestrelCache-" + std::to_string(::getuid())), std::string::npos);
  fs::remove_all(base);
}

TEST(DiskCacheTest, StartKeepsYoungPartFilesAndOnlyTheOwnerClears) {
  const std::string dir = TestDir("start");
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  WriteFile(dir + "/old.part", "x");
  WriteFile(dir + "/young.part", "y");
  // Eleven minutes is past the age at which a start removes part files. A young one may belong to
  // a process that is still writing it.
  fs::last_write_time(dir + "/old.part", fs::file_time_type::clock::now() - std::chrono::minutes(11));
  {
    // Each block stands for one process: its exit work happens in the destructor at the closing
    // brace, before the next block opens the folder.
    DiskCache disk(dir);
    disk.queue_write(FrameID("/k", 1), Rgba8(2, 2, 0));
    ASSERT_TRUE(disk.wait_idle(5000));
    disk.set_clear_on_exit(true);  // not the owner: a short-lived process keeps the files
  }
  EXPECT_FALSE(fs::exists(dir + "/old.part"));
  EXPECT_TRUE(fs::exists(dir + "/young.part"));
  {
    DiskCache disk(dir);
    EXPECT_TRUE(disk.has_frame(FrameID("/k", 1)));
    // This instance has written nothing, so the size must come from files found at the start.
    EXPECT_GT(disk.disk_bytes(), 0u);
    disk.claim_ownership();
  }
  {
    DiskCache disk(dir);
    EXPECT_TRUE(disk.has_frame(FrameID("/k", 1)));  // owner, but clear_on_exit off
    disk.claim_ownership();
    // Ownership and clear_on_exit now hold together for the first time, so this destructor removes
    // the frames. The young part file is not among them.
    disk.set_clear_on_exit(true);
  }
  DiskCache disk(dir);
  EXPECT_FALSE(disk.has_frame(FrameID("/k", 1)));
  EXPECT_EQ(disk.disk_bytes(), 0u);
  EXPECT_TRUE(fs::exists(dir + "/young.part"));
}

TEST(DiskCacheTest, LimitsAndStop) {
  const std::string dir = TestDir("limits");
  DiskCache disk(dir);
  SharedFrame tagged = Rgba8(1, 1, 0);
  tagged->gpu_tag = GpuTag::kYuvPlanes;
  EXPECT_FALSE(disk.queue_write(FrameID("/t", 1), tagged));
  // A 1 x 1 frame has 4 bytes, over a limit of 1 even when nothing waits. The count of 1 below
  // shows that the tagged frame refused above was not taken for a full queue.
  disk.set_pending_limit(1);
  EXPECT_FALSE(disk.queue_write(FrameID("/t", 2), Rgba8(1, 1, 0)));
  EXPECT_EQ(disk.dropped_full(), 1u);
  // Raised again so that the last refusal in this test can only come from close.
  disk.set_pending_limit(1 << 20);
  std::uint64_t drained = 9, dropped = 9;
  disk.close(2000, &drained, &dropped);
  EXPECT_EQ(drained, 0u);
  EXPECT_EQ(dropped, 0u);
  EXPECT_FALSE(disk.queue_write(FrameID("/t", 3), Rgba8(1, 1, 0)));  // after the stop
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The writer holds a second reference while it writes: the cache's release
// must not pool the buffer then, and once the writer has written it, its own
// release is the last one and the buffer is the pool's to reuse.
TEST(DiskCacheTest, TheWriterGivesWrittenBuffersBackThroughThePool) {
  // Declared before the cache and so destroyed after it, since the cache is given a pointer to the
  // pool.
  MemoryPool pool;
  DiskCache disk(TestDir("pool-handback"));
  ASSERT_TRUE(disk.enabled());
  disk.set_buffer_pool(&pool);
  SharedFrame f = Rgba8(8, 8, 7);
  const PixelBuffer* buffer = f->pixels.get();
  ASSERT_TRUE(disk.queue_write(FrameID("/hand", 1), f));
  pool.release(f->pixels);  // the writer may still hold it: not pooled by this release
  ASSERT_TRUE(disk.wait_idle(10000));
  EXPECT_EQ(disk.files_written(), 1u);
  ASSERT_EQ(pool.idle_count(), 1u);
  SharedPixels again = pool.try_acquire(8 * 8 * 4);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.get(), buffer);
  // f is still alive, so a count of 1 shows that its pixels were let go by the release above and
  // that neither the writer nor the pool still holds the buffer.
  EXPECT_EQ(again.use_count(), 1);
  // Without a pool the writer simply lets go.
  DiskCache plain(TestDir("pool-none"));
  SharedFrame g = Rgba8(8, 8, 9);
  // Watches the buffer without holding it. Once g lets go, the writer's reference is the last, and
  // it must be gone by the time wait_idle returns.
  std::weak_ptr<PixelBuffer> watch = g->pixels;
  ASSERT_TRUE(plain.queue_write(FrameID("/hand", 2), g));
  g->pixels.reset();
  ASSERT_TRUE(plain.wait_idle(10000));
  EXPECT_TRUE(watch.expired());
}

}  // namespace

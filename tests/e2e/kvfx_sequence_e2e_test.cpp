// A .kvfx sequence in the running player: its frames show, and a frame that
// claims a picture its few kilobytes cannot hold shows the unreadable-file
// notice, logs the reason, and costs no picture-sized memory; the frames
// around it still show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kevo/kevo_format.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Every solid frame is written at this size, so the three files of a sequence agree in dimensions.
constexpr int kW = 96, kH = 64;

// Keeps the files under the build tree; each leaf is a separate folder, so the two tests don't
// overwrite each other's media.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

// Writes one frame filled with a single opaque colour. The result is false as soon as one writer
// step fails, and the writer's error text is dropped, so a caller's assertion only tells which
// frame failed.
bool SolidKvfx(const fs::path& out, float r, float g, float b, bool bc6h_companion = false) {
  std::vector<float> rgba(size_t(kW) * kH * 4);
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    rgba[i * 4 + 0] = r;
    rgba[i * 4 + 1] = g;
    rgba[i * 4 + 2] = b;
    rgba[i * 4 + 3] = 1.f;
  }
  KvfxFrameWriter writer;
  KvfxWriteOptions options;
  options.profile = "lossless";
  options.bc6hCompanion = bc6h_companion;
  std::string error;
  // The && chain fixes the order Begin, AddLayer, Finish and skips the remaining steps after a
  // failure. The layer points into rgba, which outlives all three calls.
  return writer.Begin(kW, kH, options, error) && writer.AddLayer({"beauty", rgba.data(), kW, kH}, error) &&
         writer.Finish(out.string(), error);
}

// 8192 x 8192 four-channel floats (1 GiB) in about 8 KB: every tile's record
// names one 64-byte payload that does not decode.
std::vector<uint8_t> HostileKvfx() {
  using namespace kevo;
  // 8192 / 512 is 16 tiles a side, so 256 tiles in all.
  const uint32_t N = 8192, T = 512, tiles = (N / T) * (N / T);
  KevoHeader h;
  h.width = h.height = N;
  h.tileWidth = h.tileHeight = uint16_t(T);
  h.aovCount = 1;
  h.mipCount = 1;
  h.aovTableOffset = kKevoHeaderSize;
  h.chunkTableOffset = kKevoHeaderSize + kKevoAovSize;
  h.chunkCount = tiles;
  // The tables lie back to back: header, one descriptor, 256 chunk records. The shared payload
  // starts right after them and ends the file.
  const uint64_t payloadAt = h.chunkTableOffset + uint64_t(kKevoChunkSize) * tiles;
  std::vector<uint8_t> out(size_t(payloadAt + 64));
  encodeHeader(h, out.data());
  KevoAovDescriptor d;
  std::memcpy(d.name, "beauty", 6);
  d.channels = 4;
  d.dataType = Float;
  d.codec = ZstdPlanar;
  encodeAov(d, out.data() + h.aovTableOffset);
  for (uint32_t i = 0; i < tiles; ++i) {
    KevoChunkRecord c;
    c.tileX = uint16_t(i % (N / T));
    c.tileY = uint16_t(i / (N / T));
    c.codec = ZstdPlanar;
    c.offset = payloadAt;
    c.compressedSize = 64;
    // 512 x 512 pixels of 16 bytes is 4 MiB a tile; 256 tiles add up to the claimed 1 GiB.
    c.uncompressedSize = T * T * 16;
    // The stride of 32 must equal kKevoChunkSize, which sized the table above.
    encodeChunk(c, out.data() + h.chunkTableOffset + 32 * i);
  }
  // The fixed seed gives the same payload bytes on every run.
  std::mt19937 rng(7);
  for (size_t k = 0; k < 64; ++k) out[size_t(payloadAt) + k] = uint8_t(rng());
  return out;
}

// The colour at the middle of the viewer.
bool ViewerMiddle(e2e::Player& p, e2e::Rgb& c) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // False when the viewer can't be read or has no area, which Shows treats as "not yet" and tries
  // again.
  if (!p.ReadViewer(w, h, rgb) || w <= 0 || h <= 0) return false;
  c = p.WindowPixel(rgb, w, w / 2, h / 2);
  return true;
}

enum Dominant { kRed, kGreen, kBlue };

// Polls the middle pixel until the wanted colour dominates or the time runs out. On a timeout
// *seen keeps the last colour read, for the failure message; it is left untouched if no read
// succeeded.
bool Shows(e2e::Player& p, Dominant want, double seconds, e2e::Rgb* seen) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    e2e::Rgb c;
    if (ViewerMiddle(p, c)) {
      *seen = c;
      const int r = c.r, g = c.g, b = c.b;
      // The wanted channel must lead both others by more than 80, which tolerates display
      // conversion: (200, 60, 50) is red, (200, 130, 50) is not, since 200 is below 210.
      if ((want == kRed && r > g + 80 && r > b + 80) || (want == kGreen && g > r + 80 && g > b + 80) ||
          (want == kBlue && b > r + 80 && b > g + 80))
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Peak resident memory of a process, in bytes.
uint64_t PeakResident(int pid) {
  // VmHWM is a high-water mark given in kB, hence the 1024. A brief spike therefore still shows in
  // a later reading. The result is 0 if the file or the line is missing.
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

}  // namespace

TEST(KvfxSequenceE2E, AHostileFrameShowsAsUnreadableAndTheOthersStillShow) {
  const fs::path dir = fs::path(Root("kvfx_sequence")) / "media";
  // Frames left by an earlier run could otherwise join the sequence.
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_TRUE(SolidKvfx(dir / "shot.1001.kvfx", 1.f, 0.f, 0.f));
  ASSERT_TRUE(SolidKvfx(dir / "shot.1002.kvfx", 0.f, 1.f, 0.f));
  ASSERT_TRUE(SolidKvfx(dir / "shot.1003.kvfx", 0.f, 0.f, 1.f));
  {
    const auto bytes = HostileKvfx();
    ASSERT_LT(bytes.size(), 9000u);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the player starts.
    std::ofstream(dir / "shot.1002.kvfx", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  e2e::Player p(Root("kvfx_sequence_run"), {(dir / "shot.1001.kvfx").string()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  e2e::Rgb seen;
  ASSERT_TRUE(Shows(p, kRed, 30, &seen)) << e2e::Text(seen) << "\n" << p.Log();
  // Only the first file was passed in; an out point of 2, counted from zero, shows that all three
  // frames were taken as one sequence.
  const json s0 = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["playback"].value("out_point", -1) == 2; }, 20);
  ASSERT_EQ(s0["playback"].value("out_point", -1), 2) << s0.dump();
  // Taken once the first frame shows, so start-up memory is already part of the baseline.
  const uint64_t before = PeakResident(p.pid());
  ASSERT_GT(before, 0u);

  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 1}})["status"], "ok");
  const json n = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        // Indexing a const json with a missing key is undefined, so the key is checked first.
        if (!s.contains("viewer_notices")) return false;
        for (const auto& c : s["viewer_notices"]["cards"])
          if (c.value("text", std::string()).find("shot.1002.kvfx") != std::string::npos) return true;
        return false;
      },
      30)["viewer_notices"];
  // The wait above only looked for the file name; here the whole text of a card must match.
  bool named = false;
  for (const auto& c : n["cards"])
    named = named || c.value("text", std::string()) ==
                         "This file is not a picture or a movie Vestrel Review can read: shot.1002.kvfx";
  EXPECT_TRUE(named) << n.dump();
  // The reason is in the log, and nothing of the gigabyte the file claims was allocated.
  const auto t0 = Clock::now();
  // The log line may arrive after the notice, so it gets up to 20 seconds; the expectation below
  // decides the outcome.
  while (p.Log().find("shot.1002.kvfx: pass 'beauty' claims 8192 x 8192 pixels") == std::string::npos &&
         std::chrono::duration<double>(Clock::now() - t0).count() < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(p.Log().find("shot.1002.kvfx: pass 'beauty' claims 8192 x 8192 pixels, out of proportion"),
            std::string::npos)
      << p.Log();
  // Half of the claimed gigabyte is allowed for ordinary growth; filling the full picture would
  // exceed it.
  EXPECT_LT(PeakResident(p.pid()), before + (uint64_t(512) << 20));
  EXPECT_TRUE(p.Running());

  // Visits the frame after the unreadable one, then the frame before it.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 2}})["status"], "ok");
  EXPECT_TRUE(Shows(p, kBlue, 30, &seen)) << e2e::Text(seen);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 0}})["status"], "ok");
  EXPECT_TRUE(Shows(p, kRed, 30, &seen)) << e2e::Text(seen);
}

// With BC6H companions kept in video memory, a sequence whose frames carry one
// shows each frame's own colour from its blocks, and the player stays up.
TEST(KvfxSequenceE2E, CompanionBlocksShowInPlaceOfPixels) {
  const fs::path root = Root("kvfx_companion_home");
  const fs::path dir = fs::path(Root("kvfx_companion")) / "media";
  fs::remove_all(dir);
  fs::remove_all(root);
  fs::create_directories(dir);
  ASSERT_TRUE(SolidKvfx(dir / "shot.1001.kvfx", 1.f, 0.f, 0.f, true));
  ASSERT_TRUE(SolidKvfx(dir / "shot.1002.kvfx", 0.f, 1.f, 0.f, true));
  ASSERT_TRUE(SolidKvfx(dir / "shot.1003.kvfx", 0.f, 0.f, 1.f, true));
  const fs::path profile = root / "config" / "vestrel-review";
  fs::create_directories(profile);
  // The settings must be written before the player is constructed below.
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "kvfx_bc6h_vram": true})" << "\n";
  e2e::Player p(Root("kvfx_companion_run"), root.string(), {}, {(dir / "shot.1001.kvfx").string()}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  e2e::Rgb seen;
  ASSERT_TRUE(Shows(p, kRed, 30, &seen)) << e2e::Text(seen) << "\n" << p.Log();
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 1}})["status"], "ok");
  EXPECT_TRUE(Shows(p, kGreen, 30, &seen)) << e2e::Text(seen);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 2}})["status"], "ok");
  EXPECT_TRUE(Shows(p, kBlue, 30, &seen)) << e2e::Text(seen);
  EXPECT_TRUE(p.Running());
}

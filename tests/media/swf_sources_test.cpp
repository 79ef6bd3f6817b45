#include "media/swf_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/swf_test_files.h"
#include "media/media_kind.h"

namespace {

namespace fs = std::filesystem;

fs::path Dir() {
  const fs::path d = fs::path(VP_BINARY_DIR) / "test_fixtures" / "swf_sources";
  fs::create_directories(d);
  return d;
}

// A SWF movie container as FFmpeg writes one (Sorenson video, its frames
// numbered by the test source).
const fs::path& MovieSwf() {
  static const fs::path p = [] {
    const fs::path out = Dir() / "movie.swf";
    if (!fs::exists(out)) {
      // Writing under another name and renaming on success means a failed or interrupted ffmpeg
      // run cannot leave a broken file that the existence check would accept next time.
      const fs::path part = Dir() / "movie.part.swf";
      const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=12 -frames:v 6 -f swf " +
                              swftest::Quote(part.string());
      if (std::system(cmd.c_str()) == 0) fs::rename(part, out);
    }
    // The path is returned even if ffmpeg failed; the test that uses it asserts that the file
    // exists.
    return out;
  }();
  return p;
}

const fs::path& VectorSwfFile() {
  static const fs::path p = [] {
    const fs::path out = Dir() / "vector.swf";
    // Unlike the movie, this file needs no outside tool, so it is written afresh once per process.
    swftest::WriteBytes(out, swftest::VectorSwf(3));
    return out;
  }();
  return p;
}

struct Calls {
  // Each entry holds the path and the number passed with it; a render started for track B arrives
  // with 1.
  std::vector<std::pair<std::string, int>> started;
  bool cached = false;
};

class SwfSources : public ::testing::Test {
 protected:
  void SetUp() override { Install(); }
  void TearDown() override {
    // The installed lambdas capture this fixture, so they must be gone before it is destroyed.
    InstallSwfRenderServices({});
    g_swf_rasterizer = nullptr;
  }
  void Install() {
    SwfRenderServices s;
    s.cached_render = [this](const std::string&) { return calls_.cached; };
    s.start_render = [this](const std::string& p, int d) { calls_.started.push_back({p, d}); };
    InstallSwfRenderServices(std::move(s));
  }
  Calls calls_;
};

// Only the end of the path counts: a directory called a.swf, a bare name without the dot, and
// longer or shorter endings are all refused.
TEST(SwfPath, ExtensionDecidesWithoutRegardToCase) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/a/anim.swf", true},   {"/a/ANIM.Swf", true},   {"C:\\a\\b.SWF", true}, {"/a/anim.swf.mov", false},
      {"/a.swf/frame.png", false}, {"/a/swf", false}, {"/a/anim.swfx", false}, {"/a/anim.sw", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(IsSwfPath(path), want) << path;
}

TEST_F(SwfSources, AMovieContainerPlaysAsAMovie) {
  ASSERT_TRUE(fs::exists(MovieSwf())) << "ffmpeg could not write " << MovieSwf();
  EXPECT_FALSE(SwfNeedsRender(MovieSwf().string()));
  EXPECT_EQ(ResolveSwfForTrackB(MovieSwf().string()), MovieSwf().string());
  EXPECT_TRUE(calls_.started.empty());
}

TEST_F(SwfSources, OtherMediaIsLeftAlone) {
  EXPECT_FALSE(SwfNeedsRender("/shots/clip.mov"));
  EXPECT_EQ(ResolveSwfForTrackB("/shots/clip.mov"), "/shots/clip.mov");
  EXPECT_TRUE(calls_.started.empty());
}

TEST_F(SwfSources, VectorAnimationNeedsItsRenderedFrames) {
  const std::string swf = VectorSwfFile().string();
  EXPECT_TRUE(SwfNeedsRender(swf));
  // No render yet: track B starts one and shows nothing meanwhile.
  EXPECT_EQ(ResolveSwfForTrackB(swf), "");
  ASSERT_EQ(calls_.started.size(), 1u);
  EXPECT_EQ(calls_.started[0], std::make_pair(swf, 1));

  calls_.cached = true;
  EXPECT_FALSE(SwfNeedsRender(swf));
  EXPECT_EQ(ResolveSwfForTrackB(swf), "");  // no hook installed to read the render
  g_swf_rasterizer = [](const std::string&, std::string* first, std::int32_t* frames, double*, std::string*) {
    *first = "/cache/vector.0001.png";
    *frames = 3;
    return true;
  };
  EXPECT_EQ(ResolveSwfForTrackB(swf), "/cache/vector.0001.png");
  // When the hook fails, its error text does not reach the caller as a path; the result is empty.
  g_swf_rasterizer = [](const std::string&, std::string*, std::int32_t*, double*, std::string* error) {
    *error = "gone";
    return false;
  };
  EXPECT_EQ(ResolveSwfForTrackB(swf), "");
  // Still the one render from the first call: neither the absent hook nor the failing one starts
  // another while a render is reported as cached.
  EXPECT_EQ(calls_.started.size(), 1u);
}

TEST_F(SwfSources, WithoutTheRendererNothingStarts) {
  // Empty services replace the fixture's own. The file still counts as needing a render, but the
  // start reports false because nothing can carry it out.
  InstallSwfRenderServices({});
  EXPECT_TRUE(SwfNeedsRender(VectorSwfFile().string()));
  EXPECT_FALSE(StartSwfRenderInBackground(VectorSwfFile().string(), 0));
  Install();
  EXPECT_TRUE(StartSwfRenderInBackground(VectorSwfFile().string(), 0));
  ASSERT_EQ(calls_.started.size(), 1u);
  // The number given by the caller reaches the service unchanged.
  EXPECT_EQ(calls_.started[0].second, 0);
}

}  // namespace

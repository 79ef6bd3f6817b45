#include <gtest/gtest.h>

#include <OpenEXR/ImfThreading.h>
#include <OpenImageIO/imageio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/still_decode.h"

namespace {

// The decode workers run one picture per core: once the image library is
// loaded by the first decode, OpenEXR decodes on the asking thread (no pool
// of its own, not even after a picture was opened, which is when
// OpenImageIO applies its setting) and OpenImageIO spreads no work of its own.
TEST(ImageLibraryThreadsTest, PicturesDecodeOnTheAskingThreadOnly) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/fixtures/library_threads";
  std::filesystem::create_directories(dir);
  const std::string exr = dir + "/grain.exr";
  if (!std::filesystem::exists(exr)) {
    const std::string cmd = "oiiotool --pattern noise:type=gaussian:mean=0.5:stddev=0.1 256x256 4 -d half "
                            "--compression zip -o '" + exr + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::vector<std::uint8_t> out;
  const DecodeResult r = DecodeImage(exr, out, -1, 1.0f, 16, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata.at("Error");
  EXPECT_EQ(Imf::globalThreadCount(), 0);
  int threads = 0;
  ASSERT_TRUE(OIIO::getattribute("threads", threads));
  EXPECT_EQ(threads, 1);
}

}  // namespace

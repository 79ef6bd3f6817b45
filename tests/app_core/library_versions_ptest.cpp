#include "media/library_versions.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/system_info.h"

namespace {

// The linked libraries report themselves, and the rows show them.
TEST(MediaLibraryVersions, LinkedLibrariesAppearInTheFacts) {
  SystemInfoSources sources;
  AddMediaLibraryVersions(sources);
  EXPECT_FALSE(sources.ffmpeg.empty());
  EXPECT_GE(sources.libavcodec_version >> 16, 59u);  // FFmpeg 5.1 or newer
  EXPECT_NE(sources.ffmpeg_license.find("GPL"), std::string::npos);
  EXPECT_EQ(sources.openexr_major, 3);
  // The image library is asked when the facts are collected: it is loaded
  // on first use, not at start.
  ASSERT_TRUE(sources.openimageio_version_now);
  EXPECT_GE(sources.openimageio_version_now(), 20400);
  const SystemInfo info = CollectSystemInfoFrom(sources);
  EXPECT_EQ(info.libavcodec.substr(0, info.libavcodec.find('.')),
            std::to_string(sources.libavcodec_version >> 16));
  EXPECT_EQ(info.openexr.version.substr(0, 2), "3.");
  EXPECT_EQ(info.openimageio.version.substr(0, 2), "2.");
  EXPECT_EQ(SystemInfoVersionLines(info)[1].find("absent"), std::string::npos);
}

}  // namespace

#include "media/library_versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <OpenEXR/openexr_base.h>
#include <OpenImageIO/imageio.h>

void AddMediaLibraryVersions(SystemInfoSources& sources) {
  const char* info = av_version_info();
  sources.ffmpeg = info ? info : "";
  sources.libavcodec_version = avcodec_version();
  sources.libavformat_version = avformat_version();
  sources.libavutil_version = avutil_version();
  const char* license = avcodec_license();
  sources.ffmpeg_license = license ? license : "";
  int major = 0, minor = 0, patch = 0;
  const char* extra = nullptr;
  exr_get_library_version(&major, &minor, &patch, &extra);
  sources.openexr_present = true;
  sources.openexr_major = major;
  sources.openexr_minor = minor;
  sources.openexr_patch = patch;
  sources.openimageio_present = true;
  sources.openimageio_version = OIIO::openimageio_version();
}

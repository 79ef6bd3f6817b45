/*
 * Copies version and licence facts from the linked media libraries into the caller's sources, and
 * leaves the OpenImageIO version to be asked for later.
 */
#include "media/library_versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <OpenEXR/openexr_base.h>

#include "media/image_library.h"

void AddMediaLibraryVersions(SystemInfoSources& sources) {
  const char* info = av_version_info();
  // A null string is stored as empty, because building a std::string from null is undefined.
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
  // Stored as a function, so the image library is looked up at each call; 0 means it was not
  // available then.
  sources.openimageio_version_now = [] {
    const ImageLibrary::Calls* lib = ImageLibrary::Get();
    return lib ? lib->version() : 0;
  };
}

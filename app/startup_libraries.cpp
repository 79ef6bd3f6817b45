/*
 * Silences FFmpeg's process-wide log and builds a line naming the FFmpeg and libavcodec versions
 * loaded at run time.
 */
#include "app/startup_libraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

std::string ConfigureMediaLibraries() {
  av_log_set_level(AV_LOG_QUIET);
  const unsigned v = avcodec_version();
  return std::string("FFmpeg ") + av_version_info() + " (libavcodec " + std::to_string(AV_VERSION_MAJOR(v)) + "." +
         std::to_string(AV_VERSION_MINOR(v)) + ")";
}

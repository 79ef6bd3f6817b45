// The MP4 proxy of one shot made for a live session's web guests: the media
// decoded and written again at a small size, one frame at a time, stopping
// as soon as the progress record's cancel is raised.
#pragma once

#include <string>

#include "export/export_progress.h"

struct SessionProxyResult {
  bool ok = false;
  std::string proxy_path;
  std::string written_by;  // the encoder's name
  std::string error;       // "no proxy for <file>: <reason>"
};

// The proxy's file name: the session id, "_" and the media's stem, every
// character of both but letters, digits, "-" and "." turned into "_"
// ("clip" for an empty stem), then ".mp4".
std::string SessionProxyFileName(const std::string& session_id, const std::string& media_path);

// Creates `out_folder` when missing and writes the proxy there (through a
// ".part" file, so a cancelled or failed run leaves nothing behind).
SessionProxyResult MakeSessionProxy(const std::string& media_path, const std::string& out_folder,
                                    const std::string& session_id, ExportProgress& progress);

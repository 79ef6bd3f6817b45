// One finished export frame as one picture file (EXR, DPX, TIFF, JPEG, PNG
// through the image library; kvfx through the kevo writer). The file is
// written under its name with ".part" added and renamed over the name only
// when whole, so a crash never leaves a torn frame under a final name.
#pragma once

#include <optional>
#include <string>

#include "color/kvfx_color_tag.h"
#include "export/export_frame_source.h"
#include "export/export_job.h"

namespace exportdetail {

bool WriteStill(const std::string& path, const FloatFrame& frame, const ExportJob& job, std::string& error,
                const std::optional<ColorSpaceNames::KevoColorTag>& tag);

// Renames `part` over `path`; false with the system's reason.
bool CommitPart(const std::string& part, const std::string& path, std::string& error);

}  // namespace exportdetail

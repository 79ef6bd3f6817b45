// Export frames as kvfx files of the kevo container: the options a job
// gives the writer, the colour statement of the files and the single-layer
// road (the layered road runs inside the export runner).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "color/kvfx_color_tag.h"
#include "export/export_job.h"
#include "kevo/player/kvfx_frame_writer.h"

namespace exportdetail {

// The writer's options of a job; `bc6h` only on the layered road.
KvfxWriteOptions KvfxOptionsFor(const ExportJob& job, const ColorSpaceNames::KevoColorTag& tag, bool bc6h);

ColorSpaceNames::KevoColorTag KvfxColorTagFor(const ExportJob& job, bool graded, int display_index,
                                              bool view_transform);

// The layers into one file at `path` (written as path + ".part", then renamed).
bool WriteKvfxFrameFromJob(const std::string& path, const std::vector<KvfxLayer>& layers, const ExportJob& job,
                           std::string& error, const std::optional<ColorSpaceNames::KevoColorTag>& tag);

}  // namespace exportdetail

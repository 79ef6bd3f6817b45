// The review folder's page "export.html": a dark page of every shot with its
// status, notes, note images and drawn frames, each frame picture overlaid
// with its drawings again as SVG so they stay sharp when enlarged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/review_folder_record.h"
#include "playlist/playlist_item.h"

namespace ReviewPage {

using Sizes = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::string Head();
// One shot block.
std::string ShotBlock(const PlaylistItem& row, std::uint64_t position, const std::vector<ReviewExportFrame>& frames,
                      const Sizes& sizes, const std::vector<bool>& images_copied);
std::string Tail();
// The SVG over one picture of W x H.
std::string Overlay(const std::vector<AnnotationStroke>& strokes, std::int32_t w, std::int32_t h);
// "Frame N" and the authors, hold and proposals of its strokes.
std::string Caption(std::int32_t display_frame, const std::vector<AnnotationStroke>& strokes);
// A number as a text stream writes it by default (six significant digits).
std::string Num(double v);

}  // namespace ReviewPage

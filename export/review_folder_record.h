// The review folder's record "export.json", written by hand to the byte for
// the pipelines that read it, and the names of the files beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "playlist/playlist_item.h"

// One frame picture of a review folder export.
struct ReviewExportFrame {
  std::uint64_t row = 0;  // position in the export's copy of the playlist
  std::string shot;       // the row's name
  std::int32_t frame = 0;          // media frame, the key of the drawings
  std::int32_t display_frame = 0;  // as shown to people
  std::string image;               // file name inside the folder
};

namespace NoteAttachments {
// "<safe shot>_<row + 1>_image_<k><extension of its type>".
std::string ExportImageName(const std::string& shot, std::uint64_t row, std::uint64_t k, const NoteAttachment& image);
}  // namespace NoteAttachments

namespace ReviewRecord {

// Every byte that is not an ASCII letter or digit becomes "_".
std::string SafeShotName(const std::string& name);
// "<safe shot>_<row + 1>_frame_<display frame>.jpg": the row keeps two rows
// of one shot name from claiming the same file.
std::string FramePictureName(const std::string& shot, std::uint64_t row, std::int32_t display_frame);
// frame + first, in 64 bits, clamped to the signed 32-bit range.
std::int32_t DisplayFrame(std::int64_t frame, std::int64_t first);
// The row's start frame when it is 0 or more, else `numbered_first`.
std::int32_t RowFirstNumber(const PlaylistItem& row, std::int32_t numbered_first);
// "Approved", "Not Approved", else "Pending".
const char* StatusWord(std::int32_t status);
// "<status> by <guest> (online review)" when a guest's decision stands; "".
std::string GuestDecisionLine(const PlaylistItem& row);
// The row's note images, then its guest notes' images not already listed.
std::vector<NoteAttachment> NoteImagesOf(const PlaylistItem& row);
// The row's picture jobs: each frame holding a stroke, ascending; none for a
// row without media.
std::vector<ReviewExportFrame> RowFrames(const PlaylistItem& row, std::uint64_t position, std::int32_t first);

// The whole "export.json" text. `frames` holds each row's pictures.
std::string RecordText(const std::vector<PlaylistItem>& rows, const std::vector<std::int32_t>& firsts,
                       const std::vector<std::vector<ReviewExportFrame>>& frames);

}  // namespace ReviewRecord

// The frames of a row that hold at least one stroke, ascending; empty without media.
std::vector<std::int32_t> ReviewExportAnnotatedFrames(const FrameAnnotationMap& drawings, bool has_media);

// The string at `key` of an object, else "".
std::string NotesExportText(const nlohmann::json& value, const char* key);

// "Export Playlist with Images...": the playlist file written into a chosen
// folder under a name that is free there, its note images beside it, and
// the messages that follow. UI thread unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// The base name of the export: the current playlist file's name without its
// last extension (a leading dot starts none), control bytes and
// "*:<>?| turned into "_"; "playlist" when that leaves nothing.
std::string ExportBaseName(const std::string& playlist_path);
// The first free target in `folder`: base.vpl, then "base (2).vpl" up to
// "base (999).vpl". A name is taken when a file or its "_attachments" folder
// exists. Empty when every name is taken: nothing is ever written over.
std::string ExportTargetIn(const std::string& folder, const std::string& base,
                           const std::function<bool(const std::string&)>& exists);

// Writes the playlist and its images into `folder`; the automation reply
// ("cmd" "export-playlist-with-images", "status", "path" or "reason").
nlohmann::json ExportPlaylistWithImagesTo(const std::string& folder);
// The File menu's folder dialog ("Export Playlist with Images").
void ExportPlaylistWithImagesDialog();

// The messages after an export (n images not written; any thread) and after
// an ordinary save that left n images unwritten.
std::string ExportWithImagesDoneText(int32_t not_written, const std::string& folder);
void ReportNoteImagesNotWritten(int32_t count, const std::string& playlist_path);

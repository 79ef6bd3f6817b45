// The notes as one light, self-contained HTML page to mail or print: a block
// per shot with its status, notes and guest notes, and its pictures embedded
// as base64 data URLs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "export/notes_file_shot.h"

std::string NotesHtmlFromExportJson(const nlohmann::json& record, const NotesFileReader& reader,
                                    const NotesHtmlOptions& options);

namespace NotesHtml {
// One picture card: the image from its data URL, a download link for a type
// a browser does not show, or "missing".
std::string Card(const NotesFileReader& reader, const std::string& file, const std::string& caption);
// "image/jpeg", "image/png", "image/webp" by extension; "" for any other.
std::string ContentTypeOf(const std::string& file);
}  // namespace NotesHtml

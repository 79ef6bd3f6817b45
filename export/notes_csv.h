// The notes as a CSV table for spreadsheets: a line per note, guest note and
// drawn frame, a bare line for a shot without any; UTF-8 with a byte order
// mark, CRLF, every cell kept from being read as a formula.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/notes_file_shot.h"

std::string NotesCsvFromExportJson(const nlohmann::json& record, const NotesCsvOptions& options);

namespace NotesCsv {
const std::vector<std::string>& Columns();
// The cell as written: an apostrophe before a leading tab, CR, "+", "-",
// "=" or "@", then quoted when it needs to be.
std::string Cell(const std::string& text);
// The last "v"/"V" and digits at the name's start or after "-", "." or "_".
std::string VersionOf(const std::string& name);
// A frame (or a range's end) at `rate`: its timecode, or the number without one.
std::string TimecodeOf(std::int64_t frame, double rate);
}  // namespace NotesCsv

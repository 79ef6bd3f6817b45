// What the three notes files (PDF, CSV, HTML) read alike from a review
// folder's record: the shots, a status's index, a note's range, a drawn
// frame's number, a picture's plain name, the title; and their options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The playlist's name and the export date (each may be empty): the title.
struct NotesHtmlOptions {
  std::string playlist;
  std::string date;
};

// A frame rate per shot (0 or less: none) and the Author of note lines.
struct NotesCsvOptions {
  std::vector<double> rates;
  std::string author;
};

// Reads a file of the review folder whole; false when it cannot.
using NotesFileReader = std::function<bool(const std::string& name, std::string& bytes)>;

namespace NotesFileShot {

// The record's "shots" array, or null.
const nlohmann::json* Shots(const nlohmann::json& record);
// 1 "Approved", 2 "Not Approved", else 0.
std::int32_t StatusIndex(const std::string& status);

struct Range {
  bool valid = false;
  std::int64_t start = 0;
  std::int64_t end = 0;  // never below start
};
// "frame_in"/"frame_out" as integers 0..10,000,000 with out >= in; each end
// shown as its "display_frame_*" when that is an integer 0..20,000,000.
Range RangeOf(const nlohmann::json& shot);
// "1001-1012", "1001", or "" without a range.
std::string RangeLabel(const nlohmann::json& shot);
// "display_frame", else "frame", when a number (a fraction dropped); else 0.
std::int64_t FrameOf(const nlohmann::json& frame);
// Not empty, ".", "..", and without "/", "\" or ":".
bool PlainName(const std::string& name);
// "Review", then " — " and each of the name and the date that is not empty.
std::string Title(const NotesHtmlOptions& options);

}  // namespace NotesFileShot

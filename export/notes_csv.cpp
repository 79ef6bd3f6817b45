/*
 * Turns the JSON record of a notes export into the text of one CSV table. NotesCsvFromExportJson
 * walks the shots in order, works out label, version, status and rate once for each, and hands its
 * rows to Line, which passes every cell through Cell, so no row misses the formula guard or the
 * quoting. It writes no file itself: the caller gets the bytes.
 */
#include "export/notes_csv.h"

#include <cmath>

#include "app/core/timecode.h"
#include "media/frame_numbers.h"
#include "export/review_folder_record.h"

using nlohmann::json;

namespace NotesCsv {

const std::vector<std::string>& Columns() {
  static const std::vector<std::string> kColumns = {"Shot", "Version", "Status", "Author", "Note", "Timecode"};
  return kColumns;
}

std::string Cell(const std::string& text) {
  std::string c = text;
  // The apostrophe goes in before the quoting test, so the quotes enclose it: `-a,b` becomes
  // `'-a,b` and then `"'-a,b"`.
  if (!c.empty() && (c[0] == '\t' || c[0] == '\r' || c[0] == '+' || c[0] == '-' || c[0] == '=' || c[0] == '@'))
    c.insert(c.begin(), '\'');
  const bool quote = c.find_first_of(",\"\r\n") != std::string::npos ||
                     (!c.empty() && (c.front() == ' ' || c.back() == ' '));
  if (!quote) return c;
  std::string q = "\"";
  for (char ch : c) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}

std::string VersionOf(const std::string& name) {
  size_t start = 0, length = 0;
  if (name.size() < 2 || !FindVersionToken(name, &start, &length)) return {};
  return name.substr(start, length);
}

// 29.97 and 59.94 are written in drop-frame, as an editor reads them.
std::string TimecodeOf(std::int64_t frame, double rate) {
  // Written as a negation so that NaN, like zero and negative rates, falls back to the bare frame
  // number.
  if (!(rate > 0)) return std::to_string(frame);
  return SmpteTimecode(frame, rate, true);
}

}  // namespace NotesCsv

namespace {

void Line(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += NotesCsv::Cell(cells[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string NotesCsvFromExportJson(const json& record, const NotesCsvOptions& options) {
  std::string out = "\xEF\xBB\xBF";
  Line(out, NotesCsv::Columns());
  const json* shots = NotesFileShot::Shots(record);
  // Even without a shot list the heading row is returned; an empty string would count as a failure
  // in FinishNotesFileExport.
  if (!shots) return out;
  for (size_t j = 0; j < shots->size(); ++j) {
    const json& shot = (*shots)[j];
    // The index still advances past a skipped entry, which keeps options.rates lined up with the
    // shots.
    if (!shot.is_object()) continue;
    const std::string name = NotesExportText(shot, "name");
    std::string label;
    if (const auto t = shot.find("x_tracking"); t != shot.end()) label = NotesExportText(*t, "shot_name");
    if (label.empty()) label = name;
    // Taken from the name even when the label comes from the tracking data, as that label need not
    // carry a version.
    const std::string version = NotesCsv::VersionOf(name);
    const std::string status = NotesExportText(shot, "status");
    const double rate = j < options.rates.size() ? options.rates[j] : 0.0;
    bool any = false;

    const std::string note = NotesExportText(shot, "note");
    if (!note.empty()) {
      std::string tc;
      const NotesFileShot::Range r = NotesFileShot::RangeOf(shot);
      if (r.valid) {
        tc = NotesCsv::TimecodeOf(r.start, rate);
        // With no rate, a range from 10 to 20 reads "10-20"; a single frame has no second part.
        if (r.end > r.start) tc += "-" + NotesCsv::TimecodeOf(r.end, rate);
      }
      Line(out, {label, version, status, options.author, note, tc});
      any = true;
    }
    if (const auto g = shot.find("guest_notes"); g != shot.end() && g->is_array()) {
      for (const json& guest : *g) {
        const std::string text = NotesExportText(guest, "text");
        if (text.empty()) continue;
        Line(out, {label, version, status, NotesExportText(guest, "author"), text, ""});
        any = true;
      }
    }
    if (const auto f = shot.find("frames"); f != shot.end() && f->is_array()) {
      for (const json& frame : *f) {
        if (!frame.is_object()) continue;
        Line(out, {label, version, status, "", "Drawing", NotesCsv::TimecodeOf(NotesFileShot::FrameOf(frame), rate)});
        any = true;
      }
    }
    if (!any) Line(out, {label, version, status, "", "", ""});
  }
  return out;
}

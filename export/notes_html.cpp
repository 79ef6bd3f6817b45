/*
 * Builds the whole page as one string: the title and style rules first, then a block for each shot
 * that is a JSON object. ShotBlock writes the heading, the notes and last the pictures, for which
 * it calls Card with a file name from the record. Card fetches the bytes through the caller's
 * reader and puts them into the page, so the result refers to no file of the folder. Text from the
 * record passes through HtmlEscape before it joins the markup.
 */
#include "export/notes_html.h"

#include "app/core/text.h"
#include "export/review_folder_record.h"
#include "ui/panels/status_icons.h"

using nlohmann::json;

namespace NotesHtml {

std::string ContentTypeOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = file.substr(dot + 1);
  // Lowers ASCII letters only, so the result does not depend on the locale.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  return {};
}

std::string Card(const NotesFileReader& reader, const std::string& file, const std::string& caption) {
  std::string picture;
  std::string bytes;
  // The order matters: the name is checked before the reader sees it, and an empty reader is
  // caught before the call, which would throw std::bad_function_call.
  if (!NotesFileShot::PlainName(file) || !reader || !reader(file, bytes)) {
    picture = "<em>missing</em>";
  } else {
    const std::string type = ContentTypeOf(file);
    // Base64 makes four characters of every three bytes, so a 3 MB picture adds about 4 MB to the
    // page. The URL needs no escaping, as neither the fixed types nor base64 contain a quote.
    const std::string url =
        "data:" + (type.empty() ? std::string("application/octet-stream") : type) + ";base64," + Base64Encode(bytes);
    if (!type.empty())
      picture = "<img alt=\"" + HtmlEscape(caption) + "\" src=\"" + url + "\">";
    else
      picture = "<a download=\"" + HtmlEscape(file) + "\" href=\"" + url + "\">" + HtmlEscape(file) + "</a>";
  }
  return "<div class=\"card\">" + picture + "<div class=\"cap\">" + HtmlEscape(caption) + "</div></div>\n";
}

}  // namespace NotesHtml

namespace {

// Pairs of selector and declarations, written out in this order. The classes s0, s1 and s2 must
// match the numbers StatusIndex returns, because ShotBlock builds the class name from that index.
// The pre-wrap on notes keeps the writer's line breaks without any extra markup.
const char* const kStyle[][2] = {
    {"body", "font-family:Segoe UI,Helvetica,Arial,sans-serif;background:#fff;color:#222;margin:32px;"},
    {"h1", "font-size:22px;margin:0 0 24px;"},
    {".shot", "border-left:5px solid #4da6ff;padding:12px 16px;margin:0 0 28px;page-break-inside:avoid;"},
    {".head", "display:flex;align-items:center;gap:14px;"},
    {".name", "font-size:18px;font-weight:bold;"},
    {".status", "padding:2px 8px;border-radius:4px;font-size:13px;font-weight:bold;"},
    {".s0", "background:#ffe0b2;"},
    {".s1", "background:#c8e6c9;"},
    {".s2", "background:#ffcdd2;"},
    {".by", "color:#666;font-size:13px;"},
    {".note", "white-space:pre-wrap;background:#f4f4f4;padding:10px;border-radius:6px;margin:10px 0;"},
    {".grid", "display:flex;flex-wrap:wrap;gap:14px;"},
    {".card", "width:420px;max-width:100%;page-break-inside:avoid;"},
    {".card img", "width:100%;border-radius:4px;"},
    {".cap", "font-size:13px;color:#444;"},
};

std::string ShotBlock(const json& shot, const NotesFileReader& reader) {
  const std::string status = NotesExportText(shot, "status");
  // Status text that is not recognised gets index 0 and its colour but is still shown as written;
  // only an empty status reads "Pending".
  const std::int32_t index = NotesFileShot::StatusIndex(status);
  std::string o = "<div class=\"shot\"><div class=\"head\"><span class=\"name\">" +
                  HtmlEscape(NotesExportText(shot, "name")) + "</span><span class=\"status s" + std::to_string(index) +
                  "\">" + StatusIconSvg(index, 13, "currentColor") + " " +
                  HtmlEscape(status.empty() ? std::string("Pending") : status) + "</span>";
  const std::string by = NotesExportText(shot, "decided_by");
  if (!by.empty()) o += "<span class=\"by\">" + HtmlEscape(by) + "</span>";
  o += "</div>\n";
  const std::string note = NotesExportText(shot, "note");
  if (!note.empty()) {
    // The range is shown only together with a note: a shot with a range and no note text shows
    // neither.
    const std::string label = NotesFileShot::RangeLabel(shot);
    o += "<div class=\"note\">" + HtmlEscape(label.empty() ? note : label + " \xC2\xB7 " + note) + "</div>\n";
  }
  if (const auto g = shot.find("guest_notes"); g != shot.end() && g->is_array()) {
    for (const json& guest : *g) {
      const std::string text = NotesExportText(guest, "text");
      if (text.empty()) continue;
      o += "<div class=\"note\"><strong>" + HtmlEscape(NotesExportText(guest, "author")) + ":</strong> " +
           HtmlEscape(text) + "</div>\n";
    }
  }
  // Collected apart from the block so that a shot without pictures gets no empty grid. Attachments
  // come before drawn frames.
  std::string cards;
  if (const auto a = shot.find("attachments"); a != shot.end() && a->is_array())
    for (const json& image : *a)
      cards += NotesHtml::Card(reader, NotesExportText(image, "image"), NotesExportText(image, "name"));
  if (const auto f = shot.find("frames"); f != shot.end() && f->is_array())
    for (const json& frame : *f) {
      if (!frame.is_object()) continue;
      cards += NotesHtml::Card(reader, NotesExportText(frame, "image"),
                               "Frame " + std::to_string(NotesFileShot::FrameOf(frame)));
    }
  if (!cards.empty()) o += "<div class=\"grid\">\n" + cards + "</div>\n";
  return o + "</div>\n";
}

}  // namespace

std::string NotesHtmlFromExportJson(const json& record, const NotesFileReader& reader,
                                    const NotesHtmlOptions& options) {
  // Escaped once here, since the same text goes into both the title element and the heading.
  const std::string title = HtmlEscape(NotesFileShot::Title(options));
  std::string o = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title>\n<style>\n";
  for (const auto& rule : kStyle) o += std::string(rule[0]) + "{" + rule[1] + "}\n";
  o += "</style></head><body>\n<h1>" + title + "</h1>\n";
  // A record without a "shots" array still gives a complete page with only its heading.
  if (const json* shots = NotesFileShot::Shots(record))
    for (const json& shot : *shots)
      if (shot.is_object()) o += ShotBlock(shot, reader);
  return o + "</body></html>\n";
}

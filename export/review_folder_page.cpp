/*
 * Builds the review page as HTML text; nothing here writes a file or keeps state between calls.
 * Head opens the body that Tail closes, so the shot blocks belong between them. ShotBlock renders
 * one playlist row, and for each drawn frame it lays Overlay and Caption, both fed from that
 * frame's strokes, over the picture. Overlay turns stroke points, stored as fractions of the
 * picture, into SVG in picture pixels, and the style sheet stretches the SVG over the image.
 * Names, notes and drawn text pass through HtmlEscape before they enter the markup.
 */
#include "export/review_folder_page.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/core/text.h"
#include "ui/panels/status_icons.h"

namespace ReviewPage {

namespace {

// The class names are shared with the markup written by Head, Overlay and ShotBlock, so a rename
// has to be made in both places. The overlay ignores pointer events, which lets a click on a
// drawing reach the surrounding media box and open the modal.
const char* kStyle =
    "body { font-family: sans-serif; background: #222; color: #eee; margin: 40px; }\n"
    ".shot-container { margin-bottom: 40px; padding: 20px; background: #2a2a2a; border-radius: 12px; "
    "border-left: 6px solid #4da6ff; }\n"
    ".shot-header { display: flex; align-items: center; margin-bottom: 15px; }\n"
    ".shot-title { font-size: 24px; color: #fff; font-weight: bold; margin-right: 20px; }\n"
    ".shot-status { padding: 4px 8px; border-radius: 4px; font-weight: bold; font-size: 14px; }\n"
    ".status-pending { background: #ff9800; color: #000; }\n"
    ".status-approved { background: #4caf50; color: #fff; }\n"
    ".status-rejected { background: #f44336; color: #fff; }\n"
    ".general-note { background: #333; color: #ccc; padding: 15px; border-radius: 8px; margin-bottom: 20px; "
    "white-space: pre-wrap; }\n"
    ".frames-grid { display: flex; flex-wrap: wrap; gap: 20px; }\n"
    ".frame-card { background: #333; padding: 10px; border-radius: 8px; width: 400px; }\n"
    ".media { position: relative; cursor: pointer; }\n"
    ".media img { width: 100%; border-radius: 4px; }\n"
    ".svg-overlay { position: absolute; top: 0; left: 0; width: 100%; height: 100%; pointer-events: none; }\n"
    "h1 { color: #4da6ff; margin-bottom: 40px; }\n"
    "#modal { display: none; position: fixed; top: 0; left: 0; width: 100%; height: 100%; "
    "background: rgba(0,0,0,0.9); z-index: 999; justify-content: center; align-items: center; cursor: zoom-out; }\n"
    "#modal .media-clone { position: relative; max-width: 90%; max-height: 90%; display: flex; "
    "justify-content: center; align-items: center; }\n"
    "#modal img { max-width: 100%; max-height: 90vh; object-fit: contain; }\n";

// Channels are scaled by 255 and cut, not rounded: 1.0 gives 255 and 0.5 gives 127. The fourth
// component is left out because Overlay writes it as the opacity attribute.
std::string Rgb(const AnnotationStroke& s) {
  auto ch = [](float v) { return std::to_string(static_cast<int>(v * 255.0f)); };
  return "rgb(" + ch(s.color[0]) + "," + ch(s.color[1]) + "," + ch(s.color[2]) + ")";
}

// First name, ", " second, " +N" for the rest.
std::string AuthorsText(const std::vector<std::string>& names) {
  // An empty result tells Caption to leave the authors out or to write a bare "proposed".
  if (names.empty()) return {};
  std::string out = names[0];
  if (names.size() >= 2) out += ", " + names[1];
  // Four names A, B, C and D give "A, B +2".
  if (names.size() > 2) out += " +" + std::to_string(names.size() - 2);
  return out;
}

// Keeps the order of first appearance, so the earliest stroke's author leads the caption. Strokes
// without an author name are skipped; with proposed_only set, so are those that are not proposals.
std::vector<std::string> DistinctAuthors(const std::vector<AnnotationStroke>& strokes, bool proposed_only) {
  std::vector<std::string> names;
  for (const AnnotationStroke& s : strokes) {
    if (proposed_only && !s.proposed) continue;
    if (s.author.name.empty()) continue;
    if (std::find(names.begin(), names.end(), s.author.name) == names.end()) names.push_back(s.author.name);
  }
  return names;
}

// Family names use single quotes because the result is placed inside a double-quoted SVG
// attribute. An unlisted index falls back to the generic sans-serif.
const char* FontFamily(int idx) {
  switch (idx) {
    case 1: return "Arial, sans-serif";
    case 2: return "'Times New Roman', Times, serif";
    case 3: return "Consolas, 'Courier New', monospace";
    default: return "sans-serif";
  }
}

}  // namespace

// Trailing zeros vanish, so 2.0 is written as 2, and 1234.5678 becomes 1234.57.
std::string Num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// A click copies the inner markup of the media box into the modal, so picture, SVG and caption
// enlarge together. The onclick sits on the box itself and is not part of the copy, so a click
// inside the modal only bubbles up and closes it.
std::string Head() {
  return std::string("<!DOCTYPE html>\n<html>\n<head>\n<style>\n") + kStyle +
         "</style>\n</head>\n<body>\n<h1>Review Notes</h1>\n"
         "<div id=\"modal\" onclick=\"this.style.display='none'\"></div>\n"
         "<script>\nfunction openModal(el) {\n  var m = document.getElementById('modal');\n"
         "  m.innerHTML = '<div class=\"media-clone\">' + el.innerHTML + '</div>';\n"
         "  m.style.display = 'flex';\n}\n</script>\n";
}

std::string Tail() { return "</body>\n</html>\n"; }

// Joins up to four parts. Frame 12 with one proposed stroke by Ann held for 3 frames gives "Frame
// 12 - Ann - held 3 frames - proposed by Ann".
std::string Caption(std::int32_t display_frame, const std::vector<AnnotationStroke>& strokes) {
  std::string text = "Frame " + std::to_string(display_frame);
  const std::string authors = AuthorsText(DistinctAuthors(strokes, false));
  if (!authors.empty()) text += " - " + authors;
  // The longest hold among the strokes counts. Starting at 1 means a frame without strokes, or
  // with single-frame strokes, gets no hold text.
  std::int32_t hold = 1;
  bool proposed = false;
  for (const AnnotationStroke& s : strokes) {
    hold = std::max(hold, s.hold);
    proposed = proposed || s.proposed;
  }
  if (hold >= 2) text += " - held " + std::to_string(hold) + " frames";
  if (proposed) {
    const std::string by = AuthorsText(DistinctAuthors(strokes, true));
    // Proposals whose strokes carry no author name are still announced, just without "by".
    text += by.empty() ? std::string(" - proposed") : " - proposed by " + by;
  }
  return text;
}

// Strokes are written in list order, and SVG paints later elements over earlier ones, so the order
// of the list is the stacking order.
std::string Overlay(const std::vector<AnnotationStroke>& strokes, std::int32_t w, std::int32_t h) {
  std::ostringstream o;
  // The viewBox is the picture's pixel size, so coordinates and stroke widths below are in picture
  // pixels whatever size the browser shows.
  o << "<svg class=\"svg-overlay\" viewBox=\"0 0 " << w << " " << h << "\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  for (const AnnotationStroke& s : strokes) {
    // The branches below read the first or last point, so a stroke needs at least one.
    if (s.points.empty()) continue;
    const std::string colour = Rgb(s);
    const std::string op = Num(s.color[3]);
    const double size = s.size;
    if (s.type == 0) {
      o << "<polyline points=\"";
      for (const StrokePoint& p : s.points) o << Num(W * p.x) << "," << Num(H * p.y) << " ";
      o << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << Num(size) << "\" opacity=\"" << op
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
    } else if (s.type == 1) {
      const float fs = 3.0f * s.size;
      const char* anchor = (s.alignment == 1 || s.alignment == 3) ? "middle" : s.alignment == 2 ? "end" : "start";
      size_t start = 0;
      // SVG text does not break at newlines, so each line becomes its own element. For "a\nb" the
      // first pass writes "a" and moves start to 2, and the second finds no newline, writes "b"
      // and stops. Empty text still yields one empty element.
      for (int k = 0;; ++k) {
        const size_t end = s.text.find('\n', start);
        const std::string line = s.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The hanging baseline makes y the top of the line, so the stroke's first point marks the
        // top of the text block.
        o << "<text x=\"" << Num(W * s.points[0].x) << "\" y=\"" << Num(H * s.points[0].y + k * fs)
          << "\" font-size=\"" << Num(fs) << "\" fill=\"" << colour << "\" opacity=\"" << op << "\" font-family=\""
          << FontFamily(s.font_idx) << "\" font-weight=\"" << (s.is_bold ? "bold" : "normal") << "\" font-style=\""
          << (s.is_italic ? "italic" : "normal") << "\" text-anchor=\"" << anchor
          << "\" dominant-baseline=\"hanging\">" << HtmlEscape(line) << "</text>\n";
        if (end == std::string::npos) break;
        start = end + 1;
      }
    } else if (s.type == 2 || s.type == 3) {
      // Arrows and shapes are defined by their first and last points; points in between are
      // ignored.
      if (s.points.size() < 2) continue;
      const double x1 = W * s.points.front().x, y1 = H * s.points.front().y;
      const double x2 = W * s.points.back().x, y2 = H * s.points.back().y;
      if (s.type == 2) {
        // The head is a triangle with its tip at the end point and two corners 2.5 sizes back, 0.5
        // radians to either side of the direction. An arrow of size 10 from (0,0) to (100,0) gets
        // corners near (78.1, 12) and (78.1, -12).
        const double a = std::atan2(y2 - y1, x2 - x1);
        const double L = size * 2.5;
        const double c1x = x2 - L * std::cos(a - 0.5), c1y = y2 - L * std::sin(a - 0.5);
        const double c2x = x2 - L * std::cos(a + 0.5), c2y = y2 - L * std::sin(a + 0.5);
        const double dist = std::hypot(x2 - x1, y2 - y1);
        // The shaft stops one size short of the tip, at x = 90 in that example, so its round cap
        // does not poke past the point. An arrow no longer than its size keeps the full shaft, as
        // shortening would carry the end back to or past the start.
        const double ex = size < dist ? x2 - size * std::cos(a) : x2;
        const double ey = size < dist ? y2 - size * std::sin(a) : y2;
        o << "<line x1=\"" << Num(x1) << "\" y1=\"" << Num(y1) << "\" x2=\"" << Num(ex) << "\" y2=\"" << Num(ey)
          << "\" stroke=\"" << colour << "\" stroke-width=\"" << Num(size) << "\" opacity=\"" << op
          << "\" stroke-linecap=\"round\"/>\n";
        o << "<polygon points=\"" << Num(x2) << "," << Num(y2) << " " << Num(c1x) << "," << Num(c1y) << " "
          << Num(c2x) << "," << Num(c2y) << "\" fill=\"" << colour << "\" opacity=\"" << op << "\"/>\n";
      } else if (s.shape_type == 0) {
        // The two points may be any opposite corners; the minimum and absolute values keep width
        // and height from going negative.
        o << "<rect x=\"" << Num(std::min(x1, x2)) << "\" y=\"" << Num(std::min(y1, y2)) << "\" width=\""
          << Num(std::abs(x2 - x1)) << "\" height=\"" << Num(std::abs(y2 - y1)) << "\" fill=\"none\" stroke=\""
          << colour << "\" stroke-width=\"" << Num(size) << "\" opacity=\"" << op << "\"/>\n";
      } else {
        // The two points span the diameter: (0,0) and (60,80) give centre (30,40) and radius 50.
        o << "<circle cx=\"" << Num((x1 + x2) / 2) << "\" cy=\"" << Num((y1 + y2) / 2) << "\" r=\""
          << Num(std::hypot(x2 - x1, y2 - y1) / 2) << "\" fill=\"none\" stroke=\"" << colour
          << "\" stroke-width=\"" << Num(size) << "\" opacity=\"" << op << "\"/>\n";
      }
    }
  }
  o << "</svg>\n";
  return o.str();
}

// The entries of frames and sizes belong together by index, as do the row's note images and
// images_copied.
std::string ShotBlock(const PlaylistItem& row, std::uint64_t position, const std::vector<ReviewExportFrame>& frames,
                      const Sizes& sizes, const std::vector<bool>& images_copied) {
  std::ostringstream o;
  // Any status other than 1 or 2 is styled as pending.
  const char* cls = row.status == 1 ? "status-approved" : row.status == 2 ? "status-rejected" : "status-pending";
  o << "<div class=\"shot-container\">\n<div class=\"shot-header\">\n<div class=\"shot-title\">"
    << HtmlEscape(row.display_name) << "</div>\n<div class=\"shot-status " << cls << "\">"
    << StatusIconSvg(row.status, 14, "currentColor") << " " << ReviewRecord::StatusWord(row.status)
    << "</div>\n</div>\n";
  const std::string note = RowCurrentNoteText(row);
  if (!note.empty())
    o << "<div class=\"general-note\"><strong>General Note:</strong><br>" << HtmlEscape(note) << "</div>\n";
  for (const GuestNote& g : row.guest_notes) {
    if (g.text.empty()) continue;
    o << "<div class=\"general-note\"><strong>" << HtmlEscape(g.author) << ":</strong><br>" << HtmlEscape(g.text)
      << "</div>\n";
  }
  const std::vector<NoteAttachment> images = ReviewRecord::NoteImagesOf(row);
  if (!images.empty()) {
    o << "<div class=\"frames-grid\">\n";
    for (size_t k = 0; k < images.size(); ++k) {
      const NoteAttachment& a = images[k];
      const std::string name = HtmlEscape(NoteAttachments::ExportImageName(row.display_name, position, k + 1, a));
      // An image beyond the end of images_copied counts as not copied and is shown as missing, so
      // the page holds no link to an absent file.
      const bool copied = k < images_copied.size() && images_copied[k];
      // Just these three types are embedded as pictures; other copied attachments become plain
      // links.
      const bool picture = a.content_type == "image/png" || a.content_type == "image/jpeg" ||
                           a.content_type == "image/webp";
      o << "<div class=\"frame-card\">";
      if (!copied) o << "<em>missing</em>";
      else if (picture) o << "<div class=\"media\" onclick=\"openModal(this)\"><img src=\"" << name << "\"></div>";
      else o << "<a href=\"" << name << "\">" << name << "</a>";
      o << "<div>" << HtmlEscape(a.name) << "</div></div>\n";
    }
    o << "</div>\n";
  }
  if (!frames.empty()) {
    o << "<div class=\"frames-grid\">\n";
    // A lasting empty list gives the strokes reference something to bind to when the row has no
    // annotation for the frame, without copying the stored strokes.
    static const std::vector<AnnotationStroke> kNone;
    for (size_t k = 0; k < frames.size(); ++k) {
      const ReviewExportFrame& f = frames[k];
      // The fallback size still puts points in the right place when the aspect matches, since
      // points and viewBox scale together. Only absolute sizes shift: a 3840 x 2160 picture
      // treated as 1920 x 1080 shows its strokes twice as thick.
      const auto wh = k < sizes.size() ? sizes[k] : std::pair<std::int32_t, std::int32_t>{1920, 1080};
      auto it = row.annotations.find(f.frame);
      const std::vector<AnnotationStroke>& strokes = it != row.annotations.end() ? it->second.strokes : kNone;
      o << "<div class=\"frame-card\">\n<div class=\"media\" onclick=\"openModal(this)\">\n<img src=\""
        << HtmlEscape(f.image) << "\">\n"
        << Overlay(strokes, wh.first, wh.second)
        << "<div style=\"position: absolute; bottom: 10px; left: 10px; background: rgba(0,0,0,0.7); padding: 5px "
           "10px; border-radius: 4px; font-weight: bold; color: #fff; pointer-events: none;\">"
        << HtmlEscape(Caption(f.display_frame, strokes)) << "</div>\n</div>\n</div>\n";
    }
    o << "</div>\n";
  }
  o << "</div>\n";
  return o.str();
}

}  // namespace ReviewPage

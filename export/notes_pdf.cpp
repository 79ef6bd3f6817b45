/*
 * Lays the record out on A4 landscape pages with libharu and returns the finished document as
 * bytes. Each shot starts a page and is written from top to bottom: name, status, notes, then a
 * grid of pictures, with continuation pages when space runs out. The NotesPdf struct carries the
 * document, the current page and the cursor `y` through these steps, and each step moves `y` down
 * for the next. Errors from libharu gather in its `error` field; a broken picture is undone there,
 * while another error ends the shot loop and leaves the result empty.
 */
#include "export/notes_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <hpdf.h>
#include <stb/stb_image.h>

#include "app/core/text.h"
#include "export/review_folder_record.h"

using nlohmann::json;

namespace {

constexpr float kMargin = 36.0f;
// The distance between baselines, 1.35 times the body size: 11 * 1.35 = 14.85.
constexpr float kLine = 14.85f;
constexpr float kBodySize = 11.0f;
constexpr float kGrey = 0.13f;
// A note image larger than this is not drawn (its pixels alone would take 1.6 GB).
constexpr std::int64_t kMaxPicturePixels = 400LL * 1000 * 1000;

// Indexed by StatusIndex, the same colours as s0 to s2 of the HTML page as fractions: #ffe0b2 is
// 255, 224, 178, which gives 1.0, 0.878, 0.698. Change both together.
constexpr float kFill[3][3] = {{1.0f, 0.878f, 0.698f}, {0.784f, 0.902f, 0.788f}, {1.0f, 0.804f, 0.824f}};

// Layout state for one document. PDF coordinates start at the bottom left, so `y` shrinks as the
// page fills. libharu holds a pointer to `error`, so the object must stay where it is from
// HPDF_New until HPDF_Free.
struct NotesPdf {
  HPDF_Doc doc = nullptr;
  NotesPdfError error;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
  HPDF_Font cjk[4] = {nullptr, nullptr, nullptr, nullptr};
  HPDF_Page page = nullptr;
  std::string header;
  // A4 landscape until a page says otherwise, so a failed page cannot stall the layout.
  float width = 841.89f;
  float height = 595.276f;
  float y = 0.0f;

  // Font 0 means the Latin font the caller chose, 1 to 4 a slot of `cjk`, loaded when first
  // needed. Width and Draw both choose through this function, so text is measured in the font it
  // is drawn in.
  HPDF_Font FontOf(const NotesPdfGlyph& g, HPDF_Font latin) {
    if (g.font == 0 || g.font > 4) return latin;
    HPDF_Font& f = cjk[g.font - 1];
    if (!f) f = HPDF_GetFont(doc, kNotesPdfCjk[g.font - 1].font, kNotesPdfCjk[g.font - 1].encoding);
    return f ? f : regular;
  }

  float Width(const NotesPdfGlyph& g, HPDF_Font latin, float size) {
    if (g.bytes.empty()) return 0.0f;
    HPDF_Font f = FontOf(g, latin);
    if (!f) return 0.0f;
    const HPDF_TextWidth w =
        HPDF_Font_TextWidth(f, reinterpret_cast<const HPDF_BYTE*>(g.bytes.data()), static_cast<HPDF_UINT>(g.bytes.size()));
    // libharu gives widths in thousandths of the font size: 556 at size 11 is 556 * 11 / 1000,
    // about 6.1 points.
    return static_cast<float>(w.width) * size / 1000.0f;
  }

  float WidthOf(const std::vector<NotesPdfGlyph>& glyphs, size_t from, size_t to, HPDF_Font latin, float size) {
    float sum = 0.0f;
    for (size_t i = from; i < to; ++i) sum += Width(glyphs[i], latin, size);
    return sum;
  }

  // Consecutive glyphs of one font are shown as one string, in one text object.
  void Draw(const std::vector<NotesPdfGlyph>& glyphs, size_t from, size_t to, float x, float at, float size,
            HPDF_Font latin) {
    if (!page || from >= to) return;
    HPDF_Page_BeginText(page);
    // Set once for the whole text: showing a run moves the text position to its end, so the next
    // run in another font follows on without a position of its own.
    HPDF_Page_MoveTextPos(page, x, at);
    size_t i = from;
    while (i < to) {
      HPDF_Font f = FontOf(glyphs[i], latin);
      std::string run;
      while (i < to && FontOf(glyphs[i], latin) == f) run += glyphs[i++].bytes;
      // `i` is already past this run, so skipping it cannot stall the loop.
      if (run.empty() || !f) continue;
      HPDF_Page_SetFontAndSize(page, f, size);
      HPDF_Page_ShowText(page, run.c_str());
    }
    HPDF_Page_EndText(page);
  }

  void Text(const std::string& text, float x, float at, float size, HPDF_Font latin) {
    const std::vector<NotesPdfGlyph> g = NotesPdfGlyphsOf(text);
    Draw(g, 0, g.size(), x, at, size, latin);
  }

  // The header and the fill colour are set anew here because a new page starts with a default
  // graphics state. The cursor is reset even when no page could be added, so the layout keeps
  // moving.
  float NewPage() {
    page = HPDF_AddPage(doc);
    if (page) {
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
      width = HPDF_Page_GetWidth(page);
      height = HPDF_Page_GetHeight(page);
      HPDF_Page_SetGrayFill(page, 0.45f);
      if (!header.empty()) Text(header, kMargin, height - 45.0f, 9.0f, regular);
      HPDF_Page_SetGrayFill(page, kGrey);
    }
    y = height - 60.0f;
    return y;
  }

  void ContinuationPage(const std::string& shot) {
    NewPage();
    y -= 20.0f;
    Text(shot + " (continued)", kMargin, y, 16.0f, bold);
    y -= 6.0f;
  }

  // Breaks the text into lines greedily, `prefix` in bold and `body` in regular, as one flow so
  // that both can share a line. `shot` is only needed to head a continuation page. On return `y`
  // is the baseline of the last line.
  void Paragraph(const std::string& prefix, const std::string& body, float max_width, const std::string& shot) {
    std::vector<NotesPdfGlyph> glyphs = NotesPdfGlyphsOf(prefix);
    const size_t bold_count = glyphs.size();
    const std::vector<NotesPdfGlyph> rest = NotesPdfGlyphsOf(body);
    glyphs.insert(glyphs.end(), rest.begin(), rest.end());
    const size_t n = glyphs.size();
    auto latin_of = [&](size_t i) { return i < bold_count ? bold : regular; };
    size_t g = 0;
    while (g < n) {
      float sum = 0.0f;
      size_t i = g, last_break = 0, end = 0;
      bool overflow = false;
      // Takes glyphs until a line break, the end or the width limit. The test `i > g` accepts the
      // first glyph even if it is wider than the line; without it the outer loop would never
      // advance.
      for (; i < n && !glyphs[i].newline; ++i) {
        const float w = Width(glyphs[i], latin_of(i), kBodySize);
        if (sum + w > max_width && i > g) {
          overflow = true;
          break;
        }
        sum += w;
        // A line may break after a space or after any glyph not in the Latin font, since such text
        // is often written without spaces.
        if (glyphs[i].space || glyphs[i].font != 0) last_break = i + 1;
      }
      // If glyph 12 overflows and a space stood at 7, last_break is 8 and the line takes glyphs 0
      // to 7. With no break point the word is cut, and the line takes 0 to 11.
      end = overflow ? (last_break > g ? last_break : i) : i;

      // Checked before each line, so no baseline falls below the bottom margin, even in the middle
      // of a paragraph.
      if (y - kLine < kMargin) ContinuationPage(shot);
      y -= kLine;
      // Where bold ends within this line. With 5 bold glyphs, a first line of 0 to 20 splits at 5;
      // the next one starts at 20, clamps to 20 and is all regular. An empty line has g equal to
      // end, draws nothing and still takes its height.
      const size_t split = std::clamp(bold_count, g, end);
      Draw(glyphs, g, split, kMargin, y, kBodySize, bold);
      const float lead = WidthOf(glyphs, g, split, bold, kBodySize);
      Draw(glyphs, split, end, kMargin + lead, y, kBodySize, regular);

      g = end;
      if (g < n && glyphs[g].newline) {
        ++g;  // spaces after a line break are the writer's: kept
      } else {
        while (g < n && glyphs[g].space) ++g;
      }
    }
  }
};

// libharu refuses further work on a document whose error is set, so both its own state and our
// copy of the error must be reset.
void RestoreError(NotesPdf& pdf, unsigned long before) {
  HPDF_ResetError(pdf.doc);
  pdf.error.error = before;
  if (before == 0) pdf.error.detail = 0;
}

// Either `image` is set or `problem` holds the text to show in its cell. The image belongs to the
// document and goes with HPDF_Free.
struct NotesPdfPicture {
  HPDF_Image image = nullptr;
  std::string caption;
  std::string problem;
};

// libharu's own PNG reader lets libpng abort the process on a broken file:
// the picture is decoded here and handed over as pixels, its alpha as a mask.
HPDF_Image LoadPng(NotesPdf& pdf, const std::string& bytes) {
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF));
  int w = 0, h = 0, n = 0;
  // The size is read from the file's header first, so an oversized picture is refused before
  // memory is taken for its pixels. The product is made in 64 bits: 50000 * 50000 would overflow
  // an int.
  if (!stbi_info_from_memory(data, len, &w, &h, &n) || w <= 0 || h <= 0 ||
      static_cast<std::int64_t>(w) * h > kMaxPicturePixels)
    return nullptr;
  // The final 4 asks for RGBA whatever the file holds, which the fixed step of four bytes below
  // depends on; `n` still reports the file's own channel count.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) return nullptr;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // A PDF image keeps colour and transparency apart, so the RGBA pixels are split into an RGB
  // image and a grey soft mask. The mask is added only if some pixel is not fully opaque.
  std::vector<HPDF_BYTE> rgb(count * 3), alpha(count);
  bool opaque = true;
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3] = px[i * 4];
    rgb[i * 3 + 1] = px[i * 4 + 1];
    rgb[i * 3 + 2] = px[i * 4 + 2];
    alpha[i] = px[i * 4 + 3];
    opaque = opaque && alpha[i] == 255;
  }
  stbi_image_free(px);
  HPDF_Image image = HPDF_LoadRawImageFromMem(pdf.doc, rgb.data(), static_cast<HPDF_UINT>(w),
                                              static_cast<HPDF_UINT>(h), HPDF_CS_DEVICE_RGB, 8);
  if (image && !opaque) {
    HPDF_Image mask = HPDF_LoadRawImageFromMem(pdf.doc, alpha.data(), static_cast<HPDF_UINT>(w),
                                               static_cast<HPDF_UINT>(h), HPDF_CS_DEVICE_GRAY, 8);
    if (mask) HPDF_Image_AddSMask(image, mask);
  }
  return image;
}

NotesPdfPicture NotesPdfLoadPicture(NotesPdf& pdf, const NotesFileReader& reader, const std::string& file,
                                    const std::string& caption) {
  NotesPdfPicture p;
  p.caption = caption;
  std::string bytes;
  if (!NotesFileShot::PlainName(file) || !reader || !reader(file, bytes) || bytes.empty()) {
    p.problem = "missing";
    return p;
  }
  const std::string ext = LowerExtensionOf(file);
  const bool png = ext == "png", jpeg = ext == "jpg" || ext == "jpeg";
  if (!png && !jpeg) {
    p.problem = file + " (not shown in a PDF)";
    return p;
  }
  // Kept to tell whether this picture raised a libharu error. A PNG refused by stb_image raises
  // none, and then there is nothing to reset.
  const unsigned long before = pdf.error.error;
  const auto* data = reinterpret_cast<const HPDF_BYTE*>(bytes.data());
  const auto size = static_cast<HPDF_UINT>(bytes.size());
  p.image = png ? LoadPng(pdf, bytes) : HPDF_LoadJpegImageFromMem(pdf.doc, data, size);
  if (!p.image) {
    // A broken picture costs its cell, not the document.
    if (pdf.error.error != before) RestoreError(pdf, before);
    p.problem = "missing";
  }
  return p;
}

// Fills the space below the cursor with as many pictures as the grid takes, then repeats for the
// rest. NotesPdfGridFor returns a count of at least 1 while pictures remain, so each round
// advances.
void NotesPdfPictures(NotesPdf& pdf, const std::vector<NotesPdfPicture>& pictures, const std::string& shot) {
  const float usable = pdf.width - 72.0f;
  size_t i = 0;
  while (i < pictures.size()) {
    pdf.y -= 8.0f;
    float free = pdf.y - kMargin;
    // 104 is the smallest cell height, 90, plus 14 for its caption: one row must fit, or the
    // pictures start on a new page.
    if (free < 104.0f) {
      pdf.ContinuationPage(shot);
      pdf.y -= 8.0f;
      free = pdf.y - kMargin;
    }
    const NotesPdfGrid grid = NotesPdfGridFor(pictures.size() - i, usable, free);
    const size_t stop = i + grid.count;
    while (i < stop) {
      for (int k = 0; k < grid.columns && i < stop; ++k, ++i) {
        const NotesPdfPicture& p = pictures[i];
        const float x = kMargin + static_cast<float>(k) * (grid.cell_width + 12.0f);
        if (pdf.page) HPDF_Page_SetGrayFill(pdf.page, kGrey);
        if (p.image) {
          const float iw = static_cast<float>(HPDF_Image_GetWidth(p.image));
          const float ih = static_cast<float>(HPDF_Image_GetHeight(p.image));
          if (iw > 0 && ih > 0 && pdf.page) {
            // The smaller scale fits both sides and keeps the proportions. A 1920 x 1080 picture
            // in a 300 x 160 cell gets min(0.148, 0.156) and is drawn about 284 x 160. Images are
            // placed by their lower left corner, hence `y` minus the scaled height.
            const float s = std::min(grid.cell_height / ih, grid.cell_width / iw);
            HPDF_Page_DrawImage(pdf.page, p.image, x, pdf.y - ih * s, iw * s, ih * s);
          }
        } else {
          pdf.Text(p.problem, x, pdf.y - 14.0f, 10.0f, pdf.regular);
        }
        pdf.Text(p.caption, x, pdf.y - grid.cell_height - 11.0f, 9.0f, pdf.regular);
      }
      // Below the cell come 14 for the caption and 12 for the gap, the same figures
      // NotesPdfGridFor reckons with.
      pdf.y -= grid.cell_height + 14.0f + 12.0f;
    }
  }
}

void Shot(NotesPdf& pdf, const json& shot, const NotesFileReader& reader) {
  const std::string name = NotesExportText(shot, "name");
  pdf.NewPage();
  pdf.y -= 20.0f;
  pdf.Text(name, kMargin, pdf.y, 16.0f, pdf.bold);
  pdf.y -= 6.0f;

  const std::string status = NotesExportText(shot, "status");
  const std::int32_t index = NotesFileShot::StatusIndex(status);
  const std::string shown = status.empty() ? std::string("Pending") : status;
  // Measured before anything is drawn, because the coloured box must be painted first or it would
  // cover the text. The box is 12 wider than the text, which starts 6 inside it, at 36 + 6 = 42.
  const std::vector<NotesPdfGlyph> sg = NotesPdfGlyphsOf(shown);
  const float w = pdf.WidthOf(sg, 0, sg.size(), pdf.bold, 10.0f);
  pdf.y -= 18.0f;
  if (pdf.page) {
    HPDF_Page_SetRGBFill(pdf.page, kFill[index][0], kFill[index][1], kFill[index][2]);
    HPDF_Page_Rectangle(pdf.page, kMargin, pdf.y - 4.0f, w + 12.0f, 16.0f);
    HPDF_Page_Fill(pdf.page);
    HPDF_Page_SetGrayFill(pdf.page, kGrey);
  }
  pdf.Draw(sg, 0, sg.size(), 42.0f, pdf.y, 10.0f, pdf.bold);
  const std::string by = NotesExportText(shot, "decided_by");
  if (!by.empty() && pdf.page) {
    HPDF_Page_SetGrayFill(pdf.page, 0.4f);
    pdf.Text(by, kMargin + w + 24.0f, pdf.y, 10.0f, pdf.regular);
    HPDF_Page_SetGrayFill(pdf.page, kGrey);
  }
  pdf.y -= 6.0f;
  const float width = pdf.width - 72.0f;

  const std::string note = NotesExportText(shot, "note");
  if (!note.empty()) {
    const std::string label = NotesFileShot::RangeLabel(shot);
    pdf.Paragraph(label.empty() ? std::string() : label + " \xC2\xB7 ", note, width, name);
    pdf.y -= 6.0f;
  }
  if (const auto g = shot.find("guest_notes"); g != shot.end() && g->is_array()) {
    for (const json& guest : *g) {
      const std::string text = NotesExportText(guest, "text");
      if (text.empty()) continue;
      pdf.Paragraph(NotesExportText(guest, "author") + ": ", text, width, name);
      pdf.y -= 6.0f;
    }
  }
  // All pictures are loaded before any is placed, as the grid's cell size depends on how many
  // there are.
  std::vector<NotesPdfPicture> pictures;
  if (const auto a = shot.find("attachments"); a != shot.end() && a->is_array())
    for (const json& image : *a)
      pictures.push_back(NotesPdfLoadPicture(pdf, reader, NotesExportText(image, "image"), NotesExportText(image, "name")));
  if (const auto f = shot.find("frames"); f != shot.end() && f->is_array())
    for (const json& frame : *f) {
      if (!frame.is_object()) continue;
      pictures.push_back(NotesPdfLoadPicture(pdf, reader, NotesExportText(frame, "image"),
                                             "Frame " + std::to_string(NotesFileShot::FrameOf(frame))));
    }
  NotesPdfPictures(pdf, pictures, name);
}

}  // namespace

// Tries every column count and keeps the one with the tallest cells, counting on a 16:9 shape. For
// 4 pictures in 770 x 400, one column gives a height of 77, two give 180, three about 140 and four
// about 103, so two columns win.
NotesPdfGrid NotesPdfGridFor(size_t remaining, float usable_width, float free_height) {
  NotesPdfGrid grid;
  if (remaining == 0) return grid;
  const float gap = 12.0f;
  float best = 0.0f;
  int best_columns = 1;
  for (size_t c = 1; c <= remaining; ++c) {
    const float cf = static_cast<float>(c);
    const float r = std::ceil(static_cast<float>(remaining) / cf);
    // Height left per row once the gaps are taken out, less 14 for the caption: two rows in 400
    // give (400 - 12) / 2 - 14 = 180.
    const float by_height = (free_height - gap * (r - 1.0f)) / r - 14.0f;
    const float by_width = ((usable_width - gap * (cf - 1.0f)) / cf) * 9.0f / 16.0f;
    const float h = std::min(by_height, by_width);
    if (h > best) {  // a tie keeps the fewer columns
      best = h;
      best_columns = static_cast<int>(c);
    }
  }
  if (best >= 90.0f) {
    grid.columns = best_columns;
    // Division rounded up: 5 pictures in 2 columns need (5 + 2 - 1) / 2 = 3 rows.
    grid.rows = static_cast<int>((remaining + best_columns - 1) / best_columns);
    grid.cell_height = best;
    grid.count = remaining;
  } else {
    grid.fallback = true;
    // Cells fixed at 90 high would be 160 wide at 16:9, so a column takes 172 with its gap and a
    // row 90 + 14 + 12 = 116. A space of 770 x 400 holds 4 columns and 3 rows, and pictures beyond
    // those 12 wait for the next page.
    grid.columns = std::max(1, static_cast<int>(std::floor((usable_width + gap) / 172.0f)));
    grid.rows = std::max(1, static_cast<int>(std::floor((free_height + gap) / 116.0f)));
    grid.cell_height = 90.0f;
    grid.count = std::min(remaining, static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
  }
  grid.cell_width = (usable_width - gap * static_cast<float>(grid.columns - 1)) / static_cast<float>(grid.columns);
  return grid;
}

std::string NotesPdfFailureText(const NotesPdfError& failure) {
  char buf[96];
  // With 64-bit values the longest text is 89 characters, so the buffer holds it whole.
  std::snprintf(buf, sizeof buf, "The PDF could not be made (libharu error 0x%04lX, detail %lu)", failure.error,
                failure.detail);
  return buf;
}

std::string NotesPdfFromExportJson(const json& record, const NotesFileReader& reader, const NotesHtmlOptions& options,
                                   NotesPdfError* failure) {
  NotesPdf pdf;
  pdf.doc = HPDF_New(reinterpret_cast<HPDF_Error_Handler>(NotesPdfOnError), &pdf.error);
  if (!pdf.doc) {
    if (failure) *failure = pdf.error;
    return {};
  }
  HPDF_SetCompressionMode(pdf.doc, HPDF_COMP_ALL);
  // These calls make the CJK fonts and encodings known to the document; FontOf can only get them
  // by name after this.
  HPDF_UseJPFonts(pdf.doc);
  HPDF_UseJPEncodings(pdf.doc);
  HPDF_UseCNSFonts(pdf.doc);
  HPDF_UseCNSEncodings(pdf.doc);
  HPDF_UseCNTFonts(pdf.doc);
  HPDF_UseCNTEncodings(pdf.doc);
  HPDF_UseKRFonts(pdf.doc);
  HPDF_UseKREncodings(pdf.doc);
  pdf.regular = HPDF_GetFont(pdf.doc, "Helvetica", "WinAnsiEncoding");
  pdf.bold = HPDF_GetFont(pdf.doc, "Helvetica-Bold", "WinAnsiEncoding");

  // Must be set before the first NewPage, which prints it at the top of the page.
  pdf.header = NotesFileShot::Title(options);
  HPDF_SetInfoAttr(pdf.doc, HPDF_INFO_TITLE, NotesPdfInfoText(pdf.header).c_str());
  HPDF_SetInfoAttr(pdf.doc, HPDF_INFO_CREATOR, "Vestrel Review");

  bool any = false;
  if (const json* shots = NotesFileShot::Shots(record)) {
    for (const json& shot : *shots) {
      if (!shot.is_object()) continue;
      if (pdf.error.error != 0) break;  // the result is empty anyway
      Shot(pdf, shot, reader);
      any = true;
    }
  }
  // A record without shots still gives a document with one page.
  if (!any) {
    pdf.NewPage();
    pdf.y -= 20.0f;
    pdf.Text("No shot", kMargin, pdf.y, 16.0f, pdf.bold);
    pdf.y -= 6.0f;
  }

  std::string out;
  // The error is checked again after saving, so bytes from a save that reported a problem are not
  // returned.
  if (pdf.error.error == 0 && HPDF_SaveToStream(pdf.doc) == HPDF_OK && pdf.error.error == 0) {
    const HPDF_UINT32 size = HPDF_GetStreamSize(pdf.doc);
    if (size > 0) {
      out.resize(size);
      HPDF_UINT32 got = size;
      // Reaching the end of the stream counts as success here, and `got` then holds the number of
      // bytes really read.
      const HPDF_STATUS st = HPDF_ReadFromStream(pdf.doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &got);
      if (st != HPDF_OK && st != HPDF_STREAM_EOF) out.clear();
      else out.resize(got);
    }
  }
  if (out.empty() && failure) *failure = pdf.error;
  HPDF_Free(pdf.doc);
  return out;
}

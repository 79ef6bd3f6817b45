// The settings column of the export window: what is written, how, which
// frames, what is burnt in, and where the files go.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "color/builtin_spaces.h"
#include "color/compact_grade.h"
#include "color/grading_params.h"
#include "export/export_widgets.h"
#include "export/export_window_view.h"
#include "export/export_watermark.h"

namespace ExportViewDetail {

namespace {

// Blank vertical space of n units at scale s. The item has no width, so it never widens the
// column, and the normal item spacing still applies around it.
void Gap(float n, float s) { ImGui::Dummy(ImVec2(0, Px(n, s))); }

bool IsMovie(const ExportJob& job) { return IsMovieFormat(job.format); }

// Heading of the middle list in the top row. It has to match what CodecList offers for the same
// format; PNG, DPX and KVFX share the default because only a depth applies to them.
const char* CodecColumnLabel(ExportFormat f) {
  switch (f) {
    case ExportFormat::Mov:
    case ExportFormat::Mp4: return "Codec";
    case ExportFormat::Exr:
    case ExportFormat::Tiff: return "Depth \xC2\xB7 compression";
    case ExportFormat::Jpg: return "Chroma";
    default: return "Depth";
  }
}

// A small grey heading between the entries of a list.
void Heading(const char* text) {
  ImGui::Separator();
  ImGui::TextDisabled("%s", text);
}

bool Choice(const char* label, bool selected) { return ImGui::Selectable(label, selected); }

// Marks the current compression by comparing its lower-case form with each name, so a name in the
// list has to be lower case to show as selected. A value that is not in the list leaves every
// entry unmarked, and the job changes only on a click.
void CompressionChoices(ExportJob& job, const std::vector<std::string>& names) {
  std::string current = exportui_detail::Lower(job.compression);
  // An unset compression is shown as zip, but the job itself stays unset until an entry is picked.
  if (current.empty()) current = "zip";
  for (const std::string& n : names) {
    std::string upper = n;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (Choice((upper + "##comp_" + n).c_str(), current == n)) job.compression = n;
  }
}

// Body of the open codec list; each entry writes straight into the job. In the depth lists one
// entry also stands for every value the format does not list. A depth of 8 kept from TIFF, for
// instance, shows as Half float under EXR (8 is not 32) and as 10-bit under DPX (neither 12 nor
// 16), while the job keeps the 8 until an entry is clicked.
void CodecList(ExportJob& job) {
  switch (job.format) {
    case ExportFormat::Mov:
    case ExportFormat::Mp4:
      for (ExportCodec c : ExportCodecChoices()) {
        // FFmpeg's mp4 stores neither ProRes nor DNxHR.
        const bool off = job.format == ExportFormat::Mp4 && c != ExportCodec::H264 && c != ExportCodec::H265 &&
                         c != ExportCodec::Mjpeg;
        // The entry stays visible but greyed, so the user can see that the codec exists and read
        // in the tooltip what it needs.
        if (off) ImGui::BeginDisabled();
        if (Choice(ExportCodecLabel(c), job.codec == c) && !off) job.codec = c;
        if (off) ImGui::EndDisabled();
        // ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip
        // is meant for exactly that case.
        if (off && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          ImGui::SetTooltip("ProRes and DNxHR need MOV.");
      }
      break;
    case ExportFormat::Exr:
      Heading("Depth");
      if (Choice("Half float", job.bit_depth != 32)) job.bit_depth = 16;
      if (Choice("Float", job.bit_depth == 32)) job.bit_depth = 32;
      Heading("Compression");
      CompressionChoices(job, ExportExrCompressions());
      break;
    case ExportFormat::Dpx:
      if (Choice("10-bit", job.bit_depth != 12 && job.bit_depth != 16)) job.bit_depth = 10;
      if (Choice("12-bit", job.bit_depth == 12)) job.bit_depth = 12;
      if (Choice("16-bit", job.bit_depth == 16)) job.bit_depth = 16;
      break;
    case ExportFormat::Tiff:
      Heading("Depth");
      if (Choice("8-bit", job.bit_depth == 8)) job.bit_depth = 8;
      if (Choice("16-bit", job.bit_depth != 8 && job.bit_depth != 32)) job.bit_depth = 16;
      if (Choice("32-bit float", job.bit_depth == 32)) job.bit_depth = 32;
      Heading("Compression");
      CompressionChoices(job, ExportTiffCompressions());
      break;
    case ExportFormat::Jpg: {
      // The chroma text is normalised before it is compared, so different spellings of one value
      // mark the same entry. Anything other than 422 or 420 counts as 4:4:4, and picking that
      // entry clears the field instead of storing 444.
      const std::string c = NormalizeChroma(job.chroma);
      if (Choice("4:4:4 (default)", c != "422" && c != "420")) job.chroma.clear();
      if (Choice("4:2:2", c == "422")) job.chroma = "422";
      if (Choice("4:2:0", c == "420")) job.chroma = "420";
      break;
    }
    case ExportFormat::Kvfx:
      if (Choice("Half float", job.bit_depth != 32)) job.bit_depth = 16;
      if (Choice("Float", job.bit_depth == 32)) job.bit_depth = 32;
      break;
    default: break;
  }
}

// Chroma list shared by H.264, H.265, MJPEG and JPG.
void ChromaList(ExportJob& job, float width) {
  const std::string c = NormalizeChroma(job.chroma);
  const char* const labels[] = {"Codec default", "4:4:4", "4:2:2", "4:2:0"};
  const char* const values[] = {"", "444", "422", "420"};
  // The index serves both arrays above, so their order has to agree with the numbers here. A value
  // that is not recognised falls to entry 0, the codec default.
  const int current = c == "444" ? 1 : c == "422" ? 2 : c == "420" ? 3 : 0;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("Chroma##export_chroma", labels[current])) {
    for (int i = 0; i < 4; ++i)
      if (ImGui::Selectable(labels[i], i == current)) job.chroma = values[i];
    ImGui::EndCombo();
  }
}

// Controls of the unfolded options row. The branches follow the encoder: CRF for H.264 and H.265,
// quality for MJPEG and JPG, numbering for still sequences. Other movie codecs get nothing here
// except the CC text, which depends on the colour mode and not on the format.
void FormatOptions(ExportForm& form, ExportJob& job, float avail, float s) {
  ScopedFontSize f(nullptr, 0.85f);
  // The caller indents this block by 18 units, so the same amount comes off the available width to
  // keep the controls inside the column.
  const float w = std::min(Px(360, s), avail - Px(18, s));
  const bool movie = IsMovie(job);
  if (movie && exportdetail::IsH26x(job.codec)) {
    ImGui::SetNextItemWidth(w);
    // AlwaysClamp also holds typed values to the range; without it a Ctrl+click entry could leave
    // 0 to 51.
    ImGui::SliderInt("CRF (lower is better)##export_crf", &job.crf, 0, 51, "%d", ImGuiSliderFlags_AlwaysClamp);
    ChromaList(job, w);
  } else if (movie && job.codec == ExportCodec::Mjpeg) {
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("Quality##export_quality", &job.quality, 1, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
    ChromaList(job, w);
  } else if (!movie) {
    if (job.format == ExportFormat::Jpg) {
      ImGui::SetNextItemWidth(w);
      ImGui::SliderInt("Quality##export_quality", &job.quality, 1, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
    ImGui::SetNextItemWidth(w);
    // Editing the number turns the automatic start off, so the typed value counts as the user's
    // own. Negative entries become 0.
    if (ImGui::InputInt("First frame number##export_start", &job.start_number, 1, 100)) {
      job.start_number = std::max(0, job.start_number);
      job.start_number_auto = false;
    }
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("Padding##export_padding", &job.padding, 1, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (job.format == ExportFormat::Jpg) ChromaList(job, w);
  }
  if (job.color == ExportColor::Custom) {
    ImGui::SetNextItemWidth(w);
    // InputText returns true only in a frame where the text changed, so the grade is parsed again
    // on edits and not on every draw.
    if (ImGui::InputText("CC (key=value,...)##export_cc", form.cc_text, sizeof form.cc_text)) {
      // The grade starts from its defaults on each edit, so the text alone describes it. Without
      // the reset, a key deleted from the text would keep its last value.
      job.cc = GradingParams{};
      ApplyCcString(form.cc_text, job.cc);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(
        "exposure gamma contrast brightness saturation hue r g b in_black in_white in_gamma out_black out_white temp "
        "tint");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
}

// Menu for one colour space, where an empty string stands for "as the grade". It draws nothing
// until OpenPopup was called with the same id at the same level of ImGui's id stack, so the
// opening call and this one belong in the same scope.
void SpacePopup(const char* id, std::string& space, const std::vector<std::string>& names) {
  if (!ImGui::BeginPopup(id)) return;
  if (ImGui::Selectable("as the grade", space.empty())) space.clear();
  ImGui::Separator();
  for (const std::string& n : names)
    if (ImGui::Selectable(n.c_str(), space == n)) space = n;
  ImGui::EndPopup();
}

// Colour mode and colour spaces of the job. In output mode the function returns early: the input
// field is only a label, the output space is the one thing to edit, and job.color is left alone.
void ColourColumn(ExportJob& job, const ExportModel& model, ExportOutput& out, float col, float s) {
  FieldLabel("Color");
  // Two fields with an 8 unit gap share the column; rounding down keeps the pair from running past
  // its right edge.
  const float half = std::floor((col - Px(8, s)) / 2);
  if (model.output_mode) {
    {
      ScopedFontSize f(nullptr, 0.78f);
      ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
      ImGui::TextUnformatted("Start from comes from the recipe, and the input space from each clip.");
      ImGui::PopStyleColor();
    }
    MenuField("##export_in_space", "In \xC2\xB7 as each clip", half, s, false, &out.in_space_rect);
    ImGui::SameLine(0, Px(8, s));
    if (MenuField("##export_out_space", ExportSpaceField("Out", job.display_space), half, s, true, &out.out_space_rect))
      ImGui::OpenPopup("##export_out_menu");
    SpacePopup("##export_out_menu", job.display_space, DisplaySpaceNames());
    return;
  }
  ImGui::SameLine(0, Px(8, s));
  {
    ScopedFontSize f(nullptr, 0.75f);
    ImGui::PushStyleColor(ImGuiCol_Text, Role(11));
    ImGui::PushStyleColor(ImGuiCol_Button, Role(41));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(Px(4, s), 0));
    if (ImGui::SmallButton("All Modes...##export_colour_modes")) ImGui::OpenPopup("##export_colour_menu");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    out.all_modes_rect = ExportUiLastItemRect();
  }
  if (ImGui::BeginPopup("##export_colour_menu")) {
    // The menu reaches all four modes, while the segmented control below offers just Viewer and
    // Source.
    for (ExportColor c : {ExportColor::Viewer, ExportColor::Source, ExportColor::Clip, ExportColor::Custom})
      if (ImGui::Selectable(ExportColorLabel(c), job.color == c)) job.color = c;
    ImGui::EndPopup();
  }
  bool clicked = false;
  {
    ScopedFontSize f(nullptr, 0.85f);
    // Clip and Custom have no segment, so -1 leaves both unselected and the name of the mode is
    // printed under the control instead.
    const int sel = job.color == ExportColor::Viewer ? 0 : job.color == ExportColor::Source ? 1 : -1;
    const int k = Segmented("##export_colour", {"Grade as shown##export_viewer", "Source, no grade##export_source"}, sel,
                            s, col, Px(30, s), &out.colour_segments, nullptr);
    if (k == 0) job.color = ExportColor::Viewer;
    if (k == 1) job.color = ExportColor::Source;
    clicked = k >= 0;
  }
  if (!clicked && (job.color == ExportColor::Clip || job.color == ExportColor::Custom)) {
    ScopedFontSize f(nullptr, 0.78f);
    ImGui::PushStyleColor(ImGuiCol_Text, Role(11));
    ImGui::TextUnformatted(ExportColorLabel(job.color));
    ImGui::PopStyleColor();
  }
  // A source export applies no grade, so both space fields are disabled in that mode. The stored
  // spaces are kept and show again when another mode is chosen.
  const bool spaces = job.color != ExportColor::Source;
  if (MenuField("##export_in_space", ExportSpaceField("In", job.input_space), half, s, spaces, &out.in_space_rect))
    ImGui::OpenPopup("##export_in_menu");
  ImGui::SameLine(0, Px(8, s));
  if (MenuField("##export_out_space", ExportSpaceField("Out", job.display_space), half, s, spaces, &out.out_space_rect))
    ImGui::OpenPopup("##export_out_menu");
  // Both popups are submitted on every frame, whether open or not, and outside the block with the
  // smaller font.
  SpacePopup("##export_in_menu", job.input_space, InputSpaceNames());
  SpacePopup("##export_out_menu", job.display_space, DisplaySpaceNames());
}

// Index of the size segment that fits the job: 0 source, 1 1920 wide, 2 half, 3 custom. It is
// worked out from the sizes except for form.custom_size, which is needed because choosing Custom
// leaves the sizes as they are; a job at 0 x 0 would otherwise read as Source again and hide the
// fields.
int SizeChoiceOf(const ExportForm& form, const ExportJob& job, int src_w) {
  if (form.custom_size) return 3;
  if (job.resize_w == 0 && job.resize_h == 0) return 0;
  // Tested before the half size, so for a clip 3840 wide a width of 1920 reads as 1920 wide and
  // not as Half. For a clip 4096 wide, 2048 reads as Half.
  if (job.resize_w == 1920 && job.resize_h == 0) return 1;
  if (job.resize_h != 0 || src_w < 4 || form.whole_playlist) return 3;
  if (job.resize_w == src_w / 2) return 2;
  return 3;
}

// Preset or typed output size. A side of 0 means that it is not fixed: both at 0 keep the source
// size, and one at 0 follows the aspect.
void SizeColumn(ExportForm& form, ExportJob& job, const ExportModel& model, ExportOutput& out, float col, float s) {
  FieldLabel("Size");
  // A whole playlist has no single source size, so the clip's size is treated as unknown: Half is
  // disabled and the text line does without source numbers.
  const bool known = model.clip.known && !form.whole_playlist;
  const int src_w = known ? model.clip.width : 0, src_h = known ? model.clip.height : 0;
  out.size_choice = SizeChoiceOf(form, job, src_w);
  const std::vector<bool> disabled = {false, false, src_w < 4 || form.whole_playlist, false};
  int k = -1;
  {
    ScopedFontSize f(nullptr, 0.85f);
    k = Segmented("##export_size",
                  {"Source##export_size_source", "1920 wide##export_size_1920", "Half##export_size_half",
                   "Custom##export_size_custom"},
                  out.size_choice, s, col, Px(30, s), &out.size_segments, &disabled);
  }
  // A result of -1 means no click. Every click sets custom_size again, so choosing a preset leaves
  // custom mode, while choosing Custom keeps the current numbers as the start for the fields.
  if (k >= 0) {
    form.custom_size = k == 3;
    if (k == 0) job.resize_w = job.resize_h = 0;
    if (k == 1) {
      job.resize_w = 1920;
      job.resize_h = 0;
    }
    if (k == 2) {
      // Half is stored as a plain width, not as a ratio, so it does not follow when another clip
      // with a different width becomes current. 4096 gives 2048, and an odd 4097 gives 2048 as
      // well.
      job.resize_w = src_w / 2;
      job.resize_h = 0;
    }
    // Worked out again so the W and H fields appear or go in the same frame as the click.
    out.size_choice = SizeChoiceOf(form, job, src_w);
  }
  if (out.size_choice == 3) {
    ScopedFontSize f(nullptr, 0.85f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("W");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(Px(96, s));
    if (ImGui::InputInt("##export_size_w", &job.resize_w, 0, 0)) job.resize_w = std::max(0, job.resize_w);
    out.size_w_rect = ExportUiLastItemRect();
    ImGui::SameLine(0, Px(12, s));
    ImGui::TextUnformatted("H");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(Px(96, s));
    if (ImGui::InputInt("##export_size_h", &job.resize_h, 0, 0)) job.resize_h = std::max(0, job.resize_h);
    out.size_h_rect = ExportUiLastItemRect();
    ImGui::SameLine(0, Px(10, s));
    ImGui::PushStyleColor(ImGuiCol_Text, Role(9));
    ImGui::TextUnformatted("0 keeps the aspect");
    ImGui::PopStyleColor();
  }
  // Repeated outside the fields because their own clamps run only on an edit; a negative size
  // already in the job is caught here before the text line is built.
  job.resize_w = std::max(0, job.resize_w);
  job.resize_h = std::max(0, job.resize_h);
  const bool none = job.resize_w == 0 && job.resize_h == 0;
  if (src_w >= 1 && src_h >= 1)
    out.size_line = std::to_string(src_w) + " \xC3\x97 " + std::to_string(src_h) +
                    (none ? std::string(", as the source") : " \xE2\x86\x92 " + ExportSizeText(src_w, src_h, job));
  else
    out.size_line = none ? "each clip's own size" : ExportSizeText(0, 0, job);
  // True when exactly one side is set: 1920 x 0 gets the remark, 1920 x 1080 and 0 x 0 do not.
  if ((job.resize_w > 0) != (job.resize_h > 0)) out.size_line += ", aspect kept";
  MonoLine(model.label_font, out.size_line, 9);
}

// How the job's range reads: 0 follows the clip's in and out (both ends negative), 1 is the whole
// clip, 2 is anything else. For a known clip of 100 frames, 0 to 99 gives 1 and 0 to 98 gives 2.
// One negative end alone gives 2.
int RangeModeOf(const ExportJob& job, const ExportClipFacts& clip) {
  if (job.in < 0 && job.out < 0) return 0;
  if (job.in < 0) return 2;
  if (job.in == 0 && clip.known && clip.frames > 0 && job.out == clip.frames - 1) return 1;
  return 2;
}

// Draws the track, the selected span, the playhead and two handles that can be dragged. RangeRow
// calls it only for a known clip with at least one frame.
void RangeBar(ExportJob& job, const ExportModel& model, ExportOutput& out, float avail, float s) {
  const ExportClipFacts& clip = model.clip;
  const int count = clip.frames;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float h = Px(34, s);
  const ImVec2 b(a.x + avail, a.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, Role(3), Px(8, s));
  dl->AddRect(a, b, Role(4), Px(8, s), 0, std::max(1.0f, s));
  out.track_rect.min = a;
  out.track_rect.max = b;
  out.track_rect.drawn = true;
  const float x0 = a.x + Px(6, s), x1 = b.x - Px(6, s);
  // Maps a frame to a screen x, with frame 0 on x0 and the last frame on x1, hence the division by
  // count - 1. With x0 = 10, x1 = 210 and 101 frames, frame 50 lands on 110. A clip of one frame
  // stays on x0, which avoids dividing by zero.
  auto xf = [&](int f) { return count > 1 ? x0 + f * (x1 - x0) / (count - 1) : x0; };
  const ExportClipRange r = ExportShownRange(job, clip);
  // Local copies of the shown range. The job may hold negative ends that follow the clip, and
  // drawing alone must not replace them with fixed frames.
  int in = r.first, outf = r.last;
  // A range of one frame has no width on the track, so it is drawn at least one pixel wide.
  const float sx0 = xf(in), sx1 = std::max(xf(outf), sx0 + 1);
  dl->AddRectFilled(ImVec2(sx0, a.y), ImVec2(sx1, b.y), RoleA(11, 0.12f), Px(4, s));
  dl->AddRect(ImVec2(sx0, a.y), ImVec2(sx1, b.y), RoleA(11, 0.5f), Px(4, s), 0, std::max(1.0f, s));
  const float px = xf(std::clamp(clip.current_frame, 0, std::max(0, count - 1)));
  dl->AddRectFilled(ImVec2(px - 1, a.y), ImVec2(px + 1, b.y), Role(7));
  out.playhead_rect.min = ImVec2(px - 1, a.y);
  out.playhead_rect.max = ImVec2(px + 1, b.y);
  out.playhead_rect.drawn = true;
  for (int which = 0; which < 2; ++which) {
    // Taken before the drag below is applied, so the handle's mark reaches its new place on the
    // next frame.
    const float hx = xf(which == 0 ? in : outf);
    // The area to grab is 14 units wide and reaches 4 units above and below the track, much larger
    // than the thin mark drawn for it.
    ImGui::SetCursorScreenPos(ImVec2(hx - Px(7, s), a.y - Px(4, s)));
    ImGui::InvisibleButton(which == 0 ? "##export_in_handle" : "##export_out_handle", ImVec2(Px(14, s), h + Px(8, s)));
    (which == 0 ? out.in_handle_rect : out.out_handle_rect) = ExportUiLastItemRect();
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The test is for active, not hovered, so a drag goes on when the mouse leaves the handle or
    // the track.
    if (ImGui::IsItemActive()) {
      // The reverse of xf, rounded to the nearest frame and held inside the clip. With x0 = 10, x1
      // = 210 and 101 frames, a mouse at 111.2 gives 50.6 and so frame 51. Frame 0 stands when the
      // clip has one frame or the track has no width.
      int f = 0;
      if (count >= 2 && x1 > x0)
        f = std::clamp(static_cast<int>(std::lround((ImGui::GetIO().MousePos.x - x0) / (x1 - x0) * (count - 1))), 0,
                       count - 1);
      // A handle stops at the other one, so in never passes out: with 20 to 50, dragging the in
      // handle to 60 gives 50 to 50.
      if (which == 0) in = std::min(f, outf);
      else outf = std::max(f, in);
      // Both ends are written although one handle moves. This turns a range that followed the
      // clip's in and out into fixed frames, and a mere press on a handle is enough for it.
      job.in = in;
      job.out = outf;
    }
    dl->AddRectFilled(ImVec2(hx - 2, a.y - Px(4, s)), ImVec2(hx + 2, b.y + Px(4, s)), Role(11), 2);
  }
  // The handles moved the cursor, so it is set below the track again. The empty item after it
  // makes ImGui count that position in the size of the window's content.
  ImGui::SetCursorScreenPos(ImVec2(a.x, b.y + Px(4, s)));
  ImGui::Dummy(ImVec2(avail, 0));
}

// One line of range controls with the track under it. The line is laid out from the right: step
// field, its label, Whole Clip, Use In / Out. left_edge moves left with each of them, and the
// range text gets what is left.
void RangeRow(ExportForm& form, ExportJob& job, const ExportModel& model, ExportOutput& out, float avail, float s) {
  const ExportClipFacts& clip = model.clip;
  const bool has_frames = clip.known && clip.frames > 0 && !form.whole_playlist;
  out.range_line = ExportRangeLineFor(job, clip, form.whole_playlist);
  out.range_mode = RangeModeOf(job, clip);
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float right = row.x + avail;
  const float field_h = Px(26, s);
  {
    ScopedFontSize f(nullptr, 0.8f);
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (field_h - ImGui::GetTextLineHeight()) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, Role(8));
    ImGui::TextUnformatted("Range");
    ImGui::PopStyleColor();
  }
  ImGui::SameLine(0, Px(10, s));
  const float line_x = ImGui::GetCursorScreenPos().x;
  float left_edge = right - Px(70, s);
  // The step field, right-aligned.
  {
    ScopedFontSize f(nullptr, 0.8f);
    ImGui::SetCursorScreenPos(ImVec2(right - Px(70, s), row.y));
    PushFieldLook(field_h, s);
    ImGui::SetNextItemWidth(Px(70, s));
    ImGui::InputInt("##export_step", &job.step, 0, 0);
    PopFieldLook();
    // Applied on every frame, so a step of 0 or less, typed or already in the job, becomes 1
    // before the range is counted again below.
    job.step = std::max(1, job.step);
    out.step_rect = ExportUiLastItemRect();
    const float sw = ImGui::CalcTextSize("Step").x;
    left_edge = right - Px(70, s) - Px(6, s) - sw;
    ImGui::GetWindowDrawList()->AddText(ImVec2(left_edge, row.y + (field_h - ImGui::GetTextLineHeight()) / 2), Role(8),
                                        "Step");
    // Without a single known clip there is nothing to set a range on, so the two buttons and the
    // track are left out and the text takes their room.
    if (has_frames) {
      const float ww = ImGui::CalcTextSize("Whole Clip").x + Px(20, s);
      const float uw = ImGui::CalcTextSize("Use In / Out").x + Px(20, s);
      const float wx = left_edge - Px(14, s) - ww;
      ImGui::SetCursorScreenPos(ImVec2(wx, row.y));
      if (SecondaryButton("Whole Clip##export_whole_clip", ImVec2(ww, field_h), out.range_mode == 1)) {
        // Frames count from 0 and the out frame is included: a clip of 240 frames becomes 0 to
        // 239, which RangeModeOf reads as whole clip.
        job.in = 0;
        job.out = clip.frames - 1;
      }
      out.whole_clip_rect = ExportUiLastItemRect();
      ImGui::SetCursorScreenPos(ImVec2(wx - Px(6, s) - uw, row.y));
      if (SecondaryButton("Use In / Out##export_use_in_out", ImVec2(uw, field_h), out.range_mode == 0)) {
        // Both ends have to be negative for mode 0; a single -1 would read as a custom range.
        job.in = -1;
        job.out = -1;
      }
      out.use_in_out_rect = ExportUiLastItemRect();
      left_edge = wx - Px(6, s) - uw;
    }
  }
  {
    ScopedFontSize f(model.label_font, 0.8f);
    // In a narrow window the controls can reach past the start of the text, so the width is held
    // at 0 instead of going negative.
    DrawTextClipped(ImGui::GetWindowDrawList(),
                    ImVec2(line_x, row.y + (field_h - ImGui::GetTextLineHeight()) / 2), Role(9), out.range_line,
                    std::max(0.0f, left_edge - Px(10, s) - line_x));
  }
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + field_h + Px(6, s)));
  Gap(4, s);
  if (has_frames) RangeBar(job, model, out, avail, s);
  // Worked out a second time because the step field, the buttons and the handles may have changed
  // the job since the first pass. The caller gets the state after this frame's input, while the
  // text drawn above still shows the one before it.
  out.range_line = ExportRangeLineFor(job, clip, form.whole_playlist);
  out.range_mode = RangeModeOf(job, clip);
}

// Switches in two columns, each tied directly to a field of the job. Their rectangles are kept
// under a key in drawing order.
void Toggles(ExportJob& job, ExportOutput& out, float avail, float s) {
  const float col = std::floor((avail - Px(24, s)) / 2);
  const float x0 = ImGui::GetCursorScreenPos().x;
  auto row = [&](const char* id, const char* title, const char* hint, bool* v, const char* key, bool second) {
    // SameLine brings the cursor back to the height of the first switch, then x is set from the
    // left edge of the block, so the second column lines up whatever width the first one took.
    if (second) ImGui::SameLine(0, 0), ImGui::SetCursorScreenPos(ImVec2(x0 + col + Px(24, s), ImGui::GetCursorScreenPos().y));
    ToggleRow(id, title, hint, v, col, s, nullptr, true);
    out.toggles.push_back({key, ExportUiLastItemRect()});
  };
  row("Burn-in##export_burn_in", "Burn-in", "The Info Bar: clip, version, frame, timecode, status", &job.burn_in,
      "burn_in", false);
  // IsItemHovered speaks of the last item drawn, so this has to come straight after its row and
  // before any other item.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Preferences > Info Bar & Burn-in sets the six slots and their {tokens}.");
  row("Paint-overs##export_paint_overs", "Paint-overs", "Flatten the review annotations into the frames",
      &job.annotations, "annotations", true);
  Gap(4, s);
  row("GPU decode##export_gpu_decode", "GPU decode", "RED debayer and video decode on the graphics card", &job.hardware,
      "hardware", false);
  row("Decode at the output size##export_smart_tier", "Decode at the output size",
      "RAW and video sources decode at the tier the size needs", &job.smart_tier, "smart_tier", true);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "When the export is smaller than the clip, decode at 1/2, 1/4 or 1/8 instead of full size, then resize.\n"
        "An 8K RAW to 1920-wide JPGs debayers at 2048 wide: several times faster, same output.");
  Gap(6, s);
}

// Watermark switch with its summary and an edit button. The caller shows it in output mode only.
void WatermarkRow(ExportForm& form, ExportJob& job, const ExportHooks& hooks, ExportOutput& out, float avail,
                  float s) {
  out.watermark_shown = true;
  out.watermark_allowed =
      job.format == ExportFormat::Mov || job.format == ExportFormat::Mp4 || job.format == ExportFormat::Jpg;
  if (out.watermark_allowed) {
    out.watermark_line = WatermarkSummary(job.watermark);
  } else {
    // Switches the watermark off in the job and does not merely hide it. Going from MOV to EXR and
    // back therefore leaves it off, and the user has to turn it on again.
    job.watermark.enabled = false;
    out.watermark_line = kWatermarkPlatesTooltip;
  }
  float e = 0;
  {
    ScopedFontSize f(nullptr, 0.85f);
    // Measured at the font size the button is drawn with below, since the switch needs to know the
    // button's width before the button exists.
    e = ImGui::CalcTextSize("Edit...").x + Px(24, s);
  }
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ToggleRow("Watermark##export_watermark", "Watermark", out.watermark_line.c_str(), &job.watermark.enabled,
            std::max(avail - e - Px(12, s), Px(80, s)), s, &out.watermark_toggle_rect, out.watermark_allowed);
  if (!out.watermark_allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", kWatermarkPlatesTooltip);
  const float row_h = out.watermark_toggle_rect.max.y - out.watermark_toggle_rect.min.y;
  // The button is placed back up beside the switch, so the cursor below the row is kept here and
  // restored once the button is drawn.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  {
    ScopedFontSize f(nullptr, 0.85f);
    ImGui::SetCursorScreenPos(ImVec2(top.x + avail - e, top.y + (row_h - Px(28, s)) / 2));
    if (!out.watermark_allowed) ImGui::BeginDisabled();
    // With no edit hook set, the button still draws but a click does nothing.
    if (SecondaryButton("Edit...##export_watermark_edit", ImVec2(e, Px(28, s))) && hooks.edit_watermark)
      hooks.edit_watermark(form);
    if (!out.watermark_allowed) ImGui::EndDisabled();
    out.watermark_edit_rect = ExportUiLastItemRect();
  }
  ImGui::SetCursorScreenPos(after);
  Gap(6, s);
}

// The output path has two looks: a painted field that shows tokens as coloured chips, and a real
// text field while it is edited. Both work on form.output_text, and a click on the painted one
// swaps them on the next frame.
void SaveTo(ExportForm& form, ExportJob& job, const ExportModel& model, const ExportHooks& hooks, ExportOutput& out,
            float avail, float s) {
  ScopedFontSize f(nullptr, 0.85f);
  FieldLabel("Save to");
  const float b = ImGui::CalcTextSize("Browse...").x + Px(24, s);
  const float fw = std::max(avail - b - Px(8, s), Px(80, s)), fh = Px(36, s);
  const char* hint = IsMovie(job) ? "D:/exports/<clip>_<version>.mov" : "a folder, or D:/exports/<clip>.####.exr";
  out.name_parts.clear();
  if (form.editing_output) {
    ScopedFontSize lf(model.label_font, 0.85f);
    PushFieldLook(fh, s);
    ImGui::SetNextItemWidth(fw);
    // Asked again until the field has it: the request lands a frame later.
    if (form.focus_output) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint("##export_output", hint, form.output_text, sizeof form.output_text);
    PopFieldLook();
    out.output_field_rect = ExportUiLastItemRect();
    // Once the field is active the focus request is done. While the request is still pending, an
    // inactive field must not end the editing, or it would vanish before it ever got the keyboard.
    // After that, losing the focus returns to the painted look.
    if (ImGui::IsItemActive()) form.focus_output = false;
    else if (!form.focus_output) form.editing_output = false;
  } else {
    // An invisible button reserves the space and takes the click; everything seen in the field is
    // painted over its rectangle.
    if (ImGui::InvisibleButton("##export_output_field", ImVec2(fw, fh))) {
      form.editing_output = true;
      form.focus_output = true;
    }
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    out.output_field_rect = ExportUiLastItemRect();
    const ImVec2 a = out.output_field_rect.min, z = out.output_field_rect.max;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, z, Role(3), Px(8, s));
    dl->AddRect(a, z, Role(hovered ? 9 : 6), Px(8, s), 0, std::max(1.0f, s));
    ScopedFontSize lf(model.label_font, 0.85f);
    const float lh = ImGui::GetTextLineHeight();
    const float y = a.y + (fh - lh) / 2;
    float x = a.x + Px(12, s);
    const float limit = z.x - Px(12, s);
    // A long path is cut at the right padding instead of running over the Browse button. The
    // matching PopClipRect has to be reached on every path through this block.
    dl->PushClipRect(ImVec2(a.x + 1, a.y), ImVec2(limit, z.y), true);
    const std::string path = form.output_text;
    if (path.empty()) {
      dl->AddText(ImVec2(x, y), Role(10), hint);
    } else {
      // Either kind of slash ends the folder. D:/exports/a_<version>.mov splits into D:/exports/,
      // drawn dim, and a_<version>.mov, which is searched for tokens. With no slash, the whole
      // text is the name.
      const size_t slash = path.find_last_of("/\\");
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      dl->AddText(ImVec2(x, y), Role(9), folder.c_str());
      x += ImGui::CalcTextSize(folder.c_str()).x;
      out.name_parts = ExportNameParts(name);
      for (const ExportNamePart& part : out.name_parts) {
        const float w = ImGui::CalcTextSize(part.text.c_str()).x;
        if (!part.token) {
          dl->AddText(ImVec2(x, y), Role(7), part.text.c_str());
          x += w;
          continue;
        }
        // A chip takes its text, the padding on both sides and one pixel of margin on each side.
        // With a padding of 6 and a text 40 wide, x moves on by 54.
        const float pad = Px(6, s);
        dl->AddRectFilled(ImVec2(x + 1, y - 1), ImVec2(x + 1 + 2 * pad + w, y + lh + 1), RoleA(11, 0.16f), Px(4, s));
        dl->AddText(ImVec2(x + 1 + pad, y), Role(11), part.text.c_str());
        x += 2 * pad + w + 2;
      }
    }
    dl->PopClipRect();
  }
  ImGui::SameLine(0, Px(8, s));
  if (SecondaryButton("Browse...##export_browse", ImVec2(b, fh)) && hooks.browse_output) {
    const std::string chosen = hooks.browse_output(form);
    // An empty answer means that nothing was chosen, and the old path stays.
    if (!chosen.empty()) {
      // Leaves one byte for the closing zero, so a path longer than the buffer is cut to fit and
      // the text is still terminated.
      const size_t n = std::min(chosen.size(), sizeof form.output_text - 1);
      std::memcpy(form.output_text, chosen.data(), n);
      form.output_text[n] = '\0';
    }
  }
  out.browse_rect = ExportUiLastItemRect();
  // Copied on every frame, so typing and browsing reach the job the same way. The form's text is
  // the master: a value put into job.output elsewhere is overwritten here.
  job.output = form.output_text;
}

}  // namespace

// Draws the column from top to bottom. Each section edits the form's job in place, so later
// sections already see a change made in the same frame, and the order of the calls matters. What
// was shown, and where, goes to out.
void DrawExportSettings(ExportForm& form, const ExportModel& model, const ExportHooks& hooks, ExportOutput& out) {
  ExportJob& job = FormJob(form);
  // A missing or negative scale counts as 1, since a scale of 0 would collapse every measure
  // below.
  const float s = model.scale > 0 ? model.scale : 1.0f;
  const float avail = ImGui::GetContentRegionAvail().x;
  // These lists are appended to or filled only on some paths, so they are emptied first; otherwise
  // entries of the last frame would pile up or linger in out.
  out.colour_segments.clear();
  out.size_segments.clear();
  out.toggles.clear();
  out.name_parts.clear();
  out.kevo_profile_segments.clear();
  out.kevo_toggles.clear();

  // Read before the format list is drawn. A format picked in this frame therefore changes the
  // audio column on the next one.
  const bool movie = IsMovie(job);
  out.format_text = ExportFormatLabel(job.format);
  out.codec_text = ExportCodecPreview(job);
  out.audio_text = movie ? ExportAudioLabel(job.audio) : "None";
  out.codec_label = CodecColumnLabel(job.format);

  // Top row: format, codec, audio.
  const float col = std::floor((avail - 2 * Px(12, s)) / 3);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  float bottom = top.y;
  // The group joins label and list into one item, so GetItemRectMax below gives the lower edge of
  // the whole column. Each of the three columns starts at the same top, and bottom keeps the
  // lowest edge for whatever follows.
  ImGui::BeginGroup();
  if (BeginRowList("Format", "##export_format", out.format_text.c_str(), col, s, true, &out.format_rect)) {
    for (ExportFormat f : ExportFormatChoices())
      if (ImGui::Selectable(ExportFormatLabel(f), job.format == f)) job.format = f;
    ImGui::EndCombo();
  }
  ImGui::EndGroup();
  bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  ImGui::SetCursorScreenPos(ImVec2(top.x + col + Px(12, s), top.y));
  ImGui::BeginGroup();
  // PNG has no entries in CodecList, so its list is disabled rather than opened empty.
  if (BeginRowList(out.codec_label.c_str(), "##export_codec", out.codec_text.c_str(), col, s,
                   job.format != ExportFormat::Png, &out.codec_rect)) {
    CodecList(job);
    ImGui::EndCombo();
  }
  ImGui::EndGroup();
  bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  ImGui::SetCursorScreenPos(ImVec2(top.x + 2 * (col + Px(12, s)), top.y));
  ImGui::BeginGroup();
  if (BeginRowList("Audio", "##export_audio", out.audio_text.c_str(), col, s, movie, &out.audio_rect)) {
    for (ExportAudio a : {ExportAudio::None, ExportAudio::Pcm, ExportAudio::Aac}) {
      // FFmpeg's mp4 takes AAC sound only.
      const bool off = job.format == ExportFormat::Mp4 && a == ExportAudio::Pcm;
      if (off) ImGui::BeginDisabled();
      if (ImGui::Selectable(ExportAudioLabel(a), job.audio == a) && !off) job.audio = a;
      if (off) ImGui::EndDisabled();
      if (off && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("MP4 takes AAC sound.");
    }
    ImGui::EndCombo();
  }
  ImGui::EndGroup();
  bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom + ImGui::GetStyle().ItemSpacing.y));

  // The encoder note.
  out.encoder_note.clear();
  out.encoder_note_warning = false;
  // IsMovie is asked again here instead of using the earlier value, because the format list may
  // have changed the job since then.
  if (IsMovie(job) && exportdetail::IsH26x(job.codec)) {
    const bool h264 = job.codec == ExportCodec::H264;
    const ExportEncoderNote note =
        ExportEncoderNoteFor(job.codec, NormalizeChroma(job.chroma), h264 ? model.h264_encoders : model.h265_encoders,
                             h264 ? model.last_h264_encoder : model.last_h265_encoder, EncoderPlatform::Linux);
    out.encoder_note = note.text;
    out.encoder_note_warning = note.warning;
    Gap(2, s);
    ScopedFontSize f(nullptr, 0.8f);
    const float i = Px(14, s), m = Px(10, s);
    // The text gets the width left after both margins, the icon and its gap. Measuring and drawing
    // have to use the same wrap width, or the box would not fit the lines.
    const float wrap = avail - 2 * m - i - Px(8, s);
    const ImVec2 ts = ImGui::CalcTextSize(note.text.c_str(), nullptr, false, wrap);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 z(a.x + avail, a.y + ts.y + Px(16, s));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, z, Role(3), Px(8, s));
    dl->AddRect(a, z, Role(4), Px(8, s), 0, std::max(1.0f, s));
    const ImU32 chip = Role(note.warning ? 45 : 11);
    const float t = std::max(1.0f, 1.4f * s);
    // Centres the icon on the first line of text; when the icon is taller than the line it starts
    // level with the text instead of above it.
    const ImVec2 o(a.x + m, a.y + Px(8, s) + std::max(0.0f, (ImGui::GetTextLineHeight() - i) / 2));
    // A small chip drawn in fractions of its side i: a rounded body, then three pins above and
    // three below it from the loop.
    dl->AddRect(ImVec2(o.x + 0.17f * i, o.y + 0.29f * i), ImVec2(o.x + 0.83f * i, o.y + 0.71f * i), chip, 0.08f * i, 0, t);
    for (float px : {0.33f, 0.5f, 0.67f}) {
      dl->AddLine(ImVec2(o.x + px * i, o.y + 0.12f * i), ImVec2(o.x + px * i, o.y + 0.29f * i), chip, t);
      dl->AddLine(ImVec2(o.x + px * i, o.y + 0.71f * i), ImVec2(o.x + px * i, o.y + 0.88f * i), chip, t);
    }
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(a.x + m + i + Px(8, s), a.y + Px(8, s)),
                Role(note.warning ? 45 : 8), note.text.c_str(), nullptr, wrap);
    // The box was drawn straight to the draw list, which does not move the cursor. This empty item
    // takes up its space and gives the rectangle that is recorded next.
    ImGui::Dummy(ImVec2(avail, z.y - a.y));
    out.encoder_note_rect = ExportUiLastItemRect();
  }

  if (job.format == ExportFormat::Kvfx) DrawKevoOptions(form, model, out);

  // Format options.
  out.has_format_options = job.color == ExportColor::Custom || !movie || exportdetail::IsH26x(job.codec) ||
                           job.codec == ExportCodec::Mjpeg;
  // A movie codec with neither CRF nor quality has no options unless the colour mode is Custom, so
  // the folding row is left out completely.
  if (out.has_format_options) {
    out.format_options_summary = ExportFormatOptionsSummary(job);
    Gap(2, s);
    FoldingRow("##export_format_options", "Format options", &form.format_options_open, s);
    out.format_options_rect = ExportUiLastItemRect();
    // Folded, the row shows a short summary beside its title; unfolded, it shows the controls.
    if (!form.format_options_open) {
      ImGui::SameLine(0, Px(10, s));
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + Px(4, s));
      MonoLine(model.label_font, out.format_options_summary, 9);
    } else {
      ImGui::Indent(Px(18, s));
      FormatOptions(form, job, avail, s);
      ImGui::Unindent(Px(18, s));
    }
  }
  SectionRule(s);

  // Colour and size.
  {
    const float half = std::floor((avail - Px(24, s)) / 2);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // Colour and size stand side by side as two groups. Both start at the height of row, and the
    // section after them starts below the taller one.
    ImGui::BeginGroup();
    ImGui::PushItemWidth(half);
    ColourColumn(job, model, out, half, s);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    const float left_bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(row.x + half + Px(24, s), row.y));
    ImGui::BeginGroup();
    ImGui::PushItemWidth(avail - half - Px(24, s));
    SizeColumn(form, job, model, out, avail - half - Px(24, s), s);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    const float right_bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(left_bottom, right_bottom) + ImGui::GetStyle().ItemSpacing.y));
  }
  Gap(6, s);
  RangeRow(form, job, model, out, avail, s);
  SectionRule(s);
  Toggles(job, out, avail, s);
  if (model.output_mode) WatermarkRow(form, job, hooks, out, avail, s);
  SaveTo(form, job, model, hooks, out, avail, s);
  // Comes after SaveTo because the name is built from job.output, which SaveTo has just set, and
  // from the frame count left by the range controls.
  out.final_name = ExportFinalNameLine(job, model.clip.name, model.clip.version,
                                       ExportFramesToWrite(job, model.clip, form.whole_playlist), form.whole_playlist,
                                       model.playlist_clips);
  if (!out.final_name.empty()) MonoLine(model.label_font, out.final_name, 9);
}

}  // namespace ExportViewDetail

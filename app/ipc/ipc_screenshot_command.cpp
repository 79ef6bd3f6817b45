/*
 * Carries one screenshot request from its JSON to a PNG on disk: the handler checks the request,
 * settles row and frame, decodes, turns the result into RGBA pixels, burns in drawings if asked,
 * writes the file and replies. It reaches the player through a table of callbacks, which
 * PlayerScreenshotServices fills from the playlist, the grade and the loop's playhead. Each step
 * that fails sends its own error reply and returns at once.
 */
#include "app/ipc/ipc_screenshot_command.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/ipc/ipc_commands.h"
#include "app/review/frame_drawings.h"
#include "media/sequence_detect.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "render/view_lut.h"
#include "review/paint_hold.h"

using nlohmann::json;

ScreenshotFrame DecodePlaylistRowFrame(std::int32_t row, std::int32_t frame) {
  PlaylistItem item;
  // The sign is tested before the cast, since -1 as a size_t would become a huge index.
  if (row < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(row), item) || item.path.empty()) return {};
  if (item.is_video) return DecodeMovieFrameForScreenshot(item.path, frame);
  std::vector<std::string> frames;
  // The row on screen reuses the frame list already in the store instead of detecting the sequence
  // again; holding the shared pointer keeps that list alive while it is copied.
  if (row == g_current_playlist_idx.load()) {
    const SequenceLogic::SharedFrames shown = g_sequence_store_a.Get();
    if (shown && !shown->empty()) frames = *shown;
  }
  if (frames.empty()) frames = DetectSequence(item.path);
  return DecodeSequenceFrameForScreenshot(frames, frame);
}

ScreenshotBurnIn FlattenScreenshotAnnotations(std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::int32_t frame, bool flip_h, bool flip_v) {
  // Track A only, whatever the compare view shows.
  const FrameAnnotationMap& map = GetAnnotations(0);
  const std::vector<AnnotationStroke> strokes =
      PaintHold::StrokesShownOn(map, PaintHold::IndexHeld(map), AnnotationFrameOf(0, frame));
  return FlattenRgba8Annotations(rgba, width, height, strokes, ExportFonts(), flip_h, flip_v);
}

// The callbacks keep these pointers and read through them at each call, so a request sees the
// values of that moment and not those of the time of registration.
ScreenshotServices PlayerScreenshotServices(const std::int32_t* playhead, const bool* flip_h, const bool* flip_v) {
  ScreenshotServices s;
  s.current_row = [] { return g_current_playlist_idx.load(); };
  s.row_count = [] { return static_cast<std::int32_t>(g_playlist.size()); };
  s.current_frame = [playhead] { return *playhead; };
  s.decode = [](std::int32_t row, std::int32_t frame) { return DecodePlaylistRowFrame(row, frame); };
  s.look = [flip_h, flip_v] {
    FrameRowLook look;
    look.flip_h = *flip_h;
    look.flip_v = *flip_v;
    look.grade = gdata.grade_a;
    look.has_cdl = gdata.cdl_a_on;
    look.cdl_on = gdata.cdl_a_on;
    look.cdl = gdata.cdl_a;
    return look;
  };
  // Unlike the grade, which is copied into the look, this hands out a pointer to the global LUT
  // itself.
  s.view_lut = []() -> const CubeLut* { return gdata.lut3d_on && g_view_lut.Valid() ? &g_view_lut : nullptr; };
  s.flatten_annotations = FlattenScreenshotAnnotations;
  return s;
}

void RegisterScreenshotCommand(IpcCommandHandlers& h, const ScreenshotServices& sv) {
  // The handler holds its own copy of the service table, so the caller's table need not live on.
  h.Set("screenshot", [sv](IpcCall& c) {
    const json& req = c.request();
    if (!req.is_object() || !req.contains("output")) {
      c.Reply(std::string(R"({"status":"error","cmd":"screenshot","reason":"missing 'output' field"})"));
      return;
    }
    std::string output;
    IpcReadString(req, "output", output);
    std::int64_t track = 0;
    IpcReadInt(req, "track", track);
    if (track != 0) {
      c.Reply(std::string(R"({"status":"error","cmd":"screenshot","reason":"track B is not yet supported"})"));
      return;
    }
    const std::int32_t row = sv.current_row();
    if (row < 0 || row >= sv.row_count()) {
      c.Reply(std::string(R"({"status":"error","cmd":"screenshot","reason":"no active playlist item"})"));
      return;
    }
    std::int64_t frame = sv.current_frame();
    IpcReadInt(req, "frame", frame);
    const auto want = req.find("annotations");
    // A JSON true is the one value that asks for drawings; 1 or "true" counts as no.
    const bool annotations = want != req.end() && want->is_boolean() && want->get<bool>();
    // Clamping keeps a 64-bit number from wrapping into some other valid frame: 4294967301 becomes
    // 2147483647 and not 5, and -7 becomes -1.
    const std::int32_t f = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, -1, 0x7fffffff));
    const ScreenshotFrame decoded = frame < 0 ? ScreenshotFrame{} : sv.decode(row, f);
    int width = 1920, height = 1080;
    std::vector<std::uint8_t> pixels;
    // The look is taken once, so that picture and drawings are mirrored by the same flips even if
    // the viewer's change meanwhile.
    const FrameRowLook look = sv.look();
    const CubeLut* lut = sv.view_lut ? sv.view_lut() : nullptr;
    if (decoded.ok) pixels = ScreenshotPixels(decoded, look, width, height, lut);
    // One test covers both a frame that was not decoded and a conversion that gave no pixels.
    if (pixels.empty()) {
      c.Reply(json{{"status", "error"}, {"cmd", "screenshot"}, {"reason", "failed to decode frame"}, {"frame", frame}});
      return;
    }
    ScreenshotBurnIn burnt;
    if (annotations && sv.flatten_annotations)
      burnt = sv.flatten_annotations(pixels, width, height, f, look.flip_h, look.flip_v);
    if (burnt.missing_font)
      LogMsg("[IPC] screenshot of frame " + std::to_string(frame) +
             ": text annotations skipped: no TrueType font found on this machine");
    if (!WriteScreenshotPng(output, pixels, width, height)) {
      c.Reply(json{{"status", "error"}, {"cmd", "screenshot"}, {"reason", "failed to write PNG file"}, {"output", output}});
      return;
    }
    LogMsg("[IPC] screenshot of frame " + std::to_string(frame) + " written to " + output);
    json reply = {{"status", "ok"}, {"cmd", "screenshot"}, {"output", output}, {"frame", frame},
                  {"width", width},  {"height", height}};
    if (annotations) reply["annotations"] = burnt.strokes;
    // A missing font is no error: the image is written without its text and the reply stays "ok"
    // with this flag added.
    if (burnt.missing_font) reply["annotations_missing_font"] = true;
    c.Reply(reply);
  });
}

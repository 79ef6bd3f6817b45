/*
 * Renders export jobs to movies, stills or layered .kvfx frames. `RunExportJob` validates the job,
 * opens the source, works out frame list, size, names and overlay facts, and then takes each frame
 * through grade, resize, annotations, burn-in and watermark to the writer. Movies keep one writer
 * open for the whole run and receive their sound in step with the pictures, while sequences write
 * one file per frame. `KvfxSequenceRoad` carries state from frame to frame, so its frames must be
 * written in order. `RunExportBatch` runs jobs one after another and shares one progress record
 * and its cancel request with them.
 */
#include "export/export_runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/core/thread_names.h"
#include "color/builtin_spaces.h"
#include "compare/naming_rules.h"
#include "color/color_twin.h"
#include "export/burn_in_frame.h"
#include "export/export_frame_source.h"
#include "export/flatten_annotations.h"
#include "export/watermark_tokens.h"
#include "export/export_grade.h"
#include "export/kvfx_export.h"
#include "export/movie_writer.h"
#include "media/ffmpeg_decoder.h"
#include "media/image_library.h"
#include "export/still_writer.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "kevo/player/kvfx_names.h"

namespace exportdetail {

// Both ends are inclusive. A negative `in` means the start, one past the clip is pulled back to
// the last frame, and an `out` that is negative or past the clip means its end. With in 2, out 9
// and step 3 the list is 2, 5, 8; with in 9 and out 4 it is empty.
std::vector<int> ExportFrameList(int in, int out, int step, int frame_count) {
  std::vector<int> frames;
  if (frame_count < 1 || step < 1) return frames;
  const int last = frame_count - 1;
  const int first = in < 0 ? 0 : std::min(in, last);
  const int end = (out >= 0 && out < last) ? out : last;
  // Counted in `long long` so that a large step cannot overflow `int` on the last addition.
  for (long long f = first; f <= end; f += step) frames.push_back(static_cast<int>(f));
  return frames;
}

// Two given sides are used as they are, one given side derives the other from the source's aspect,
// and none keeps the source size. A 1920x1080 source with `resize_w` 1001 gives 1001x563.
void ExportOutputSize(const ExportJob& job, int src_w, int src_h, int& w, int& h) {
  w = job.resize_w;
  h = job.resize_h;
  if (w < 1 || h < 1) {
    if (w > 0) h = static_cast<int>(std::lround(static_cast<double>(src_h) * w / std::max(1, src_w)));
    else if (h > 0) w = static_cast<int>(std::lround(static_cast<double>(src_w) * h / std::max(1, src_h)));
    else {
      w = src_w;
      h = src_h;
    }
  }
  // Movie sides are rounded down to even numbers, so 1001x563 becomes 1000x562.
  if (IsMovieFormat(job.format)) {
    w -= w % 2;
    h -= h % 2;
  }
  // Runs last, so a side that was rounded down to 0 still ends at 2.
  w = std::max(w, 2);
  h = std::max(h, 2);
}

namespace {

using Clock = std::chrono::steady_clock;

// Scales four-channel float pixels into a new buffer and swaps it in only on success; on failure
// the frame keeps its pixels and size.
bool Resize(FloatFrame& frame, int w, int h) {
  const ImageLibrary::Calls* lib = ImageLibrary::Get();
  if (!lib) return false;
  // `hardware_concurrency` may return 0, which the clamp turns into one thread.
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
  std::vector<float> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (!lib->resize_float(frame.pixels.data(), frame.width, frame.height, pixels.data(), w, h, threads)) return false;
  frame.pixels.swap(pixels);
  frame.width = w;
  frame.height = h;
  return true;
}

// Called from the frame loop, where the same warning would otherwise be added for each frame.
void WarnOnce(ExportResult& r, const std::string& text) {
  if (std::find(r.warnings.begin(), r.warnings.end(), text) == r.warnings.end()) r.warnings.push_back(text);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The layered kvfx road of one frame read from pictures: the finished frame
// is the main layer, the source's other layers follow as read.
struct KvfxSequenceRoad {
  // The job, source and tag are held by reference and must outlive this object; in `RunExportJob`
  // they do.
  const ExportJob& job;
  FrameSource& source;
  const ColorSpaceNames::KevoColorTag& tag;
  double rate;
  int first;
  // What the last committed frame left for predicting the next one; valid once `have_prev` is set.
  KvfxTemporalPrev prev;
  bool have_prev = false;
  // The first layer with the depth meaning, or -1 when the source has none.
  int depth_layer = -1;

  KvfxSequenceRoad(const ExportJob& j, FrameSource& s, const ColorSpaceNames::KevoColorTag& t, double r, int f)
      : job(j), source(s), tag(t), rate(r), first(f) {
    for (size_t i = 0; i < source.layer_names.size(); ++i)
      if (KvfxSemanticFor(source.layer_names[i]) == kevo::Depth) {
        depth_layer = static_cast<int>(i);
        break;
      }
  }

  // Writes one frame to a ".part" file and lets `CommitPart` bring it to `path`. Calls must follow
  // the frame order, because with `temporal_gop` of 2 or more each frame may be predicted from the
  // one written before.
  bool Write(const std::string& path, const FloatFrame& frame, int src_frame, ExportResult& result,
             std::string& error) {
    KvfxFrameWriter writer;
    if (!writer.Begin(frame.width, frame.height, KvfxOptionsFor(job, tag, job.bc6h), error)) return false;
    // The file number counts from the first exported frame: with first 100, start number 1001 and
    // source frame 104 it is 1005. `RunExportJob` names the file by the same sum.
    writer.SetSource(source.metadata, src_frame - first + job.start_number, rate, src_frame);
    const bool same_size = frame.width == source.width && frame.height == source.height;
    bool predicted = false;
    if (job.temporal_gop >= 2) {
      // A frame is predicted only from a previous one of the same size with reconstructions, and
      // only while its group has room. With `temporal_gop` 4 the indices run 0, 1, 2, 3; the next
      // test is 3 + 1 < 4, which fails, so a new group starts at 0.
      predicted = have_prev && prev.width > 0 && prev.height > 0 && !prev.reconstructions.empty() &&
                  prev.gopIndex + 1 < job.temporal_gop && prev.width == frame.width && prev.height == frame.height;
      // The depth layer is read at the source's size, so a resized frame goes without it. A depth
      // layer that cannot be read does not fail the frame.
      if (depth_layer >= 0 && same_size) {
        FloatFrame depth;
        if (source.ReadLayer(src_frame, depth_layer, depth) && depth.width == frame.width &&
            depth.height == frame.height)
          writer.depth = KvfxDepthFromLayer(depth.pixels.data(), depth.width, depth.height);
      }
      // `writer` points into `prev`, so `prev` may be replaced only after `Finish`.
      if (predicted) writer.previous = &prev;
    }
    KvfxLayer main;
    // The job's layer name comes first, then the source's own name for its main layer, then
    // "beauty".
    main.name = !job.layer.empty() ? job.layer
                : (source.main_layer >= 0 && static_cast<size_t>(source.main_layer) < source.layer_names.size() &&
                   !source.layer_names[static_cast<size_t>(source.main_layer)].empty())
                    ? source.layer_names[static_cast<size_t>(source.main_layer)]
                    : std::string("beauty");
    main.pixels = frame.pixels.data();
    main.width = frame.width;
    main.height = frame.height;
    if (!writer.AddLayer(main, error)) return false;
    if (job.all_layers && source.layer_names.size() > 1) {
      // The other layers come at the source's size and would not match a resized main layer.
      if (!same_size) {
        WarnOnce(result, "resized export: only the main layer is written to the .kvfx frames");
      } else if (!AddOtherLayers(writer, src_frame, error)) {
        return false;
      }
    }
    const std::string part = path + ".part";
    if (!writer.Finish(part, error)) {
      std::remove(part.c_str());
      return false;
    }
    if (!CommitPart(part, path, error)) return false;
    if (job.temporal_gop >= 2) {
      // Recorded only after the commit, so that the next frame does not refer to a file that was
      // not put in place. The reference is the bare file name, without its folder.
      KvfxTemporalPrev next;
      next.referenceName = FileNameOf(path);
      next.width = frame.width;
      next.height = frame.height;
      next.reconstructions = writer.reconstructions();
      next.camera = writer.camera();
      next.hasCamera = writer.hasCamera();
      next.depth = writer.depth;
      next.gopIndex = predicted ? prev.gopIndex + 1 : 0;
      prev = std::move(next);
      have_prev = true;
    }
    return true;
  }

  // Decodes the other layers a few at a time in parallel, then adds them one by one in the
  // source's order, so the file's layer order does not depend on which thread ends first. The
  // first problem in that order is returned.
  bool AddOtherLayers(KvfxFrameWriter& writer, int src_frame, std::string& error) {
    std::vector<int> others;
    for (int i = 0; i < static_cast<int>(source.layer_names.size()); ++i)
      if (i != source.main_layer) others.push_back(i);
    const int hw = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // At most four decodes at once, fewer with few layers or cores. Nine layers on eight cores go
    // as 4, 4 and 1.
    const int batch = std::max(1, std::min({4, static_cast<int>(others.size()), hw}));
    for (size_t at = 0; at < others.size(); at += static_cast<size_t>(batch)) {
      const size_t n = std::min(static_cast<size_t>(batch), others.size() - at);
      std::vector<FloatFrame> frames(n);
      std::vector<std::string> problems(n);
      // Each call writes only to its own slot `k` of `frames` and `problems`, so no lock is needed
      // for them. `ReadLayer` itself runs on several threads at once for the same frame.
      auto decode = [&](size_t k) {
        const int layer = others[at + k];
        if (!source.ReadLayer(src_frame, layer, frames[k]))
          problems[k] = "cannot decode layer '" + source.layer_names[static_cast<size_t>(layer)] + "' of frame " +
                        std::to_string(src_frame);
      };
      std::vector<std::thread> threads;
      // Starts at 1, because the calling thread decodes slot 0 itself.
      for (size_t k = 1; k < n; ++k)
        threads.push_back(
            ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-export-layer", static_cast<int>(k)), decode, k));
      decode(0);
      // All threads are joined before any return: they use locals by reference, and destroying a
      // joinable `std::thread` ends the program.
      for (std::thread& t : threads) t.join();
      for (size_t k = 0; k < n; ++k) {
        if (!problems[k].empty()) {
          error = problems[k];
          return false;
        }
        const std::string& name = source.layer_names[static_cast<size_t>(others[at + k])];
        KvfxLayer l;
        l.name = name;
        l.pixels = frames[k].pixels.data();
        l.width = frames[k].width;
        l.height = frames[k].height;
        std::string why;
        if (!writer.AddLayer(l, why)) {
          error = "layer '" + name + "': " + why;
          return false;
        }
      }
    }
    return true;
  }
};

}  // namespace
}  // namespace exportdetail

// Runs one job on the calling thread and returns its result; failures come back in `error`.
// `progress` may be null and `on_frame` empty. Files written before a failure stay listed in
// `outputs`.
ExportResult RunExportJob(const ExportJob& job, ExportProgress* progress, const ExportFrameCallback& on_frame,
                          const std::vector<std::string>* encoders) {
  using namespace exportdetail;
  const Clock::time_point start = Clock::now();
  ExportResult r;
  // Inside a batch `running` is left alone, as it must stay true between jobs; `RunExportBatch`
  // clears it at the end.
  auto finish = [&](bool ok, const std::string& error) {
    r.ok = ok;
    r.error = error;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (progress && !progress->in_batch.load()) progress->running.store(false);
    return r;
  };
  auto fail = [&](const std::string& error) {
    r.ok = false;
    r.error = error;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (progress && !progress->in_batch.load()) progress->running.store(false);
    return r;
  };

  const std::vector<std::string> problems = ValidateExportJob(job, true);
  if (!problems.empty()) {
    std::string text;
    // All problems are joined with "; " here, whereas `StartExportJobs` reports only the first.
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    r.error = text;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
  }
  if (progress) {
    progress->running.store(true);
    // The frame counts start over for each job, so in a batch they describe the job in work.
    progress->frames_done.store(0);
    progress->frames_total.store(0);
  }

  FrameSource source;
  std::string error;
  if (!source.Open(job, error)) return fail(error);
  r.decode_tier = source.proxy_scale;

  const std::vector<int> frames = ExportFrameList(job.in, job.out, job.step, source.frame_count);
  if (frames.empty()) return fail("the clip reports no frames");
  const int n = static_cast<int>(frames.size());
  const int first = frames.front();
  if (progress) progress->frames_total.store(n);

  const std::string stem = ClipStem(job.source);
  std::string name = job.source;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  const std::string version = !job.version.empty() ? job.version : ExtractVersion(name);
  std::string pattern = job.output;
  // Filled in before the clip tokens. The search goes on behind the inserted text, so a recipient
  // that itself contains the token cannot loop forever.
  for (size_t at = 0; (at = pattern.find(kRecipientPathToken, at)) != std::string::npos;) {
    const std::string safe = PathPartFor(job.watermark_facts.recipient);
    pattern.replace(at, std::string(kRecipientPathToken).size(), safe);
    at += safe.size();
  }
  pattern = ExpandClipToken(pattern, stem, version);
  // An `fps` of 0 keeps the source's rate.
  const double rate = job.fps > 0 ? job.fps : source.fps;

  int w = 0, h = 0;
  ExportOutputSize(job, source.width, source.height, w, h);
  r.width = w;
  r.height = h;

  const bool graded = job.color != ExportColor::Source;
  GradingParams grade = job.cc;
  const int input_index = ColorSpaceIndexFromName(job.input_space, InputSpaceNames());
  const int display_index = ColorSpaceIndexFromName(job.display_space, DisplaySpaceNames());
  // A name that is not in the list gives a negative index, and the space already set in `job.cc`
  // stays.
  if (input_index >= 0) grade.input_space = input_index;
  if (display_index >= 0) grade.display_space = display_index;

  // The burn-in facts of the job, completed once; the frame numbers follow
  // each frame.
  BurnInInfo facts = job.burn_in_info;
  // Clip, size and date are filled in only when the job left them open; version, rate, path and
  // duration are replaced in any case.
  if (facts.clip.empty()) facts.clip = stem;
  facts.version = version;
  facts.fps = rate;
  facts.path = job.source;
  facts.duration = source.frame_count;
  // {resolution} names the pictures written when the job knows no size.
  if (facts.width <= 0 || facts.height <= 0) {
    facts.width = w;
    facts.height = h;
  }
  if (!job.layer.empty()) facts.layer = job.layer;
  facts.codec = IsMovieFormat(job.format) ? ExportCodecKey(job.codec) : ExportFormatKey(job.format);
  if (graded) {
    if (input_index >= 0) facts.input_space = InputSpaceNames()[static_cast<size_t>(input_index)];
    if (display_index >= 0) facts.display_space = DisplaySpaceNames()[static_cast<size_t>(display_index)];
  } else if (facts.display_space.empty()) {
    facts.display_space = "source";
  }
  // Must come before the watermark facts, which fall back on this date and time.
  if (facts.date.empty()) FillBurnInClock(facts);

  // The watermark is rendered once, again per frame only when it prints the
  // frame; before any file is opened, so that a missing font writes nothing.
  const bool marked = job.watermark.enabled;
  WatermarkInfo mark_facts;
  WatermarkOverlay overlay;
  bool mark_per_frame = false;
  const char* const kNoMarkFont = "no font on this machine to draw the watermark: nothing was written";
  if (marked) {
    std::string lower = job.watermark.text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The text is tested in lower case, so "{Frame}" also counts as a token that changes with each
    // frame.
    mark_per_frame = lower.find("{frame}") != std::string::npos || lower.find("{timecode}") != std::string::npos;
    mark_facts.recipient = job.watermark_facts.recipient;
    mark_facts.session = job.watermark_facts.session;
    mark_facts.studio = job.watermark_facts.studio;
    mark_facts.date = !job.watermark_facts.date.empty() ? job.watermark_facts.date : facts.date;
    mark_facts.time = !job.watermark_facts.time.empty() ? job.watermark_facts.time : facts.time;
    mark_facts.clip = facts.clip;
    mark_facts.version = facts.version;
    mark_facts.has_frame = true;
    // The overlay built here is already the first frame's, so the loop rebuilds it only from the
    // second frame on.
    mark_facts.frame = job.frame_offset + first;
    mark_facts.fps = rate;
    mark_facts.drop_frame = facts.drop_frame;
    if (!BuildWatermarkOverlay(ExpandWatermarkText(job.watermark.text, mark_facts), job.watermark, w, h, ExportFonts(),
                               overlay))
      return fail(kNoMarkFont);
  }

  const bool movie = IsMovieFormat(job.format);
  MovieWriter writer;
  std::vector<float> audio;
  // How far into `audio` the writer has been fed; shared by `sound_to` and `finish_movie`.
  size_t audio_queued = 0;  // values of the slice handed to the writer
  if (movie) {
    const bool audio_wanted = job.audio != ExportAudio::None;
    const bool audio_used = audio_wanted && source.is_movie && source.has_audio;
    if (audio_wanted && !audio_used) WarnOnce(r, "no audio track in the source: the movie is silent");
    // The picture is retimed, the sound is not: they would part.
    if (audio_used && job.fps > 0 && source.fps > 0 && std::fabs(job.fps - source.fps) > 1e-5 * source.fps)
      return fail("the sound would drift: set audio to none, or fps to 0");
    // The sound is read before the movie is made, so a track that yields
    // nothing makes a movie without one rather than an empty track.
    bool with_sound = audio_used;
    if (audio_used) {
      std::vector<float> all, peaks;
      const bool read = source.decoder->ExtractAllAudio(all, peaks, true);
      // The cut uses the source's rate, because the frame numbers count source frames.
      const double src_rate = source.fps > 0 ? source.fps : rate;
      const int last_src = source.frame_count - 1;
      // The same end as in `ExportFrameList`, but without the step: with step 3 the last frame
      // written may lie before it.
      const int last_frame = (job.out >= 0 && job.out < last_src) ? job.out : last_src;
      // Two values, left and right, per sample at 48000 Hz. At 24 fps, frames 24 to 47 start at
      // sample 48000 and end at 96000, so values 96000 to 192000 are taken, one second of sound.
      // Both ends are held within the track, which may be shorter than the picture.
      const size_t from = std::min(all.size(), 2 * static_cast<size_t>(std::llround(first / src_rate * 48000.0)));
      const size_t to =
          std::min(all.size(), 2 * static_cast<size_t>(std::llround((last_frame + 1) / src_rate * 48000.0)));
      if (!read || all.empty()) {
        WarnOnce(r, "the audio track could not be decoded: the movie is silent");
        with_sound = false;
      } else {
        if (to > from)
          audio.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
        if (job.step > 1) WarnOnce(r, "audio is not time-compressed for step > 1");
      }
      // The extraction leaves the movie at its start.
      source.next_frame = -1;
    }
    const std::string movie_path = pattern;
    if (!writer.Open(movie_path, job, w, h, rate, with_sound, graded, error, encoders, EncoderPlatform::Linux))
      return fail(error);
    r.encoder = writer.encoder();
    // Joined with spaces; `EncoderOptionsJson` in the run code splits them at spaces again.
    for (const std::string& o : writer.encoder_options()) r.encoder_options += (r.encoder_options.empty() ? "" : " ") + o;
    // Listed as soon as the movie is open, so a run that fails later still names the file it
    // began.
    r.outputs.push_back(movie_path);
  }
  // Hands over the sound not yet queued, then closes the movie. The count is halved because the
  // writer takes samples, not single values.
  auto finish_movie = [&]() -> bool {
    std::string why;
    if (audio_queued < audio.size()) {
      writer.QueueAudio(audio.data() + audio_queued, (audio.size() - audio_queued) / 2, why);
      audio_queued = audio.size();
    }
    why.clear();
    if (!writer.Close(&why)) {
      error = why.empty() ? "finishing the movie failed" : why;
      return false;
    }
    return true;
  };

  std::shared_ptr<const ColorTwin> twin;
  // Stays null when nothing is graded or the job brings no maker.
  if (graded && job.color_twin_maker) twin = job.color_twin_maker();
  const CdlLogic::Cdl* cdl = job.cdl_on ? &job.cdl : nullptr;
  // Made after the twin, because the tag depends on whether there is one.
  const ColorSpaceNames::KevoColorTag tag = KvfxColorTagFor(job, graded, display_index, twin != nullptr);
  KvfxSequenceRoad kvfx_road(job, source, tag, rate, first);
  // A .kvfx export from a movie has no layers to carry over and goes through `WriteStill` instead.
  const bool layered = job.format == ExportFormat::Kvfx && !source.is_movie;

  // A movie frame that nothing on the road changes goes from the decoder's
  // bytes straight into the movie's pixel format, with the codes its floats
  // would give; or, for a BT.709 source into ProRes or DNxHR, from its own
  // YUV planes without the detour through RGB.
  const bool plain_road = movie && source.is_movie && !graded && w == source.width && h == source.height &&
                          !job.burn_in && !marked;
  // The sound up to the end of picture p follows it.
  auto sound_to = [&](int p) {
    // Computed from the start each time, so rounding does not add up. At 24 fps the first picture
    // makes 2000 samples due, 4000 values. At 30000/1001 fps the totals are 1602, then 3203, so
    // the second picture gets 1601.
    const size_t due = std::min(audio.size(), 2 * static_cast<size_t>(std::llround((p + 1) / rate * 48000.0)));
    // Also the way out for a movie without sound, where nothing is ever due.
    if (due <= audio_queued) return true;
    if (!writer.QueueAudio(audio.data() + audio_queued, (due - audio_queued) / 2, error)) return false;
    audio_queued = due;
    return true;
  };
  auto frame_done = [&](int p) {
    r.frames_written += 1;
    if (progress) progress->frames_done.store(p + 1);
    if (on_frame) on_frame(p + 1, n);
  };
  FloatFrame frame;
  for (int p = 0; p < n; ++p) {
    // Checked only between frames, so a stop does not leave a frame half processed.
    if (progress && progress->CancelRequested()) {
      r.cancelled = true;
      break;
    }
    const int src = frames[static_cast<size_t>(p)];
    // Strokes are looked up by source frame. A frame that has some leaves the plain road for the
    // float road, while its neighbours stay on it.
    if (plain_road && !(job.annotations && job.annotation_strokes.count(src) &&
                        !job.annotation_strokes.at(src).empty())) {
      const std::uint8_t* bytes = nullptr;
      std::size_t length = 0;
      bool planes = false;
      int bpp = 3, fw = 0, fh = 0;
      // The writer decides through the callback whether it takes the decoder's planes; `planes`
      // then tells which of the two write calls fits `bytes`.
      if (!source.ReadPlanesOrPacked(
              src, [&writer](const std::uint8_t* b, std::size_t l) { return writer.TakesPlanes(b, l); }, bytes, length,
              planes, bpp, fw, fh))
        return fail("cannot decode frame " + std::to_string(src));
      if (!(planes ? writer.WritePlanesPicture(bytes, length, error) : writer.WritePackedPicture(bytes, bpp, fw, fh, error)) ||
          !sound_to(p))
        return fail(error);
      frame_done(p);
      continue;
    }
    if (!source.Read(src, frame)) return fail("cannot decode frame " + std::to_string(src));
    // Grading comes first, on the source's pixels. Annotations, burn-in and watermark follow the
    // resize, so they are drawn at the output size and their colours are not graded.
    if (graded) GradeFrame(frame, grade, twin.get(), cdl);
    if ((frame.width != w || frame.height != h) && !Resize(frame, w, h)) return fail("resize failed");
    if (job.annotations) {
      const auto strokes = job.annotation_strokes.find(src);
      if (strokes != job.annotation_strokes.end() && !strokes->second.empty()) {
        BurnInCanvas canvas{frame.width, frame.height, frame.pixels.data()};
        if (!FlattenAnnotations(canvas, strokes->second, ExportFonts(), false, false))
          WarnOnce(r, "text annotations skipped: no TrueType font found on this machine");
      }
    }
    if (job.burn_in) {
      // Three numbers for one picture: with `frame_offset` 1001, source frame 12, first 10 and
      // start number 1, they are 1013, 12 and 3.
      facts.frame = job.frame_offset + src;
      facts.source_frame = src;
      facts.file_number = src + job.start_number - first;
      bool plain = false;
      // A missing font only gives a warning here, whereas a watermark that cannot be drawn fails
      // the job.
      if (!BurnInFrame(frame, job.burn_in_spec, facts, ExportFonts(), &plain))
        WarnOnce(r, "burn-in skipped: no font on this machine");
      else if (plain)
        WarnOnce(r, "burn-in drawn with the plain fallback font: only its bottom-left text, no TrueType font on "
                    "this machine");
    }
    if (marked) {
      if (mark_per_frame && p > 0) {
        mark_facts.frame = job.frame_offset + src;
        if (!BuildWatermarkOverlay(ExpandWatermarkText(job.watermark.text, mark_facts), job.watermark, w, h,
                                   ExportFonts(), overlay))
          return fail(kNoMarkFont);
      }
      // Drawn last, so the watermark lies over the annotations and the burn-in.
      BurnInCanvas canvas{frame.width, frame.height, frame.pixels.data()};
      CompositeWatermark(overlay, job.watermark.opacity, canvas);
    }
    if (movie) {
      if (!writer.WritePicture(frame, error) || !sound_to(p)) return fail(error);
    } else {
      // The step stays visible in the numbers: first 10, step 2 and start number 1001 give 1001,
      // 1003, 1005.
      const std::string path =
          FrameOutputPath(pattern, stem, job.format, src + job.start_number - first, job.padding);
      if (layered) {
        {
          std::error_code ec;
          const std::filesystem::path parent = std::filesystem::path(path).parent_path();
          if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        }
        if (!kvfx_road.Write(path, frame, src, r, error)) return fail(error);
      } else if (!WriteStill(path, frame, job, error, tag)) {
        return fail(error);
      }
      // Added only once the frame is written, so `outputs` of a sequence names finished files.
      r.outputs.push_back(path);
    }
    frame_done(p);
  }
  // Reached after a stop too, so the pictures written so far end up in a closed movie.
  if (movie && !finish_movie()) return fail(error);
  // A stop request keeps what was written; the job counts as done only
  // when it ran to its end.
  return finish(!r.cancelled, std::string());
}

// Runs the jobs in order. A failed job only clears `all_ok` and the next one still runs; a cancel
// ends the batch. `results[j]` belongs to `jobs[j]`, and the list is shorter than `jobs` after an
// early stop.
ExportBatchResult RunExportBatch(const std::vector<ExportJob>& jobs, ExportProgress* progress,
                                 const ExportFrameCallback& on_frame) {
  const auto start = std::chrono::steady_clock::now();
  ExportBatchResult b;
  if (progress) {
    // Set before the first job, so that `RunExportJob` does not report the run as over when a
    // single job ends.
    progress->in_batch.store(true);
    progress->running.store(true);
    progress->jobs_done.store(0);
    progress->jobs_total.store(static_cast<std::int32_t>(jobs.size()));
  }
  for (size_t j = 0; j < jobs.size(); ++j) {
    // Catches a stop that arrives between two jobs, before the next source is opened.
    if (progress && progress->CancelRequested()) {
      b.cancelled = true;
      break;
    }
    b.results.push_back(RunExportJob(jobs[j], progress, on_frame));
    if (b.results.back().cancelled) b.cancelled = true;
    if (!b.results.back().ok) b.all_ok = false;
    // Counts jobs that were tried, failed and cancelled ones included.
    b.jobs_done = static_cast<std::int32_t>(j + 1);
    if (progress) progress->jobs_done.store(b.jobs_done);
    if (b.cancelled) break;
  }
  // Jobs that were not reached count against `all_ok`, even when the ones that ran all succeeded.
  if (b.results.size() < jobs.size()) b.all_ok = false;
  b.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) {
    progress->in_batch.store(false);
    progress->running.store(false);
  }
  return b;
}

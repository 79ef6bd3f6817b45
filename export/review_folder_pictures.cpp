/*
 * Turns the drawn frames of playlist rows into JPEGs, one row per call of MakeRowPictures.
 * ReviewExportRowsOf numbers the pictures across all rows and ReviewExportWorkerCount decides how
 * many rows may run at once. Each row passes the memory gate before it decodes its first frame,
 * then sends every frame through decoding, grading, flattening of strokes and StorePicture,
 * reusing one set of buffers. With a progress record, files go to its staging folder and outcomes
 * into its states under its mutex; without one, they go to the plain folder and failures are
 * counted.
 */
#include "export/review_folder_pictures.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <stb/stb_image_write.h>

#include "color/cpu_grade.h"
#include "export/flatten_annotations.h"
#include "media/ffmpeg_decoder.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"
#include "playlist/thumbnail_pixels.h"
#include "review/note_attachment.h"

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
// Charged when the picture size cannot be learnt in advance. It equals what ReviewPictureCost
// gives for 8192 x 4320: 35,389,440 pixels at 40 bytes are 1350 MiB.
constexpr std::uint64_t kUnknownCost = 1350ull << 20;

// A decoded frame: 8-bit pixels as the decoder gives them, or floats for
// deeper stills.
struct Decoded {
  // The struct is reused, so the other fields may still describe the previous picture and mean
  // something only while this is true.
  bool ok = false;
  int width = 0, height = 0;
  int channels = 0;  // of `bytes`; 0 when the picture is in `rgba`
  std::vector<std::uint8_t> bytes;
  std::vector<float> rgba;
};

// A row's buffers, kept from picture to picture so that a row allocates
// (and the system zeroes) its pages once rather than for every frame, and
// its colours graded once for all of its pictures.
struct RowBuffers {
  Decoded decoded;
  std::vector<std::uint8_t> rgba;
  std::vector<float> canvas;
  std::string jpeg;
  ByteGradeMemo memo;
};

// The JPEG writer hands over its output in pieces, so each call appends; StorePicture empties the
// string beforehand.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

void DecodeMovieFrame(FFmpegDecoder& decoder, int frame, RowBuffers& b) {
  Decoded& out = b.decoded;
  out.ok = ReadFrameBytes(decoder, frame, out.bytes, out.width, out.height, out.channels);
}

// Sets ok only once the decoded buffer is known to be large enough, so later steps can read width
// x height pixels without checking again.
void DecodeStillFrame(const std::string& file, RowBuffers& b) {
  Decoded& out = b.decoded;
  out.ok = false;
  std::vector<std::uint8_t>& bytes = out.bytes;
  const DecodeResult r = DecodeImage(file, bytes, 0, 1.0f, 16, true, false, {});
  if (!r.ok || r.width < 1 || r.height < 1 || r.channels < 1) return;
  const long long count = static_cast<long long>(r.width) * r.height;
  const size_t sample = r.gl_type == 0x140B ? 2 : r.gl_type == 0x1406 ? 4 : 1;
  // A 1920 x 1080 picture with 4 channels of 2 bytes needs 16,588,800 bytes; a shorter buffer
  // counts as no picture.
  if (bytes.size() < static_cast<size_t>(count) * r.channels * sample) return;
  out.width = r.width;
  out.height = r.height;
  out.ok = true;
  // One-byte RGB and RGBA stay as they are and take the byte grading path; everything else is
  // widened to four floats per pixel below.
  if (sample == 1 && (r.channels == 3 || r.channels == 4)) {
    out.channels = r.channels;
    return;
  }
  out.channels = 0;
  out.rgba.resize(static_cast<size_t>(count) * 4);
  for (long long i = 0; i < count; ++i) GetPixelRGBA(bytes.data(), i, r.gl_type, r.channels, &out.rgba[i * 4]);
}

// The frame number is an index into the detected sequence. Outside it, or with an empty list, the
// row's own path is used.
std::string StillFileFor(const PlaylistItem& row, const std::vector<std::string>& files, int frame) {
  if (frame >= 0 && static_cast<size_t>(frame) < files.size()) return files[static_cast<size_t>(frame)];
  return row.path;
}

// Records the outcome of picture g; a pending picture only.
void MarkPicture(ReviewExportProgress& p, std::uint64_t g, std::int32_t state, const std::string& reason) {
  std::lock_guard<std::mutex> lock(p.mutex);
  // A settled state is kept, so a picture already failed as "same name" does not get a different
  // reason.
  if (g < p.states.size() && p.states[g] == ReviewExportProgress::kPending) {
    p.states[g] = state;
    p.reasons[g] = reason;
  }
  p.cv.notify_all();
}

bool Closed(const std::shared_ptr<ReviewExportProgress>& p) {
  if (!p) return false;
  std::lock_guard<std::mutex> lock(p->mutex);
  return p->closed;
}

void StorePicture(ReviewPictureContext& c, std::uint64_t g, const ReviewExportFrame& job,
                  const std::vector<std::uint8_t>& rgba, int w, int h, std::string& jpeg) {
  // Checked before encoding, since the encoder reads w x h x 4 bytes without knowing the buffer's
  // length.
  const bool pixels = w > 0 && h > 0 && rgba.size() >= static_cast<size_t>(w) * h * 4;
  jpeg.clear();
  if (pixels) stbi_write_jpg_to_func(&AppendBytes, &jpeg, w, h, 4, rgba.data(), 90);
  if (!c.progress) {
    // Never an empty JPEG: a picture that could not be made is counted.
    if (jpeg.empty() || !WriteExportFile(c.folder + "/" + job.image, jpeg)) {
      ReviewExportProgress::RemoveQuietly(c.folder + "/" + job.image);
      if (c.failures) c.failures->fetch_add(1);
    }
    return;
  }
  ReviewExportProgress& p = *c.progress;
  if (jpeg.empty()) {
    MarkPicture(p, g, ReviewExportProgress::kFailed, "not written");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    // The check and the count share one lock with Publish, which closes the record and then waits
    // for the count to reach zero. A write is therefore either refused here or waited for.
    // Pictures that share an earlier one's file name are no longer pending and so cannot overwrite
    // it.
    if (g >= p.states.size() || p.closed || !p.prepared || p.states[g] != ReviewExportProgress::kPending) return;
    ++p.writes_in_progress;
  }
  const std::string path = p.part + "/" + job.image;
  bool ok = false;
  // An exception must not skip the decrement below, or Publish would wait forever.
  try {
    ok = WriteExportFile(path, jpeg);
  } catch (...) {
    ok = false;
  }
  if (!ok) ReviewExportProgress::RemoveQuietly(path);
  std::lock_guard<std::mutex> lock(p.mutex);
  --p.writes_in_progress;
  // Set directly rather than through MarkPicture, which would lock the same non-recursive mutex
  // again. State and count change under one lock, so Publish sees the outcome together with the
  // finished write.
  p.states[g] = ok ? ReviewExportProgress::kWritten : ReviewExportProgress::kFailed;
  p.reasons[g] = ok ? std::string() : std::string("not written");
  if (ok) p.written.push_back(job.image);
  p.cv.notify_all();
}

}  // namespace

std::int32_t ReviewExportWorkersFromText(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text must be the number: "4" gives 4, while "4x", "0" and "9" give 0. errno catches
  // values too large for a long.
  if (errno != 0 || end == text || *end != '\0' || v < 1 || v > 8) return 0;
  return static_cast<std::int32_t>(v);
}

std::int32_t ReviewExportWorkersForTests() {
  static const std::int32_t kValue = ReviewExportWorkersFromText(std::getenv("VESTREL_TEST_REVIEW_EXPORT_WORKERS"));
  return kValue;
}

// At close, 20 rows, 16 threads and 8 GiB available give a cap of 8 and a memory limit of 6, so 6
// workers. Away from close, one worker does all rows and a forced number is ignored.
std::uint64_t ReviewExportWorkerCount(const ReviewWorkerFacts& f) {
  const std::uint64_t r = f.rows_with_pictures;
  const std::int32_t forced = f.at_close ? f.forced : 0;
  if (forced >= 1 && forced <= 8) return std::min<std::uint64_t>(static_cast<std::uint64_t>(forced), r);
  if (r == 0) return 0;
  if (!f.at_close) return 1;
  const std::uint64_t threads = f.processor_threads > 0 ? f.processor_threads : 1;
  const std::uint64_t cap = std::min<std::uint64_t>({r, 8, threads});
  if (f.available_memory == 0) return cap;
  const std::uint64_t m = f.available_memory;
  // One worker per whole GiB in three quarters of the memory, and at least one. Subtracting a
  // quarter avoids the overflow that multiplying by three could cause.
  const std::uint64_t g = std::max<std::uint64_t>(1, (m - m / 4) / kGiB);
  return std::min(cap, g);
}

// Rows with 2, 0 and 3 pictures give first = 0, 2, 2 and rows = 0, 2.
ReviewExportRows ReviewExportRowsOf(const std::vector<std::vector<ReviewExportFrame>>& frames) {
  ReviewExportRows out;
  std::uint64_t sum = 0;
  for (size_t r = 0; r < frames.size(); ++r) {
    out.first.push_back(sum);
    sum += frames[r].size();
    if (!frames[r].empty()) out.rows.push_back(r);
  }
  return out;
}

void ReviewPictureGate::Enter(std::uint64_t cost) {
  std::unique_lock<std::mutex> lock(mutex);
  // An empty gate admits any cost; otherwise a row dearer than the whole budget would wait
  // forever. Such a row then runs alone.
  cv.wait(lock, [&] { return budget == 0 || in_use == 0 || in_use + cost <= budget; });
  in_use += cost;
}

void ReviewPictureGate::Leave(std::uint64_t cost) {
  std::lock_guard<std::mutex> lock(mutex);
  // The minimum keeps the unsigned total from wrapping below zero.
  in_use -= std::min(in_use, cost);
  // Waiting rows have different costs, so all of them wake and test whether they fit now.
  cv.notify_all();
}

// A 3840 x 2160 picture needs about 332 million bytes and is raised to the 1 GiB floor. The caps
// keep the product far within 64 bits.
std::uint64_t ReviewPictureCost(std::int64_t w, std::int64_t h) {
  const std::uint64_t cw = static_cast<std::uint64_t>(std::min<std::int64_t>(w, 65536));
  const std::uint64_t ch = static_cast<std::uint64_t>(std::min<std::int64_t>(h, 65536));
  return std::max<std::uint64_t>(kGiB, cw * ch * 40);
}

// The position counts only rows with pictures, so it is first translated to an index into items,
// frames and sizes.
void MakeRowPictures(ReviewPictureContext& c, std::uint64_t position) {
  if (Closed(c.progress)) return;
  const std::uint64_t r = c.rows->rows[position];
  const PlaylistItem& row = (*c.items)[r];
  const std::vector<ReviewExportFrame>& jobs = (*c.frames)[r];
  const std::uint64_t b = c.rows->first[r];
  auto& sizes = (*c.sizes)[r];

  std::unique_ptr<FFmpegDecoder> decoder;
  bool opened = false;
  std::vector<std::string> files;
  std::uint64_t cost = kUnknownCost;
  if (row.is_video) {
    decoder = std::make_unique<FFmpegDecoder>();
    opened = decoder->Open(row.path, 1, 1.0f, false);
    if (!opened) {
      // A movie that did not open decodes nothing, so it takes no share of the budget; its
      // pictures are each recorded as failed in the loop.
      cost = 0;
    } else {
      std::int64_t w = decoder->source_width, h = decoder->source_height;
      if (w <= 0 || h <= 0) w = decoder->out_width, h = decoder->out_height;
      cost = (w > 0 && h > 0) ? ReviewPictureCost(w, h) : kUnknownCost;
    }
  } else {
    files = DetectSequence(row.path);
    // The size is looked up only when a budget applies. The first 64 KiB of the first needed still
    // stand for the whole row, and an unreadable header leaves the unknown cost in place.
    if (c.gate && c.gate->budget != 0 && !jobs.empty()) {
      std::ifstream in(StillFileFor(row, files, jobs.front().frame), std::ios::binary);
      std::string head(65536, '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
      NoteAttachments::ImageHeader header;
      if (!head.empty() &&
          NoteAttachments::ReadImageHeader(reinterpret_cast<const unsigned char*>(head.data()), head.size(),
                                           &header) &&
          header.width > 0 && header.height > 0)
        cost = ReviewPictureCost(header.width, header.height);
    }
  }
  ReviewPictureGate no_gate;
  ReviewPictureGate& gate = c.gate ? *c.gate : no_gate;
  gate.Enter(cost);
  // The destructor gives the cost back on early return and on exceptions too. It is declared
  // before the buffers, so they are freed before another row is let in.
  struct Leave {
    ReviewPictureGate& g;
    std::uint64_t cost;
    ~Leave() { g.Leave(cost); }
  } leave{gate, cost};

  RowBuffers buffers;
  Decoded& d = buffers.decoded;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const std::uint64_t g = b + k;
    // Tested for each picture, so a row stops soon after Publish closes the record.
    if (Closed(c.progress)) return;
    const ReviewExportFrame& job = jobs[k];
    // The decode step may not run at all, and a leftover true would export the previous picture
    // again.
    d.ok = false;
    if (row.is_video) {
      if (opened) DecodeMovieFrame(*decoder, job.frame, buffers);
    } else {
      DecodeStillFrame(StillFileFor(row, files, job.frame), buffers);
    }
    if (!d.ok) {
      if (c.progress) MarkPicture(*c.progress, g, ReviewExportProgress::kFailed, "no picture");
      else if (c.failures) c.failures->fetch_add(1);
      continue;
    }
    std::int32_t w = d.width, h = d.height;
    std::vector<std::uint8_t>& rgba = buffers.rgba;
    if (d.channels != 0)
      ProcessFrameBytesForExport(d.bytes.data(), d.channels, w, h, row, true, false, buffers.memo, rgba);
    else
      ProcessFrameForExportInPlace(d.rgba, w, h, row, true, false, rgba);
    // Strokes are looked up by the row's frame number, not by the display number shown in the
    // caption.
    auto it = row.annotations.find(job.frame);
    if (it != row.annotations.end() && !it->second.strokes.empty() && w > 0 && h > 0)
      FlattenRgba8Annotations(rgba, w, h, it->second.strokes, ExportFonts(), row.flip_h, row.flip_v, &buffers.canvas);
    StorePicture(c, g, job, rgba, w, h, buffers.jpeg);
    // Records the real picture size for the page's overlay, even if writing failed. Each row
    // touches only its own list, so no lock is taken.
    if (k < sizes.size()) sizes[k] = {w, h};
  }
}

/*
 * One background thread serves two queues, row lengths and pane pictures, and gives its answers
 * back through lists that the UI thread empties. Both ask functions take the queue mutex, start
 * the thread if needed and wake it. Run takes one ask at a time and lets the mutex go while it
 * reads the disk, so asking does not wait for a decode. Failed reads are handed back too.
 * StopStepsWorker ends the thread for good.
 */
#include "app/compare/steps_worker.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include "app/core/thread_names.h"
#include "color/cpu_grade.h"
#include "media/clip_probe.h"
#include "media/ffmpeg_decoder.h"
#include "media/frame_data.h"
#include "media/frame_numbers.h"
#include "media/media_kind.h"
#include "media/redraw.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"
#include "playlist/shot_numbering.h"

std::mutex g_steps_lengths_mut;
std::vector<StepsRowLength> g_steps_lengths;
std::atomic<int> g_steps_lengths_count{0};

namespace {

struct PictureAsk {
  int step = -1;
  std::string path;
  int frame = -1;
  int max_width = 320;
};

std::mutex g_mut;
std::condition_variable g_cv;
std::deque<StepsRowLength> g_length_asks;
std::vector<PictureAsk> g_picture_asks;
std::vector<StepsPicture> g_pictures;
// Asks dropped unread: handed back without a picture so the pane asks again.
std::vector<StepsPicture> g_dropped_asks;
std::thread g_thread;
bool g_started = false;
bool g_stop = false;

bool IsMovie(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "v1.2/frame" has no extension and is read as
  // a still.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return IsVideoExtension(path.substr(dot + 1));
}

bool DecodeMovieFrame(const std::string& path, int frame, int max_width, StepsPicture& out) {
  FFmpegDecoder dec;
  if (!dec.Open(path, 1, 1.0f, false)) return false;
  std::vector<std::uint8_t> px;
  int w = 0, h = 0, number = 0;
  const bool ok = dec.SeekToFrame(frame, {}, false) && dec.ReadNextFrame(px, w, h, number);
  const int comps = dec.has_alpha ? 4 : 3;
  dec.Close();
  // px is read below as packed rows, so a buffer short of w * h * comps bytes would be read past
  // its end.
  if (!ok || w < 1 || h < 1 || px.size() < std::size_t(w) * std::size_t(h) * std::size_t(comps)) return false;
  // Nearest-neighbour down to the pane's width: a pane never needs more.
  const int ow = std::min(w, std::max(1, max_width));
  // 1920 x 1080 at a width of 320 gives 1080 * 320 / 1920 = 180. The product is long long so that
  // it cannot overflow int, and a very wide strip keeps at least one row.
  const int oh = std::max(1, static_cast<int>(static_cast<long long>(h) * ow / w));
  out.width = ow;
  out.height = oh;
  out.rgba.resize(std::size_t(ow) * std::size_t(oh) * 4);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      // The division by oh comes before the multiplication by w, so the offset lands on the start
      // of a source row. From 1920 x 1080 to 320 x 180, pixel (1, 1) reads source (6, 6): (6 *
      // 1920 + 6) * 3 = 34578 for RGB.
      const std::size_t s = (std::size_t(y) * h / oh * w + std::size_t(x) * w / ow) * comps;
      std::uint8_t* d = &out.rgba[(std::size_t(y) * ow + x) * 4];
      d[0] = px[s];
      d[1] = px[s + 1];
      d[2] = px[s + 2];
      d[3] = comps == 4 ? px[s + 3] : 255;
    }
  return true;
}

bool DecodeStillFrame(const std::string& path, int frame, int max_width, StepsPicture& out) {
  const std::vector<std::string> files = DetectSequence(path);
  // frame is a position in the list, counted from 0, not the number in the file name.
  if (files.empty() || frame < 0 || frame >= static_cast<int>(files.size())) return false;
  std::vector<std::uint8_t> bytes;
  const DecodeResult d = DecodeImage(files[static_cast<std::size_t>(frame)], bytes, 0, 0.0f, 32, true, false, nullptr);
  if (!d.ok || d.width < 1 || d.height < 1) return false;
  const int ch = d.channels < 1 ? 4 : d.channels;
  const std::size_t n = std::size_t(d.width) * std::size_t(d.height);
  // p below holds four floats, so more channels are refused. The byte count of a four-channel
  // pixel is cut to ch channels: 8 bytes would make 6 for three.
  if (ch > 4 || bytes.size() < n * std::size_t(ch) * RgbaPixelBytes(d.gl_type) / 4) return false;
  const int ow = std::min(d.width, std::max(1, max_width));
  const int oh = std::max(1, static_cast<int>(static_cast<long long>(d.height) * ow / d.width));
  out.width = ow;
  out.height = oh;
  out.rgba.resize(std::size_t(ow) * std::size_t(oh) * 4);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      const long long i = static_cast<long long>(y) * d.height / oh * d.width + static_cast<long long>(x) * d.width / ow;
      float p[4];
      GetPixelRGBA(bytes.data(), i, d.gl_type, ch, p);
      if (ch < 4) p[3] = 1.0f;
      std::uint8_t* o = &out.rgba[(std::size_t(y) * ow + x) * 4];
      for (int c = 0; c < 4; ++c) {
        const float v = p[c] < 0.0f ? 0.0f : p[c] > 1.0f ? 1.0f : p[c];
        o[c] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
      }
    }
  return true;
}

void Run() {
  std::unique_lock<std::mutex> lk(g_mut);
  while (true) {
    g_cv.wait(lk, [] { return g_stop || !g_length_asks.empty() || !g_picture_asks.empty(); });
    if (g_stop) return;
    // Lengths go first, and the loop comes back here after each one, so a picture waits until no
    // length ask is left.
    if (!g_length_asks.empty()) {
      StepsRowLength ask = std::move(g_length_asks.front());
      g_length_asks.pop_front();
      lk.unlock();
      int frames = 0, start = 1;
      if (!StepsProbeMedia(ask.path, frames, start)) frames = 0;
      ask.frames = frames;
      ask.start = start;
      {
        std::lock_guard<std::mutex> out(g_steps_lengths_mut);
        g_steps_lengths.push_back(std::move(ask));
        g_steps_lengths_count.fetch_add(1);
      }
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
      lk.lock();
      continue;
    }
    PictureAsk ask = std::move(g_picture_asks.front());
    g_picture_asks.erase(g_picture_asks.begin());
    lk.unlock();
    StepsPicture pic;
    pic.step = ask.step;
    pic.path = ask.path;
    pic.frame = ask.frame;
    const bool ok = IsMovie(ask.path) ? DecodeMovieFrame(ask.path, ask.frame, ask.max_width, pic)
                                      : DecodeStillFrame(ask.path, ask.frame, ask.max_width, pic);
    // The decoders set the size only past their last failure exit, so a failed read keeps width 0,
    // which tells it from a dropped ask's -1.
    if (!ok) pic.rgba.clear();
    lk.lock();
    g_pictures.push_back(std::move(pic));
    lk.unlock();
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    lk.lock();
  }
}

// Call with g_mut held: it guards the flags, and the new thread blocks on it until the caller has
// queued its ask.
void EnsureStarted() {
  if (g_started || g_stop) return;
  g_started = true;
  g_thread = ThreadNames::StartNamedThread("vp-steps-probe", Run);
}

}  // namespace

bool StepsProbeMedia(const std::string& path, int& frames, int& start) {
  frames = 0;
  start = 1;
  if (IsMovie(path)) {
    const SequenceLogic::MovieFacts f = SequenceLogic::ProbeMovie(path);
    if (!f.opened || f.frame_count < 1) return false;
    frames = f.frame_count;
    // Numbered as the player numbers a movie row.
    start = ShotFirstNumber(ShotNumbering{-1, true, "", g_default_start_frame.load()});
    return true;
  }
  const std::vector<std::string> files = DetectSequence(path);
  if (files.empty()) return false;
  frames = static_cast<int>(files.size());
  start = ShotFirstNumber(ShotNumbering{-1, false, FrameNumberDigitsOfPath(files.front()), g_default_start_frame.load()});
  return true;
}

void StepsAskLength(const StepsRowLength& ask) {
  std::lock_guard<std::mutex> lk(g_mut);
  EnsureStarted();
  g_length_asks.push_back(ask);
  g_cv.notify_one();
}

void StepsAskPicture(int step, const std::string& path, int frame, int max_width) {
  std::lock_guard<std::mutex> lk(g_mut);
  EnsureStarted();
  // A pane keeps at most its three latest asks: the frame shown and the next.
  int pending = 0;
  for (const PictureAsk& a : g_picture_asks) pending += a.step == step;
  // With frames 10, 11 and 12 waiting for a step, an ask for 13 drops 10, so three stay. An ask
  // being decoded has already left the list and does not count.
  if (pending >= 3)
    for (auto it = g_picture_asks.begin(); it != g_picture_asks.end(); ++it)
      if (it->step == step) {
        g_dropped_asks.push_back(StepsPicture{it->step, it->path, it->frame, 0, 0, {}});
        g_picture_asks.erase(it);
        break;
      }
  g_picture_asks.push_back(PictureAsk{step, path, frame, max_width});
  g_cv.notify_one();
}

std::vector<StepsPicture> StepsTakePictures() {
  std::lock_guard<std::mutex> lk(g_mut);
  std::vector<StepsPicture> out;
  out.swap(g_pictures);
  for (StepsPicture& d : g_dropped_asks) {
    d.width = -1;  // not read: no mark that the frame has no picture
    out.push_back(std::move(d));
  }
  g_dropped_asks.clear();
  return out;
}

void StopStepsWorker() {
  {
    std::lock_guard<std::mutex> lk(g_mut);
    g_stop = true;
    g_length_asks.clear();
    g_picture_asks.clear();
  }
  g_cv.notify_all();
  // g_mut is released by now, since Run needs it to wake and see g_stop. The join lasts until a
  // read under way has finished; joinable covers a thread that was never started.
  if (g_thread.joinable()) g_thread.join();
}

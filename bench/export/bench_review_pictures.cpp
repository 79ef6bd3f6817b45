// The review folder's frame pictures at close: 8 rows of a 1280 x 720 movie,
// 6 drawn frames each, made by our row workers (decode, grade, burn in, JPEG
// at quality 90) beside ffmpeg extracting the same frames to JPEG at a like
// quality with as many processes as we have workers, in alternating pairs.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_figures.h"
#include "export/review_folder_pictures.h"

// Times the making of annotated JPEG frames by the export code against ffmpeg processes working on
// the same clip. Main prepares the clip, the rows and one worker count, then hands that count to
// both Ours and Peer so they run at equal width. Each side empties its own output folder before
// its clock starts and returns pictures per second, or 0 on failure, which drops the pair. The
// environment declared here is passed on to the spawned processes.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 8;
// Frame numbers count from 0 and must stay below 48, the length of the 2-second, 24 fps clip. Six
// frames in 8 rows make 48 pictures a run.
const std::vector<int> kFrames = {3, 11, 19, 27, 35, 43};

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The argument pointers borrow from args, which need only live until the spawn call returns. The
// list must not be empty, since its first entry is the program looked up on the PATH, and it must
// end in a null pointer.
bool Spawn(const std::vector<std::string>& args, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

// Reaps the child and accepts only a normal exit with code 0; death by a signal counts as failure.
bool Wait(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PlaylistItem Row(const std::string& clip, int r) {
  PlaylistItem row;
  row.path = clip;
  row.is_video = true;
  row.display_name = "shot" + std::to_string(r);
  for (int f : kFrames) {
    AnnotationStroke s;
    // The 21 points run in a straight line from (0.1, 0.3) to (0.9, 0.5).
    for (int i = 0; i <= 20; ++i) s.points.push_back({0.1f + 0.04f * i, 0.3f + 0.01f * i, 1.0f});
    s.color[0] = 1.0f;
    s.color[3] = 1.0f;
    s.size = 8.0f;
    row.annotations[f].strokes = {s};
  }
  return row;
}

// Pictures a second, ours.
double Ours(const std::vector<PlaylistItem>& items, std::uint64_t workers, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  std::vector<std::vector<ReviewExportFrame>> frames;
  for (size_t r = 0; r < items.size(); ++r) {
    std::vector<ReviewExportFrame> list;
    // Frame 3 of shot0 becomes row 0, frame 3, number 1004, file shot0_3.jpg.
    for (int f : kFrames) list.push_back({r, items[r].display_name, f, f + 1001, items[r].display_name + "_" + std::to_string(f) + ".jpg"});
    frames.push_back(list);
  }
  const ReviewExportRows rows = ReviewExportRowsOf(frames);
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> sizes(frames.size());
  // Sizes must match frames in shape, one entry per picture.
  for (size_t r = 0; r < frames.size(); ++r) sizes[r].assign(frames[r].size(), {1920, 1080});
  std::atomic<std::int32_t> failures{0};
  ReviewPictureGate gate;
  ReviewPictureContext c;
  // The context holds pointers to these locals, so they must outlive the workers.
  c.rows = &rows;
  c.items = &items;
  c.gate = &gate;
  c.frames = &frames;
  c.folder = out;
  c.sizes = &sizes;
  c.failures = &failures;
  const double t0 = Now();
  RunRowsInParallel(rows.rows.size(), workers, [&](std::uint64_t p) { MakeRowPictures(c, p); },
                    [](int, auto& body) { return std::thread([&body] { body(); }); });
  const double dt = Now() - t0;
  return failures.load() == 0 ? kRows * kFrames.size() / dt : 0.0;
}

// Pictures a second, ffmpeg: one process a row, `workers` at a time, each
// decoding on one thread as our workers do.
double Peer(const std::string& clip, std::uint64_t workers, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  std::string select;
  // Builds eq(n\,3)+eq(n\,11) and so on; a non-zero sum keeps the frame. The backslash stops
  // ffmpeg from reading the comma as the end of the filter, and no shell is there to strip it.
  for (int f : kFrames) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(f) + ")";
  const double t0 = Now();
  int next = 0;
  bool ok = true;
  while (next < kRows) {
    std::vector<pid_t> running;
    // Rows go out in batches, each finished before the next starts: 3 workers give 3, 3 and 2. The
    // count must be at least 1, or next would not advance.
    for (std::uint64_t w = 0; w < workers && next < kRows; ++w, ++next) {
      pid_t pid = 0;
      // With vsync 0 the gaps between selected frames are not filled with duplicates, so a row
      // yields six files.
      const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1",
                                             "-i", clip, "-vf", "select=" + select, "-vsync", "0", "-q:v", "3",
                                             out + "/row" + std::to_string(next) + "_%d.jpg"};
      if (!Spawn(args, pid)) return 0.0;
      running.push_back(pid);
    }
    // Wait comes first in the expression so that the remaining children are still reaped after one
    // has failed.
    for (pid_t p : running) ok = Wait(p) && ok;
  }
  const double dt = Now() - t0;
  return ok ? kRows * kFrames.size() / dt : 0.0;
}

}  // namespace

int main() {
  const std::string dir = std::string(VP_BINARY_DIR) + "/bench_data/review_pictures";
  fs::create_directories(dir);
  const std::string clip = dir + "/testsrc_1280x720.mp4";
  if (!fs::exists(clip)) {
    pid_t pid = 0;
    // Wait runs only if the spawn succeeded, because pid is not valid otherwise.
    if (!Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=1280x720:rate=24:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "24",
                clip},
               pid) ||
        !Wait(pid)) {
      std::printf("review pictures: the fixture movie could not be made\n");
      return 1;
    }
  }
  std::vector<PlaylistItem> items;
  for (int r = 0; r < kRows; ++r) items.push_back(Row(clip, r));
  ReviewWorkerFacts facts;
  facts.rows_with_pictures = kRows;
  facts.at_close = true;
  facts.processor_threads = std::thread::hardware_concurrency();
  const std::uint64_t workers = ReviewExportWorkerCount(facts);
  std::printf("review pictures: %d rows x %zu frames, %llu worker(s)\n", kRows, kFrames.size(),
              static_cast<unsigned long long>(workers));
  benchpairs::Pairs pairs;
  for (int i = 0; i < 6; ++i) {
    double o = 0, p = 0;
    // Six pairs give each side the first turn three times.
    if (i % 2 == 0) {
      o = Ours(items, workers, dir + "/ours");
      p = Peer(clip, workers, dir + "/ffmpeg");
    } else {
      p = Peer(clip, workers, dir + "/ffmpeg");
      o = Ours(items, workers, dir + "/ours");
    }
    if (o > 0 && p > 0) pairs.Add(o, p);
  }
  benchpairs::PrintFigure("review pictures at close", "pictures/s", pairs, 0.8, "ffmpeg");
  return 0;
}

// A 320-pixel note image tile of a 4096 x 2160 half-float EXR: made by a
// process of ours through the player's own tile decode (the stored file
// found, its bytes checked, read in 64-row bands and reduced while read,
// written as a PNG) beside `oiiotool in.exr --resize 320x0 -o tile.png`,
// both timed as whole processes in alternating pairs.
#include <spawn.h>
#include <sys/wait.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/review/note_image_decode.h"
#include "bench/paired_figures.h"
#include "review/note_attachment.h"

// POSIX leaves this declaration to the program. Run passes it on so that the child processes get
// the same environment as this one.
extern char** environ;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Seconds from just before the spawn until the child is reaped, so start-up and exit are included.
// A failed spawn, a death by signal or a nonzero exit code gives -1, which main uses to drop the
// pair.
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the call. The cast is needed only because the
  // spawn interface takes non-const strings.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double t0 = Now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return Now() - t0;
}

// Our side: the stored image's tile, written as a PNG.
int MakeTile(const std::string& store, const std::string& sha, const std::string& bytes, const std::string& out) {
  // Runs in a child process with a store object of its own, so the folder must be set again before
  // anything is decoded.
  NoteAttachmentStoreOfProcess().SetFolderProvider([store] { return store; });
  NoteImageJob job;
  // The hash and byte count come from the parent's AddBytes result by way of the command line.
  // Width and height are fixed and must match the size in main's oiiotool command.
  job.kind = kNoteJobTile;
  job.attachment.sha256 = sha;
  job.attachment.content_type = "image/x-exr";
  job.attachment.bytes = std::atoll(bytes.c_str());
  job.attachment.width = 4096;
  job.attachment.height = 2160;
  NoteImageResult r;
  DecodeNoteImage(job, r);
  if (r.pixels.empty()) return 1;
  // Four bytes per pixel, rows without padding. stb returns nonzero on success, which becomes exit
  // code 0 here.
  return stbi_write_png(out.c_str(), r.width, r.height, 4, r.pixels.data(), r.width * 4) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode: program name, "--tile", store folder, hash, byte count and output path make six
  // arguments. It is tested first so that the timed child does none of the fixture work below.
  if (argc == 6 && std::string(argv[1]) == "--tile") return MakeTile(argv[2], argv[3], argv[4], argv[5]);
  // An unset, non-numeric, zero or negative value falls back to 7 pairs.
  const int pairs = [] {
    const char* v = std::getenv("VP_BENCH_PAIRS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 7;
  }();
  const std::string dir = std::string(VP_BINARY_DIR) + "/bench/fixtures/note_tile";
  std::filesystem::create_directories(dir);
  const std::string exr = dir + "/in.exr";
  if (!std::filesystem::exists(exr)) {
    const std::string make = "oiiotool --pattern fill:topleft=1,0.5,0:topright=0,1,0.2:bottomleft=0,0,1:bottomright=1,1,1 "
                             "4096x2160 3 -d half --compression zip -o '" + exr + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      std::printf("note tile: oiiotool could not make the 4096 x 2160 EXR (openimageio-tools is needed)\n");
      return 0;
    }
  }
  std::ifstream f(exr, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  const std::string store = dir + "/store";
  NoteAttachmentStoreOfProcess().SetFolderProvider([store] { return store; });
  const auto added = NoteAttachmentStoreOfProcess().AddBytes(s.str(), exr);
  if (added.code != kAttachStored) {
    std::printf("note tile: the EXR was refused by the note image store (code %d)\n", added.code);
    return 1;
  }
  // Resolves the link to the real path of this binary, which the child is then started from.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::vector<std::string> ours = {self, "--tile", store, added.image.sha256, std::to_string(added.image.bytes),
                                         dir + "/ours.png"};
  const std::vector<std::string> peer = {"oiiotool", exr, "--resize", "320x0", "-o", dir + "/oiiotool.png"};
  benchpairs::Pairs tiles;
  for (int i = 0; i < pairs; ++i) {
    double a = 0, b = 0;
    // Changing the order spreads drift in machine load over both sides: of seven pairs, ours goes
    // first in four and the peer in three.
    if (i % 2 == 0) {
      a = Run(ours);
      b = Run(peer);
    } else {
      b = Run(peer);
      a = Run(ours);
    }
    // Only pairs in which both sides succeeded count. Times become rates, so 0.25 s is 4 tiles/s.
    if (a > 0 && b > 0) tiles.Add(1.0 / a, 1.0 / b);
  }
  benchpairs::PrintFigure("note image tile of a 4096x2160 half EXR", "tiles/s", tiles, 0.8, "oiiotool --resize 320x0");
  return 0;
}

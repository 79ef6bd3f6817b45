// The real player's sound: started with its device output captured
// (VP_TEST_AUDIO_CAPTURE), it plays a clip whose tone steps every second
// while the test seeks, pauses and plays again; every tenth of a second of
// what the device rendered must carry the tone ffmpeg decodes at the frame
// the playhead stood on when that sound was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_test_signals.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct ToneClip {
  const char* name;
  const char* fps;  // as ffmpeg takes it
  double rate;      // frames per second of the clip
  int source_rate;  // of the sound before the player resamples it to 48 kHz
};

void PrintTo(const ToneClip& c, std::ostream* os) { *os << c.name; }

constexpr int kSeconds = 30;

// 640 x 360 with one keyframe every 600 frames: a seek far into the GOP
// makes the movie thread decode hundreds of pictures before it has the one
// asked for.
fs::path Make(const ToneClip& c) {
  const std::string video =
      "-c:v libx264 -preset ultrafast -g 600 -keyint_min 600 -sc_threshold 0 -pix_fmt yuv420p";
  const std::string audio = "-c:a aac -b:a 192k -ar " + std::to_string(c.source_rate);
  return audiofix::SteppedToneClip(c.name, "640x360", c.fps, kSeconds, c.source_rate, video, audio);
}

// A frame_changed event, stamped when it arrived.
struct Seen {
  std::int64_t ns;
  int frame;
};

// One stretch of steady playback between two commands of the test.
struct Segment {
  std::string what;
  std::int64_t from_ns = 0, to_ns = 0;  // command times
  int start_frame = 0;                  // where the command put the playhead
  bool reverse = false;
};

class Session {
 public:
  explicit Session(e2e::Player& p) : p_(p) {}
  // Reads lines for `seconds`, stamping the frame_changed events.
  void Pump(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      const std::string line = p_.ReadLine(0.02);
      if (line.empty()) continue;
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "frame_changed")
        seen.push_back({NowNs(), j.value("frame", -1)});
    }
  }
  void Send(const nlohmann::json& request) { ASSERT_TRUE(p_.SendLine(request.dump())); }
  // Plays `seconds` after `commands` (sent back to back) as one segment.
  void Play(const std::string& what, const std::vector<nlohmann::json>& commands, int start_frame,
            bool reverse, double seconds) {
    Segment s;
    s.what = what;
    s.from_ns = NowNs();
    s.start_frame = start_frame;
    s.reverse = reverse;
    // One write, so that the player takes the commands in the same pass.
    std::string lines;
    for (const auto& c : commands) lines += (lines.empty() ? "" : "\n") + c.dump();
    EXPECT_TRUE(p_.SendLine(lines));
    Pump(seconds);
    s.to_ns = NowNs();
    segments.push_back(s);
  }
  std::vector<Seen> seen;
  std::vector<Segment> segments;

 private:
  e2e::Player& p_;
};

// The playhead clock of a segment, from its events: frame = d x r x (t - c)
// (d the direction, r the playback rate). Events arrive late, never early,
// so c is the earliest the events allow. The first event and those at the
// frame the command set are left out: the playhead may still have stood
// there (a start hold).
bool SegmentClock(const Segment& s, const std::vector<Seen>& seen, double r, double& c_seconds) {
  const double d = s.reverse ? -1.0 : 1.0;
  bool first = true, any = false;
  for (const Seen& e : seen) {
    if (e.ns < s.from_ns || e.ns > s.to_ns) continue;
    if (first || e.frame == s.start_frame) {
      first = false;
      continue;
    }
    const double c = double(e.ns) / 1e9 - d * double(e.frame) / r;
    if (!any || c < c_seconds) c_seconds = c;
    any = true;
  }
  return any;
}

struct Verdict {
  int checked = 0, matched = 0, silent = 0;
  std::string misses;
};

// Every tenth of a second the device rendered within the segment, against
// ffmpeg's decode at the frame the playhead stood on when it was heard.
Verdict Judge(const Segment& s, double c, double r, double clip_rate, const audiofix::Capture& cap,
              const std::vector<float>& ref) {
  Verdict v;
  const double d = s.reverse ? -1.0 : 1.0;
  const double speed = r / clip_rate;
  const std::size_t window = 4800;
  const double heard_after = double(cap.latency) / 48000.0;
  // Time of frame i of the capture, from the block that holds it.
  auto time_of = [&](std::size_t i, std::size_t& b) {
    while (b + 1 < cap.blocks.size() && cap.blocks[b + 1].first <= i) ++b;
    const audiofix::CaptureBlock& k = cap.blocks[b];
    return double(k.steady_ns) / 1e9 + double(i - k.first) / 48000.0 + heard_after;
  };
  std::size_t b = 0;
  const std::size_t frames = cap.samples.size() / 2;
  for (std::size_t i = 0; i + window <= frames; i += window) {
    std::size_t b0 = b;
    const double t0 = time_of(i, b0);
    std::size_t b1 = b0;
    const double t1 = time_of(i + window - 1, b1);
    b = b0;
    // Inside the segment, past its first quarter second, and not across a
    // stop of the device.
    if (t0 < double(s.from_ns) / 1e9 + 0.25 || t1 > double(s.to_ns) / 1e9 - 0.05) continue;
    if (std::fabs((t1 - t0) - double(window - 1) / 48000.0) > 0.03) continue;
    const double frame = d * r * (0.5 * (t0 + t1) - c);
    // Before the clock runs from the command's frame.
    if (s.reverse ? frame > double(s.start_frame) - 2.0 : frame < double(s.start_frame) + 2.0) continue;
    const double media = frame / clip_rate;
    const double into = media - std::floor(media);
    if (media < 0.2 || media > kSeconds - 0.2 || into < 0.15 || into > 0.85) continue;
    const std::size_t at = std::size_t(std::llround(media * 48000.0)) - window / 2;
    const int want = audiofix::SecondOfTone(ref.data() + at * 2, window, kSeconds);
    const int heard = audiofix::SecondOfTone(cap.samples.data() + i * 2, window, kSeconds, speed);
    ++v.checked;
    if (heard == want) {
      ++v.matched;
    } else {
      if (heard == -1) ++v.silent;
      if (v.misses.size() < 600) {
        char line[96];
        std::snprintf(line, sizeof line, " [%.2f s: heard %d, want %d]", media, heard, want);
        v.misses += line;
      }
    }
  }
  return v;
}

class AudioE2E : public ::testing::TestWithParam<ToneClip> {};

TEST_P(AudioE2E, TheDeviceRendersTheClipsSoundAtThePlayhead) {
  const ToneClip& tc = GetParam();
  const fs::path clip = Make(tc);
  ASSERT_FALSE(clip.empty());
  const std::vector<float> ref = audiofix::FfmpegSound(clip);
  ASSERT_GT(ref.size(), std::size_t(kSeconds - 1) * 48000 * 2);

  const std::string root =
      (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / (std::string("audio_") + tc.name)).string();
  const std::string capture = root + "/device.cap";
  e2e::Player p(root, root, {"VP_TEST_AUDIO_CAPTURE=" + capture}, {clip.string()}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  nlohmann::json status;
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(20)) {
    status = p.Request({{"cmd", "status"}});
    if (status.is_object() && status["decode"]["read_a"].value("frames", 0) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The movie's frame count, as the decode health reports it.
  ASSERT_TRUE(status.is_object() && status["decode"]["read_a"].value("frames", 0) > 0) << p.Log();
  const double r = status["playback"].value("fps", 0.0);
  ASSERT_GT(r, 0.0);
  const double m = tc.rate;
  auto frame_at = [&](double seconds) { return int(std::lround(seconds * m)); };

  Session s(p);
  s.Pump(1.0);
  // Paused, the movie thread has read only a little past frame 0. Seek far
  // into the GOP and play in the same pass: the start hold waits for that
  // picture, and the sound must come back once the playhead moves.
  const int held = frame_at(14.0);
  s.Play("play pressed with a far seek", {{{"cmd", "seek"}, {"frame", held}}, {{"cmd", "play"}}}, held, false,
         4.0);
  const int back = frame_at(3.0);
  s.Play("seek while playing", {{{"cmd", "seek"}, {"frame", back}}}, back, false, 3.0);
  // Some 0.3 s on from where the playhead stands: less than the half second
  // the device's own drift rule would notice.
  ASSERT_FALSE(s.seen.empty());
  const int near = s.seen.back().frame + frame_at(0.4);
  s.Play("small seek while playing", {{{"cmd", "seek"}, {"frame", near}}}, near, false, 2.5);
  s.Send({{"cmd", "pause"}});
  s.Pump(0.5);
  ASSERT_FALSE(s.seen.empty());
  s.Play("play after a pause", {{{"cmd", "play"}}}, s.seen.back().frame, false, 2.5);
  ASSERT_FALSE(s.seen.empty());
  s.Play("reverse play", {{{"cmd", "reverse-play"}}}, s.seen.back().frame, true, 3.0);
  s.Send({{"cmd", "pause"}});
  s.Pump(0.3);

  const audiofix::Capture cap = audiofix::ReadCapture(capture);
  ASSERT_TRUE(cap.ok) << "no capture at " << capture << "\n" << p.Log();
  EXPECT_EQ(cap.rate, 48000u);
  ASSERT_FALSE(cap.blocks.empty());
  ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");

  EXPECT_EQ(p.WaitExit(20), 0);

  for (const Segment& seg : s.segments) {
    SCOPED_TRACE(seg.what);
    double c = 0;
    ASSERT_TRUE(SegmentClock(seg, s.seen, r, c)) << "the playhead did not move";
    const Verdict v = Judge(seg, c, r, m, cap, ref);
    EXPECT_GE(v.checked, 8) << "too little sound to judge";
    EXPECT_GE(v.matched, v.checked * 9 / 10)
        << v.matched << " of " << v.checked << " tenths right, " << v.silent << " silent:" << v.misses;
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, AudioE2E,
                         ::testing::Values(ToneClip{"tone_steps_24fps_48k.mp4", "24", 24.0, 48000},
                                           ToneClip{"tone_steps_25fps_44k.mov", "25", 25.0, 44100}),
                         [](const ::testing::TestParamInfo<ToneClip>& i) {
                           return i.param.source_rate == 48000 ? std::string("At24fps48k")
                                                               : std::string("At25fps44k");
                         });

}  // namespace

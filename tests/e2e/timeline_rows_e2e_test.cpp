// The timeline's track rows in the real player: track A's thumbnail strip
// shows the clip's pictures where the status says the strip is, the audio
// row's waveform is tall where the clip's tone is and flat elsewhere, and the
// header's switches, clicked where the status reports them, change what is
// heard and shown. Everything is found through the reported rectangles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-timeline-rows" / leaf).string();
}

// 96 frames at 24 fps: red for the first 48, green after, each frame's number
// coded in boxes across the middle; the sound is silent but for a 1 kHz tone
// from 2.0 s to 3.0 s (frames 48 to 71).
std::string RowsClip() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "rows_red_green_tone.mov";
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const int w = 320, h = 180, cell = w / 14;
  std::string boxes;
  for (int i = 0; i < 7; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(cell * (i + 1)) + ":y=" + std::to_string(h * 2 / 5) +
                            ":w=" + std::to_string(cell - cell / 10) + ":h=" + std::to_string(h / 5);
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  const fs::path tmp = dir / ("rows_red_green_tone.tmp" + std::to_string(::getpid()) + ".mov");
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=0xd02020:s=320x180:r=24:d=2' -f lavfi -i "
      "'color=c=0x20c040:s=320x180:r=24:d=2' -f lavfi -i 'sine=frequency=1000:sample_rate=48000:duration=4' "
      "-filter_complex \"[0:v][1:v]concat=n=2:v=1:a=0,format=yuv420p" +
      boxes +
      "[v];[2:a]volume='if(between(t,2,3),4,0)':eval=frame[a]\" -map '[v]' -map '[a]' -frames:v 96 "
      "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a pcm_s16le '" +
      tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

bool IsRect(const json& r) { return r.is_array() && r.size() == 4; }

double X0(const json& r) { return r[0].get<double>(); }
double Y0(const json& r) { return r[1].get<double>(); }
double X1(const json& r) { return r[2].get<double>(); }
double Y1(const json& r) { return r[3].get<double>(); }

json Rows(const json& s) { return s.contains("timeline_ui") ? s["timeline_ui"] : json(); }

bool StripFilled(const json& s) {
  const json t = Rows(s);
  if (!t.is_object() || !t["strips"]["a"].is_object()) return false;
  const json& a = t["strips"]["a"];
  return IsRect(a["rect"]) && a["slots"].get<int>() > 2 && a["with_picture"].get<int>() == a["slots"].get<int>();
}

bool WaveformUp(const json& s) {
  const json t = Rows(s);
  return t.is_object() && t["waveform"]["a"].is_object() && t["waveform"]["a"]["peak"].get<double>() > 0.05 &&
         IsRect(t["waveform"]["a"]["row"]);
}

bool HeadUp(const json& s) {
  const json t = Rows(s);
  return t.is_object() && t["tracks"]["a"].is_object() && IsRect(t["tracks"]["a"]["items"]["eye"]);
}

bool SpeakerA(const json& s) { return s["audio"]["speakers_lit"][0].get<bool>(); }

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

// The window read back once the player has drawn a few more frames.
Shot Read(e2e::Player& p) {
  Shot s;
  for (int i = 0; i < 3; ++i) p.Request({{"cmd", "status"}});
  EXPECT_TRUE(p.ReadWindow(s.w, s.h, s.rgb));
  return s;
}

e2e::Rgb At(const Shot& s, int x, int y) {
  const unsigned char* q = &s.rgb[(size_t(y) * s.w + x) * 3];
  return e2e::Rgb{q[0], q[1], q[2]};
}

bool Reddish(const e2e::Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; }
bool Greenish(const e2e::Rgb& c) { return c.g > 140 && c.r < 90 && c.b < 110; }

TEST(TimelineRowsE2E, StripShowsTheClipsPicturesAndTheWaveformPeaksWhereTheToneIs) {
  const std::string clip = RowsClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("strip");
  fs::remove_all(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return StripFilled(r) && WaveformUp(r); }, 40);
  ASSERT_TRUE(StripFilled(s)) << Rows(s).dump();
  ASSERT_TRUE(WaveformUp(s)) << Rows(s).dump();
  const json t = Rows(s);

  // The drop row of track A spans the strip.
  const json strip = t["strips"]["a"]["rect"];
  ASSERT_TRUE(IsRect(t["drop_rows"]["a"])) << t.dump();
  EXPECT_LE(Y0(t["drop_rows"]["a"]), Y0(strip));
  EXPECT_GE(Y1(t["drop_rows"]["a"]), Y1(strip));
  EXPECT_TRUE(t["drop_rows"]["b"].is_null());

  // Above the coded boxes: red in the first 40 % of the strip, green in the
  // last 40 % (the first half of the clip is red, the second green). The
  // strip's pictures land on screen a few frames after the status lists
  // them: the window is read until they show, within a bound.
  const int y = int(Y0(strip) + 0.2 * (Y1(strip) - Y0(strip)));
  Shot shot;
  int red = 0, green = 0, wrong = 0, samples = 0;
  const auto t0 = std::chrono::steady_clock::now();
  do {
    shot = Read(p);
    ASSERT_GT(shot.w, 0);
    red = green = wrong = samples = 0;
    for (double f = 0.03; f < 0.97; f += 0.02) {
      const int x = int(X0(strip) + f * (X1(strip) - X0(strip)));
      const e2e::Rgb c = At(shot, x, y);
      if (f < 0.4) {
        ++samples;
        red += Reddish(c);
        wrong += Greenish(c);
      } else if (f > 0.6) {
        ++samples;
        green += Greenish(c);
        wrong += Reddish(c);
      }
    }
  } while ((red + green < samples - 2 || red < 10 || green < 10 || wrong != 0) &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20));
  {
    // For people to look at.
    std::ofstream ppm(std::string(VP_BINARY_DIR) + "/tests/timeline_rows.ppm", std::ios::binary);
    ppm << "P6 " << shot.w << " " << shot.h << " 255\n";
    ppm.write(reinterpret_cast<const char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
  }
  EXPECT_GE(red + green, samples - 2) << "red " << red << " green " << green << " of " << samples;
  EXPECT_GE(red, 10);
  EXPECT_GE(green, 10);
  EXPECT_EQ(wrong, 0);

  // The waveform: the tone fills frames 48 to 71 of 96.
  const json wave = t["waveform"]["a"];
  const json row = wave["row"];
  const double half = wave["half_h"].get<double>();
  EXPECT_NEAR(half, (Y1(row) - Y0(row)) / 2, 0.5);
  EXPECT_GT(wave["drawn_l"].get<double>(), 0.8 * half) << wave.dump();
  EXPECT_GT(wave["drawn_r"].get<double>(), 0.8 * half) << wave.dump();
  ASSERT_TRUE(wave["label"].is_string()) << wave.dump();
  const std::string label = wave["label"].get<std::string>();
  EXPECT_EQ(label.rfind("\xE2\x88\x92", 0) == 0 || label == "0 dB" || label[0] == '+', true) << label;
  EXPECT_EQ(label.find("\xE2\x88\x9E"), std::string::npos) << label;

  // Read back: a bar reaches near the top of the row inside the tone, none
  // outside it. A column counts as tall when its pixel a third of the way
  // down differs from the row's ground at the same height far from the tone.
  const double rx0 = X0(row), rw = X1(row) - X0(row);
  const int probe_y = int(Y0(row) + half * 0.5);
  const json badge = wave["label_rect"];
  const e2e::Rgb ground = At(shot, int(rx0 + 0.1 * rw), probe_y);
  auto tall = [&](double f) {
    const e2e::Rgb c = At(shot, int(rx0 + f * rw), probe_y);
    return !e2e::Near(c, ground, 24);
  };
  int in_tone = 0, in_tone_n = 0, outside = 0;
  for (double f = 0.53; f < 0.73; f += 0.01, ++in_tone_n) in_tone += tall(f);
  for (double f = 0.02; f < 0.97; f += 0.01) {
    if (f > 0.46 && f < 0.8) continue;
    if (IsRect(badge) && rx0 + f * rw >= X0(badge) - 1 && rx0 + f * rw <= X1(badge) + 1) continue;
    outside += tall(f);
  }
  EXPECT_GE(in_tone, in_tone_n - 2) << "tall columns in the tone " << in_tone << " of " << in_tone_n;
  EXPECT_EQ(outside, 0);
}

TEST(TimelineRowsE2E, HeaderSwitchesToggleSoundAndPicture) {
  const std::string clip = RowsClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("switches");
  fs::remove_all(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return HeadUp(r) && WaveformUp(r); }, 40);
  ASSERT_TRUE(HeadUp(s)) << Rows(s).dump();
  ASSERT_TRUE(SpeakerA(s)) << s["audio"].dump();
  ASSERT_FALSE(s["audio"]["muted"].get<bool>());

  // Solo on the heard track A (the "hear" icon of the second row) mutes it;
  // a second click makes it heard again.
  const json hear = Rows(s)["tracks"]["a"]["items"]["hear"];
  ASSERT_TRUE(IsRect(hear)) << Rows(s).dump();
  ASSERT_TRUE(p.InjectClickRect(hear));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return !SpeakerA(r); }, 10);
  EXPECT_FALSE(SpeakerA(s)) << s["audio"].dump();
  EXPECT_TRUE(s["audio"]["muted"].get<bool>()) << s["audio"].dump();
  ASSERT_TRUE(p.InjectClickRect(Rows(s)["tracks"]["a"]["items"]["hear"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return SpeakerA(r); }, 10);
  EXPECT_TRUE(SpeakerA(s)) << s["audio"].dump();

  // The eye hides the picture row and the audio row and mutes the track: the
  // strip and the waveform are no longer drawn. A second click brings both
  // back and the track is heard again.
  ASSERT_TRUE(p.InjectClickRect(Rows(s)["tracks"]["a"]["items"]["eye"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
    return !SpeakerA(r) && Rows(r)["strips"]["a"].is_null() && Rows(r)["waveform"]["a"].is_null();
  }, 10);
  EXPECT_FALSE(SpeakerA(s)) << s["audio"].dump();
  EXPECT_TRUE(Rows(s)["strips"]["a"].is_null()) << Rows(s).dump();
  EXPECT_TRUE(Rows(s)["waveform"]["a"].is_null()) << Rows(s).dump();
  ASSERT_TRUE(HeadUp(s));
  ASSERT_TRUE(p.InjectClickRect(Rows(s)["tracks"]["a"]["items"]["eye"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return SpeakerA(r) && StripFilled(r) && WaveformUp(r); },
                     10);
  EXPECT_TRUE(SpeakerA(s)) << s["audio"].dump();
  EXPECT_TRUE(StripFilled(s)) << Rows(s).dump();
  EXPECT_TRUE(WaveformUp(s)) << Rows(s).dump();
}

TEST(TimelineRowsE2E, TrackBRowDuringTheCompareWithItsChipsDropRowAndEye) {
  const std::string clip = RowsClip();
  const std::string b = e2e::FrameCodedClip("rows_b.mp4", 320, 180, "24", 48);
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(b.empty());
  const std::string root = Root("track_b");
  fs::remove_all(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(HeadUp(p.RequestUntil({{"cmd", "status"}}, HeadUp, 40)));
  // Outside the compare there is no row B.
  json s = p.Request({{"cmd", "status"}});
  EXPECT_TRUE(Rows(s)["tracks"]["b"].is_null());
  EXPECT_TRUE(Rows(s)["drop_rows"]["b"].is_null());

  // Track A collapsed gives up its audio row, so that both rows fit.
  ASSERT_TRUE(p.InjectClickRect(Rows(s)["tracks"]["a"]["items"]["expand"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
    return HeadUp(r) && Rows(r)["waveform"]["a"].is_null() && !Rows(r)["tracks"]["a"]["row2"].get<bool>();
  }, 10);
  ASSERT_FALSE(Rows(s)["tracks"]["a"]["row2"].get<bool>()) << Rows(s).dump();
  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b}}).value("status", ""), "ok");
  auto b_up = [](const json& r) {
    const json t = Rows(r);
    return t.is_object() && t["tracks"]["b"].is_object() && IsRect(t["drop_rows"]["b"]) && t["strips"]["b"].is_object();
  };
  s = p.RequestUntil({{"cmd", "status"}}, b_up, 20);
  ASSERT_TRUE(b_up(s)) << Rows(s).dump();
  const json t = Rows(s);
  // B's eye mutes B.
  ASSERT_TRUE(s["audio"]["speakers_lit"][1].get<bool>()) << s["audio"].dump();
  ASSERT_TRUE(p.InjectClickRect(t["tracks"]["b"]["items"]["eye"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return !r["audio"]["speakers_lit"][1].get<bool>(); }, 10);
  EXPECT_FALSE(s["audio"]["speakers_lit"][1].get<bool>()) << s["audio"].dump() << Rows(s).dump();
  EXPECT_TRUE(SpeakerA(s));
  // Row B lies under row A, and its head offers the chips, in a third row or
  // in its "More" menu.
  EXPECT_GE(Y0(t["drop_rows"]["b"]), Y1(t["drop_rows"]["a"]));
  const json head = t["tracks"]["b"];
  if (head["row3"].get<bool>()) {
    for (const char* k : {"pin", "replace", "clear"}) EXPECT_TRUE(IsRect(head["items"][k])) << k << head.dump();
  } else {
    const json more = head["more"];
    ASSERT_GE(more.size(), 3u) << head.dump();
    EXPECT_EQ(more[more.size() - 3], "pin");
    EXPECT_EQ(more[more.size() - 2], "replace");
    EXPECT_EQ(more[more.size() - 1], "clear");
    ASSERT_TRUE(p.InjectClickRect(head["more_button"])) << head.dump();
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
      return Rows(r)["tracks"]["b"].is_object() && Rows(r)["tracks"]["b"]["more_open"].get<bool>();
    }, 10);
    EXPECT_TRUE(Rows(s)["tracks"]["b"]["more_open"].get<bool>()) << Rows(s).dump();
    // A click outside closes it.
    const json box = Rows(s)["tracks"]["b"]["box"];
    ASSERT_TRUE(p.InjectClick(float(X1(box) - 40), float(Y0(box) + 2)));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
      return Rows(r)["tracks"]["b"].is_object() && !Rows(r)["tracks"]["b"]["more_open"].get<bool>();
    }, 10);
    ASSERT_FALSE(Rows(s)["tracks"]["b"]["more_open"].get<bool>());
  }
}

}  // namespace

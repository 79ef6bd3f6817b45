// The hardware decode route's rules: the admission verdicts per codec and
// interface, the refusal memory's growing times, the interfaces tried from
// VP_GPU_DECODE_API, the card reservation and the route notes.
#include <gtest/gtest.h>

#include "media/gpu_decode_admission.h"
#include "media/gpu_decode_route.h"
#include "media/r3d_report.h"

using namespace gpu_decode;

namespace {

// Builds a stream at full scale: the output size equals the coded size until a test changes it.
// The chroma arguments are shifts, not factors, so 1,1 is 4:2:0, 1,0 is 4:2:2 and 0,0 is 4:4:4.
StreamFacts Facts(std::uint8_t codec, int chroma_w, int chroma_h, int depth, int w, int h) {
  StreamFacts f;
  f.codec = codec;
  f.has_descriptor = true;
  f.plain_yuv = true;
  f.log2_chroma_w = chroma_w;
  f.log2_chroma_h = chroma_h;
  f.depth = depth;
  f.width = f.out_width = w;
  f.height = f.out_height = h;
  return f;
}

// The numbers the codec field of StreamFacts carries. Code 0 is outside the set and gets verdict
// 1, the same as having no interface.
constexpr std::uint8_t kMjpeg = 1, kH264 = 2, kHevc = 3;

TEST(GpuDecodeAdmission, VerdictsByCodecInterfaceAndPicture) {
  struct Case {
    const char* what;
    Api api;
    StreamFacts f;
    // 0 admits the film. Any other number is the reason it stays off the card, which VerdictText
    // puts into words.
    int verdict;
  };
  StreamFacts no_desc = Facts(kH264, 1, 1, 8, 1920, 1080);
  no_desc.has_descriptor = false;
  StreamFacts rgb = Facts(kH264, 1, 1, 8, 1920, 1080);
  rgb.plain_yuv = false;
  // The coded size stays 1920x1080 and 960x540 is still even, so verdict 8 can come only from the
  // difference between coded and output size.
  StreamFacts half = Facts(kH264, 1, 1, 8, 1920, 1080);
  half.out_width = 960;
  half.out_height = 540;
  const Case cases[] = {
      {"H.264 4:2:0 8-bit on VAAPI", Api::Vaapi, Facts(kH264, 1, 1, 8, 1920, 1080), 0},
      {"no interface", Api::None, Facts(kH264, 1, 1, 8, 1920, 1080), 1},
      {"another codec", Api::Vaapi, Facts(0, 1, 1, 8, 1920, 1080), 1},
      {"no descriptor", Api::Vaapi, no_desc, 2},
      {"not plain YUV", Api::Vaapi, rgb, 2},
      {"half scale", Api::Vaapi, half, 8},
      {"odd width 4:2:0", Api::Nvdec, Facts(kH264, 1, 1, 8, 1921, 1080), 7},
      {"odd height 4:2:0", Api::Nvdec, Facts(kH264, 1, 1, 8, 1920, 1081), 7},
      {"odd height 4:2:2 is fine", Api::Nvdec, Facts(kH264, 1, 0, 8, 1920, 1081), 0},
      {"4:4:0", Api::Nvdec, Facts(kHevc, 0, 1, 8, 1920, 1080), 4},
      {"4:1:1", Api::Nvdec, Facts(kHevc, 2, 0, 8, 1920, 1080), 4},
      {"10-bit H.264 on VAAPI", Api::Vaapi, Facts(kH264, 1, 1, 10, 1920, 1080), 5},
      {"4:2:2 H.264 on VAAPI", Api::Vaapi, Facts(kH264, 1, 0, 8, 1920, 1080), 4},
      {"4:4:4 H.264 on NVDEC", Api::Nvdec, Facts(kH264, 0, 0, 8, 1920, 1080), 4},
      {"10-bit 4:2:2 H.264 on NVDEC", Api::Nvdec, Facts(kH264, 1, 0, 10, 1920, 1080), 0},
      {"12-bit H.264 on NVDEC", Api::Nvdec, Facts(kH264, 1, 1, 12, 1920, 1080), 5},
      {"10-bit HEVC on VAAPI", Api::Vaapi, Facts(kHevc, 1, 1, 10, 3840, 2160), 0},
      {"12-bit HEVC on VAAPI", Api::Vaapi, Facts(kHevc, 1, 1, 12, 3840, 2160), 5},
      {"4:2:2 HEVC on D3D11VA", Api::D3d11va, Facts(kHevc, 1, 0, 10, 3840, 2160), 4},
      {"12-bit 4:4:4 HEVC on NVDEC", Api::Nvdec, Facts(kHevc, 0, 0, 12, 3840, 2160), 0},
      {"16-bit HEVC on NVDEC", Api::Nvdec, Facts(kHevc, 1, 1, 16, 3840, 2160), 5},
      {"4:2:2 MJPEG on NVDEC", Api::Nvdec, Facts(kMjpeg, 1, 0, 8, 1920, 1080), 3},
      {"4:2:2 MJPEG on VAAPI", Api::Vaapi, Facts(kMjpeg, 1, 0, 8, 1920, 1080), 4},
      {"MJPEG on D3D11VA", Api::D3d11va, Facts(kMjpeg, 1, 1, 8, 1920, 1080), 1},
      {"12k MJPEG on VAAPI", Api::Vaapi, Facts(kMjpeg, 1, 1, 8, 12288, 6480), 0},
      {"20k MJPEG", Api::Vaapi, Facts(kMjpeg, 1, 1, 8, 20480, 1080), 6},
      {"12k H.264", Api::Nvdec, Facts(kH264, 1, 1, 8, 12288, 6480), 6},
      {"8k H.264 fits", Api::Nvdec, Facts(kH264, 1, 1, 8, 8192, 4320), 0},
  };
  // With no capability query and an empty memory only the fixed rules can speak, so verdicts 9 and
  // 10 cannot turn up in this table. The same picture may pass or fail by interface: 10-bit H.264
  // is 5 on VAAPI, while NVDEC takes it even as 4:2:2.
  RefusalMemory none;
  for (const Case& c : cases) EXPECT_EQ(Admit(c.api, c.f, nullptr, none, 0.0), c.verdict) << c.what;
  EXPECT_STREQ(VerdictText(3), "a 4:2:2 or 4:4:4 MJPEG: the card's JPEG decoder would halve its color detail");
  EXPECT_STREQ(VerdictText(0), "");
}

TEST(GpuDecodeAdmission, CardCapabilitiesDecideWhenKnown) {
  const StreamFacts f = Facts(kHevc, 1, 1, 10, 3840, 2160);
  RefusalMemory none;
  struct Case {
    Caps caps;
    int verdict;
  };
  // The values are known, supported, greatest width and height, least width and height, and
  // greatest macroblock count. A limit of 0 refuses nothing, as the last row shows. A macroblock
  // is 16x16, so 3840x2160 needs 240 * 135 = 32400 of them: a limit of 32399 refuses the film and
  // 32400 admits it.
  const Case cases[] = {
      {Caps{}, 0},                                        // unknown: the rules alone
      {Caps{true, false}, 9},                             // not supported
      {Caps{true, true, 4096, 4096, 0, 0, 0}, 0},         // fits
      {Caps{true, true, 2048, 4096, 0, 0, 0}, 9},         // too wide
      {Caps{true, true, 0, 0, 4000, 0, 0}, 9},            // below the minimum
      {Caps{true, true, 0, 0, 0, 0, 240 * 135 - 1}, 9},   // one macroblock short
      {Caps{true, true, 0, 0, 0, 0, 240 * 135}, 0},
  };
  for (const Case& c : cases) {
    StreamKind asked;
    // The query keeps what it was asked, and a default StreamKind would fail the comparison below,
    // so each row also proves that the card was consulted. The question names no picture size;
    // Admit compares the size with the returned limits itself.
    const int v = Admit(Api::Nvdec, f, [&](const StreamKind& k) { asked = k; return c.caps; }, none, 0.0);
    EXPECT_EQ(v, c.verdict);
    EXPECT_EQ(asked, (StreamKind{kHevc, 1, 10}));
  }
}

TEST(GpuDecodeAdmission, RefusalMemoryGrowsItsTimeOnlyAfterItRanOut) {
  RefusalMemory m;
  const StreamFacts f = Facts(kH264, 1, 1, 8, 1920, 1080);
  const auto admit = [&](double now) { return Admit(Api::Vaapi, f, nullptr, m, now); };
  // The first refusal lasts 120 s from the time given: refused at 1119, admitted at exactly 1120,
  // so the end of the span no longer counts as refused.
  m.Add(f, 1000.0);
  EXPECT_EQ(admit(1000.0), 10);
  EXPECT_EQ(admit(1119.0), 10);
  EXPECT_EQ(admit(1120.0), 0) << "two minutes, then it is offered again";
  // Given back again within its time: left alone.
  m.Add(f, 1100.0);
  // The second Add at 1100 falls inside the span ending at 1120. If it restarted or lengthened
  // that span, the film would still be refused at 1120.
  EXPECT_EQ(m.entries()[0].count, 1);
  EXPECT_EQ(admit(1120.0), 0);
  // Each repeat after the time ran out: 8, 32, 128 minutes, then 8 hours.
  double now = 1120.0;
  // Each span is four times the last, starting from 2 minutes, until 128 * 4 = 512 is cut to 480;
  // the second 480 shows that the cap holds. Since now advances by the whole span, each Add comes
  // at the very moment the earlier refusal ends, which already counts as run out.
  for (double minutes : {8.0, 32.0, 128.0, 480.0, 480.0}) {
    m.Add(f, now);
    EXPECT_EQ(admit(now + minutes * 60 - 1), 10) << minutes;
    EXPECT_EQ(admit(now + minutes * 60), 0) << minutes;
    now += minutes * 60;
  }
  // Another size is another film.
  EXPECT_EQ(Admit(Api::Vaapi, Facts(kH264, 1, 1, 8, 1280, 720), nullptr, m, now - 1), 0);
  // Thirty-two at most, the oldest dropped.
  RefusalMemory full;
  // The widths run from 64 to 128 in steps of 2, all added at time 0, so age is decided by the
  // order of adding. The 33rd entry pushes out width 64, and width 66 becomes the oldest one kept.
  for (int i = 0; i < 33; ++i) full.Add(Facts(kH264, 1, 1, 8, 64 + 2 * i, 64), 0.0);
  EXPECT_EQ(full.entries().size(), 32u);
  EXPECT_EQ(full.Verdict(Facts(kH264, 1, 1, 8, 64, 64), 1.0), 0);
  EXPECT_EQ(full.Verdict(Facts(kH264, 1, 1, 8, 66, 64), 1.0), 10);
}

TEST(GpuDecodeAdmission, InterfacesTriedFromTheEnvironment) {
  // Joins the candidates into one string, so their order, names and adapters are compared
  // together. An adapter of -1 means that none was named.
  const auto names = [](const std::vector<Candidate>& c) {
    std::string s;
    for (const Candidate& x : c) s += std::string(ApiName(x.api)) + ":" + std::to_string(x.adapter) + " ";
    return s;
  };
  // An adapter number is accepted up to 15. A number above that, a missing number after the colon
  // and an unknown name all give the same list as an unset variable, rather than an empty one.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "nvdec:-1 vaapi:-1 "},  {"vaapi", "vaapi:-1 "},     {"nvdec", "nvdec:-1 "},
      {"d3d11va", "d3d11va:-1 "},       {"d3d11va:3", "d3d11va:3 "}, {"d3d11va:15", "d3d11va:15 "},
      {"d3d11va:16", "nvdec:-1 vaapi:-1 "}, {"d3d11va:", "nvdec:-1 vaapi:-1 "}, {"cuda", "nvdec:-1 vaapi:-1 "},
  };
  for (const auto& [env, want] : cases) EXPECT_EQ(names(ApiCandidates(env)), want) << (env ? env : "(unset)");
}

TEST(GpuDecodeAdmission, ReservationIsSixteenPicturesOfThePlanes) {
  // 4:2:0 at 8 bits takes one and a half bytes a pixel: 3,110,400 bytes a picture, 49,766,400 for
  // sixteen.
  EXPECT_EQ(ReservationBytes(Facts(kH264, 1, 1, 8, 1920, 1080)), std::uint64_t(1920 * 1080 * 3 / 2) * 16);
  // 4:2:2 has two samples a pixel and 10 bits fill two bytes each: 8,294,400 bytes a picture,
  // 132,710,400 for sixteen.
  EXPECT_EQ(ReservationBytes(Facts(kHevc, 1, 0, 10, 1920, 1080)), std::uint64_t(1920 * 1080 * 2) * 2 * 16);
  EXPECT_EQ(ReservationBytes(Facts(kHevc, 0, 0, 8, 0, 1080)), 0u);
}

TEST(GpuDecodeRoute, NotesKeepPlaybackAndDropTheOldest) {
  RouteNotes n;
  // The last argument marks a note from playback. Such a note gives way only to another playback
  // note for the same key.
  n.Note("a", "cpu", "starting", true);
  n.Note("a", "vaapi", "", false);
  RouteNotes::Entry e;
  ASSERT_TRUE(n.Find("a", &e));
  EXPECT_EQ(e.route, "cpu") << "a playback note is not replaced by another decoder's";
  n.Note("a", "vaapi", "", true);
  ASSERT_TRUE(n.Find("a", &e));
  EXPECT_EQ(e.route, "vaapi");
  // Together with "a" these make 64 entries, which is the limit, so nothing has been dropped yet.
  for (int i = 0; i < 63; ++i) n.Note("k" + std::to_string(i), "cpu", "", false);
  EXPECT_EQ(n.size(), 64u);
  // Without this renewal "a" would be the oldest entry and the next new key would push it out; now
  // that falls to "k0".
  n.Note("a", "vaapi", "", true);  // renewed: now the newest
  n.Note("new", "cpu", "", false);
  EXPECT_EQ(n.size(), 64u);
  EXPECT_TRUE(n.Find("a", nullptr));
  EXPECT_FALSE(n.Find("k0", nullptr)) << "the oldest note went";
}

TEST(GpuDecodeRoute, WithoutADeviceTheRouteSaysWhyAndStaysOff) {
  Engine& e = Engine::The();
  // An interface that does not exist here: the device cannot be made.
  e.MakeDevice("d3d11va");
  // State 3 means that no device could be opened. The interface stays None, which is why Admit
  // below gives verdict 1 for a film the rules would otherwise take.
  EXPECT_EQ(e.state(), 3);
  EXPECT_EQ(e.reason(), "no hardware video decoder opened (d3d11va)");
  EXPECT_EQ(e.api(), Api::None);
  EXPECT_FALSE(e.ready());
  EXPECT_EQ(e.Admit(Facts(kH264, 1, 1, 8, 1920, 1080)), 1) << "no interface admits nothing";
}

}  // namespace

namespace {

TEST(R3dReport, NothingTriedAndWhyR3dDoesNotOpen) {
  const nlohmann::json j = R3DGpuLogic::ToJson(R3DDecoderBackend::Report());
  // Four flags, five texts, the device list, three counters and the reason make 14, so a key added
  // to the report fails here until it is covered too.
  EXPECT_EQ(j.size(), 14u);
  for (const char* k : {"sdk", "sdk_ready", "tried", "available"}) EXPECT_EQ(j[k], false) << k;
  for (const char* k : {"sdk_status", "platform", "device", "why", "last_failure"}) EXPECT_EQ(j[k], "") << k;
  EXPECT_EQ(j["devices"], nlohmann::json::array());
  for (const char* k : {"frames_gpu", "frames_cpu", "frames_gpu_failed"}) {
    EXPECT_TRUE(j[k].is_number_unsigned()) << k;
    EXPECT_EQ(j[k], 0u) << k;
  }
  EXPECT_EQ(j["reason"], "this build has no RED SDK: .r3d does not open");
  // An available route has no reason to give.
  R3DGpuLogic::Report on = R3DDecoderBackend::Report();
  on.available = true;
  on.devices = {"a", "b"};
  const nlohmann::json k = R3DGpuLogic::ToJson(on);
  EXPECT_EQ(k["reason"], "");
  // A braced list of two plain strings becomes a JSON array. It would be an object only if each
  // element were itself a pair starting with a string.
  EXPECT_EQ(k["devices"], (nlohmann::json{"a", "b"}));

  R3DGpuLogic::SetDisplayGpu("Mesa", "llvmpipe");
  R3DGpuLogic::SetDisplayGpu("Mesa", "softpipe");
  EXPECT_EQ(R3DGpuLogic::detail::Display().renderer, "softpipe");
}

}  // namespace

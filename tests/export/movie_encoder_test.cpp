/*
 * Checks how a movie export settles on an encoder and its settings. A codec and platform give an
 * ordered list of candidates; ChooseMovieEncoder drops those the build lacks, tries to open the
 * others in order, and collects the reasons that NoMovieEncoderMessage turns into the user's error
 * text. The tables cover the values that feed an open: chroma, pixel format, profile and rate
 * control. Opening is passed in as a callback, so the choice is tested with fakes and needs no
 * GPU; the real FFmpeg is asked just for the encoders it contains.
 */
#include "export/movie_encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using exportdetail::EncoderOption;
using Names = std::vector<std::string>;

}  // namespace

// List order is preference order, since encoders are tried from the front. Both H.26x lists start
// with NVENC, and the rest depends on the platform.
TEST(MovieEncoderTables, CandidatesPerCodecAndPlatform) {
  const auto L = EncoderPlatform::Linux;
  const auto W = EncoderPlatform::Windows;
  // The loops cast plain integers, so they rely on the enum's order: 0 to 4 are the ProRes codecs
  // and 5 to 9 the DNxHR ones. A codec inserted among them would break these lines.
  for (int c = 0; c <= 4; ++c) EXPECT_EQ(MovieEncoderCandidates(static_cast<ExportCodec>(c), W), Names{"prores_ks"});
  for (int c = 5; c <= 9; ++c) EXPECT_EQ(MovieEncoderCandidates(static_cast<ExportCodec>(c), L), Names{"dnxhd"});
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::Mjpeg, L), Names{"mjpeg"});
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::H264, L), (Names{"h264_nvenc", "h264_vaapi", "h264_qsv"}));
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::H265, L), (Names{"hevc_nvenc", "hevc_vaapi", "hevc_qsv"}));
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::H264, W), (Names{"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf"}));
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::H265, W), (Names{"hevc_nvenc", "hevc_qsv", "hevc_amf", "hevc_mf"}));
  // Any platform value but 0 is Linux.
  EXPECT_EQ(MovieEncoderCandidates(ExportCodec::H264, static_cast<EncoderPlatform>(7)),
            MovieEncoderCandidates(ExportCodec::H264, L));
  // Values outside the enum give an empty list, so a bad codec number ends in "no encoder" and not
  // in another codec's candidates.
  EXPECT_TRUE(MovieEncoderCandidates(static_cast<ExportCodec>(13), L).empty());
  EXPECT_TRUE(MovieEncoderCandidates(static_cast<ExportCodec>(-1), L).empty());
  // This machine's FFmpeg has the software encoders; no Windows ones.
  EXPECT_EQ(MovieEncodersInThisBuild(ExportCodec::ProresHq, L), Names{"prores_ks"});
  EXPECT_EQ(MovieEncodersInThisBuild(ExportCodec::DnxhrSq, L), Names{"dnxhd"});
  EXPECT_EQ(MovieEncodersInThisBuild(ExportCodec::Mjpeg, L), Names{"mjpeg"});
  for (const std::string& n : MovieEncodersInThisBuild(ExportCodec::H264, W)) EXPECT_NE(n, "h264_mf");

  // Labels follow the suffix after the codec name, so the H.264 and HEVC encoders of one family
  // share a label. Names without a known suffix come back as they are.
  EXPECT_EQ(MovieEncoderLabel("h264_nvenc"), "NVIDIA NVENC");
  EXPECT_EQ(MovieEncoderLabel("hevc_vaapi"), "VA-API");
  EXPECT_EQ(MovieEncoderLabel("h264_qsv"), "Intel Quick Sync");
  EXPECT_EQ(MovieEncoderLabel("hevc_amf"), "AMD AMF");
  EXPECT_EQ(MovieEncoderLabel("h264_mf"), "Windows Media Foundation");
  EXPECT_EQ(MovieEncoderLabel("prores_ks"), "prores_ks");
  // A suffix with nothing before it is no encoder name, and it is returned unchanged.
  EXPECT_EQ(MovieEncoderLabel("_qsv"), "_qsv");
}

TEST(MovieEncoderTables, ChromaNormalisedAndDefaulted) {
  // Separators, spaces, a "yuv" prefix and a trailing "p" are tolerated, but what is left must be
  // exactly 444, 422 or 420. So "4444" is refused and not cut to "444". Unknown text gives "?",
  // while empty stays empty and means no choice was made.
  const std::pair<const char*, const char*> norm[] = {
      {"", ""},       {"444", "444"}, {"4:2:2", "422"}, {"yuv420", "420"}, {"420p", "420"},
      {"411", "?"},   {"x", "?"},     {"4444", "?"},    {"42", "?"},       {" 4-4-4 ", "444"},
  };
  for (const auto& [in, want] : norm) EXPECT_EQ(NormalizeChroma(in), want) << in;
  // For MOV and MP4 the codec decides: 444 for the two 4:4:4 codecs, 420 for H.264 and H.265, 422
  // for the others listed. JPG gives 444 whatever the codec says. EXR, PNG and KVFX have no chroma
  // setting, hence the empty string.
  const struct {
    ExportCodec codec;
    ExportFormat format;
    const char* want;
  } defaults[] = {
      {ExportCodec::Prores4444, ExportFormat::Mov, "444"}, {ExportCodec::Dnxhr444, ExportFormat::Mp4, "444"},
      {ExportCodec::H264, ExportFormat::Mp4, "420"},       {ExportCodec::H265, ExportFormat::Mov, "420"},
      {ExportCodec::ProresHq, ExportFormat::Mov, "422"},   {ExportCodec::DnxhrHqx, ExportFormat::Mov, "422"},
      {ExportCodec::Mjpeg, ExportFormat::Mov, "422"},      {ExportCodec::Mjpeg, ExportFormat::Jpg, "444"},
      {ExportCodec::H264, ExportFormat::Jpg, "444"},       {ExportCodec::ProresHq, ExportFormat::Exr, ""},
      {ExportCodec::Mjpeg, ExportFormat::Png, ""},         {ExportCodec::H264, ExportFormat::Kvfx, ""},
  };
  for (const auto& d : defaults)
    EXPECT_EQ(DefaultChromaFor(d.codec, d.format), d.want) << ExportCodecKey(d.codec) << ExportFormatKey(d.format);
  ExportJob job;
  job.format = ExportFormat::Mov;
  job.codec = ExportCodec::H264;
  // The job names no chroma yet, so the default for its codec and format applies.
  EXPECT_EQ(exportdetail::ChromaForJob(job), "420");
  job.chroma = "4:4:4";
  // An explicit choice wins over the default and arrives normalised, without the colons.
  EXPECT_EQ(exportdetail::ChromaForJob(job), "444");
}

// ProRes and DNxHR have their pixel format fixed by the profile, so the chroma is ignored:
// ProresHq with "420" still gives yuv422p10le. MJPEG follows the chroma, with empty meaning 4:2:2,
// and is the one codec here in full range.
TEST(MovieEncoderTables, VideoSettingsAndMjpegQuantiser) {
  const struct {
    ExportCodec codec;
    const char* chroma;
    const char* profile;
    const char* format;
    bool full;
    // A value of 1 makes every frame a key frame. The two H.26x rows use 12 and leave the pixel
    // format empty, because that depends on what the encoder accepts; see PickH26xPixelFormat.
    int gop;
  } rows[] = {
      {ExportCodec::ProresProxy, "", "proxy", "yuv422p10le", false, 1},
      {ExportCodec::ProresLt, "", "lt", "yuv422p10le", false, 1},
      {ExportCodec::Prores422, "", "standard", "yuv422p10le", false, 1},
      {ExportCodec::ProresHq, "420", "hq", "yuv422p10le", false, 1},
      {ExportCodec::Prores4444, "420", "4444", "yuv444p10le", false, 1},
      {ExportCodec::DnxhrLb, "", "dnxhr_lb", "yuv422p", false, 1},
      {ExportCodec::DnxhrSq, "444", "dnxhr_sq", "yuv422p", false, 1},
      {ExportCodec::DnxhrHq, "", "dnxhr_hq", "yuv422p", false, 1},
      {ExportCodec::DnxhrHqx, "", "dnxhr_hqx", "yuv422p10le", false, 1},
      {ExportCodec::Dnxhr444, "", "dnxhr_444", "yuv444p10le", false, 1},
      {ExportCodec::Mjpeg, "444", "", "yuvj444p", true, 1},
      {ExportCodec::Mjpeg, "420", "", "yuvj420p", true, 1},
      {ExportCodec::Mjpeg, "422", "", "yuvj422p", true, 1},
      {ExportCodec::Mjpeg, "", "", "yuvj422p", true, 1},
      {ExportCodec::H264, "420", "", "", false, 12},
      {ExportCodec::H265, "444", "", "", false, 12},
  };
  for (const auto& r : rows) {
    const exportdetail::CodecVideoSettings s = exportdetail::VideoSettingsFor(r.codec, r.chroma);
    EXPECT_EQ(s.profile, r.profile) << ExportCodecKey(r.codec);
    EXPECT_EQ(s.pixel_format, r.format) << ExportCodecKey(r.codec) << " " << r.chroma;
    EXPECT_EQ(s.full_range, r.full) << ExportCodecKey(r.codec);
    EXPECT_EQ(s.gop, r.gop) << ExportCodecKey(r.codec);
  }
  // The scale is inverted: a higher quality gives a smaller, finer quantiser. Input is held to
  // 1..100, so 0 and -5 act like 1 and give 30, and 150 acts like 100 and gives 2. The middle
  // pairs, such as 50 to 16, pin the steps between.
  const std::pair<int, int> q[] = {{90, 4}, {100, 2}, {1, 30}, {0, 30}, {-5, 30}, {150, 2}, {50, 16}, {99, 2}, {96, 3}};
  for (const auto& [quality, qscale] : q) EXPECT_EQ(exportdetail::MjpegQscale(quality), qscale) << quality;
}

// Every encoder family spells constant quality and bit rate in its own way. The rows run each
// family with kbps 0, where crf decides, and with a bit rate, where it does not.
TEST(MovieEncoderTables, H26xRateControlPerFamily) {
  using O = std::vector<EncoderOption>;
  const struct {
    const char* encoder;
    ExportCodec codec;
    // A kbps above 0 takes over and crf is ignored: hevc_nvenc with crf 60 and 8000 kbps gets
    // 8000000 bits per second, "vbr" and no qp. The lower limit of crf differs too: NVENC turns -3
    // into 0, while Quick Sync and VA-API turn 0 into 1.
    int crf, kbps;
    // With kbps 0 most families want an explicit 0 here, but AMF and the unknown libx264 give -1.
    // The two must not be merged.
    std::int64_t bit_rate;
    // Quick Sync takes its constant quality through global_quality and not through an option, and
    // the Media Foundation rows are the ones with a compression level. Elsewhere both are -1.
    int global_quality, compression_level;
    bool high;
    // Compared in order as well as by content. For Media Foundation the quality runs opposite to
    // crf: 18 gives 80, and 4 gives 100.
    O options;
  } rows[] = {
      {"h264_nvenc", ExportCodec::H264, 18, 0, 0, -1, -1, false, {{"rc", "constqp"}, {"qp", "18"}}},
      {"hevc_nvenc", ExportCodec::H265, 60, 8000, 8000000, -1, -1, false, {{"rc", "vbr"}}},
      {"h264_nvenc", ExportCodec::H264, -3, 0, 0, -1, -1, false, {{"rc", "constqp"}, {"qp", "0"}}},
      {"h264_qsv", ExportCodec::H264, 0, 0, 0, 1, -1, false, {{"preset", "medium"}}},
      {"hevc_qsv", ExportCodec::H265, 23, 0, 0, 23, -1, false, {{"preset", "medium"}}},
      {"h264_qsv", ExportCodec::H264, 23, 500, 500000, -1, -1, false, {{"preset", "medium"}}},
      {"h264_amf", ExportCodec::H264, 20, 0, -1, -1, -1, false,
       {{"quality", "quality"}, {"rc", "cqp"}, {"qp_i", "20"}, {"qp_p", "20"}, {"qp_b", "20"}}},
      {"hevc_amf", ExportCodec::H265, 20, 3000, 3000000, -1, -1, false, {{"quality", "quality"}, {"rc", "vbr_peak"}}},
      {"h264_mf", ExportCodec::H264, 18, 0, 0, -1, 100, true, {{"rate_control", "quality"}, {"quality", "80"}}},
      {"hevc_mf", ExportCodec::H265, 4, 0, 0, -1, 100, false, {{"rate_control", "quality"}, {"quality", "100"}}},
      {"h264_mf", ExportCodec::H264, 18, 6000, 6000000, -1, 100, true, {{"rate_control", "u_vbr"}}},
      {"h264_vaapi", ExportCodec::H264, 0, 0, 0, -1, -1, false, {{"rc_mode", "CQP"}, {"qp", "1"}}},
      {"hevc_vaapi", ExportCodec::H265, 28, 0, 0, -1, -1, false, {{"rc_mode", "CQP"}, {"qp", "28"}}},
      {"h264_vaapi", ExportCodec::H264, 28, 2000, 2000000, -1, -1, false, {{"rc_mode", "VBR"}}},
      {"libx264", ExportCodec::H264, 28, 0, -1, -1, -1, false, {}},
      {"libx264", ExportCodec::H264, 28, 900, 900000, -1, -1, false, {}},
  };
  for (const auto& r : rows) {
    const exportdetail::H26xRate got = exportdetail::H26xRateFor(r.encoder, r.codec, r.crf, r.kbps);
    EXPECT_EQ(got.bit_rate, r.bit_rate) << r.encoder << " crf " << r.crf << " kbps " << r.kbps;
    EXPECT_EQ(got.global_quality, r.global_quality) << r.encoder;
    EXPECT_EQ(got.compression_level, r.compression_level) << r.encoder;
    EXPECT_EQ(got.high_profile, r.high) << r.encoder;
    EXPECT_EQ(got.options, r.options) << r.encoder << " crf " << r.crf;
  }
  // The order matters, because OpenWithOptions adds these one at a time from the front when the
  // whole set is refused.
  EXPECT_EQ(exportdetail::ExtraOptionsFor("hevc_nvenc").size(), 7u);
  EXPECT_EQ(exportdetail::ExtraOptionsFor("hevc_nvenc").front(), (EncoderOption{"preset", "p7"}));
  EXPECT_EQ(exportdetail::ExtraOptionsFor("hevc_nvenc").back(), (EncoderOption{"b_ref_mode", "middle"}));
  EXPECT_TRUE(exportdetail::ExtraOptionsFor("h264_vaapi").empty());
  // As with the labels, a bare suffix does not count as an NVENC encoder.
  EXPECT_TRUE(exportdetail::ExtraOptionsFor("_nvenc").empty());
}

// The choice matches the wanted subsampling exactly or fails; it does not fall back to another
// one, so an encoder that takes just yuv444p is an error for "420". An empty chroma counts as
// 4:2:0.
TEST(MovieEncoderTables, H26xPixelFormatFromTheEncodersList) {
  const struct {
    Names accepted;
    const char* chroma;
    const char* format;
    // "vaapi" in the accepted list stands for GPU surfaces and not for a pixel layout. For 4:2:0
    // the choice is then nv12 with this flag set; for 4:2:2 and 4:4:4 it is an error.
    bool vaapi;
    // This text is reused as the reason behind an encoder's name, as in "h264_vaapi: does not
    // write 4:2:2".
    const char* error;
  } rows[] = {
      {{"yuv420p", "nv12", "yuv444p"}, "", "yuv420p", false, ""},
      {{"nv12", "p010le"}, "420", "nv12", false, ""},
      {{"yuv420p", "yuv422p"}, "422", "yuv422p", false, ""},
      {{"nv16", "nv12"}, "422", "nv16", false, ""},
      {{"yuv444p", "nv24"}, "444", "yuv444p", false, ""},
      {{"nv24"}, "444", "nv24", false, ""},
      {{"vaapi"}, "420", "nv12", true, ""},
      {{"vaapi"}, "", "nv12", true, ""},
      {{"vaapi"}, "422", "", false, "does not write 4:2:2"},
      {{"nv12", "vaapi"}, "444", "", false, "does not write 4:4:4"},
      {{"yuv444p"}, "420", "", false, "does not write 4:2:0"},
      {{}, "420", "", false, "does not write 4:2:0"},
  };
  for (const auto& r : rows) {
    const exportdetail::H26xPixelChoice c = exportdetail::PickH26xPixelFormat(r.accepted, r.chroma);
    EXPECT_EQ(c.format, r.format) << r.chroma;
    EXPECT_EQ(c.vaapi, r.vaapi) << r.chroma;
    EXPECT_EQ(c.error, r.error) << r.chroma;
  }
}

// NVENC that refuses the whole option set but opens bare: each option is
// tried on its own, and only those it takes stay.
TEST(MovieEncoderChoice, OptionsAddedOneByOneWhenTheWholeSetFails) {
  const std::vector<EncoderOption> extras = exportdetail::ExtraOptionsFor("h264_nvenc");
  // Two of the seven extras are refused, which leaves five to keep.
  const std::set<std::string> refused = {"multipass", "spatial-aq"};
  std::vector<std::vector<EncoderOption>> tries;
  // Stands in for opening the encoder. It notes the set before judging it, so refused attempts are
  // counted too, and one refused option is enough to fail the whole set.
  auto try_open = [&](const std::vector<EncoderOption>& o) {
    tries.push_back(o);
    for (const EncoderOption& e : o)
      if (refused.count(e.name)) return false;
    return true;
  };
  std::vector<EncoderOption> kept;
  ASSERT_TRUE(exportdetail::OpenWithOptions(extras, try_open, kept));
  std::vector<std::string> names;
  for (const EncoderOption& e : kept) names.push_back(e.name);
  // Kept options stay in the order of the full list.
  EXPECT_EQ(names, (Names{"preset", "tune", "temporal-aq", "rc-lookahead", "b_ref_mode"}));
  // All, none, then one more each time.
  ASSERT_EQ(tries.size(), 9u);
  // Nine attempts are the full set, the bare open and one for each of the seven options. A refused
  // option is dropped before the next is added, so it can't spoil later tries.
  EXPECT_EQ(tries[0].size(), 7u);
  EXPECT_TRUE(tries[1].empty());
  EXPECT_EQ(tries[2].size(), 1u);
  // Holds because the last option, b_ref_mode, is accepted: the final successful open is the one
  // with exactly the kept set.
  EXPECT_EQ(tries.back(), kept);

  // All accepted: one try. Nothing opens: false.
  tries.clear();
  ASSERT_TRUE(exportdetail::OpenWithOptions(extras, [&](const auto& o) { tries.push_back(o); return true; }, kept));
  EXPECT_EQ(tries.size(), 1u);
  EXPECT_EQ(kept, extras);
  tries.clear();
  // If even the bare open fails, trying options one by one is pointless, so it stops after two
  // attempts.
  EXPECT_FALSE(exportdetail::OpenWithOptions(extras, [&](const auto& o) { tries.push_back(o); return false; }, kept));
  EXPECT_EQ(tries.size(), 2u);
  // The vector still held all seven options from the call before, so this also shows that a
  // failure clears it.
  EXPECT_TRUE(kept.empty());
  // No extras: one bare try.
  tries.clear();
  // With no extras the full set and the bare set are the same, and opening twice would gain
  // nothing.
  EXPECT_FALSE(exportdetail::OpenWithOptions({}, [&](const auto& o) { tries.push_back(o); return false; }, kept));
  EXPECT_EQ(tries.size(), 1u);
}

// The order of the tried list over a fake encoder table: build misses first,
// then attempts in candidate order.
TEST(MovieEncoderChoice, TriedListOverAFakeEncoderTable) {
  // A made-up FFmpeg: a name missing from in_build is reported as a build miss, and a name that is
  // in the build opens unless fails gives it a reason.
  struct Fake {
    std::set<std::string> in_build;
    std::map<std::string, std::string> fails;  // name -> reason
  };
  const struct {
    const char* what;
    ExportCodec codec;
    const char* chroma;
    Fake fake;
    // Null means no restriction. A list limits which candidates may be opened, as the last case of
    // this test shows.
    const Names* allowed;
    bool ok;
    const char* encoder;
    // The reasons gathered on the way, also filled when a later encoder opens. In the first row
    // h264_vaapi is the second candidate, yet its build miss stands ahead of the failed
    // h264_nvenc. The dnxhd row stays empty although an open was tried: with a single-encoder
    // codec that failure is reported through the error instead.
    Names tried;
    // The names handed to the open callback, in order. Comparing them proves that build misses are
    // not opened and that the search ends at the first success.
    Names opened;
  } cases[] = {
      {"nvenc fails, vaapi missing, qsv opens", ExportCodec::H264, "420",
       {{"h264_nvenc", "h264_qsv"}, {{"h264_nvenc", "cannot open (Operation not permitted)"}}}, nullptr, true,
       "h264_qsv",
       {"h264_vaapi: not in this FFmpeg build", "h264_nvenc: cannot open (Operation not permitted)"},
       {"h264_nvenc", "h264_qsv"}},
      {"every candidate fails", ExportCodec::H265, "420",
       {{"hevc_nvenc", "hevc_qsv"}, {{"hevc_nvenc", "cannot open (x)"}, {"hevc_qsv", "cannot open (y)"}}}, nullptr,
       false, "",
       {"hevc_vaapi: not in this FFmpeg build", "hevc_nvenc: cannot open (x)", "hevc_qsv: cannot open (y)"},
       {"hevc_nvenc", "hevc_qsv"}},
      {"only vaapi, 4:2:2", ExportCodec::H264, "422",
       {{"h264_vaapi"}, {{"h264_vaapi", "does not write 4:2:2"}}}, nullptr, false, "",
       {"h264_nvenc: not in this FFmpeg build", "h264_qsv: not in this FFmpeg build",
        "h264_vaapi: does not write 4:2:2"},
       {"h264_vaapi"}},
      {"prores missing", ExportCodec::ProresHq, "422", {{}, {}}, nullptr, false, "",
       {"prores_ks: not in this FFmpeg build"}, {}},
      {"dnxhd fails at once", ExportCodec::DnxhrHq, "422",
       {{"dnxhd"}, {{"dnxhd", "cannot open encoder dnxhd: Invalid argument"}}}, nullptr, false, "", {}, {"dnxhd"}},
      {"mjpeg opens", ExportCodec::Mjpeg, "444", {{"mjpeg"}, {}}, nullptr, true, "mjpeg", {}, {"mjpeg"}},
  };
  for (const auto& c : cases) {
    Names opened;
    const exportdetail::EncoderChoice got = exportdetail::ChooseMovieEncoder(
        c.codec, c.chroma, EncoderPlatform::Linux, c.allowed,
        [&](const std::string& n) { return c.fake.in_build.count(n) > 0; },
        [&](const std::string& n, std::string& why) {
          // Recorded before the outcome is known, so failed opens are in the list too.
          opened.push_back(n);
          const auto f = c.fake.fails.find(n);
          if (f == c.fake.fails.end()) return true;
          why = f->second;
          return false;
        });
    EXPECT_EQ(got.ok, c.ok) << c.what;
    EXPECT_EQ(got.encoder, c.encoder) << c.what;
    EXPECT_EQ(got.tried, c.tried) << c.what;
    EXPECT_EQ(opened, c.opened) << c.what;
    // The H.26x error must be built from the same tried list that the result returns. ProRes,
    // DNxHR and MJPEG have shorter texts, checked further down.
    if (!c.ok && exportdetail::IsH26x(c.codec)) {
      EXPECT_EQ(got.error, NoMovieEncoderMessage(c.codec, c.chroma, c.tried, EncoderPlatform::Linux)) << c.what;
    }
  }
  // The one-codec texts: a missing encoder names the codec, a failing one
  // keeps its own text.
  const auto none = [](const std::string&) { return false; };
  const auto never = [](const std::string&, std::string&) { return false; };
  EXPECT_EQ(exportdetail::ChooseMovieEncoder(ExportCodec::ProresHq, "422", EncoderPlatform::Linux, nullptr, none, never)
                .error,
            "No prores_hq encoder in this FFmpeg build");
  EXPECT_EQ(exportdetail::ChooseMovieEncoder(ExportCodec::DnxhrHq, "422", EncoderPlatform::Linux, nullptr,
                                             [](const std::string&) { return true; },
                                             [](const std::string&, std::string& why) {
                                               why = "cannot open encoder dnxhd: Invalid argument";
                                               return false;
                                             })
                .error,
            "cannot open encoder dnxhd: Invalid argument");
  // An allowed list naming no candidate: nothing is tried.
  const Names other = {"libx264"};
  // The allowed list names an encoder that is no H.264 candidate here.
  Names opened;
  const exportdetail::EncoderChoice got = exportdetail::ChooseMovieEncoder(
      ExportCodec::H264, "420", EncoderPlatform::Linux, &other,
      [](const std::string& n) { return n != "h264_vaapi"; },
      [&](const std::string& n, std::string&) {
        opened.push_back(n);
        return true;
      });
  EXPECT_FALSE(got.ok);
  EXPECT_TRUE(opened.empty());
  // NVENC and Quick Sync are in this build but not allowed, and they leave no entry. The VA-API
  // miss is still listed, so the build check looks at the candidates regardless of the allowed
  // list.
  EXPECT_EQ(got.tried, Names{"h264_vaapi: not in this FFmpeg build"});
}

// The texts are compared in full because users read them. For 4:2:2 the message names the chroma
// and adds H.264 in 4:2:0 as a way out.
TEST(MovieEncoderChoice, NoEncoderMessages) {
  EXPECT_EQ(NoMovieEncoderMessage(ExportCodec::H264, "422", {"h264_nvenc: does not write 4:2:2"},
                                  EncoderPlatform::Linux),
            "No H.264 encoder available for 4:2:2: Vestrel Review encodes H.264 with the GPU or the system, NVIDIA "
            "NVENC, VA-API or Intel Quick Sync (its FFmpeg is the LGPL build, without x264 or x265, and it ships no "
            "software H.264 encoder), and none of them could write it on this machine. Export ProRes or DNxHR in MOV "
            "instead, or H.264 in 4:2:0. Tried: h264_nvenc: does not write 4:2:2.");
  // An empty chroma and an empty tried list drop their parts of the sentence, and the encoder
  // families named are those of the platform passed in, not of the machine running the test.
  EXPECT_EQ(NoMovieEncoderMessage(ExportCodec::H265, "", {}, EncoderPlatform::Windows),
            "No HEVC (H.265) encoder available: Vestrel Review encodes HEVC (H.265) with the GPU or the system, "
            "NVIDIA NVENC, Intel Quick Sync, AMD AMF or Windows Media Foundation (its FFmpeg is the LGPL build, "
            "without x264 or x265, and it ships no software HEVC (H.265) encoder), and none of them could write it "
            "on this machine. Export ProRes or DNxHR in MOV instead.");
  // Reasons are joined with semicolons and closed with a full stop. 4:2:0 is not mentioned, since
  // offering it as an alternative makes no sense when it was what failed.
  const std::string two = NoMovieEncoderMessage(ExportCodec::H264, "420", {"a: x", "b: y"}, EncoderPlatform::Linux);
  EXPECT_NE(two.find("MOV instead. Tried: a: x; b: y."), std::string::npos) << two;
  EXPECT_EQ(two.find("4:2:0"), std::string::npos) << two;
  // Codecs outside H.26x get the short text, and the tried list is left out.
  EXPECT_EQ(NoMovieEncoderMessage(ExportCodec::Mjpeg, "444", {"ignored"}, EncoderPlatform::Linux),
            "No mjpeg encoder in this FFmpeg build");
  // A number outside the enum is worded as prores_hq, so the message still names a codec.
  EXPECT_EQ(NoMovieEncoderMessage(static_cast<ExportCodec>(40), "", {}, EncoderPlatform::Linux),
            "No prores_hq encoder in this FFmpeg build");
}

/*
 * Checks how facts about the machine and the build are gathered, cleaned of private detail and
 * presented. Callbacks and values in SystemInfoSources feed the collector, which fills a
 * SystemInfo, and rows, text and JSON are produced from that struct. The struct keeps raw values
 * together with the terms to hide, and the redaction shows in the output. One test registers its
 * sources globally and has to reset them at the end; the others work on local values.
 */
#include "app/core/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using system_info_detail::ShortenPaths;

TEST(SystemInfo, ScrubTable) {
  struct Case {
    std::string in;
    std::vector<std::string> terms;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"/home/alice/media/shot 010.mov opened", {}, "shot 010.mov opened"},
      {"(/tmp/x/)", {}, "(<path>)"},
      {"C:\\Users\\bob\\a.exr;", {}, "a.exr;"},
      {"and/or", {}, "and/or"},
      {"Alice's files", {"alice"}, "<redacted>'s files"},
      {"malice", {"alice"}, "malice"},
      {"bobby", {"bob", "bobby"}, "<redacted>"},
      {"10.0.0.1:8080", {}, "<ip>:8080"},
      {"v1.2.3.4", {}, "v<ip>"},
      {"1.2.3.4.5, 256.1.1.1, 911.2.3.4, 1.2.3", {}, "1.2.3.4.5, 256.1.1.1, 911.2.3.4, 1.2.3"},
      {"user a on host", {"a"}, "user a on host"},  // one-letter names stay
      {"x\t/tmp/y/z.exr", {}, "x z.exr"},          // the tab becomes a space first
      {"  HOST-7 at 192.168.001.010  ", {" host-7 "}, "<redacted> at <ip>"},
      {"\\\\server\\share\\clip.mov", {}, "clip.mov"},
      {"~/shots/a.mov and more", {}, "a.mov and more"},
      {"key=/opt/app/bin/tool", {}, "key=tool"},
      {std::string("bad \xff byte"), {}, "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemInfoScrub(c.in, c.terms), c.out) << c.in;
  }
  EXPECT_EQ(ShortenPaths("see /a/b/ then"), "see then");  // the path runs on past spaces
  // The blank does not end the first path, so both count as one run and only the text after the
  // last slash is left.
  EXPECT_EQ(ShortenPaths("/a/b /c"), "c");
  // A slash with nothing around it is not treated as a path.
  EXPECT_EQ(ShortenPaths("x /"), "x /");
  // The closing quote ends the path, while the blank before it is kept.
  EXPECT_EQ(ShortenPaths("\"/a/b.txt \""), "\"b.txt \"");
}

TEST(SystemInfo, SmallHelpers) {
  using system_info_detail::BuildDateFromCompilerText;
  // The compiler pads a one-digit day with a space, which has to become a zero.
  EXPECT_EQ(BuildDateFromCompilerText("Mar  5 2026"), "2026-03-05");
  EXPECT_EQ(BuildDateFromCompilerText("Dec 18 2026"), "2026-12-18");
  // Text that does not fit the pattern comes back unchanged: here an unknown month, then a year
  // with a letter, then a missing space.
  EXPECT_EQ(BuildDateFromCompilerText("Foo 18 2026"), "Foo 18 2026");
  EXPECT_EQ(BuildDateFromCompilerText("Dec 18 20x6"), "Dec 18 20x6");
  EXPECT_EQ(BuildDateFromCompilerText("Dec 182026"), "Dec 182026");
  // The number packs major, minor and micro as major << 16, minor << 8 and micro.
  EXPECT_EQ(FormatAvVersion((59u << 16) | (37u << 8) | 100u), "59.37.100");
  EXPECT_EQ(SystemInfoOrUnknown(" \t "), "unknown");
  // The presence flag decides first, so a version given for an absent component is ignored.
  EXPECT_EQ(SystemInfoComponentLabel({false, "1.0"}), "absent");
  EXPECT_EQ(SystemInfoComponentLabel({true, " "}), "present, version unknown");
  EXPECT_EQ(SystemInfoComponentLabel({true, " 2.4.5 "}), "2.4.5");
  EXPECT_EQ(system_info_detail::Trim("\v\f x \r\n"), "x");
  EXPECT_TRUE(system_info_detail::HasExtensionWord("GL_A GL_NVX_gpu_memory_info", "GL_NVX_gpu_memory_info"));
  // The name must match a whole word of the list; an extension that merely begins with it does not
  // count.
  EXPECT_FALSE(system_info_detail::HasExtensionWord("GL_NVX_gpu_memory_info2 X", "GL_NVX_gpu_memory_info"));
  // Blanks around the line and the enclosing quotes are removed.
  EXPECT_EQ(system_info_detail::OsReleasePrettyName("NAME=x\n  PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"  \n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(system_info_detail::OsReleasePrettyName("PRETTY_NAME='x'"), "x");
  // A single quote mark is no pair, so it is kept as the value. The first PRETTY_NAME line also
  // wins over the later one.
  EXPECT_EQ(system_info_detail::OsReleasePrettyName("PRETTY_NAME=\"\nPRETTY_NAME=y"), "\"");
}

TEST(SystemInfo, VideoMemoryQueries) {
  struct Case {
    const char* extensions;
    std::map<uint32_t, int32_t> answers;  // absent: the query raises a GL error
    int64_t mb;
    const char* source;
    bool free;
  };
  // The answers are in kilobytes: 8388608 / 1024 = 8192 MB. An answer of 0 counts as unknown, and
  // without a known extension the value is not used even though the query would answer. Only the
  // ATI figure is marked as free memory.
  const std::vector<Case> cases = {
      {"GL_X GL_NVX_gpu_memory_info", {{0x9047, 8388608}}, 8192, "GL_NVX_gpu_memory_info", false},
      {"GL_ATI_meminfo", {{0x87FC, 2097152}}, 2048, "GL_ATI_meminfo", true},
      // A failed NVIDIA query does not fall through to the other vendor's.
      {"GL_NVX_gpu_memory_info GL_ATI_meminfo", {{0x87FC, 2097152}}, -1, "", false},
      {"GL_NVX_gpu_memory_info", {{0x9047, 0}}, -1, "", false},
      {"GL_ARB_x", {{0x9047, 1024}}, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    SystemInfoSources gl;
    // Stands in for the OpenGL query; returning false plays the part of a GL error.
    gl.gl_get_integers = [&c](uint32_t pname, int32_t* v) {
      auto it = c.answers.find(pname);
      if (it == c.answers.end()) return false;
      v[0] = it->second;
      return true;
    };
    SystemInfo info;
    system_info_detail::ReadVram(gl, c.extensions, info);
    EXPECT_EQ(info.vram_mb, c.mb);
    EXPECT_EQ(info.vram_source, c.source);
    EXPECT_EQ(info.vram_free, c.free);
  }
}

// Fixed facts make the expected output the same on every machine. Video memory and the camera SDKs
// are left unset so that "unknown" and "absent" appear, and the blanks around the commit test the
// trimming.
SystemInfo Sample() {
  SystemInfo info;
  info.product = "Vestrel Review";
  info.version = "0.1.0";
  info.commit = " abc1234 ";
  info.tree_modified = true;
  info.build_date = "2026-12-18";
  info.compiler = "GCC 12.2.0";
  info.os = "Debian GNU/Linux 12 (bookworm)";
  info.os_version = "6.1.0-18-amd64";
  info.gpu_vendor = "Mesa";
  info.gpu_renderer = "llvmpipe (LLVM 15.0.6, 256 bits) on workstation-alice";
  info.gl_version = "4.5 (Core Profile) Mesa 22.3.6";
  info.cpu_cores = 8;
  // This is 16 * 1024^3 bytes, shown later as "16.0 GB".
  info.ram_bytes = 17179869184ULL;
  info.ffmpeg = "5.1.6-0+deb12u1";
  info.libavcodec = "59.37.100";
  info.libavformat = "59.27.100";
  info.libavutil = "57.28.100";
  info.ffmpeg_license = "GPL version 2 or later";
  info.ocio = {true, "2.1.2"};
  info.ocio_config = "/home/alice/ocio/studio/config.ocio";
  info.kevo = true;
  info.kevo_format = "1.0";
  info.openexr = {true, "3.1.5"};
  info.openimageio = {true, "2.4.7"};
  // One term contains the other. The longer one has to win, or "workstation-" would remain in
  // front of the redacted part.
  info.scrub_terms = {"alice", "workstation-alice"};
  return info;
}

TEST(SystemInfo, RowsTextAndReply) {
  const SystemInfo info = Sample();
  const std::vector<SystemInfoRow> rows = SystemInfoRows(info);
  // This must be an ASSERT because rows[23] is read below.
  ASSERT_EQ(rows.size(), 24u);
  std::map<std::string, std::string> by_key;
  // A key that is missing from the rows reads as an empty string later and so fails its
  // comparison.
  for (const SystemInfoRow& r : rows) by_key[r.key] = r.value;
  EXPECT_EQ(rows[0].key, "commit");
  EXPECT_EQ(rows[23].key, "arri_sdk");
  EXPECT_EQ(by_key["commit"], "abc1234 (modified)");
  EXPECT_EQ(by_key["gpu_renderer"], "llvmpipe (LLVM 15.0.6, 256 bits) on <redacted>");
  EXPECT_EQ(by_key["vram"], "unknown");
  EXPECT_EQ(by_key["cpu_cores"], "8");
  EXPECT_EQ(by_key["ram"], "16.0 GB");
  // Shortening to the file name also removes the user's folder from the output.
  EXPECT_EQ(by_key["ocio_config"], "config.ocio");
  EXPECT_EQ(by_key["kevo"], "compiled in, format 1.0");
  EXPECT_EQ(by_key["r3d_sdk"], "absent");

  const std::string text = SystemInfoText(info);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Vestrel Review 0.1.0");
  EXPECT_NE(text.find("\nCPU cores (logical): 8\n"), std::string::npos);
  // Searches the complete text, so a term that slips through in any row is caught.
  EXPECT_EQ(text.find("alice"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');

  EXPECT_EQ(SystemInfoVersionLines(info),
            (std::vector<std::string>{
                "FFmpeg: libavcodec 59.37.100, libavformat 59.27.100, libavutil 57.28.100",
                "OpenEXR 3.1.5, OpenImageIO 2.4.7", "KEVO: compiled in, format 1.0",
                "R3D SDK absent, BRAW SDK absent, ARRI SDK absent"}));
  // The display and the LUT name are left unset, which gives "unknown" and "no LUT loaded"
  // although the LUT switch is on.
  AboutColorState color;
  color.input_space = "ACEScg";
  color.view_lut_on = true;
  EXPECT_EQ(AboutColorLines(info, color),
            (std::vector<std::string>{"OCIO: 2.1.2, config: config.ocio",
                                      "Track A: input ACEScg, display unknown",
                                      "Display Transform (View LUT): on, no LUT loaded"}));

  const nlohmann::json j = SystemInfoJson(info);
  EXPECT_EQ(j["cmd"], "system-info");
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["product"], "Vestrel Review");
  EXPECT_EQ(j["commit"], "abc1234 (modified)");
  // Unknown memory becomes null in the JSON, not a number that a reader could take for a size.
  EXPECT_TRUE(j["vram_mb"].is_null());
  EXPECT_EQ(j["ram_bytes"], 17179869184ULL);
  EXPECT_EQ(j["tree_modified"], true);
  EXPECT_EQ(j["text"], text);

  SystemInfo bare;
  bare.vram_mb = 512;
  bare.vram_free = true;
  bare.vram_source = "GL_ATI_meminfo";
  // Without a commit the modified flag has nothing to refer to, so the reply says false and adds
  // no "(modified)".
  bare.tree_modified = true;
  const nlohmann::json b = SystemInfoJson(bare);
  EXPECT_EQ(b["product"], "Vestrel Review");
  EXPECT_EQ(b["version"], "unknown");
  EXPECT_EQ(b["commit"], "unknown");
  EXPECT_EQ(b["tree_modified"], false);
  EXPECT_EQ(b["vram_mb"], 512);
  EXPECT_EQ(b["vram"], "512 MB free (GL_ATI_meminfo)");
  EXPECT_EQ(b["cpu_cores"], "unknown");
  EXPECT_EQ(b["ram"], "unknown");
  EXPECT_EQ(b["kevo"], "not compiled in");
  EXPECT_EQ(b["ocio"], "absent");
}

TEST(SystemInfo, CollectFromSources) {
  const char* old_user = std::getenv("USER");
  // The text is copied before USER changes; afterwards the old pointer serves only as a "was set"
  // flag.
  const std::string keep_user = old_user ? old_user : "";
  ::setenv("USER", "reviewer-q", 1);
  SystemInfoSources s;
  s.version = "0.1.0";
  s.commit = "deadbee";
  s.gl_get_string = [](uint32_t name) -> std::string {
    switch (name) {
      case 0x1F00: return "Mesa";
      case 0x1F01: return "llvmpipe for reviewer-q";
      case 0x1F02: return "4.5 Mesa";
      case 0x1F03: return "GL_ARB_a GL_NVX_gpu_memory_info";
    }
    return "";
  };
  // More errors are pending than the collector may drop: 20 are on offer and it has to stop after
  // 16 reads. A GL that kept reporting errors would otherwise hold it in the loop.
  int errors_left = 20;
  int error_reads = 0;
  s.gl_get_error = [&] {
    ++error_reads;
    return errors_left-- > 0 ? 0x0500u : 0u;
  };
  s.gl_get_integers = [](uint32_t pname, int32_t* v) {
    // 4194304 KB / 1024 gives the 4096 MB expected below.
    v[0] = pname == 0x9047 ? 4194304 : 0;
    return true;
  };
  s.libavcodec_version = (59u << 16) | (37u << 8) | 100u;
  s.ocio_version = "2.1.2";
  s.ocio_config_label = [] { return std::string("Built-in"); };
  s.openexr_present = true;
  s.openexr_major = 3;
  s.openexr_minor = 1;
  s.openexr_patch = 5;
  s.openimageio_present = true;
  // The version is one decimal number: 2 * 10000 + 4 * 100 + 7 stands for 2.4.7.
  s.openimageio_version = 20407;
  s.account_names = [] { return std::vector<std::string>{"q@studio.example", ""}; };
  SetSystemInfoSources(s);
  const SystemInfo info = CollectSystemInfo();
  // The variable is put back before the checks begin, since only the collecting needs it.
  if (old_user) ::setenv("USER", keep_user.c_str(), 1);
  else ::unsetenv("USER");

  EXPECT_EQ(info.product, "Vestrel Review");
  EXPECT_EQ(info.commit, "deadbee");
  // The struct still holds the name in clear; the check on the rows further down shows it
  // redacted.
  EXPECT_EQ(info.gpu_renderer, "llvmpipe for reviewer-q");
  EXPECT_EQ(info.vram_mb, 4096);
  EXPECT_EQ(error_reads, 16) << "at most 16 pending errors are dropped";
  EXPECT_EQ(info.libavcodec, "59.37.100");
  // No version was supplied for this library, and the struct keeps that as an empty string.
  EXPECT_EQ(info.libavformat, "");
  EXPECT_TRUE(info.ocio.present);
  EXPECT_EQ(info.ocio_config, "Built-in");
  EXPECT_EQ(info.openexr.version, "3.1.5");
  EXPECT_EQ(info.openimageio.version, "2.4.7");
  EXPECT_FALSE(info.r3d_sdk.present);
  // These facts come from the real machine, so only their plausibility can be checked.
  EXPECT_GT(info.cpu_cores, 0);
  EXPECT_GT(info.ram_bytes, 0u);
  EXPECT_FALSE(info.os.empty());
  // Ten characters is the length of a date like 2026-12-18.
  EXPECT_EQ(info.build_date.size(), 10u);
  EXPECT_EQ(info.compiler.rfind("GCC ", 0) == 0 || info.compiler.rfind("Clang ", 0) == 0, true);
  bool has_user = false, has_mail = false;
  for (const std::string& t : info.scrub_terms) {
    has_user |= t == "reviewer-q";
    has_mail |= t == "q@studio.example";
  }
  EXPECT_TRUE(has_user);
  EXPECT_TRUE(has_mail);
  EXPECT_EQ(SystemInfoRows(info)[6].value, "llvmpipe for <redacted>");

  // Without OpenGL entry points every GPU fact is unknown.
  const SystemInfo no_gl = CollectSystemInfoFrom(SystemInfoSources{});
  EXPECT_TRUE(no_gl.gpu_vendor.empty());
  EXPECT_EQ(no_gl.vram_mb, -1);
  EXPECT_FALSE(no_gl.ocio.present);
  EXPECT_FALSE(no_gl.openexr.present);
  // The registered callbacks refer to local counters of this test, so they must be replaced before
  // it returns.
  SetSystemInfoSources(SystemInfoSources{});
}

TEST(SystemInfo, MutterPrimaryMonitor) {
  // The reply lists the monitors with their modes first, then the logical monitors with position,
  // scale, transform and primary flag. The second logical monitor is primary and names eDP-1, so
  // scale 1.25 and transform 1 come from there. The size is that of eDP-1's current mode, 1920 x
  // 1200, not its first one, 2560 x 1600.
  const std::string reply =
      "(uint32 7, [(('HDMI-1', 'DEL', 'U2720Q', '0x1'), [('3840x2160@60.000', 3840, 2160, 60.0, "
      "1.0, [1.0, 2.0], {'is-current': <true>, 'is-preferred': <true>}), ('1920x1080@60.000', "
      "1920, 1080, 60.0, 1.0, [1.0], {})], {'display-name': <'Dell 27'>}), (('eDP-1', 'BOE', "
      "'0x0a1c', '0x0'), [('2560x1600@165.000', 2560, 1600, 165.0, 1.5, [1.0, 1.25, 1.5], {}), "
      "('1920x1200@60.000', 1920, 1200, 60.0, 1.0, [1.0], {'is-current': <true>})], "
      "{'is-builtin': <true>})], [(0, 0, 2.0, uint32 0, false, [('HDMI-1', 'DEL', 'U2720Q', "
      "'0x1')], @a{sv} {}), (1920, 0, 1.25, uint32 1, true, [('eDP-1', 'BOE', '0x0a1c', "
      "'0x0')], @a{sv} {})], {'layout-mode': <uint32 2>})";
  const linux_display::MutterPrimary p = linux_display::ParseMutterPrimary(reply);
  EXPECT_DOUBLE_EQ(p.scale, 1.25);
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.height, 1200);
  EXPECT_EQ(p.transform, 1);

  // A reply that does not give a complete answer must leave zeros. In the third one, monitor A is
  // primary but has no current mode, and the parser must not run on into B and report 2 x 2.
  for (const std::string& bad : {std::string(""), std::string("(uint32 1, [], [], {})"),
                                // no current mode before the next monitor entry
                                std::string("[(('A', 'x'), [('1x1', 1, 1, {})]), (('B', 'y'), "
                                            "[('2x2', 2, 2, {'is-current': <true>})])], [(0, 0, "
                                            "1.0, uint32 0, true, [('A', 'x')])]")}) {
    const linux_display::MutterPrimary z = linux_display::ParseMutterPrimary(bad);
    EXPECT_EQ(z.width, 0) << bad;
    EXPECT_EQ(z.scale, 0) << bad;
  }
}

}  // namespace

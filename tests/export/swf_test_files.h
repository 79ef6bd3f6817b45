// Small Flash files and fake exporters written by the tests themselves: a
// vector SWF is a header and a few frame tags (FFmpeg cannot play it), and
// the fake exporter is a shell script that writes numbered PNGs where the
// real one does, into the folder it is given.
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace swftest {

// The stage rectangle in twips with `n` bits per value, padded to a byte.
inline std::vector<unsigned char> Rect(int n, std::int32_t xmin, std::int32_t xmax, std::int32_t ymin,
                                       std::int32_t ymax) {
  std::vector<int> bits;
  for (int i = 4; i >= 0; --i) bits.push_back((n >> i) & 1);
  for (std::int32_t v : {xmin, xmax, ymin, ymax})
    for (int i = n - 1; i >= 0; --i) bits.push_back((static_cast<std::uint32_t>(v) >> i) & 1);
  while (bits.size() % 8) bits.push_back(0);
  std::vector<unsigned char> out;
  for (size_t i = 0; i < bits.size(); i += 8) {
    unsigned char b = 0;
    for (size_t k = 0; k < 8; ++k) b = static_cast<unsigned char>((b << 1) | bits[i + k]);
    out.push_back(b);
  }
  return out;
}

// The bytes after the 8-byte signature and length: stage, rate (8.8, the
// fraction first), frame count and `frames` ShowFrame tags.
inline std::vector<unsigned char> Body(std::int32_t twips_w, std::int32_t twips_h, unsigned char rate_frac,
                                       unsigned char rate_int, std::uint16_t frames) {
  std::vector<unsigned char> b = Rect(15, 0, twips_w, 0, twips_h);
  b.push_back(rate_frac);
  b.push_back(rate_int);
  b.push_back(static_cast<unsigned char>(frames & 0xff));
  b.push_back(static_cast<unsigned char>(frames >> 8));
  // SetBackgroundColor, then one ShowFrame per frame, then End.
  const unsigned char bg[] = {0x43, 0x02, 0x20, 0x50, 0xa0};
  b.insert(b.end(), bg, bg + sizeof bg);
  for (int i = 0; i < frames; ++i) {
    b.push_back(0x40);
    b.push_back(0x00);
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

inline std::vector<unsigned char> WithSignature(const char* sig, const std::vector<unsigned char>& body,
                                                std::uint32_t length) {
  std::vector<unsigned char> out = {static_cast<unsigned char>(sig[0]), static_cast<unsigned char>(sig[1]),
                                    static_cast<unsigned char>(sig[2]), 10};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((length >> (8 * i)) & 0xff));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An uncompressed vector SWF: 550 x 400, 12 fps, `frames` frames.
inline std::vector<unsigned char> VectorSwf(std::uint16_t frames = 3) {
  const std::vector<unsigned char> body = Body(11000, 8000, 0x00, 0x0c, frames);
  return WithSignature("FWS", body, static_cast<std::uint32_t>(8 + body.size()));
}

// The same body zlib-compressed ("CWS").
inline std::vector<unsigned char> CompressedSwf(const std::vector<unsigned char>& body) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<unsigned char> z(size);
  compress(z.data(), &size, body.data(), static_cast<uLong>(body.size()));
  z.resize(size);
  return WithSignature("CWS", z, static_cast<std::uint32_t>(8 + body.size()));
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// An executable shell script with `body` after the interpreter line.
inline void WriteScript(const std::filesystem::path& p, const std::string& body) {
  std::filesystem::create_directories(p.parent_path());
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body;
  }
  ::chmod(p.c_str(), 0755);
}

// A fake exporter: appends its arguments, one per line, to `log` (a line
// "--" between runs), then copies `frames` (file paths) into the output
// folder ($2) as 1.png, 2.png... and exits with `status`. With `only_gl`
// it writes frames only when run with "-g gl".
inline void WriteFakeExporter(const std::filesystem::path& p, const std::filesystem::path& log,
                              const std::vector<std::filesystem::path>& frames, int status = 0,
                              bool only_gl = false) {
  std::string body = "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + Quote(log.string()) + "; done\n";
  body += "echo -- >> " + Quote(log.string()) + "\n";
  std::string copy;
  for (size_t i = 0; i < frames.size(); ++i)
    copy += "/bin/cp " + Quote(frames[i].string()) + " \"$2/" + std::to_string(i + 1) + ".png\"\n";
  if (only_gl)
    body += "case \" $* \" in *\" -g gl \"*)\n" + copy + ";; esac\n";
  else
    body += copy;
  body += "exit " + std::to_string(status) + "\n";
  WriteScript(p, body);
}

// The runs a fake exporter logged: each run's arguments.
inline std::vector<std::vector<std::string>> ExporterRuns(const std::filesystem::path& log) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(log);
  std::string line;
  std::vector<std::string> run;
  while (std::getline(in, line)) {
    if (line == "--") {
      runs.push_back(run);
      run.clear();
    } else {
      run.push_back(line);
    }
  }
  return runs;
}

}  // namespace swftest

/*
 * Derives the values that identify cached sources and converts them to and from text. Both file
 * hashers feed their reads into one FNV-1a routine whose state is handed from call to call, so the
 * chunks of a file hash like one continuous run of bytes; one hasher stops at a bounded sample,
 * the other reads to end of file. The hex and date parsers check the shape of a text before
 * computing, and write their output only on success. No state is kept between calls.
 */
#include "media/compression_cache_entry.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kFnv64Prime = 0x100000001b3ull;
constexpr std::size_t kBlock = 4096;
// One header block plus sixteen spread blocks make 17 * 4096 = 69632 bytes, so up to this size
// sampling would read no less than the whole file.
constexpr std::uint64_t kWholeFileLimit = 17 * kBlock;
constexpr std::size_t kBuffer = 65536;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The caller must have checked that s holds 16 lowercase hex digits from this position: digits are
// told from letters only by comparing with '9', and the range is not tested.
std::uint64_t HexValue(const std::string& s, std::size_t from) {
  std::uint64_t v = 0;
  for (std::size_t i = from; i < from + 16; ++i) v = (v << 4) | std::uint64_t(s[i] <= '9' ? s[i] - '0' : s[i] - 'a' + 10);
  return v;
}

// Reads exactly `n` bytes at `offset`, retrying interrupted and partial reads.
bool ReadFull(int fd, unsigned char* buf, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buf + got, n - got, off_t(offset + got));
    if (r < 0 && errno == EINTR) continue;
    // Zero means end of file before n bytes arrived; it fails like a real error, so callers do not
    // hash a partly filled buffer.
    if (r <= 0) return false;
    got += std::size_t(r);
  }
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Generic(const std::string& p) { return std::filesystem::path(p).generic_string(); }

// Hinnant's days_from_civil.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day last, so one formula gives the month offsets.
  // For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080
  // - 719468 gives day 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Subtracting 146096 first makes the truncating division round down for negative z, which keeps
  // doe within 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = std::int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

// Hashing can be done in pieces: start with kFnv64OffsetBasis and pass each result to the next
// call. The cut points do not affect the digest, and a size of 0 returns the state unchanged.
std::uint64_t CompressionCacheFnv1a64(const void* data, std::size_t size, std::uint64_t state) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    state ^= p[i];
    state *= kFnv64Prime;
  }
  return state;
}

std::string CompressionCacheFingerprint::ToHex() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx-%016llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(hash));
  return buf;
}

bool CompressionCacheFingerprint::FromHex(const std::string& text, CompressionCacheFingerprint& out) {
  if (text.size() != 33 || text[16] != '-') return false;
  for (std::size_t i = 0; i < 33; ++i)
    if (i != 16 && !IsLowerHex(text[i])) return false;
  const std::uint64_t h = HexValue(text, 17);
  // ComputeCompressionCacheFingerprint does not produce hash 0, which stands for no fingerprint,
  // so such a text is refused and out stays as it was.
  if (h == 0) return false;
  out.size = HexValue(text, 0);
  out.hash = h;
  return true;
}

bool ComputeCompressionCacheFingerprint(const std::string& path, CompressionCacheFingerprint& out,
                                        std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = "cannot stat " + Generic(path) + ": " + std::strerror(errno);
    return false;
  }
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    if (error) *error = "cannot open " + Generic(path);
    return false;
  }
  const std::uint64_t size = std::uint64_t(st.st_size);
  unsigned char size_bytes[8];
  // Shifting out the low byte first keeps the digest independent of the machine's byte order.
  for (int i = 0; i < 8; ++i) size_bytes[i] = static_cast<unsigned char>(size >> (8 * i));
  std::uint64_t h = CompressionCacheFnv1a64(size_bytes, 8, kFnv64OffsetBasis);
  std::vector<unsigned char> buf(kBuffer, 0);
  const auto short_read = [&] {
    if (error) *error = "short read in " + Generic(path) + " (file changed while being read?)";
    return false;
  };
  if (size <= kWholeFileLimit) {
    for (std::uint64_t off = 0; off < size;) {
      // At most two rounds: 69632 bytes are one full buffer of 65536 and 4096 more. An empty file
      // takes none and is identified by its hashed size alone.
      const std::size_t n = std::size_t(std::min<std::uint64_t>(size - off, kBuffer));
      if (!ReadFull(f.fd, buf.data(), n, off)) return short_read();
      h = CompressionCacheFnv1a64(buf.data(), n, h);
      off += n;
    }
  } else {
    if (!ReadFull(f.fd, buf.data(), kBlock, 0)) return short_read();
    h = CompressionCacheFnv1a64(buf.data(), kBlock, h);
    for (std::uint64_t i = 0; i < 16; ++i) {
      // The first of these blocks starts right after the header, at 4096, and the last (i = 15) at
      // size - 4096, so it ends exactly at the end of the file. Multiplying before dividing by 15
      // makes that last offset exact.
      const std::uint64_t off = kBlock + i * (size - 2 * kBlock) / 15;
      if (!ReadFull(f.fd, buf.data(), kBlock, off)) return short_read();
      h = CompressionCacheFnv1a64(buf.data(), kBlock, h);
    }
  }
  out.size = size;
  // A digest that comes out as 0 is stored as 1, because 0 is reserved.
  out.hash = h == 0 ? 1 : h;
  return true;
}

// Unlike the sampled fingerprint, this neither mixes in the size nor replaces a digest of 0, so
// the two are not comparable even for a small file read whole. An empty file yields
// kFnv64OffsetBasis.
bool ComputeCompressionCacheContentHash(const std::string& path, std::uint64_t& out, std::string* error) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    if (error) *error = "cannot open " + Generic(path) + ": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> buf(kBuffer);
  std::uint64_t h = kFnv64OffsetBasis;
  for (;;) {
    const ssize_t r = ::read(f.fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      if (error) *error = "cannot read " + Generic(path) + ": " + std::strerror(errno);
      return false;
    }
    if (r == 0) break;
    h = CompressionCacheFnv1a64(buf.data(), std::size_t(r), h);
  }
  out = h;
  return true;
}

std::string CompressionCacheFormat::Key() const { return codec + "-q" + std::to_string(quality) + "@" + encoder; }

std::string CompressionCacheFormat::CopyExtension() const { return codec == "kevo" ? "kvfx" : "exr"; }

namespace CompressionCacheDetail {

std::uint64_t CacheEntry::Bytes() const {
  std::uint64_t sum = 0;
  for (const auto& [fp, c] : copies) sum += c.bytes;
  return sum;
}

std::set<std::string> CacheEntry::ReferencedFingerprints() const {
  std::set<std::string> out;
  for (const SeenPath& p : paths)
    for (const auto& [n, f] : p.frames) out.insert(f.fp);
  return out;
}

bool ParseUtcDate(const std::string& t, SystemTime& out) {
  const std::size_t n = t.size();
  // The accepted lengths are the date alone, then with hh:mm, hh:mmZ, hh:mm:ss and hh:mm:ssZ.
  // Testing them first keeps the fixed positions read below within the text.
  if (n != 10 && n != 16 && n != 17 && n != 19 && n != 20) return false;
  const auto digits = [&](std::size_t from, std::size_t count, int& v) {
    v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(0, 4, y) || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' || !digits(8, 2, d)) return false;
  if (n > 10) {
    if (t[10] != 'T' && t[10] != ' ') return false;
    if (!digits(11, 2, h) || t[13] != ':' || !digits(14, 2, mi)) return false;
    if (n == 17 && t[16] != 'Z') return false;
    if (n >= 19) {
      if (t[16] != ':' || !digits(17, 2, s)) return false;
      if (n == 20 && t[19] != 'Z') return false;
    }
  }
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  if (h > 23 || mi > 59 || s > 59) return false;
  const std::int64_t secs = DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
  out = SystemTime(std::chrono::nanoseconds(secs * 1000000000ll));
  return true;
}

std::string FormatUtc(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t sod = unix_seconds % 86400;
  // Division truncates toward zero, so times before 1970 borrow a day: -1 gives days 0 and sod -1,
  // which become -1 and 86399, printed as 1969-12-31T23:59:59Z.
  if (sod < 0) {
    sod += 86400;
    --days;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d, int(sod / 3600),
                int(sod / 60 % 60), int(sod % 60));
  return buf;
}

std::int64_t FileTimeNs(const std::filesystem::file_time_type& t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The two clocks differ by a fixed offset, so converting by it equals reading
// both clocks at the call, without their drift between the two reads.
SystemTime FileTimeToSystem(std::int64_t file_ns) {
  return SystemTime(std::chrono::nanoseconds(file_ns + kFileClockEpochOffsetNs));
}

std::int64_t SystemToFileTime(SystemTime t) { return t.time_since_epoch().count() - kFileClockEpochOffsetNs; }

bool IsEntryId(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!IsLowerHex(c)) return false;
  return true;
}

}  // namespace CompressionCacheDetail

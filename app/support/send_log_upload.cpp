/*
 * Builds the multipart support upload, sends it and turns the answer into a SendResult.
 * SendUnguarded measures the files, shortens the logs if the total passes kBudgetBytes, reads
 * them, has BuildParts assemble the form and passes each response to Interpret. Network trouble
 * and HTTP errors come back as states, while exceptions are left to the caller. The URL helpers
 * decide whether an override of the endpoint is accepted.
 */
#include "app/support/send_log_upload.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>

#include "app/core/text.h"

namespace RelayAccount {

// Returns the lower-cased scheme and authority, port included, or empty for anything but http and
// https.
std::string UrlOrigin(const std::string& url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string::npos) return std::string();
  std::string scheme = url.substr(0, sep);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return std::string();
  const std::size_t end = url.find_first_of("/?#", sep + 3);
  std::string authority = url.substr(sep + 3, end == std::string::npos ? std::string::npos : end - sep - 3);
  // With user information before an '@', the text after the scheme is not the host, and
  // LoopbackUrl would judge the wrong part.
  if (authority.empty() || authority.find('@') != std::string::npos) return std::string();
  for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme + "://" + authority;
}

bool LoopbackUrl(const std::string& url) {
  const std::string origin = UrlOrigin(url);
  if (origin.empty()) return false;
  std::string host = origin.substr(origin.find("://") + 3);
  // The bracketed IPv6 form contains colons itself, so it is handled before the port is cut at the
  // first colon. Only a port may follow the bracket.
  if (host.rfind("[::1]", 0) == 0) {
    const std::string rest = host.substr(5);
    return rest.empty() || rest[0] == ':';
  }
  const std::size_t colon = host.find(':');
  if (colon != std::string::npos) host = host.substr(0, colon);
  if (host == "localhost") return true;
  // The prefix alone is not enough, since a DNS name can begin with "127." too. Only digits and
  // exactly three dots pass.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace RelayAccount

namespace SendLog {

namespace {

// Measured anew at sending, because a log can grow after CollectFiles stored its size. A file that
// is gone counts as 0.
std::uint64_t CurrentSize(const std::string& path) {
  std::uint64_t n = 0;
  return FileSize(path, &n) ? n : 0;
}

}  // namespace

// The state is the index into the words, so a new state needs its word at the same position and a
// higher upper bound.
const char* StateWord(int state) {
  static const char* const kWords[] = {"idle",         "sending",     "sent",         "too_large",    "rate_limited",
                                       "storage_full", "unauthorized", "refused",     "server_error", "offline"};
  return state >= 1 && state <= 9 ? kWords[state] : "idle";
}

// Free text is sanitized because dump() throws on invalid UTF-8. An empty session_id is left out,
// while an empty locale becomes "und".
std::string MetaJson(const Meta& m) {
  nlohmann::json j = nlohmann::json::object();
  j["build"] = Utf8Sanitize(m.build);
  j["locale"] = Utf8Sanitize(m.locale.empty() ? "und" : m.locale);
  j["os"] = Utf8Sanitize(m.os);
  j["platform"] = Utf8Sanitize(m.platform);
  j["reason"] = m.reason == Reason::Crash ? "crash" : "manual";
  if (!m.session_id.empty()) j["session_id"] = Utf8Sanitize(m.session_id);
  j["version"] = Utf8Sanitize(m.version);
  return j.dump();
}

// Turns a POSIX locale name into a language tag: "en_US.UTF-8" loses everything from the dot and
// becomes "en-US". "C.UTF-8" is reduced to "C" and so gives "und".
std::string NormalizeLocale(const std::string& text) {
  std::string s = text.substr(0, text.find_first_of(".@"));
  std::string out;
  for (char c : s) {
    if (c == '_') c = '-';
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) out += c;
    else if (c == '-') out += c;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.empty() || out == "C" || out == "POSIX") return "und";
  return out.substr(0, 35);
}

std::string CutNote(const std::string& note) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < note.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut falls on
    // the first byte of the character over the limit, so no character is split.
    if ((static_cast<unsigned char>(note[i]) & 0xC0) != 0x80 && ++chars > kNoteChars) return note.substr(0, i);
  }
  return note;
}

// The file's kind becomes the part's name. Cutting the note again does no harm: a note already
// within the limit is returned as it is.
std::vector<HttpFormPart> BuildParts(const Meta& meta, const std::vector<std::pair<FileItem, std::string>>& files,
                                     const std::string& note) {
  std::vector<HttpFormPart> parts;
  parts.push_back({"meta", "", "application/json", MetaJson(meta)});
  for (const auto& [item, content] : files) {
    const bool text = item.kind == "log" || item.kind == "log1";
    parts.push_back({item.kind, item.name, text ? "text/plain" : "application/octet-stream", content});
  }
  const std::string cut = CutNote(note);
  if (!cut.empty()) parts.push_back({"note", "", "text/plain; charset=utf-8", cut});
  return parts;
}

std::unique_ptr<ITransport> RealTransport(const HttpTransportConfig& config, std::string* error) {
  return MakeHttpTransport(config, error);
}

SendResult Interpret(const HttpResponse& r) {
  SendResult out;
  out.http_status = r.status;
  out.retry_after_s = -1;
  // Status 0 means that no HTTP response arrived.
  if (r.status == 0) {
    out.state = kOffline;
    out.error = r.error_kind.empty() ? "network" : r.error_kind;
    return out;
  }
  // With exceptions off, a body that is not JSON gives a discarded value, which fails is_object,
  // and the status alone decides.
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  if (body.is_object()) {
    const auto err = body.find("error");
    if (err != body.end() && err->is_string()) out.error = err->get<std::string>().substr(0, 64);
    const auto id = body.find("id");
    if (r.status == 201 && id != body.end() && id->is_string()) {
      const std::string v = id->get<std::string>();
      // The ID is shown to the user, so it is kept only if it is "VR-" followed by 1 to 29 ASCII
      // letters or digits. Otherwise the report still counts as sent, without an ID.
      bool ok = v.size() >= 4 && v.size() <= 32 && v.rfind("VR-", 0) == 0;
      for (std::size_t i = 3; ok && i < v.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        ok = c < 128 && std::isalnum(c);
      }
      if (ok) out.report_id = v;
    }
  }
  const int s = r.status;
  if (s == 200 || s == 201) {
    out.state = kSent;
  } else if (s == 413) {
    out.state = kTooLarge;
    if (out.error.empty()) out.error = "too_large";
  } else if (s == 429) {
    out.state = kRateLimited;
    std::string v;
    for (char c : r.Header("Retry-After")) {
      if (!std::isspace(static_cast<unsigned char>(c))) v += c;
    }
    // Only the form in seconds is understood. Nine digits at most keep stoll from overflowing; an
    // HTTP date leaves -1, which the user reads as "later".
    bool digits = !v.empty() && v.size() <= 9;
    for (char c : v) digits = digits && c >= '0' && c <= '9';
    if (digits) out.retry_after_s = std::stoll(v);
  } else if (s == 507) {
    out.state = kStorageFull;
  } else if (s == 401) {
    out.state = kUnauthorized;
  } else if (s < 500) {
    // Takes whatever is left below 500, redirects and other 2xx codes included. That is why 401,
    // 413 and 429 are tested earlier, as 507 is before the server errors.
    out.state = kRefused;
  } else {
    out.state = kServerError;
  }
  if (s != 201) out.report_id.clear();
  return out;
}

SendResult SendUnguarded(const Job& job, const TransportFactory& factory) {
  SendResult result;
  result.files = job.files.size();
  const std::string meta = MetaJson(job.meta);
  const std::string note = CutNote(job.note);
  std::vector<std::uint64_t> sizes;
  std::uint64_t sum = 0, crash_sizes = 0;
  for (const FileItem& f : job.files) {
    sizes.push_back(CurrentSize(f.path));
    sum += sizes.back();
    if (f.kind != "log" && f.kind != "log1") crash_sizes += sizes.back();
  }
  // Counts the meta part and, if there is one, the note. Each part is charged 512 bytes on top of
  // its data.
  const std::uint64_t others = 1 + (note.empty() ? 0 : 1);
  const std::uint64_t per_part = 512 * (job.files.size() + others);
  const std::uint64_t estimate = 64 + per_part + meta.size() + note.size() + sum;
  result.bytes = estimate;

  std::vector<std::uint64_t> share = sizes;
  if (estimate > kBudgetBytes) {
    const std::uint64_t fixed = per_part + meta.size() + note.size() + crash_sizes;
    // What cannot be shortened is checked first. It also keeps the unsigned subtraction below from
    // wrapping around.
    if (fixed + 65600 > kBudgetBytes) {
      result.state = kTooLarge;
      result.error = "too_large";
      return result;
    }
    std::uint64_t budget = kBudgetBytes - 65600 - fixed;
    // The current log is served before the rotated one. With 100 bytes of budget, a log of 70 and
    // a log1 of 50, the log stays whole and log1 gets 30, losing its first 20.
    for (const char* kind : {"log", "log1"}) {
      for (std::size_t i = 0; i < job.files.size(); ++i) {
        if (job.files[i].kind != kind) continue;
        share[i] = std::min(sizes[i], budget);
        budget -= share[i];
      }
    }
  }

  std::vector<std::pair<FileItem, std::string>> contents;
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const FileItem& f = job.files[i];
    std::string bytes;
    if (share[i] == sizes[i]) {
      // A failed read is not fatal: the part goes out empty. Bytes added since the size was taken
      // are not sent.
      ReadFileRange(f.path, 0, sizes[i], &bytes);
    } else if (f.kind == "log1" && share[i] == 0) {
      result.left_out_bytes += sizes[i];
      continue;
    } else {
      // The end of the file is kept because the newest lines are there, and a first line tells the
      // reader how much is missing.
      const std::uint64_t left_out = sizes[i] - share[i];
      ReadFileRange(f.path, left_out, share[i], &bytes);
      bytes = "[SendLog] the first " + std::to_string(left_out) +
              " bytes of this file were left out: 20 MB at most in all\n" + bytes;
      result.left_out_bytes += left_out;
    }
    contents.emplace_back(f, std::move(bytes));
  }

  HttpRequest req;
  req.method = "POST";
  req.form_parts = BuildParts(job.meta, contents, job.note);
  // Replaces the estimate with the size of the parts really built, since files may have been cut,
  // dropped or read short.
  std::uint64_t bytes = 64;
  for (const HttpFormPart& p : req.form_parts) bytes += 512 + p.data.size();
  result.bytes = bytes;

  const HttpBaseUrl base = ParseBaseUrl(job.url);
  if (!base.ok) {
    result.state = kOffline;
    result.error = "not an http:// or https:// URL";
    return result;
  }
  const std::size_t sep = job.url.find("://");
  // The request takes everything from the first slash after the host, or "/" if there is none; the
  // origin goes into config.
  const std::size_t slash = job.url.find('/', sep + 3);
  req.url = slash == std::string::npos ? "/" : job.url.substr(slash);
  HttpTransportConfig config;
  config.site_url = base.Origin();
  std::string host = base.host;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A loopback host is set to "direct"; for other hosts the proxy field stays empty.
  config.proxy = host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0 ? "direct" : "";
  config.connect_timeout_s = 10;
  config.read_timeout_s = 60;
  config.write_timeout_s = 60;
  std::string error;
  const std::unique_ptr<ITransport> transport = factory ? factory(config, &error) : nullptr;
  if (!transport) {
    result.state = kOffline;
    result.error = error.empty() ? "no transport" : error;
    return result;
  }
  if (!job.bearer.empty()) req.headers.emplace_back("Authorization", "Bearer " + job.bearer);
  SendResult answer = Interpret(transport->Send(req));
  int attempts = 1;
  // A refused bearer gets one more try without it. Authorization is the only header added here, so
  // clearing the list removes nothing else. The second answer replaces the first.
  if (!job.bearer.empty() && answer.state == kUnauthorized) {
    req.headers.clear();
    answer = Interpret(transport->Send(req));
    attempts = 2;
  }
  // Interpret starts from a fresh SendResult, so the counts gathered before sending have to be
  // copied over.
  answer.attempts = attempts;
  answer.bytes = result.bytes;
  answer.files = result.files;
  answer.left_out_bytes = result.left_out_bytes;
  return answer;
}

// The environment variable is honoured only for a loopback URL; any other value is ignored and the
// fixed endpoint is used.
std::string EndpointUrl() {
  const char* env = std::getenv("VESTREL_SEND_LOG_URL");
  if (env && *env && RelayAccount::LoopbackUrl(env)) return env;
  return "https://relay.vestrel-review.com/api/v1/support/logs";
}

}  // namespace SendLog

// The argument is unnamed and has no effect on the result.
std::string SendLogStationToken(const std::string&) {
  // No online-review account exists in this build yet: uploads go without a
  // bearer. Once it does, the token goes only to the relay's own origin.
  return std::string();
}

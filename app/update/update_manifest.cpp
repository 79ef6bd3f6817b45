/*
 * Fetches a JSON manifest, compares the version in one platform block with this build's, and for a
 * newer one also fetches the release notes. Checker::Start runs RunCheck on a detached thread;
 * RunCheck reaches the network through the fetch function it is given, passes the body to
 * ReadManifest and builds a snapshot. That snapshot replaces the shared one under a mutex and
 * raises the generation, by which Checker::Read tells a polling caller whether there is something
 * new to copy.
 */
#include "app/update/update_manifest.h"

#include <nlohmann/json.hpp>

#include <thread>
#include <utility>

#include "app/core/http_transport.h"
#include "app/core/thread_names.h"
#include "ui/shell/third_party_notices.h"

UpdateCheck::Checker g_update_checker;

namespace UpdateCheck {

namespace {

using nlohmann::json;

// A missing key and a value of another type both give an empty string, so optional fields never
// throw.
std::string StringAt(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Statuses 1 to 3 name the first check that failed, and RunCheck goes on only with 0. A block
// needs a valid version; the other fields may be absent.
ManifestResult ReadManifest(const std::string& text, const std::string& key) {
  ManifestResult r;
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so takes
  // the same exit as a wrong top-level type.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) {
    r.status = 1;
    r.error = "the manifest is not a JSON object";
    return r;
  }
  const auto block = doc.find(key);
  if (block == doc.end() || !block->is_object()) {
    r.status = 2;
    r.error = "the manifest has no " + Quoted(key) + " block";
    return r;
  }
  const json& b = *block;
  const std::string version = StringAt(b, "version");
  if (!ParseVersion(version)) {
    r.status = 3;
    r.error = "the " + Quoted(key) + " block has no valid version";
    return r;
  }
  ManifestEntry& e = r.entry;
  e.version = version;
  e.date = StringAt(b, "date");
  e.url = StringAt(b, "url");
  e.sha256 = StringAt(b, "sha256");
  e.notes_url = StringAt(b, "notes_url");
  // The block's own value wins over the one shared by the whole manifest.
  if (e.notes_url.empty()) e.notes_url = StringAt(doc, "notes_url");
  e.public_version = StringAt(b, "public_version");
  if (e.public_version.empty()) e.public_version = StringAt(doc, "public_version");
  // A malformed value is dropped without failing the manifest. The shared value is not tried again
  // at this point, only when the block had none.
  if (!IsPublicVersion(e.public_version)) e.public_version.clear();
  const auto size = b.find("size");
  // A negative, fractional or quoted size is ignored and leaves the entry's default.
  if (size != b.end() && size->is_number_unsigned()) e.size = size->get<std::uint64_t>();
  return r;
}

FetchResult FetchWithHttpTransport(const std::string& url, const std::string& user_agent, int timeout_s,
                                   std::size_t max_bytes) {
  FetchResult out;
  const UrlParts parts = SplitUrl(url);
  if (!parts.ok) {
    out.error = "not an http:// or https:// URL";
    return out;
  }
  HttpTransportConfig config;
  config.site_url = parts.origin;
  config.proxy = IsLoopbackHost(parts.base.host) ? "direct" : "";
  config.connect_timeout_s = config.read_timeout_s = config.write_timeout_s = timeout_s;
  std::string error;
  const std::unique_ptr<ITransport> transport = MakeHttpTransport(config, &error);
  if (!transport) {
    out.error = error;
    return out;
  }
  int status = 0;
  bool over = false;
  std::string body;
  HttpRequest req;
  req.method = "GET";
  req.url = parts.target;
  req.headers = {{"User-Agent", user_agent}};
  // Streamed, so an answer other than 200 is not read and a long body is
  // given up as soon as it is too long.
  req.on_response = [&status](int32_t s, const HttpHeaders&) {
    status = s;
    return s == 200;
  };
  req.on_data = [&](const char* data, std::size_t size) {
    // Keeps one byte more than allowed, so the length alone shows that the body was too long. With
    // a limit of 10 and 8 bytes stored, a block of 5 adds 3, giving 11, and the transfer stops.
    const std::size_t room = max_bytes + 1 - body.size();
    body.append(data, std::min(size, room));
    if (body.size() > max_bytes) {
      over = true;
      return false;
    }
    return true;
  };
  const HttpResponse resp = transport->Send(req);
  // A body that is too long is returned as a 200 without an error, even if stopping the transfer
  // produced one. The caller decides by length: RunCheck rejects such a manifest, while SetNotes
  // shortens the notes.
  if (over || (status == 200 && resp.error.empty() && resp.error_kind.empty())) {
    out.status = 200;
    out.body = std::move(body);
    return out;
  }
  // The callback itself stops an answer other than 200, so the HTTP status is reported rather than
  // the transport error that may follow from it.
  if (status != 0 && status != 200) {
    out.status = status;
    out.error = "HTTP " + std::to_string(status);
    return out;
  }
  // Reached when no status arrived or when a 200 broke off midway; both count as network errors,
  // and the partial body is dropped.
  out.status = 0;
  out.error = resp.error_kind.empty() ? "network" : resp.error_kind;
  if (!resp.error.empty()) out.error += ": " + resp.error;
  return out;
}

const char* PhaseWord(int phase) {
  switch (phase) {
    case kIdle: return "idle";
    case kOff: return "off";
    case kRunning: return "running";
    case kUpToDate: return "up_to_date";
    case kAvailable: return "available";
    case kFailed: return "failed";
  }
  return "idle";
}

void SetNotes(CheckSnapshot& s, const std::string& body) {
  s.notes_bytes = body.size();
  if (body.size() <= kNotesShownBytes) {
    s.notes_text = NoticesDisplayText(body);
  } else {
    // Steps back over UTF-8 continuation bytes so that no character is split. If the cut falls on
    // the second byte of C3 A9, it moves to C3 and the whole character is left out.
    std::size_t cut = kNotesShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
    s.notes_text = NoticesDisplayText(body.substr(0, cut)) +
                   "\n\n(The release notes are longer than 64 KiB: the rest is on the download page.)";
    s.notes_cut = true;
  }
  s.notes_state = 1;
}

// Makes one fetch for the manifest and at most one for the notes, blocking on each, so it belongs
// on a worker thread.
CheckSnapshot RunCheck(const CheckPlan& plan, const FetchFn& fetch) {
  CheckSnapshot s;
  s.manifest_url = plan.manifest_url;
  const FetchResult got = fetch(plan.manifest_url, kManifestMaxBytes);
  if (!got.error.empty()) {
    s.phase = kFailed;
    s.error = got.error;
    return s;
  }
  if (got.body.size() > kManifestMaxBytes) {
    s.phase = kFailed;
    s.error = "the manifest is larger than " + std::to_string(kManifestMaxBytes) + " bytes";
    return s;
  }
  const ManifestResult m = ReadManifest(got.body, plan.platform_key);
  if (m.status != 0) {
    s.phase = kFailed;
    s.error = m.error;
    return s;
  }
  s.entry = m.entry;
  s.latest = m.entry.version;
  const auto latest = ParseVersion(s.latest), mine = ParseVersion(plan.this_version);
  // An equal or older version counts as up to date, and so does a version of this build that
  // cannot be parsed: without a comparison no update is offered.
  if (!latest || !mine || !IsNewer(*latest, *mine)) {
    s.phase = kUpToDate;
    return s;
  }
  s.phase = kAvailable;
  s.shown_version = m.entry.public_version;
  if (!plan.set_aside_version.empty()) {
    const auto aside = ParseVersion(plan.set_aside_version);
    // A version set aside is still reported as available, but its notes are not fetched. With
    // 1.0.7 set aside, 1.0.7 returns here and 1.0.8 goes on.
    if (!aside || !IsNewer(*latest, *aside)) return s;
  }
  const std::string& notes = m.entry.notes_url;
  std::string notes_url;
  if (notes.empty()) {
    s.notes_state = 2;
    return s;
  }
  // Anything but a path from the root must share the manifest's origin. "//host/x" starts with a
  // slash yet names a host, so it is checked like a full URL, while "/notes.txt" is joined to the
  // manifest's origin.
  if (notes[0] != '/' || notes.rfind("//", 0) == 0) {
    if (!SameOrigin(notes, plan.manifest_url)) {
      s.notes_state = 2;
      return s;
    }
    notes_url = notes;
  } else {
    const UrlParts base = SplitUrl(plan.manifest_url);
    if (!base.ok) {
      s.notes_state = 2;
      return s;
    }
    notes_url = base.origin + notes;
  }
  const FetchResult body = fetch(notes_url, kNotesReadBytes);
  // Missing notes do not turn the check into a failure; the phase stays available.
  if (!body.error.empty()) {
    s.notes_state = 2;
    return s;
  }
  SetNotes(s, body.body);
  return s;
}

std::string LogLine(const CheckSnapshot& s, Policy policy, const std::string& build) {
  // The policy is tested first, because without a check the snapshot has nothing to report.
  if (policy != Policy::On) return std::string("[Update] no check: ") + PolicyWord(policy);
  const std::string head = "[Update] " + s.manifest_url + ": ";
  switch (s.phase) {
    case kAvailable: return head + s.latest + " is available (this build " + build + ")";
    case kFailed: return head + "no answer used (" + s.error + ")";
    case kUpToDate: return head + s.latest + ", this build " + build + " is up to date";
    default: return head + PhaseWord(s.phase);
  }
}

void Checker::Start(const CheckPlan& plan, FetchFn fetch, std::function<void()> wake) {
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->snapshot = CheckSnapshot();
    shared->snapshot.phase = kRunning;
    shared->snapshot.manifest_url = plan.manifest_url;
    // Raised for the running state too, so a polling caller sees the start as well as the result.
    ++shared->generation;
    shared->finished = false;
  }
  // The thread holds its own pointer: the process may end while it waits.
  ThreadNames::StartNamedThread("vp-update", [shared, plan, fetch = std::move(fetch), wake = std::move(wake)] {
    // Runs without the lock, so readers are not held up by the network.
    CheckSnapshot result = RunCheck(plan, fetch);
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->snapshot = std::move(result);
      ++shared->generation;
      shared->finished = true;
    }
    // Called after the lock is released, so the callback may read the result directly.
    if (wake) wake();
  }).detach();
}

void Checker::MarkOff() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->snapshot.phase = kOff;
  ++shared_->generation;
}

// Returns the finished flag whether or not the snapshot is new; clearing it lets one caller react
// to a result once. The snapshot is copied only when the caller's generation differs, so a null
// seen_generation leaves out untouched.
bool Checker::Read(std::uint64_t* seen_generation, CheckSnapshot* out, bool clear_finished) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const bool finished = shared_->finished;
  if (clear_finished) shared_->finished = false;
  if (seen_generation && *seen_generation != shared_->generation) {
    *seen_generation = shared_->generation;
    if (out) *out = shared_->snapshot;
  }
  return finished;
}

CheckSnapshot Checker::Snapshot() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->snapshot;
}

}  // namespace UpdateCheck

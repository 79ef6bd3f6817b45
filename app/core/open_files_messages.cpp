/*
 * Builds and reads the one-line JSON messages by which files or a link are handed over and
 * answered. A request line is parsed into a request, the request is turned into a reply line, and
 * the sender reads that reply into its result. Malformed input becomes an error text or status
 * rather than an exception, and the existence check is passed in by the caller.
 */
#include "app/core/open_files_messages.h"

#include <sys/stat.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

namespace SingleInstance {

namespace {

using nlohmann::json;

constexpr std::string_view kLinkScheme = "vestrelreview:";

// Compact, keys sorted (nlohmann objects are ordered maps), non-ASCII kept,
// ill-formed UTF-8 replaced rather than throwing.
std::string DumpLine(const json& j) {
  // The line feed ends the message; line feeds inside strings are escaped by the dump, so it is
  // the only one.
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool HasSchemePrefix(const std::string& link) {
  if (link.size() < kLinkScheme.size()) return false;
  for (size_t i = 0; i < kLinkScheme.size(); ++i) {
    // Only the link's side is lowered, so the scheme constant must stay in lower case.
    if (std::tolower(static_cast<unsigned char>(link[i])) != kLinkScheme[i]) return false;
  }
  return true;
}

OpenFilesRequest Refusal(const char* error) {
  OpenFilesRequest r;
  r.error = error;
  return r;
}

// Accepts whole numbers from zero up; for a missing, negative, fractional or non-numeric member it
// returns false and leaves `out` untouched.
bool ReadCount(const json& obj, const char* key, uint64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  if (it->is_number_unsigned()) {
    out = it->get<uint64_t>();
    return true;
  }
  if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    out = static_cast<uint64_t>(it->get<int64_t>());
    return true;
  }
  return false;
}

}  // namespace

OpenFilesRequest ParseOpenFilesLine(const std::string& line,
                                    const std::function<bool(const std::string&)>& exists) {
  // The length is checked before parsing, which bounds the work one message can cause. Parsing
  // runs with exceptions off: bad JSON yields a discarded value, which then fails the object test.
  if (line.size() > kMaxRequestLineBytes) return Refusal("message too long");
  const json j = json::parse(line, nullptr, false);
  if (!j.is_object()) return Refusal("not a JSON object");

  auto cmd = j.find("cmd");
  const bool is_text_cmd = cmd != j.end() && cmd->is_string();
  if (is_text_cmd && cmd->get_ref<const std::string&>() == "open-link") {
    auto link = j.find("link");
    if (link == j.end() || !link->is_string()) return Refusal("no link");
    const std::string& text = link->get_ref<const std::string&>();
    if (!HasSchemePrefix(text) || text.size() > kMaxLinkBytes ||
        text.find('\0') != std::string::npos) {
      return Refusal("not a link");
    }
    OpenFilesRequest r;
    r.ok = true;
    // A link travels in `files` as its single entry.
    r.files.push_back(text);
    return r;
  }
  if (!is_text_cmd || cmd->get_ref<const std::string&>() != "open-files") {
    return Refusal("unknown cmd");
  }
  auto files = j.find("files");
  if (files == j.end() || !files->is_array()) return Refusal("no files array");
  if (files->size() > kMaxFilesPerRequest) return Refusal("too many files");

  OpenFilesRequest r;
  for (const json& entry : *files) {
    bool accepted = false;
    if (entry.is_string()) {
      const std::string& path = entry.get_ref<const std::string&>();
      // The order counts: path[0] needs a non-empty path, and `exists` is asked last, only about
      // absolute paths of allowed length without a NUL. With an empty `exists` no entry is
      // accepted.
      accepted = !path.empty() && path.size() <= kMaxFileEntryBytes &&
                 path.find('\0') == std::string::npos && path[0] == '/' && exists &&
                 exists(path);
    }
    if (accepted) {
      r.files.push_back(entry.get<std::string>());
    } else {
      // A bad entry does not fail the request: ["/a","b"] with an existing "/a" is answered with
      // added 1 and ignored 1.
      ++r.ignored;
    }
  }
  r.ok = true;
  return r;
}

std::string OpenFilesReply(const OpenFilesRequest& request) {
  json j = json::object();
  j["ok"] = request.ok;
  if (request.ok) {
    j["added"] = static_cast<uint64_t>(request.files.size());
    j["ignored"] = request.ignored;
  } else {
    j["error"] = request.error;
  }
  return DumpLine(j);
}

std::string OpenFilesLine(const std::vector<std::string>& files) {
  json j = json::object();
  j["cmd"] = "open-files";
  j["files"] = files;
  return DumpLine(j);
}

std::string OpenLinkLine(const std::string& link) {
  json j = json::object();
  j["cmd"] = "open-link";
  j["link"] = link;
  return DumpLine(j);
}

void ReadAnswerLine(const std::string& line, ExchangeResult& result) {
  const json j = json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("ok") || !j["ok"].is_boolean()) {
    result.status = ExchangeResult::NoUsableAnswer;
    result.error = "unreadable answer";
    return;
  }
  if (j["ok"].get<bool>()) {
    result.status = ExchangeResult::Accepted;
    result.error.clear();
    uint64_t n = 0;
    // The counts are optional in an accepted answer; an absent or unusable one reads as 0.
    result.added = ReadCount(j, "added", n) ? n : 0;
    result.ignored = ReadCount(j, "ignored", n) ? n : 0;
    return;
  }
  auto err = j.find("error");
  result.error = (err != j.end() && err->is_string()) ? err->get<std::string>() : "refused";
  // "closing" gets a status of its own, so the caller can tell it from other refusals.
  result.status = result.error == "closing" ? ExchangeResult::Closing : ExchangeResult::Refused;
}

bool PathExistsForChannel(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as missing; a folder counts
  // as existing.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace SingleInstance

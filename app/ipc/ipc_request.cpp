/*
 * Turns one raw line into a parsed request with its command name, and measures a parsed request
 * against size, depth and path limits. ReadIpcRequest counts nesting on the raw bytes, parses,
 * then checks the shape. VestrelIpcRequestProblem walks the members that the command carries and
 * ends with IpcPathProblem. Problems travel as strings in which empty means none, so later checks
 * run only while the string is still empty.
 */
#include "app/ipc/ipc_request.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/core/path_checks.h"

using nlohmann::json;

namespace {

// The first `keep` bytes of `text`, moved back so no character is split.
std::string CutAtCharacter(std::string_view text, std::size_t keep) {
  // text[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back:
  // with keep 61 and a three-byte character at bytes 60 to 62, the cut ends at 60 and the whole
  // character goes.
  std::size_t cut = std::min(keep, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

const char* const kShape = "a request must be a JSON object with a \"cmd\" string";

std::string LengthProblem(const std::string& what, std::size_t length, std::size_t limit) {
  return what + " is " + std::to_string(length) + " bytes, more than " + std::to_string(limit);
}

}  // namespace

std::string IpcBoundedText(std::string_view text) {
  if (text.size() <= 64) return std::string(text);
  // 61 bytes and the three dots make 64, so a cut text keeps the same bound as one returned whole.
  return CutAtCharacter(text, 61) + "...";
}

std::string IpcBoundedFailureText(std::string_view text) {
  if (text.size() <= 240) return std::string(text);
  return CutAtCharacter(text, 237) + "...";
}

std::string IpcErrorReply(std::string_view command, std::string_view reason) {
  json reply = json::object();
  reply["status"] = "error";
  reply["reason"] = std::string(reason);
  if (!command.empty()) reply["cmd"] = IpcBoundedText(command);
  // Indent -1 and JSON escaping keep the reply on one line even when the reason holds a line
  // break. The replace handler is needed because the default one throws on ill-formed UTF-8.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string IpcUnknownCommandReply(std::string_view command) {
  return IpcErrorReply(command, "unknown command: " + IpcBoundedText(command));
}

namespace {

// Deeper values are refused before they are parsed: the JSON library copies,
// compares and writes values recursively, and a request nested a million
// levels deep would overflow the stack of whichever handler touched it.
constexpr int kMaxRequestNesting = 64;

// The nesting of objects and arrays in the raw text (strings skipped), counted
// no further than one past the limit.
int RawNestingDepth(std::string_view text) {
  // Bracket kinds are not matched, as the parser refuses mismatches later. For {"a":[1]} depth
  // goes 1, 2, 1, 0 and the result is 2.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > kMaxRequestNesting) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The message of a JSON library exception without its "[json.exception...] " tag.
std::string ExceptionText(const char* what) {
  std::string_view text = what ? what : "";
  if (text.rfind("[json.exception.", 0) == 0) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return IpcBoundedFailureText(text);
}

const char* const kOneObjectPerLine = ": a request is one JSON object per line, with a \"cmd\" string";

}  // namespace

bool ReadIpcRequest(const std::string& line, json& request, std::string& command, std::string& refusal_reply) {
  // Cleared first so nothing from an earlier call survives a refusal. After one, request is null
  // if the line was unreadable, but keeps the parsed value if only its shape was refused.
  command.clear();
  refusal_reply.clear();
  // Nothing the JSON library throws may leave this function: the reader
  // thread and the console call it outside any other guard.
  try {
    if (RawNestingDepth(line) > kMaxRequestNesting) {
      request = json();
      refusal_reply = IpcErrorReply("", "a request nests deeper than " + std::to_string(kMaxRequestNesting) +
                                            " levels of objects and arrays" + kOneObjectPerLine);
      return false;
    }
    try {
      // parse_error derives from std::exception and must be caught first, because only it carries
      // the byte position.
      request = json::parse(line);
    } catch (const json::parse_error& e) {
      request = json();
      refusal_reply = IpcErrorReply("", "invalid JSON at byte " + std::to_string(e.byte) + kOneObjectPerLine);
      return false;
    } catch (const std::exception& e) {
      // A number out of range and the like: unreadable as well, and said so.
      request = json();
      refusal_reply = IpcErrorReply("", "invalid JSON: " + ExceptionText(e.what()) + kOneObjectPerLine);
      return false;
    }
    // find on a non-object yields end(), so without this check a line such as [1] would be
    // reported as lacking "cmd".
    if (!request.is_object()) {
      refusal_reply = IpcErrorReply("", kShape);
      return false;
    }
    const auto it = request.find("cmd");
    if (it == request.end()) {
      refusal_reply = IpcErrorReply("", std::string("missing \"cmd\": ") + kShape);
      return false;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      refusal_reply = IpcErrorReply("", "\"cmd\" must be a non-empty string");
      return false;
    }
    command = it->get<std::string>();
    return true;
  } catch (...) {
    // Out of memory while parsing a long line, most likely.
    request = json();
    command.clear();
    // Written out as text, since building a json object takes further allocations that could throw
    // out of this handler. The keys stand in the sorted order of the other replies.
    refusal_reply = "{\"reason\":\"the request could not be read\",\"status\":\"error\"}";
    return false;
  }
}

int JsonNestingDepth(const json& value, int limit) {
  if (!value.is_object() && !value.is_array()) return 0;
  // The limit is a budget that shrinks by one per level, so recursion goes no deeper than limit
  // calls. [[[]]] with limit 2 gives 2: the inner call has limit 1 and answers 1 without looking
  // further.
  if (limit <= 1) return 1;
  int deepest = 0;
  for (const json& element : value) {
    if (element.is_object() || element.is_array()) deepest = std::max(deepest, JsonNestingDepth(element, limit - 1));
    if (deepest >= limit - 1) break;
  }
  return 1 + deepest;
}

std::string TrackingProblem(const json& x_tracking) {
  if (x_tracking.is_object() || x_tracking.is_array()) {
    for (const json& element : x_tracking) {
      // x_tracking itself is one level, so an element of depth 7 makes 8 and passes, while one of
      // depth 8 makes 9 and is refused. Counting up to 8 is enough to tell them apart.
      if ((element.is_object() || element.is_array()) && JsonNestingDepth(element, 8) >= 8) {
        return "x_tracking nests deeper than 8 levels";
      }
    }
  }
  // Size is measured on the compact form, so blanks between tokens in the request line do not
  // count. A scalar is measured too, such as one long string.
  const std::string text = x_tracking.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 65536) return LengthProblem("x_tracking", text.size(), 65536);
  return {};
}

namespace VestrelIpcLimitsDetail {

std::string TextProblem(const json& value, const char* member, std::size_t limit) {
  if (!value.is_object()) return {};
  const auto it = value.find(member);
  // Only length is judged here: an absent member or one of another type, such as "id": 5, gives no
  // problem.
  if (it == value.end() || !it->is_string()) return {};
  const std::size_t length = it->get_ref<const std::string&>().size();
  if (length <= limit) return {};
  return LengthProblem(member, length, limit);
}

std::string VersionEntryProblem(const json& entry) {
  for (const auto& [member, limit] : {std::pair<const char*, std::size_t>{"version_id", 256},
                                      {"id", 256},
                                      {"version", 4096},
                                      {"path", 4096}}) {
    std::string problem = TextProblem(entry, member, limit);
    if (!problem.empty()) return problem;
  }
  if (entry.is_object()) {
    const auto path = entry.find("path");
    if (path != entry.end() && path->is_string() && path->get_ref<const std::string&>().find('\0') != std::string::npos)
      return "path holds a NUL character, which no file name can hold";
  }
  if (entry.is_object()) {
    const auto it = entry.find("x_tracking");
    if (it != entry.end()) return TrackingProblem(*it);
  }
  return {};
}

}  // namespace VestrelIpcLimitsDetail

namespace {

// The members that name a file, for each command that reads one (`reads`)
// or writes one. Every path-taking command is checked here, before its
// handler runs, so no handler ever sees a path that no file can have.
struct PathMembers {
  const char* command;
  // Only picks the ending of the refusal text in KindProblem; the kinds refused are the same
  // either way.
  bool reads;
  std::initializer_list<const char*> members;
};

const PathMembers kPathCommands[] = {
    {"open", true, {"path"}},
    {"load", true, {"path"}},
    {"load-playlist", true, {"path"}},
    {"playlist-add", true, {"path"}},
    {"set-track-b", true, {"path"}},
    {"drop", true, {"path", "paths"}},
    {"set-cdl", true, {"file"}},
    {"media-ready", true, {"path"}},
    {"save-playlist", false, {"path"}},
    {"export-playlist-with-images", false, {"folder"}},
    {"screenshot", false, {"output"}},
    {"dump-thumbnails", false, {"output"}},
    {"export-notes-file", false, {"path", "output"}},
    {"export", false, {"output"}},
};

// Read: a device, pipe or socket would be read for ever or block in open().
// Written: the file is replaced through a temporary name, which would swap
// a device or pipe for a plain file. Folders are the handlers' to answer.
std::string KindProblem(const std::string& path, bool reads) {
  struct stat st {};
  // stat follows symbolic links, so a link is judged by its target. A failed stat is no problem
  // here: a file to be written need not exist yet.
  if (::stat(path.c_str(), &st) != 0) return std::string();
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::string();
  return MediaFileProblem(path) + (reads ? "; nothing was opened" : "; nothing was written");
}

std::string OnePathProblem(const char* member, const std::string& path, bool reads) {
  // This test must precede KindProblem, where c_str() would end at the NUL and stat would look up
  // a shorter name.
  if (path.find('\0') != std::string::npos)
    return std::string(member) + " holds a NUL character, which no file name can hold; nothing was done";
  if (path.empty()) return std::string();
  std::string problem = PathShapeProblem(path);
  if (problem.empty()) problem = KindProblem(path, reads);
  return problem.empty() ? std::string() : std::string(member) + ": " + problem;
}

}  // namespace

std::string IpcPathProblem(const std::string& command, const json& request) {
  if (!request.is_object()) return std::string();
  for (const PathMembers& entry : kPathCommands) {
    if (command != entry.command) continue;
    for (const char* member : entry.members) {
      const auto it = request.find(member);
      if (it == request.end()) continue;
      // A listed member may be a string or an array of strings, whichever command it belongs to.
      // Values of other types, and array elements that are not strings, are passed over.
      if (it->is_string()) {
        std::string problem = OnePathProblem(member, it->get_ref<const std::string&>(), entry.reads);
        if (!problem.empty()) return problem;
      } else if (it->is_array()) {
        for (const json& one : *it) {
          if (!one.is_string()) continue;
          std::string problem = OnePathProblem(member, one.get_ref<const std::string&>(), entry.reads);
          if (!problem.empty()) return problem;
        }
      }
    }
  }
  return std::string();
}

std::string VestrelIpcRequestProblem(const std::string& command, const json& request) {
  using VestrelIpcLimitsDetail::TextProblem;
  using VestrelIpcLimitsDetail::VersionEntryProblem;
  std::string problem;
  if (command == "playlist-add") {
    problem = TextProblem(request, "path", 4096);
    if (problem.empty() && request.is_object()) {
      const auto it = request.find("x_tracking");
      if (it != request.end()) problem = TrackingProblem(*it);
    }
  } else if (command == "play-version") {
    problem = TextProblem(request, "version_id", 256);
  } else if (command == "media-ready") {
    problem = TextProblem(request, "version_id", 256);
    if (problem.empty()) problem = TextProblem(request, "path", 4096);
    if (problem.empty()) problem = TextProblem(request, "error", 4096);
  } else if (command == "build-matrix") {
    problem = TextProblem(request, "sequence", 4096);
    if (problem.empty()) problem = TextProblem(request, "id", 256);
    if (problem.empty() && request.is_object()) {
      const auto shots = request.find("shots");
      if (shots != request.end() && shots->is_array()) {
        for (const json& shot : *shots) {
          problem = TextProblem(shot, "name", 4096);
          if (problem.empty()) problem = TextProblem(shot, "id", 256);
          if (!problem.empty()) break;
          if (!shot.is_object()) continue;
          const auto departments = shot.find("departments");
          if (departments == shot.end() || !departments->is_object()) continue;
          for (auto department = departments->begin(); department != departments->end(); ++department) {
            if (department.key().size() > 4096) {
              problem = "a department's name is " + std::to_string(department.key().size()) +
                        " bytes, more than 4096";
              break;
            }
            if (department.value().is_array()) {
              for (const json& entry : department.value()) {
                problem = VersionEntryProblem(entry);
                // problem is assigned anew for each entry, so the loops must stop once it is set;
                // otherwise the next entry within its limits would overwrite the message with an
                // empty one. Hence the repeated breaks further out.
                if (!problem.empty()) break;
              }
            } else {
              problem = VersionEntryProblem(department.value());
            }
            if (!problem.empty()) break;
          }
          if (!problem.empty()) break;
        }
      }
    }
  }
  // Comes last because it consults the file system, which a request already over its size limits
  // need not reach. Commands without a branch above start here.
  if (problem.empty()) problem = IpcPathProblem(command, request);
  return problem;
}

json IpcKeysOf(const json& request, std::initializer_list<const char*> names) {
  json out = json::object();
  if (!request.is_object()) return out;
  for (const char* name : names) {
    const auto it = request.find(name);
    if (it != request.end()) out[name] = *it;
  }
  return out;
}

bool IpcRowIndex(const json& value, std::int64_t row_count, std::int32_t& index) {
  index = -1;
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    // A negative row_count cast to unsigned would be huge and admit nearly any index, hence the
    // test for more than 0. With 3 rows, 2 passes and 3 does not.
    if (row_count > 0 && v < static_cast<std::uint64_t>(row_count)) {
      index = static_cast<std::int32_t>(v);
      return true;
    }
    return false;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= 0 && v < row_count) {
      index = static_cast<std::int32_t>(v);
      return true;
    }
  }
  return false;
}

int IpcTrackFromJson(const json& request) {
  if (!request.is_object()) return 0;
  const auto it = request.find("track");
  if (it == request.end()) return 0;
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    if (s == "A" || s == "a") return 0;
    if (s == "B" || s == "b") return 1;
    return -1;
  }
  // Floats, booleans and null fail this test, so 1.0, true and an explicit null give -1, whereas
  // an absent "track" falls back to A.
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v == 0) return 0;
    if (v == 1) return 1;
  }
  return -1;
}

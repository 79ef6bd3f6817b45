/*
 * Loads an OCIO configuration and turns it into a summary, a shared handle or a readable error. A
 * choice is first checked for form, then for existence, type and size if it is a file, and is then
 * created, validated and listed by CreateAndCheck, which turns exceptions into error text. The
 * result carries the caller's request number, so an answer can be matched to its question. The
 * loaders leave g_ocio alone; other functions here describe a state, reset it, or convert a choice
 * to and from JSON.
 */
#include "color/ocio_config.h"

#include "color/builtin_spaces.h"
#include "color/cdl_file.h"
#include "color/ocio_internal.h"
#include "color/ocio_scrub.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace OCIO = OCIO_NAMESPACE;

OcioConfigLogic::OcioState g_ocio;

namespace OcioConfigLogic {

namespace {

// Only s is lowered, so the suffix must be passed in lower case.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = s[s.size() - n + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The list that collects OCIO messages for the load running on this thread. Being thread_local, it
// keeps loads on different threads from mixing their logs.
thread_local std::vector<std::string>* t_capture = nullptr;

// OCIO has one logging function for the whole process, so it is installed once and finds the right
// list through t_capture. Messages from a thread with no load running go to stderr.
void RouteOcioLogOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_WARNING);
    OCIO::SetLoggingFunction([](const char* message) {
      if (t_capture)
        t_capture->push_back(message ? message : "");
      else
        std::fputs(message ? message : "", stderr);
    });
  });
}

// Ends the capture even when a load throws, so t_capture never points at a list that is gone. It
// resets to null instead of the former list, so scopes must not be nested on one thread.
struct CaptureScope {
  explicit CaptureScope(std::vector<std::string>* list) { t_capture = list; }
  ~CaptureScope() { t_capture = nullptr; }
};

// Building a std::string from a null pointer is undefined, so C strings from OCIO pass through
// here.
std::string NonNull(const char* s) { return s ? s : ""; }

// Copies what the config lists into plain strings, so the summary can be read without calling
// OCIO. colorSpaces, aliases and twins run in parallel: index i means the same space in all three.
// It may throw, and CreateAndCheck catches that.
OcioConfigSummary Summarise(const OCIO::ConstConfigRcPtr& cfg) {
  OcioConfigSummary s;
  s.name = OcioOneLine(NonNull(cfg->getName()));
  s.description = OcioOneLine(NonNull(cfg->getDescription()));
  s.majorVersion = static_cast<int32_t>(cfg->getMajorVersion());
  s.minorVersion = static_cast<int32_t>(cfg->getMinorVersion());
  const int n = cfg->getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ACTIVE);
  for (int i = 0; i < n; ++i) {
    std::string name = NonNull(cfg->getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ACTIVE, i));
    s.colorSpaces.push_back(name);
    std::vector<std::string> al;
    if (auto cs = cfg->getColorSpace(name.c_str()))
      for (size_t a = 0; a < cs->getNumAliases(); ++a) al.push_back(NonNull(cs->getAlias(a)));
    // Pushed even when the space could not be fetched, because a skipped entry would shift all
    // later aliases against their names.
    s.aliases.push_back(al);
  }
  for (int i = 0; i < n; ++i) {
    const std::string& name = s.colorSpaces[i];
    // An empty name, one over 255 bytes, one that is not UTF-8 or one with control characters gets
    // twin -1. It stays in the list, so the indexes still agree.
    bool bad = name.empty() || name.size() > 255 || !CdlLogic::detail::IsUtf8(name);
    for (unsigned char c : name)
      if (c < 32 || c == 127) bad = true;
    s.twins.push_back(bad ? -1 : ColorSpaceNames::BuiltinTwinOf(name, s.aliases[i]));
  }
  for (int d = 0; d < cfg->getNumDisplays(); ++d) {
    OcioDisplayViews dv;
    dv.display = NonNull(cfg->getDisplay(d));
    for (int v = 0; v < cfg->getNumViews(dv.display.c_str()); ++v) {
      std::string view = NonNull(cfg->getView(dv.display.c_str(), v));
      std::string space = NonNull(cfg->getDisplayViewColorSpaceName(dv.display.c_str(), view.c_str()));
      // OCIO uses this marker for a view whose colour space has the same name as the display, so
      // the real name is put in its place.
      if (space == OCIO::OCIO_VIEW_USE_DISPLAY_NAME) space = dv.display;
      dv.views.push_back(view);
      dv.viewSpaces.push_back(space);
    }
    s.displays.push_back(dv);
  }
  for (int i = 0; i < cfg->getNumLooks(); ++i) s.looks.push_back(NonNull(cfg->getLookNameByIndex(i)));
  for (int i = 0; i < cfg->getNumViewTransforms(); ++i)
    s.viewTransforms.push_back(NonNull(cfg->getViewTransformNameByIndex(i)));
  for (int i = 0; i < cfg->getNumRoles(); ++i) {
    std::string role = NonNull(cfg->getRoleName(i));
    s.roles.emplace_back(role, NonNull(cfg->getRoleColorSpace(i)));
  }
  s.defaultDisplay = NonNull(cfg->getDefaultDisplay());
  // A default view exists only in relation to a display, so it is not asked for without one.
  if (!s.defaultDisplay.empty()) s.defaultView = NonNull(cfg->getDefaultView(s.defaultDisplay.c_str()));
  s.cacheId = NonNull(cfg->getCacheID());
  return s;
}

// Steps 4 and 5 of a load, shared by the file, built-in and text roads.
void CreateAndCheck(OcioLoadResult& r, const std::string& phrase,
                    const std::function<OCIO::ConstConfigRcPtr()>& create) {
  // The logging function has to be in place before create() runs, or the first messages of the
  // load would miss r.log.
  RouteOcioLogOnce();
  CaptureScope capture(&r.log);
  OCIO::ConstConfigRcPtr cfg;
  const char* step = phrase.c_str();
  std::string phrase_now = phrase;
  try {
    cfg = create();
    // phrase_now names the step about to run, so the catch block can tell which one failed: an
    // exception from validate() reads "it is not valid: " and then the detail.
    phrase_now = "it is not valid";
    cfg->validate();
    phrase_now = "it cannot be listed";
    r.summary = Summarise(cfg);
    // A valid config may still have all its spaces inactive. That would leave nothing to choose
    // from, so it counts as a failure and no handle is given out.
    if (r.summary.colorSpaces.empty()) {
      r.error = "it has no active color space";
      return;
    }
    // The handle and ok are set only after all the checks, so a result with ok true has both a
    // config and a filled summary.
    auto handle = std::make_shared<OcioConfigHandle>();
    handle->config = cfg;
    r.config = handle;
    r.ok = true;
  } catch (const std::exception& e) {
    r.ok = false;
    r.config.reset();
    r.error = OcioLoadError(phrase_now, e.what());
  }
  (void)step;
}

}  // namespace

// Returns an empty string for a usable choice, otherwise the reason. It looks only at the text and
// never touches the disk, so a choice that passes may still fail to load.
std::string OcioChoiceProblem(const OcioChoice& c) {
  switch (c.source) {
    case OcioSource::None: return "no config chosen";
    case OcioSource::File:
      if (c.value.empty()) return "the config path is empty";
      if (c.value.size() > 4096) return "the config path is too long";
      // Paths are handed on as C strings, which would end at the NUL and name a different file.
      if (c.value.find('\0') != std::string::npos) return "the config path holds a NUL character";
      if (EndsWithNoCase(c.value, ".ocio") || EndsWithNoCase(c.value, ".ocioz")) return {};
      return "not an OCIO config (a .ocio or .ocioz file)";
    case OcioSource::Builtin: {
      if (c.value.rfind("ocio://", 0) != 0 || c.value.size() <= 7) return "a built-in config name starts with ocio://";
      if (c.value.size() > 256) return "the built-in config name is too long";
      for (size_t i = 7; i < c.value.size(); ++i) {
        char ch = c.value[i];
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                  ch == '-' || ch == '.';
        if (!ok) return "the built-in config name holds a character OCIO does not use";
      }
      return {};
    }
  }
  return "unknown config source";
}

// Accepts both kinds of slash. A path without one is returned whole, and one that ends in a slash
// gives an empty name.
std::string OcioFileName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string OcioChoiceLabel(const OcioChoice& c) {
  switch (c.source) {
    case OcioSource::None: return "built-in colors";
    case OcioSource::File: return OcioFileName(c.value);
    case OcioSource::Builtin:
      if (c.value == "ocio://studio-config-v4.0.0_aces-v2.0_ocio-v2.5") return "ACES 2.0 (OCIO built-in)";
      if (c.value.rfind("ocio://", 0) == 0) return c.value.substr(7) + " (OCIO built-in)";
      return c.value;
  }
  return {};
}

// Keeps the first line of the detail and drops its trailing dots and spaces: "it is not valid"
// with "Bad role." gives "it is not valid: Bad role". Longer text is cut to 297 bytes plus three
// dots, 300 in all.
std::string OcioLoadError(const std::string& phrase, const std::string& detail) {
  std::string rest = detail.substr(0, detail.find_first_of("\r\n"));
  while (!rest.empty() && (rest.back() == '.' || rest.back() == ' ')) rest.pop_back();
  if (rest.size() > 300) rest = rest.substr(0, 297) + "...";
  return rest.empty() ? phrase : phrase + ": " + rest;
}

// Views are added up per display, so a view offered by two displays counts twice. Looks are
// mentioned only when there are some.
std::string OcioCountsText(const OcioConfigSummary& s) {
  size_t views = 0;
  for (const auto& d : s.displays) views += d.views.size();
  std::string t = Plural(s.colorSpaces.size(), "color space", "color spaces") + ", " +
                  Plural(s.displays.size(), "display", "displays") + ", " + Plural(views, "view", "views");
  if (!s.looks.empty()) t += ", " + Plural(s.looks.size(), "look", "looks");
  return t;
}

std::string OcioSystemInfoLabel(const OcioState& st) {
  std::string t;
  if (st.active) {
    t = OcioChoiceLabel(st.activeChoice);
    const std::string& name = st.summary.name;
    // The config's own name is added only if it says something new, not when it repeats the file
    // name or the built-in name in the label.
    if (!name.empty() && name != OcioFileName(st.activeChoice.value) && "ocio://" + name != st.activeChoice.value)
      t += " \"" + name + "\"";
    t += ": " + OcioCountsText(st.summary);
  } else {
    t = "none (built-in color pipeline)";
  }
  // A load under way hides the last error, so an old failure is not shown beside a new attempt.
  // Request 0 stands for no load.
  if (st.loadingRequest != 0)
    t += "; loading " + OcioChoiceLabel(st.loading);
  else if (!st.lastError.empty())
    t += "; " + OcioChoiceLabel(st.failedChoice) + " not loaded: " + st.lastError;
  return t;
}

// Clears the active config, the pending request and the last failure together, so no part of the
// old state shows up in a label. The two generation counters go up instead of back to zero, so a
// number noted earlier no longer matches.
void OcioUseBuiltIn(OcioState& st) {
  st.loadingRequest = 0;
  st.active = false;
  st.activeChoice = OcioChoice{};
  st.choice = OcioChoice{};
  st.summary = OcioConfigSummary{};
  st.config.reset();
  st.lastError.clear();
  st.failedChoice = OcioChoice{};
  ++st.generation;
  ++st.configGeneration;
}

// A choice of None becomes null, which OcioChoiceFromJson reads back as None without a problem.
// The value is stored under "path" or "name" depending on the source, and both functions must
// agree on these words.
nlohmann::json OcioChoiceToJson(const OcioChoice& c) {
  if (c.source == OcioSource::File) return {{"source", "file"}, {"path", c.value}};
  if (c.source == OcioSource::Builtin) return {{"source", "builtin"}, {"name", c.value}};
  return nullptr;
}

// Any failure yields an empty choice, never a half-filled one, with the reason in problem if the
// caller passed one.
OcioChoice OcioChoiceFromJson(const nlohmann::json& j, std::string* problem) {
  if (problem) problem->clear();
  auto fail = [&](const std::string& p) {
    if (problem) *problem = p;
    return OcioChoice{};
  };
  if (j.is_null()) return {};
  if (!j.is_object()) return fail("ocio_config is not an object");
  auto src = j.find("source");
  if (src == j.end() || !src->is_string()) return fail("ocio_config has no source");
  OcioChoice c;
  const char* member;
  if (*src == "file") {
    c.source = OcioSource::File;
    member = "path";
  } else if (*src == "builtin") {
    c.source = OcioSource::Builtin;
    member = "name";
  } else {
    return fail("ocio_config has an unknown source");
  }
  auto v = j.find(member);
  if (v == j.end() || !v->is_string()) return fail(std::string("ocio_config has no ") + member);
  c.value = v->get<std::string>();
  // Stored text goes through the same check as a fresh choice, so a file path without an .ocio or
  // .ocioz ending is refused here already.
  std::string p = OcioChoiceProblem(c);
  if (!p.empty()) return fail("ocio_config: " + p);
  return c;
}

std::string OcioNativePath(const std::string& path) { return path; }

OcioLoadResult LoadOcioConfig(const OcioChoice& choice, uint64_t request) {
  return LoadOcioConfigVia(choice, request, OcioNativePath);
}

// For a config that is already in memory. The folder stands in for the file's location, from which
// OCIO resolves relative paths.
OcioLoadResult LoadOcioConfigFromText(const std::string& text, const std::string& folder, uint64_t request) {
  OcioLoadResult r;
  r.request = request;
  CreateAndCheck(r, "it cannot be read", [&] {
    std::istringstream in(text);
    OCIO::ConstConfigRcPtr cfg = OCIO::Config::CreateFromStream(in);
    // Configs come back from OCIO as const, so the working folder can only be set on an editable
    // copy. An exception here is reported by CreateAndCheck like any other.
    OCIO::ConfigRcPtr copy = cfg->createEditableCopy();
    copy->setWorkingDir(folder.c_str());
    return OCIO::ConstConfigRcPtr(copy);
  });
  return r;
}

// The converter turns the path into the form OCIO can open. It may be empty, and then the path is
// used as it stands; if it returns an empty string, the file is read here instead.
OcioLoadResult LoadOcioConfigVia(const OcioChoice& choice, uint64_t request, const PathConverter& converter) {
  OcioLoadResult r;
  r.request = request;
  r.error = OcioChoiceProblem(choice);
  if (!r.error.empty()) return r;
  if (choice.source == OcioSource::Builtin) {
    if (!OcioBuiltinConfigKnown(choice.value)) {
      r.error = "OCIO has no such built-in config: this OCIO " + OcioLibraryVersion() +
                " has no built-in configs; choose a config file (.ocio) instead";
      return r;
    }
    CreateAndCheck(r, "OCIO has no such built-in config",
                   [&] { return OCIO::Config::CreateFromFile(choice.value.c_str()); });
    return r;
  }
  std::string ocio_path;
  if (choice.source == OcioSource::File) {
    const std::string& path = choice.value;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      r.error = "the file was not found";
      return r;
    }
    if (!S_ISREG(st.st_mode)) {
      r.error = "it is not a file";
      return r;
    }
    // The check above let through only names ending in .ocio or .ocioz, so the path is not empty
    // and its last letter tells the two apart.
    const bool archive = path.back() == 'z' || path.back() == 'Z';
    if (archive) {
      r.error = "config archives (.ocioz) need OCIO 2.2 or later and this OCIO is " + OcioLibraryVersion() +
                ": unpack the archive and choose its .ocio file";
      return r;
    }
    // Exactly 16777216 bytes still passes. Checking before the read keeps a wrongly chosen large
    // file out of memory.
    if (st.st_size > 16777216) {
      r.error = "it is larger than 16 MiB, too large for a config";
      return r;
    }
    ocio_path = converter ? converter(path) : path;
    // OCIO cannot be given this path, so the text is read here and passed on with its folder:
    // "/shows/a/config.ocio" is loaded with "/shows/a" as its working folder.
    if (ocio_path.empty()) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream ss;
      if (!in || !(ss << in.rdbuf())) {
        r.error = "OCIO cannot open a path with these characters on this system: move the config to a folder whose "
                  "name has none";
        return r;
      }
      size_t sep = path.find_last_of("/\\");
      r = LoadOcioConfigFromText(ss.str(), sep == std::string::npos ? "." : path.substr(0, sep), request);
    } else {
      CreateAndCheck(r, "it cannot be read", [&] { return OCIO::Config::CreateFromFile(ocio_path.c_str()); });
    }
    if (!r.ok) {
      // If OcioScrubPaths changes the message, the short form becomes the error and the full one
      // is kept in the log, so the detail is not lost.
      std::string scrubbed = OcioScrubPaths(r.error, {path, ocio_path}, false);
      if (scrubbed != r.error) {
        r.log.push_back("load error: " + r.error);
        r.error = scrubbed;
      }
    }
    return r;
  }
  r.error = "no OCIO config chosen";
  return r;
}

// Asks the config's file rules which space belongs to a path. Without a config or a path the rule
// keeps its default values.
OcioFileRule OcioFileRuleFor(const OcioConfigPtr& handle, const std::string& path) {
  OcioFileRule rule;
  if (!handle || !handle->config || path.empty()) return rule;
  try {
    rule.colorSpace = NonNull(handle->config->getColorSpaceFromFilepath(path.c_str()));
    rule.onlyDefaultRule = handle->config->filepathOnlyMatchesDefaultRule(path.c_str());
  } catch (const std::exception&) {
    // The second query may throw after the first has filled colorSpace, so the rule is reset to
    // avoid a half answer.
    rule = OcioFileRule{};
  }
  return rule;
}

bool OcioBuiltinConfigKnown(const std::string& name) {
  // Asked of the library itself, once per name: an OCIO with a registry of
  // built-in configs opens "ocio://" names, one without it (2.1) cannot.
  if (name.rfind("ocio://", 0) != 0 || name.size() <= 7) return false;
  static std::mutex mut;
  static std::map<std::string, bool> known;
  {
    // The lock covers only the lookup and is released before the config is created, so other names
    // need not wait for it. Two threads may therefore ask OCIO about the same name at once, and
    // each stores its own answer.
    std::lock_guard<std::mutex> lock(mut);
    auto it = known.find(name);
    if (it != known.end()) return it->second;
  }
  bool ok = false;
  try {
    ok = OCIO::Config::CreateFromFile(name.c_str()) != nullptr;
  } catch (const std::exception&) {
    ok = false;
  }
  std::lock_guard<std::mutex> lock(mut);
  // Failures are remembered too, so an unknown name is tried once and then refused from the map
  // for as long as the program runs.
  known[name] = ok;
  return ok;
}

std::string OcioLibraryVersion() { return NonNull(OCIO::GetVersion()); }

}  // namespace OcioConfigLogic

/*
 * Keeps the wanted and the pilot's display, view and look, and works out which of them the loaded
 * configuration can show. PickOcioView and ReadOcioViewPreference store a wanted choice without
 * checking it against the configuration; OcioShownView does that later through ResolveOcioView.
 * The shown view and the two text lines are cached and rebuilt only when a generation counter
 * differs from the one last seen, so whoever changes their inputs must also move a counter.
 * OcioNoteOff records why the built-in colors are in use, which replaces the view's label in the
 * lines.
 */
#include "color/ocio_view.h"

#include "app/core/log.h"

#include <algorithm>

OcioDisplayLogic::OcioViewChoice g_ocio_view_wanted;
OcioDisplayLogic::OcioViewChoice g_ocio_driver_view;
bool g_ocio_following = false;
ColorSpaceNames::WireNames g_ocio_driver_wire = ColorSpaceNames::WireNames::None;
// OcioShownView compares this and g_ocio.generation only. A change to g_ocio_driver_view,
// g_ocio_following or g_ocio_driver_wire goes unnoticed there until one of the two moves.
uint64_t g_ocio_view_generation = 0;
// Covers what the text lines show beyond the choice itself, such as g_ocio_off. OcioShownView does
// not look at it.
uint64_t g_ocio_display_generation = 0;
OcioDisplayLogic::OcioOff g_ocio_off = OcioDisplayLogic::OcioOff::None;
std::string g_ocio_off_error;
OcioViewEnv g_ocio_view_env;

namespace OcioDisplayLogic {

namespace {
using OcioConfigLogic::OcioConfigSummary;
using OcioConfigLogic::OcioDisplayViews;

// The result points into the summary, so it is good only while that summary lives unchanged.
const OcioDisplayViews* FindDisplay(const OcioConfigSummary& s, const std::string& display) {
  for (const auto& d : s.displays)
    if (d.display == display) return &d;
  return nullptr;
}
bool HasView(const OcioConfigSummary& s, const std::string& display, const std::string& view) {
  const OcioDisplayViews* d = FindDisplay(s, display);
  return d && std::find(d->views.begin(), d->views.end(), view) != d->views.end();
}
}  // namespace

const char* OcioOffSentence(OcioOff off) {
  switch (off) {
    case OcioOff::NoDisplayView: return "the OCIO config has no display and view: built-in colors";
    case OcioOff::PilotBuiltIn: return "the session's pilot uses the built-in colors: built-in colors here too";
    case OcioOff::PilotOtherConfig:
      return "the session's pilot uses an OCIO config this seat has not loaded: built-in colors";
    case OcioOff::ViewBuildFailed: return "OCIO could not build the view for this clip: built-in colors";
    default: return "";
  }
}

std::string OcioViewLabel(const OcioViewChoice& c) {
  if (c.display.empty()) return {};
  std::string s = c.display + " / " + c.view;
  if (!c.look.empty()) s += " + " + c.look;
  return s;
}

// Display and view are taken as a pair or not at all, and then the configuration's default pair is
// tried. The look is judged separately: a source of sRGB / Film + Warm, where Film is missing,
// Warm exists and the default is sRGB / Raw, gives sRGB / Raw + Warm. With no usable pair all
// three stay empty.
OcioViewChoice ResolveOcioView(const OcioConfigSummary& s, const OcioViewChoice& src) {
  using ColorSpaceNames::Nameable;
  OcioViewChoice out;
  if (Nameable(src.display) && Nameable(src.view) && HasView(s, src.display, src.view)) {
    out.display = src.display;
    out.view = src.view;
  } else if (HasView(s, s.defaultDisplay, s.defaultView)) {
    out.display = s.defaultDisplay;
    out.view = s.defaultView;
  }
  if (!out.display.empty() && Nameable(src.look) &&
      std::find(s.looks.begin(), s.looks.end(), src.look) != s.looks.end())
    out.look = src.look;
  return out;
}

std::string SetOcioViewErrorReply(const std::string& reason) {
  nlohmann::json j = {{"status", "error"}, {"cmd", "set-ocio-view"}, {"reason", reason}};
  // Without the replace handler dump throws on bytes that are not UTF-8, and the reason may quote
  // names from the configuration or the request.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Checks a request and builds its reply but applies nothing: on success the caller finds the new
// choice in `out`, on an error `out` is untouched. Keys that are absent keep their value from
// `current`. An empty string is accepted only for the look, where it removes the look.
std::string SetOcioViewReply(const OcioConfigSummary* s, const OcioViewChoice& current, const nlohmann::json& req,
                             OcioViewChoice& out) {
  if (!s) return SetOcioViewErrorReply("no OCIO config in use");
  if (!req.is_object()) return SetOcioViewErrorReply("not an object");
  OcioViewChoice w = current;
  std::string* fields[3] = {&w.display, &w.view, &w.look};
  const char* keys[3] = {"display", "view", "look"};
  for (int k = 0; k < 3; ++k) {
    auto it = req.find(keys[k]);
    if (it == req.end()) continue;
    if (!it->is_string()) return SetOcioViewErrorReply(std::string(keys[k]) + " is not a string");
    std::string v = it->get<std::string>();
    if (k == 2 && v.empty()) {
      w.look.clear();
      continue;
    }
    std::string p = ColorSpaceNames::SpaceNameProblem(v);
    if (!p.empty()) return SetOcioViewErrorReply(std::string(keys[k]) + " " + p);
    *fields[k] = v;
  }
  // The current view may not exist on the new display, so a display given alone takes that
  // display's first view. An unknown display gets an empty view here and is refused by the HasView
  // check.
  if (req.contains("display") && !req.contains("view")) {
    const OcioDisplayViews* d = FindDisplay(*s, w.display);
    w.view = (d && !d->views.empty()) ? d->views.front() : "";
  }
  if (!HasView(*s, w.display, w.view))
    return SetOcioViewErrorReply("the OCIO config has no view \"" + w.view + "\" of the display \"" + w.display + "\"");
  if (!w.look.empty() && std::find(s->looks.begin(), s->looks.end(), w.look) == s->looks.end())
    return SetOcioViewErrorReply("the OCIO config has no look \"" + w.look + "\"");
  out = w;
  nlohmann::json j = {{"status", "ok"}, {"cmd", "set-ocio-view"}, {"display", w.display}, {"view", w.view},
                      {"look", w.look}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace OcioDisplayLogic

const OcioDisplayLogic::OcioViewChoice& OcioShownView() {
  static OcioDisplayLogic::OcioViewChoice shown;
  // The counter in this file starts at 0, so the all-ones start values make the first call
  // compute.
  static uint64_t seen_config = ~0ull, seen_view = ~0ull;
  if (seen_config == g_ocio.generation && seen_view == g_ocio_view_generation) return shown;
  seen_config = g_ocio.generation;
  seen_view = g_ocio_view_generation;
  if (!g_ocio.active) {
    shown = {};
    return shown;
  }
  // The pilot's view names only apply when both seats use the same configuration; otherwise the
  // seat's own choice is resolved, even while following.
  const bool pilot = g_ocio_following && g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig;
  shown = OcioDisplayLogic::ResolveOcioView(g_ocio.summary, pilot ? g_ocio_driver_view : g_ocio_view_wanted);
  return shown;
}

void PickOcioView(const OcioDisplayLogic::OcioViewChoice& c, bool save) {
  const auto& w = g_ocio_view_wanted;
  // Picking the same choice again moves no counter and saves nothing.
  if (c.display == w.display && c.view == w.view && c.look == w.look) return;
  g_ocio_view_wanted = c;
  ++g_ocio_view_generation;
  ++g_ocio_display_generation;
  LogMsg("[OCIO] view: " + OcioDisplayLogic::OcioViewLabel(c));
  if (save && g_ocio_view_env.save_session_config) g_ocio_view_env.save_session_config();
}

void OcioNoteOff(OcioDisplayLogic::OcioOff off, const std::string& error) {
  // A repeat of the same reason and error stops here, so the user is notified once per change. The
  // new state is stored before the hooks run, so a hook that reports the same reason again also
  // ends here.
  if (off == g_ocio_off && error == g_ocio_off_error) return;
  g_ocio_off = off;
  g_ocio_off_error = error;
  ++g_ocio_display_generation;
  if (g_ocio_view_env.request_redraw) g_ocio_view_env.request_redraw();
  if (off != OcioDisplayLogic::OcioOff::None && g_ocio_view_env.media_notice) {
    std::string s = OcioDisplayLogic::OcioOffSentence(off);
    if (!error.empty()) s += " (" + error + ")";
    g_ocio_view_env.media_notice(s);
  }
}

nlohmann::json OcioViewPreferenceToJson(const OcioDisplayLogic::OcioViewChoice& w) {
  if (w.display.empty()) return nullptr;
  nlohmann::json j = {{"display", w.display}, {"view", w.view}};
  if (!w.look.empty()) j["look"] = w.look;
  return j;
}

void ReadOcioViewPreference(const nlohmann::json& cfg) {
  if (!cfg.is_object()) return;
  auto it = cfg.find("ocio_view");
  if (it == cfg.end() || !it->is_object()) return;
  OcioDisplayLogic::OcioViewChoice c;
  std::string problem;
  // Both names are required. A missing key leaves `problem` empty and is skipped silently, while a
  // malformed name is logged; either way the previous wanted choice stays. A bad look costs only
  // the look.
  if (ColorSpaceNames::ReadSpaceName(*it, "display", c.display, problem) != 1 ||
      ColorSpaceNames::ReadSpaceName(*it, "view", c.view, problem) != 1) {
    if (!problem.empty()) LogMsg("[OCIO] view preference ignored: ocio_view " + problem);
    return;
  }
  if (ColorSpaceNames::ReadSpaceName(*it, "look", c.look, problem) == 2) c.look.clear();
  g_ocio_view_wanted = c;
  ++g_ocio_view_generation;
}

const std::string& OcioViewLineCached() {
  static std::string line;
  static uint64_t g1 = ~0ull, g2 = ~0ull, g3 = ~0ull;
  // The text also depends on g_ocio_off and the pilot's state, which are not compared themselves:
  // their changes show once one of these three counters moves.
  if (g1 == g_ocio.generation && g2 == g_ocio_display_generation && g3 == g_ocio_view_generation) return line;
  g1 = g_ocio.generation;
  g2 = g_ocio_display_generation;
  g3 = g_ocio_view_generation;
  line.clear();
  if (!g_ocio.active) return line;
  if (g_ocio_off == OcioDisplayLogic::OcioOff::None) {
    line = "OCIO view: " + OcioDisplayLogic::OcioViewLabel(OcioShownView());
    if (g_ocio_following && g_ocio_driver_wire == ColorSpaceNames::WireNames::SameConfig)
      line += " (the session's pilot)";
  } else {
    line = std::string("OCIO view: ") + OcioDisplayLogic::OcioOffSentence(g_ocio_off);
  }
  return line;
}

const std::string& OcioPanelLineCached() {
  using namespace OcioConfigLogic;
  static std::string line;
  static uint64_t g1 = ~0ull, g2 = ~0ull, g3 = ~0ull;
  if (g1 == g_ocio.generation && g2 == g_ocio_display_generation && g3 == g_ocio_view_generation) return line;
  g1 = g_ocio.generation;
  g2 = g_ocio_display_generation;
  g3 = g_ocio_view_generation;
  std::string cfg;
  // A load in progress hides the counts and any earlier failure. A failure beside an active
  // configuration is appended to it, and only without one does the line say built-in colors.
  if (g_ocio.loadingRequest != 0) {
    cfg = "OCIO: loading " + OcioChoiceLabel(g_ocio.loading) + "...";
  } else if (g_ocio.active) {
    cfg = "OCIO: " + OcioChoiceLabel(g_ocio.activeChoice) + " (" + OcioCountsText(g_ocio.summary) + ")";
    if (!g_ocio.lastError.empty()) cfg += " -- " + OcioChoiceLabel(g_ocio.failedChoice) + " not loaded";
  } else if (!g_ocio.lastError.empty()) {
    cfg = "OCIO: " + OcioChoiceLabel(g_ocio.failedChoice) + " not loaded -- built-in colors";
  }
  const std::string& view = OcioViewLineCached();
  line = cfg;
  // The view line is empty unless a configuration is active, and then cfg has text, so the line
  // cannot begin with the dashes.
  if (!view.empty()) line += " -- " + view;
  return line;
}

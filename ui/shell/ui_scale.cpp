#include "ui/shell/ui_scale.h"
#include "app/core/session_config_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/atomic_file.h"
#include "app/core/profile.h"
#include "ui/shell/system_theme.h"

const std::vector<int>& UiScaleSteps() {
  static const std::vector<int> kSteps = {100, 125, 150, 200};
  return kSteps;
}

std::string UiScaleStepsText() {
  std::string out;
  const auto& steps = UiScaleSteps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += (i + 1 == steps.size()) ? " or " : ", ";
    out += std::to_string(steps[i]);
  }
  return out;
}

float SavedUiScaleFromText(std::string_view text) {
  const std::size_t key = text.find("\"dpi_scale\"");
  if (key == std::string_view::npos) return 0.0f;
  const std::size_t colon = text.find(':', key + 11);
  if (colon == std::string_view::npos) return 0.0f;
  const std::string rest(text.substr(colon + 1, 64));
  const char* start = rest.c_str();
  while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start) return 0.0f;
  if (v < 0.5 || v > 4.0) return 0.0f;
  return static_cast<float>(v);
}

float LoadSavedUiScale() {
  const nlohmann::json& doc = SessionConfigAtStart();
  if (doc.empty()) return 0.0f;
  return SavedUiScaleFromText(ProfileJsonText(doc));
}

float DecideFirstLaunchUiScale(const FirstLaunchScaleInputs& in) {
  auto fallback = [&]() -> float {
    if (in.xft_dpi > 96.0f) return in.xft_dpi / 96.0f;
    if (in.monitor_w >= 3840) return 2.0f;
    if (in.monitor_w >= 2560) return 1.5f;
    return 1.0f;
  };
  const float E = in.gdk_scale, G = in.gnome_scale, C = in.content_scale;
  float T = in.text_scaling;
  if (E > 1.0f) return E;
  if (T > 0.5f && G > 0.0f) {
    if (T >= 5.0f) T = 1.0f;
    return std::max(1.0f, G * T);
  }
  if (T > 0.5f) {
    if (C > 1.0f) return C;
    if (T > 1.0f && T < 5.0f) return T;
    return fallback();
  }
  if (G > 0.0f) return std::max(1.0f, G);
  if (C > 1.0f) return C;
  return fallback();
}

float GnomeScaleFrom(const linux_display::MutterPrimary& m, int x_w, int x_h, std::string* log) {
  if (m.scale <= 0 || m.width <= 0 || m.height <= 0 || x_w <= 0 || x_h <= 0) return 0.0f;
  int mw = m.width, mh = m.height;
  if (m.transform % 2 == 1) std::swap(mw, mh);
  const double aspect = (static_cast<double>(mh) * x_w) / (static_cast<double>(x_h) * mw);
  float g = 0.0f;
  if (std::fabs(aspect - 1.0) <= 0.02) {
    const double v = x_w * m.scale / mw;
    if (v >= 0.5 && v <= 4.0) g = static_cast<float>(std::round(v * 100.0) / 100.0);
  }
  if (log) {
    char line[200];
    std::snprintf(line, sizeof line, "[Display] GNOME's scale %.6f, mode %dx%d, X shows %dx%d: interface scale %.6f",
                  m.scale, mw, mh, x_w, x_h, static_cast<double>(g));
    *log = line;
  }
  return g;
}

float XftDpiFromXrdb(const std::string& output) {
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find("Xft.dpi") != std::string::npos) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) return 0.0f;
      return LeadingNumber(line.substr(tab + 1));
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0.0f;
}

float LeadingNumber(const std::string& output) {
  const std::string first = output.substr(0, output.find('\n'));
  const char* start = first.c_str();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  return end == start ? 0.0f : static_cast<float>(v);
}

void ReadDesktopScaleInputs(FirstLaunchScaleInputs& in, std::string* log) {
  if (const char* e = std::getenv("GDK_SCALE")) in.gdk_scale = static_cast<float>(std::atof(e));
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop && std::string(desktop).find("GNOME") != std::string::npos) {
    const std::string reply =
        RunForOutput({"gdbus", "call", "--session", "--timeout", "1", "--dest", "org.gnome.Mutter.DisplayConfig",
                      "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                      "org.gnome.Mutter.DisplayConfig.GetCurrentState"},
                     2.0, 1 << 20);
    const linux_display::MutterPrimary m = linux_display::ParseMutterPrimary(reply);
    if (m.scale > 0) in.gnome_scale = GnomeScaleFrom(m, in.monitor_w, in.monitor_h, log);
  }
  in.text_scaling =
      LeadingNumber(RunForOutput({"gsettings", "get", "org.gnome.desktop.interface", "text-scaling-factor"}, 1.0, 255));
  in.xft_dpi = XftDpiFromXrdb(RunForOutput({"xrdb", "-query"}, 1.0, 1 << 16));
}

#include "app/core/rect_json.h"
#include "app/ipc/skin_wiring.h"
#include "render/partial_redraw.h"
#include "render/shader_warmup.h"
#include "app/core/session_config_file.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <thread>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "app/ipc/ipc_skin_commands.h"
#include "app/status/status_reply.h"
#include "app/shell/theme_mode.h"
#include "app/essential/ui_level_wiring.h"
#include "app/core/version.h"
#include "ui/shell/about_popup.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/third_party_notices.h"
#include "media/redraw.h"
#include "ui/shell/theme_style.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/ui_scale.h"

#include <imgui_impl_opengl3.h>

namespace {

std::string SessionConfigText() {
  const nlohmann::json& doc = SessionConfigAtStart();
  return doc.empty() ? std::string() : ProfileJsonText(doc);
}

float LargerScale(float cx, float cy) { return std::max(cx > 0 ? cx : 1.0f, cy > 0 ? cy : 1.0f); }

float WindowContentScale(GLFWwindow* window) {
  float cx = 1.0f, cy = 1.0f;
  if (window) glfwGetWindowContentScale(window, &cx, &cy);
  return LargerScale(cx, cy);
}

FirstLaunchScaleInputs MonitorScaleInputs() {
  FirstLaunchScaleInputs in;
  if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(primary)) {
      in.monitor_w = mode->width;
      in.monitor_h = mode->height;
    }
  }
  return in;
}

// With no saved scale the first-launch guess decides.
bool FirstLaunchGuessWanted(float saved) { return saved <= 0.0f && g_dpi_scale.load() <= 1.0f; }

float FirstLaunchScale(GLFWwindow* window) {
  FirstLaunchScaleInputs in = MonitorScaleInputs();
  in.content_scale = WindowContentScale(window);
  // The desktop tools run on a worker; start-up waits for them (each has
  // its own time limit), the UI thread never runs them itself.
  std::string log;
  std::thread ask = ThreadNames::StartNamedThread("vp-scale-query", [&] { ReadDesktopScaleInputs(in, &log); });
  ask.join();
  if (!log.empty()) LogMsg(log);
  return DecideFirstLaunchUiScale(in);
}

// The scale and fonts made while the window is made. The worker allocates
// through the toolkit, so it ends before any interface context exists.
struct SkinAhead {
  std::thread worker;
  bool guessed = false;          // the first-launch guess decides the scale
  FirstLaunchScaleInputs in;     // its inputs (the monitor's content scale)
  std::string desktop_log;       // ReadDesktopScaleInputs' line
  float scale = 0.0f;            // the scale the fonts are made at
  ImFontAtlas* atlas = nullptr;  // null once taken or dropped
  std::string brand_log;
  bool ready = false;            // StartSkin takes scale and fonts from here

  void Join() {
    if (worker.joinable()) worker.join();
  }
  ~SkinAhead() { Join(); }
};

SkinAhead& Ahead() {
  static SkinAhead ahead;
  return ahead;
}

}  // namespace

void StartSkinAhead() {
  SkinAhead& a = Ahead();
  if (a.worker.joinable() || a.ready) return;
  const float saved = LoadSavedUiScale();
  a.guessed = FirstLaunchGuessWanted(saved);
  a.scale = saved > 0.0f ? saved : 1.0f;
  if (a.guessed) {
    a.in = MonitorScaleInputs();
    float cx = 1.0f, cy = 1.0f;
    if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(primary, &cx, &cy);
    a.in.content_scale = LargerScale(cx, cy);
  }
  a.worker = ThreadNames::StartNamedThread("vp-skin-ahead", [&a] {
    if (a.guessed) {
      ReadDesktopScaleInputs(a.in, &a.desktop_log);
      a.scale = DecideFirstLaunchUiScale(a.in);
      if (a.scale <= 0.0f) a.scale = 1.0f;
    }
    a.atlas = MakeThemeFontAtlas(a.scale, &a.brand_log);
  });
}

void DiscardSkinAhead() {
  SkinAhead& a = Ahead();
  a.Join();
  if (a.atlas) IM_DELETE(a.atlas);
  a.atlas = nullptr;
}

void CreateSkinContext(GLFWwindow* window) {
  SkinAhead& a = Ahead();
  if (!a.worker.joinable()) {
    ImGui::CreateContext();
    return;
  }
  a.Join();
  a.ready = true;
  if (a.guessed) {
    // The guess again with the window's own content scale, which can differ
    // from the monitor's; the desktop's answers are kept.
    FirstLaunchScaleInputs in = a.in;
    in.content_scale = WindowContentScale(window);
    float scale = DecideFirstLaunchUiScale(in);
    if (scale <= 0.0f) scale = 1.0f;
    if (scale != a.scale) {
      IM_DELETE(a.atlas);
      a.atlas = nullptr;
      a.scale = scale;
    }
  }
  ImGui::CreateContext(a.atlas);
  // The context frees it as it would its own.
  if (a.atlas) ImGui::GetCurrentContext()->FontAtlasOwnedByContext = true;
}

namespace {
std::uint32_t g_skin_logo_texture = 0;
}  // namespace

void StartSkin(GLFWwindow* window) {
  StartUiLevel();
  SkinAhead& a = Ahead();
  float scale = 0.0f;
  if (a.ready) {
    if (!a.desktop_log.empty()) LogMsg(a.desktop_log);
    scale = a.scale;
  } else {
    scale = LoadSavedUiScale();
    if (FirstLaunchGuessWanted(scale)) scale = FirstLaunchScale(window);
  }
  if (scale <= 0.0f) scale = 1.0f;
  g_dpi_scale.store(scale);
  ImGuiIO& io = ImGui::GetIO();
  const bool fonts_ahead = a.ready && a.atlas && a.atlas == io.Fonts;
  StartTheme(io, scale, SessionConfigText(), fonts_ahead ? &a.brand_log : nullptr);
  a.atlas = nullptr;
  SetThemeFontTextureReload([] {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    ClampFontAtlasToEdge();
    NoteFontAtlasBuilt();
  });
  // The window icon (hicolor sizes, else the logo) and the About popup's picture.
  const std::vector<WindowIconImage> icons = LoadWindowIconImages();
  if (window && !icons.empty()) {
    std::vector<GLFWimage> images;
    for (const WindowIconImage& i : icons)
      images.push_back(GLFWimage{i.size, i.size, const_cast<unsigned char*>(i.rgba.data())});
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
  }
  g_skin_logo_texture = LoadTextureFromPath("logo.png", false).texture;
  // The skin's raster icons (panel title rows, track headers, tool buttons);
  // a button whose file is missing draws its vector glyph.
  LoadAllIcons();
  AboutPopupSources about;
  about.short_version = VestrelVersion::kPublic;
  about.full_version = VestrelVersion::kBuild;
  about.collect = [] { return CollectSystemInfo(); };
  SetAboutPopupSources(std::move(about));
  char line[160];
  std::snprintf(line, sizeof line, "[UI] interface scale %.2f, theme %s (wanted %s), %d font faces", scale,
                std::string(ThemeModeKey(CurrentThemeMode())).c_str(),
                std::string(ThemeModeKey(g_theme_mode_wanted)).c_str(), io.Fonts->Fonts.Size);
  LogMsg(line);
}

void SkinFrameBegin(double now) {
  FollowSystemTheme(now);
  ApplyPendingThemeMode(ImGui::GetIO());
  // While a desktop answer is awaited the loop keeps turning to pick it up.
  if (g_theme_mode_wanted == ThemeMode::System && ResolveWantedThemeMode() != CurrentThemeMode())
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void DrawSkinWindows(double now) {
  DrawAboutPopup(g_skin_logo_texture, now);
  DrawThirdPartyNoticesWindow(g_notices_window, g_dpi_scale.load());
  // Last among the windows, whether the top bar is shown or not.
  UiLevelQuestionPass();
}

void WireSkin(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  SkinCommandServices sv = PlayerSkinServices();
  const auto save = sv.save;
  sv.save = [save](const nlohmann::json& members, std::string* error) {
    const bool ok = !save || save(members, error);
    // The new mode shows on the next frame; make sure there is one.
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    return ok;
  };
  RegisterSkinCommands(handlers, sv);
  blocks.Set("theme", [] { return nlohmann::json(std::string(ThemeModeKey(CurrentThemeMode()))); });
  blocks.Set("theme_requested", [] { return nlohmann::json(std::string(ThemeModeKey(g_theme_mode_wanted))); });
  blocks.Set("theme_system", [] {
    return g_system_theme_read ? nlohmann::json(std::string(SystemThemeText(g_system_theme))) : nlohmann::json(nullptr);
  });
  blocks.Set("theme_rebuilds", [] { return nlohmann::json(g_theme_rebuilds); });
  blocks.Set("theme_font_builds", [] { return nlohmann::json(g_theme_font_builds); });
  blocks.Set("theme_button_rect", [] {
    const ThemeButtonRecord& b = g_theme_button;
    return SessionUiRectJson(b.rect_valid && !b.skip_once, b.min_x, b.min_y, b.max_x, b.max_y);
  });
}

/*
 * Decides at launch whether this run may look for a newer version, and starts that check if so.
 * StartUpdateCheckAtLaunch gathers the facts from the environment, the policy file and the
 * settings, DecidePolicy reduces them to one Policy, and the result either starts g_update_checker
 * or marks it off. It also fills globals that the frame code relies on later, such as the
 * test-manifest flags and the set-aside version.
 */
#include "app/update/update_policy.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/session_config_file.h"
#include "app/core/version.h"
#include "app/prefs/prefs_settings.h"
#include "app/update/update_download.h"
#include "app/update/update_install.h"
#include "app/update/update_manifest.h"
#include "media/redraw.h"

namespace UpdateCheck {

std::string ReadLinuxPolicyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string text(65536, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is what was really read, so a short file does not keep trailing zero bytes that would
  // spoil the JSON.
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return text;
}

bool LinuxPolicySaysNoCheck(const std::string& text) {
  // The last argument turns exceptions off: empty or malformed text gives a discarded value, which
  // is no object and so no ban.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return false;
  const auto it = doc.find("update_check");
  return it != doc.end() && it->is_boolean() && !it->get<bool>();
}

std::string PolicyNote(Policy policy) {
  if (policy == Policy::OffEnv)
    return std::string("Turned off on this computer by ") + "VESTREL_NO_UPDATE_CHECK" + "=1 (your studio's IT).";
  if (policy == Policy::OffSystem)
    return std::string("Turned off on this computer by your studio's IT (") + kSystemPolicyPath + ").";
  return std::string();
}

bool EnvSaysNoCheck(const char* value) {
  if (!value) return false;
  std::string v;
  for (const char* p = value; *p; ++p) {
    // isspace and tolower need a value in unsigned char's range; a plain char may be negative.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isspace(c)) v += static_cast<char>(std::tolower(c));
  }
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

Policy DecidePolicy(const PolicyFacts& f) {
  if (f.env_off) return Policy::OffEnv;
  if (f.system_off) return Policy::OffSystem;
  if (!f.user_on) return Policy::OffUser;
  // A scripted run checks only with a test manifest, and even then the three tests above win.
  if (f.scripted && !f.test_manifest) return Policy::OffScripted;
  return Policy::On;
}

}  // namespace UpdateCheck

void StartUpdateCheckAtLaunch(bool scripted) {
  using namespace UpdateCheck;
  UpdateHousekeepingAtLaunch(UpdatesDir());

  const char* manifest_env = std::getenv("VESTREL_UPDATE_MANIFEST_URL");
  const std::string test_url = manifest_env ? manifest_env : "";
  g_update_test_manifest = !test_url.empty();
  g_update_test_manifest_local = false;
  if (g_update_test_manifest) {
    const UrlParts parts = SplitUrl(test_url);
    g_update_test_manifest_local = parts.ok && IsLoopbackHost(parts.base.host);
  }

  const nlohmann::json& config = SessionConfigAtStart();
  g_update_ignored_version.clear();
  if (config.is_object()) {
    const auto it = config.find("update_ignored_version");
    // Only text that parses is kept: UpdateBannerShow hides the bar whenever the set-aside version
    // cannot be parsed.
    if (it != config.end() && it->is_string() && ParseVersion(it->get<std::string>()))
      g_update_ignored_version = it->get<std::string>();
  }

  PolicyFacts facts;
  facts.env_off = EnvSaysNoCheck(std::getenv("VESTREL_NO_UPDATE_CHECK"));
  facts.system_off = LinuxPolicySaysNoCheck(ReadLinuxPolicyFile(kSystemPolicyPath));
  facts.user_on = g_check_for_updates.load();
  facts.scripted = scripted;
  facts.test_manifest = g_update_test_manifest;

  CheckPlan plan;
  plan.manifest_url = g_update_test_manifest ? test_url : kDefaultManifestUrl;
  plan.platform_key = PlatformKey("linux", GetExecutableDir() + "/");
  plan.this_version = VestrelVersion::kBuild;
  plan.set_aside_version = g_update_ignored_version;
  plan.user_agent = std::string("VestrelReview/") + VestrelVersion::kBuild;

  const Policy policy = DecidePolicy(facts);
  if (policy == Policy::On) {
    // Copied into the lambda, because the check's thread may run on after this function returns.
    const std::string agent = plan.user_agent;
    g_update_checker.Start(
        plan,
        [agent](const std::string& url, std::size_t max_bytes) {
          return FetchWithHttpTransport(url, agent, 3, max_bytes);
        },
        [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); });
  } else {
    g_update_checker.MarkOff();
  }
  g_update_policy = policy;
  g_update_forced_off_note = PolicyNote(policy);
  // MarkOff sets no finished flag, so OnCheckFinished will not run and the line is logged here.
  if (policy != Policy::On) LogMsg(LogLine(CheckSnapshot(), policy, VestrelVersion::kBuild));
}

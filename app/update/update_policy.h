// Whether this run may ask the download site for a newer version: an
// environment switch, the studio's system policy file, the user's setting
// and a scripted launch, in that order; then the one check of the run.
#pragma once

#include <string>

#include "app/core/update_check.h"

namespace UpdateCheck {

inline constexpr const char* kSystemPolicyPath = "/etc/vestrel-review/policy.json";
inline constexpr const char* kDefaultManifestUrl = "https://downloads.vestrel-review.com/downloads/latest.json";

// At most the first 65,536 bytes; empty when the file cannot be opened.
std::string ReadLinuxPolicyFile(const std::string& path);
// True only for an object whose "update_check" is the boolean false.
bool LinuxPolicySaysNoCheck(const std::string& text);
// The Preferences sentence for off_env and off_system; empty otherwise.
std::string PolicyNote(Policy policy);
// VESTREL_NO_UPDATE_CHECK's value, white space removed and lowered, is one
// of "1", "true", "yes", "on".
bool EnvSaysNoCheck(const char* value);

struct PolicyFacts {
  bool env_off = false;
  bool system_off = false;
  bool user_on = true;
  bool scripted = false;
  bool test_manifest = false;
};
// First match wins: off_env, off_system, off_user, off_scripted, on.
Policy DecidePolicy(const PolicyFacts& facts);

}  // namespace UpdateCheck

// Once per run, before the first frame, after the session configuration was
// read: the updates folder's housekeeping, then the policy and, when it
// allows, the check on "vp-update". `scripted`: "--ipc-port" was given.
void StartUpdateCheckAtLaunch(bool scripted);

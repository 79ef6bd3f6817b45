// The profile's own name and e-mail (kept in "session_config.json" as
// "user_name" and "user_email"). UI thread only.
#pragma once

#include <nlohmann/json.hpp>

#include "app/core/text.h"

extern ProfileIdentity g_profile_identity;

// The identity a parsed configuration keeps: string members only, each
// cleaned by IdentityFieldText.
ProfileIdentity ProfileIdentityFromConfig(const nlohmann::json& config);

// Replaces the kept name and e-mail by the non-empty ones among `name` and
// `email` (sanitized as UTF-8, then cleaned). Returns the members to save:
// a field whose cleaned text is empty is left out.
nlohmann::json TakeIdentityAnswers(ProfileIdentity& kept, const std::string& name, const std::string& email);

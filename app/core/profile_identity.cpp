/*
 * Builds the name and e-mail of a profile from a parsed configuration or from new text, and gives
 * back the JSON members to save. Both ways in sanitize UTF-8 before cleaning the field, so loaded
 * and entered values follow the same rules.
 */
#include "app/core/profile_identity.h"

ProfileIdentity g_profile_identity;

ProfileIdentity ProfileIdentityFromConfig(const nlohmann::json& config) {
  ProfileIdentity id;
  if (!config.is_object()) return id;
  const auto name = config.find("user_name");
  // The type test comes first because get throws on a member that is not a string.
  if (name != config.end() && name->is_string()) id.name = IdentityFieldText(Utf8Sanitize(name->get<std::string>()));
  const auto email = config.find("user_email");
  if (email != config.end() && email->is_string())
    id.email = IdentityFieldText(Utf8Sanitize(email->get<std::string>()));
  return id;
}

nlohmann::json TakeIdentityAnswers(ProfileIdentity& kept, const std::string& name, const std::string& email) {
  const std::string n = IdentityFieldText(Utf8Sanitize(name));
  const std::string e = IdentityFieldText(Utf8Sanitize(email));
  // An empty answer keeps the earlier value, which is then returned for saving too.
  if (!n.empty()) kept.name = n;
  if (!e.empty()) kept.email = e;
  nlohmann::json members = nlohmann::json::object();
  if (!kept.name.empty()) members["user_name"] = kept.name;
  if (!kept.email.empty()) members["user_email"] = kept.email;
  return members;
}

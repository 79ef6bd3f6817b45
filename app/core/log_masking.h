// Masking of secrets in text that is about to be logged: authorisation
// header values, user information in URLs (proxy credentials) and the values
// of secret-looking query or form fields. Every logged request goes through
// these before LogMsg.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kMaskedSecret = "***";

// The value of a header as it may be logged: for "Authorization",
// "Proxy-Authorization", "Cookie", "Set-Cookie" and API-key headers the
// credentials become "***" (an authorisation scheme word such as "Bearer"
// is kept); other headers are returned unchanged.
std::string MaskHeaderValueForLog(std::string_view name, std::string_view value);

// A URL with the password of its user information replaced ("user:***@host").
std::string MaskUrlCredentials(std::string_view url);

// A whole log line with every secret above masked, wherever it stands:
// "Authorization: ..." header text to the end of the line, JSON members such
// as "authorization":"...", "password":"..." or "token":"...", query and form
// fields such as token=... or password=..., and URL user information.
std::string MaskSecretsForLog(std::string_view text);

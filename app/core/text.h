// Small pure routines on UTF-8 byte strings: decoding and repair, a simple
// upper-case mapping, name badges, identity fields, HTML/JSON escaping, path
// separators and Base64. None keeps state, takes a lock or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The identity a user gives in the preferences.
struct ProfileIdentity {
  std::string name;
  std::string email;
};

inline constexpr uint32_t kReplacementChar = 0xFFFD;

// Decodes the sequence that starts at `pos`. Returns the bytes consumed (1 to
// 4) and sets `cp`; an ill-formed piece gives U+FFFD and the number of bytes
// that were valid so far. Returns 0 (and U+FFFD) when `pos` is past the end.
size_t Utf8Decode(std::string_view bytes, size_t pos, uint32_t& cp);

// Appends `cp` as UTF-8; surrogates and values above U+10FFFF append U+FFFD.
void Utf8Append(std::string& out, uint32_t cp);

// A valid UTF-8 copy: every ill-formed piece becomes one U+FFFD.
std::string Utf8Sanitize(std::string_view bytes);

// The longest start of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 character.
std::string Utf8Prefix(std::string_view text, size_t max_bytes);

// One-to-one simple upper case for Latin, Greek, Cyrillic, Armenian and
// full-width letters; anything else maps to itself.
uint32_t UnicodeSimpleUpper(uint32_t cp);

// Sanitized text with its first character upper-cased.
std::string CapitalizeFirst(std::string_view text);

// The extension after the last dot of the file name, in ASCII lower case; empty
// when the name has none (a dot in a folder name does not count).
std::string LowerExtensionOf(std::string_view path);

// Badge of a name: its first two visible characters in upper case, "ME" when
// it has none.
std::string UserInitials(std::string_view name);

// Trimmed of blanks at both ends and cut to at most 254 bytes without
// splitting a character.
std::string IdentityFieldText(const std::string& text);

// The identity actually shown and sent: the kept fields, else the signed-in
// ones, else the system user name (name only), else "User".
ProfileIdentity IdentityInUse(const ProfileIdentity& kept, const std::string& signed_in_name,
                              const std::string& signed_in_email, const std::string& system_user_name);

std::string HtmlEscape(std::string_view text);

// The body of a JSON string, without the quotes. Bytes from 0x20 up pass as
// they are.
std::string JsonEscape(std::string_view text);

// Every "\" becomes "/"; nothing else changes.
std::string NormalizePath(std::string_view path);

// Standard Base64 with "=" padding.
std::string Base64Encode(std::string_view bytes);

// URL-safe alphabet ("-" and "_"), no padding.
std::string Base64UrlEncode(std::string_view bytes);

// Lenient standard Base64: characters outside the standard alphabet are
// skipped (so URL-safe "-" and "_" lose their bits: use Base64UrlDecode for
// those), decoding stops at the first "=", incomplete trailing bits are dropped.
std::string Base64Decode(std::string_view text);

struct Base64DecodeResult {
  bool ok = false;
  std::string bytes;  // empty unless ok
  std::string error;  // a sentence naming the fault, empty when ok
};

// Strict URL-safe Base64 (tokens, JWT parts): the URL-safe alphabet, with or
// without trailing "=" padding. Any other character, misplaced padding or a
// length that cannot come from an encoding is reported instead of skipped.
Base64DecodeResult Base64UrlDecode(std::string_view text);

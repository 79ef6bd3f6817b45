// Masking of sign-in secrets in text about to be logged, shown or kept: runs
// shaped like a JSON web token and the values after the words "token",
// "jwt", "bearer" and "t=" become "[redacted]". Shared by the companions'
// log readers, the console, session links and the browser opener.
#pragma once

#include <string>
#include <string_view>

// The text with its secrets replaced; a text without any comes back
// unchanged (callers rely on that to tell that a text holds one). Pure; any
// thread.
std::string RedactCompanionLogLine(std::string_view text);

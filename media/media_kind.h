// What kind of media a file name promises, for code below the playlist that
// must tell movies from pictures without a probe.
#pragma once

#include <string>

// True for the movie extensions (lower case, with or without the dot) and for
// "swf" without one.
bool IsVideoExtension(const std::string& extension);

// True when the last component's extension, lowered, is "swf".
bool IsSwfPath(const std::string& path);

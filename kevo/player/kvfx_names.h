// Layer-name rules of kvfx frames.
#pragma once

#include <string>

#include "kevo/kevo_format.h"

kevo::KevoSemantic KvfxSemanticFor(const std::string& name);
bool KvfxIsDataLayerName(const std::string& lowerName);
// The name contains `word` with no letter or digit right before or after it.
bool KvfxHasWord(const std::string& lowerName, const std::string& word);
std::string KvfxLower(const std::string& s);

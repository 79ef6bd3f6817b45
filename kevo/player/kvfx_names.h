// Layer-name rules of kvfx frames.
#pragma once

#include <string>

#include "kevo/kevo_format.h"

kevo::KevoSemantic KvfxSemanticFor(const std::string& name);
bool KvfxIsDataLayerName(const std::string& lowerName);
// The name contains `word` with no letter or digit right before or after it.
bool KvfxHasWord(const std::string& lowerName, const std::string& word);
std::string KvfxLower(const std::string& s);

// The name of a layer's BC6H companion. A layer name already holds at most 31
// bytes; when the name plus ".bc6h" does not fit, the companion is named by a
// shortened name and a hash of the whole one, so the link survives the cut.
std::string KvfxCompanionName(const std::string& layerName);

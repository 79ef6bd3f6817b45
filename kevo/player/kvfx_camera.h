// Scene camera of a kvfx frame from the source picture's metadata text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kevo/kevo_metadata.h"

bool KvfxParseFloats(const std::string& text, std::vector<float>& out);
bool KvfxSceneCameraFromMetadata(const std::map<std::string, std::string>& metadata, kevo::KevoSceneCamera& camera);

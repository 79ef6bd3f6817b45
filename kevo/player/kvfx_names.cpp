/*
 * Sorts layers by what their names contain and derives the name that ties a layer to its BC6H
 * companion. KvfxSemanticFor lowers the name itself, while KvfxIsDataLayerName and KvfxHasWord
 * compare as given and need a name that is already lowered.
 */
#include "kevo/player/kvfx_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string KvfxLower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool KvfxHasWord(const std::string& n, const std::string& w) {
    // The search goes on one byte past a rejected hit: in "grid_id" the first "id" follows a
    // letter, the second follows "_" and counts.
    for (size_t at = n.find(w); at != std::string::npos; at = n.find(w, at + 1)) {
        const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(n[at - 1]));
        const size_t end = at + w.size();
        const bool after = end < n.size() && std::isalnum(static_cast<unsigned char>(n[end]));
        if (!before && !after) return true;
    }
    return false;
}

bool KvfxIsDataLayerName(const std::string& n) {
    for (const char* s : {"depth", "position", "normal", "motion", "velocity", "crypto", "mask", "matte", "coverage"})
        if (n.find(s) != std::string::npos) return true;
    for (const char* w : {"z", "id", "uv", "vector", "sample"})
        if (KvfxHasWord(n, w)) return true;
    return false;
}

kevo::KevoSemantic KvfxSemanticFor(const std::string& name) {
    const std::string n = KvfxLower(name);
    // The first match wins, so the order decides mixed names: "depth_normal" is Depth.
    if (n.find("crypto") != std::string::npos || KvfxHasWord(n, "id")) return kevo::Id;
    if (n.find("depth") != std::string::npos || KvfxHasWord(n, "z")) return kevo::Depth;
    if (n.find("normal") != std::string::npos) return kevo::Normal;
    if (n.find("motion") != std::string::npos || n.find("velocity") != std::string::npos) return kevo::Motion;
    if (n.find("position") != std::string::npos) return kevo::Position;
    if (n.find("mask") != std::string::npos || n.find("matte") != std::string::npos) return kevo::Mask;
    if (n.find("albedo") != std::string::npos) return kevo::Albedo;
    return kevo::Color;
}

std::string KvfxCompanionName(const std::string& layerName) {
    constexpr size_t kField = 31;  // bytes a layer name keeps
    const std::string name = layerName.substr(0, std::min(layerName.size(), kField));
    // Names of up to 26 bytes take the plain suffix.
    if (name.size() + 5 <= kField) return name + ".bc6h";
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char c : name) h = (h ^ c) * 16777619u;
    char hex[10];
    std::snprintf(hex, sizeof hex, "~%08x", h);
    // 17 name bytes, 9 for "~" and eight hex digits, and 5 for the suffix make exactly 31.
    return name.substr(0, kField - 5 - 9) + hex + ".bc6h";
}

/*
 * Turns colour space names, whether typed or spelled as in an OCIO configuration, into positions
 * in two fixed name lists, and gives names and labels for those positions. The position is what
 * identifies a space: the OCIO name array and the twin table are written against the order of the
 * input list, so a reordering must change all three together. Typed names are matched loosely, by
 * letters and digits; OCIO names must match in full apart from ASCII case.
 */
#include "color/builtin_spaces.h"

#include <cctype>
#include <map>

const std::vector<std::string>& InputSpaceNames() {
  static const std::vector<std::string> names = {"Linear ACEScg", "sRGB", "ACES2065-1 (AP0)", "Adobe RGB",
                                                 "ProPhoto RGB", "Linear sRGB / Rec.709", "ARRI LogC3 (EI 800)",
                                                 "ARRI LogC4"};
  return names;
}

const std::vector<std::string>& DisplaySpaceNames() {
  static const std::vector<std::string> names = {"Linear ACEScg",        "sRGB",
                                                 "Rec. 709 (Gamma 2.4)", "DCI-P3 (Gamma 2.6)",
                                                 "Rec. 2020 (SDR 2.4)",  "Display P3",
                                                 // Curve fits, not the ACES output transforms:
                                                 // the exact ACES views come through an OCIO config.
                                                 "ACES-like SDR 1 (sRGB, approximation)",
                                                 "ACES-like SDR 2 (sRGB, approximation)"};
  return names;
}

namespace {
// Both must stay letter for letter equal to their entries in DisplaySpaceNames: the alias lookup
// compares the full string, and a difference would make it give -1.
const char* const kAcesLike1 = "ACES-like SDR 1 (sRGB, approximation)";
const char* const kAcesLike2 = "ACES-like SDR 2 (sRGB, approximation)";

// The pointers refer to the strings of the vector passed in, which must therefore outlive the
// result and stay unmodified, as the static name lists do. A temporary would leave them dangling.
std::vector<const char*> LabelsOf(const std::vector<std::string>& names) {
  std::vector<const char*> out;
  for (const std::string& n : names) out.push_back(n.c_str());
  return out;
}

// Keeps only ASCII letters and digits, in lower case: "Rec. 709 (Gamma 2.4)" becomes
// "rec709gamma24". The test c < 128 holds even where a locale counts higher bytes as letters.
std::string Normalise(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c) && c < 128) out += static_cast<char>(std::tolower(c));
  return out;
}

// Needs a sign followed directly by at least one digit; spaces and tabs may only surround the
// whole. " -1 " passes, "-" and "- 1" do not.
bool IsSignedNumber(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  if (s[b] != '-' && s[b] != '+') return false;
  if (b == e) return false;
  for (size_t i = b + 1; i <= e; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}
}  // namespace

const std::vector<const char*>& InputSpaceLabels() {
  static const std::vector<const char*> labels = LabelsOf(InputSpaceNames());
  return labels;
}

const std::vector<const char*>& DisplaySpaceLabels() {
  static const std::vector<const char*> labels = LabelsOf(DisplaySpaceNames());
  return labels;
}

// Tries a normalised match with the list, then a plain zero-based index, then the alias table. The
// sign has to be tested before all of them because Normalise drops it, and "-1" would come out as
// index 1.
int ColorSpaceIndexFromName(const std::string& name, const std::vector<std::string>& list) {
  if (IsSignedNumber(name)) return -1;
  const std::string key = Normalise(name);
  if (key.empty()) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (Normalise(list[i]) == key) return static_cast<int>(i);
  bool digits = true;
  for (char c : key)
    if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
  if (digits) {
    // Nine digits fit even a 32-bit long, so std::stol cannot throw. With eight entries "7" gives
    // 7 and "8" gives -1.
    if (key.size() > 9) return -1;
    long v = std::stol(key);
    return (v >= 0 && v < static_cast<long>(list.size())) ? static_cast<int>(v) : -1;
  }
  // Keys have to be in the form Normalise produces, or they can never match.
  static const std::map<std::string, std::string> aliases = {
      {"acescg", "Linear ACEScg"},          {"linearacescg", "Linear ACEScg"},
      {"linear", "Linear ACEScg"},          {"lin", "Linear ACEScg"},
      {"srgb", "sRGB"},                     {"ap0", "ACES2065-1 (AP0)"},
      {"aces2065", "ACES2065-1 (AP0)"},     {"aces20651", "ACES2065-1 (AP0)"},
      {"adobergb", "Adobe RGB"},            {"prophoto", "ProPhoto RGB"},
      {"prophotorgb", "ProPhoto RGB"},      {"linearsrgb", "Linear sRGB / Rec.709"},
      {"linearrec709", "Linear sRGB / Rec.709"}, {"linsrgb", "Linear sRGB / Rec.709"},
      {"logc3", "ARRI LogC3 (EI 800)"},     {"arrilogc3", "ARRI LogC3 (EI 800)"},
      {"logc4", "ARRI LogC4"},              {"arrilogc4", "ARRI LogC4"},
      {"rec709", "Rec. 709 (Gamma 2.4)"},   {"rec709gamma24", "Rec. 709 (Gamma 2.4)"},
      {"bt709", "Rec. 709 (Gamma 2.4)"},    {"dcip3", "DCI-P3 (Gamma 2.6)"},
      {"p3", "DCI-P3 (Gamma 2.6)"},         {"p3dci", "DCI-P3 (Gamma 2.6)"},
      {"rec2020", "Rec. 2020 (SDR 2.4)"},   {"bt2020", "Rec. 2020 (SDR 2.4)"},
      {"displayp3", "Display P3"},          {"p3d65", "Display P3"},
      // The names these two displays had before keep reading as them.
      {"aces1", kAcesLike1},                {"aces10", kAcesLike1},
      {"aces1sdr", kAcesLike1},             {"aces10sdrsrgb", kAcesLike1},
      {"aces2", kAcesLike2},                {"aces20", kAcesLike2},
      {"aces2sdr", kAcesLike2},             {"aces20sdrsrgb", kAcesLike2},
  };
  auto it = aliases.find(key);
  if (it == aliases.end()) return -1;
  // The full name still has to be in the list given: "rec709" finds its entry among the display
  // spaces but gives -1 for the input spaces.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == it->second) return static_cast<int>(i);
  return -1;
}

namespace ColorSpaceNames {

// Entries follow the order of InputSpaceNames, and an empty one falls back to the name in that
// list. An index out of range gives an empty string.
std::string BuiltinOcioName(int i) {
  static const char* const kNames[8] = {"ACEScg",  "sRGB Encoded Rec.709 (sRGB)", "ACES2065-1",
                                        "Gamma 2.2 Encoded AdobeRGB", "", "Linear Rec.709 (sRGB)",
                                        "ARRI LogC3 (EI800)", "ARRI LogC4"};
  if (i < 0 || i >= 8) return {};
  return kNames[i][0] ? kNames[i] : InputSpaceNames()[i];
}

int BuiltinTwinOf(const std::string& name, const std::vector<std::string>& aliases) {
  struct Twin {
    const char* name;
    int index;
  };
  // Keys must be lower case, since find lowers only the text it is asked about. Punctuation
  // counts: "lin_ap1" matches, "lin ap1" does not.
  static const Twin kTwins[] = {
      {"acescg", 0}, {"aces - acescg", 0}, {"lin_ap1", 0}, {"lin_ap1_scene", 0},
      {"srgb encoded rec.709 (srgb)", 1}, {"srgb_encoded_rec709_srgb", 1}, {"srgb_texture", 1},
      {"srgb_rec709_scene", 1}, {"utility - srgb - texture", 1}, {"input - generic - srgb - texture", 1},
      {"srgb - texture", 1}, {"srgb_tx", 1},
      {"aces2065-1", 2}, {"aces2065_1", 2}, {"aces", 2}, {"aces - aces2065-1", 2}, {"lin_ap0", 2},
      {"lin_ap0_scene", 2},
      {"gamma 2.2 encoded adobergb", 3}, {"g22_encoded_adobergb", 3}, {"adobergb", 3}, {"g22_adobergb_scene", 3},
      {"linear rec.709 (srgb)", 5}, {"lin_rec709_srgb", 5}, {"lin_rec709", 5}, {"lin_rec709_scene", 5},
      {"lin_srgb", 5}, {"utility - linear - srgb", 5}, {"utility - linear - rec.709", 5},
      {"arri logc3 (ei800)", 6}, {"arri_logc3_ei800", 6}, {"logc3ei800_alexawide", 6},
      {"input - arri - v3 logc (ei800) - wide gamut", 6}, {"ocio:arrilogc3_awg3_scene", 6},
      {"arri logc4", 7}, {"arri_logc4", 7}, {"ocio:arrilogc4_awg4_scene", 7},
  };
  // Adding or removing a twin stops the build until this count is changed too.
  static_assert(sizeof(kTwins) / sizeof(kTwins[0]) == 37, "twin table");
  auto find = [](const std::string& n) {
    std::string lower = n;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Twin& t : kTwins)
      if (lower == t.name) return t.index;
    return -1;
  };
  // The name goes before the aliases, so it decides where they point to different inputs.
  int i = find(name);
  if (i >= 0) return i;
  for (const std::string& a : aliases) {
    i = find(a);
    if (i >= 0) return i;
  }
  return -1;
}

}  // namespace ColorSpaceNames

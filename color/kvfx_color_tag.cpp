/*
 * Builds the colour tag for exported frames from the facts of the export. Display-referred frames
 * are described by their OCIO display if it has a usable name, otherwise by the built-in display
 * index; other frames are described by their input space. Names pass through Usable first, and a
 * tag whose index is out of range is returned with valid still false.
 */
#include "color/kvfx_color_tag.h"

#include "color/builtin_spaces.h"
#include "color/space_names.h"

namespace ColorSpaceNames {

namespace {

// A name that fails the checks counts as absent: dropped, never cut.
std::string Usable(const std::string& name) { return SpaceNameProblem(name).empty() ? name : std::string(); }

// Has to hold before the index is used on the display list, since operator[] does no range check.
bool DisplayIndexUsable(int32_t i) { return i >= 0 && i <= 7; }

// The two curve-fit displays only approximate the ACES output transforms:
// their pixels are stated as what they are, sRGB-encoded Rec. 709.
bool AcesLikeDisplay(int32_t i) { return i == 6 || i == 7; }

}  // namespace

KevoColorTag KevoColorTagFor(const KevoTagFacts& f) {
  KevoColorTag tag;
  const auto& inputs = InputSpaceNames();
  const auto& displays = DisplaySpaceNames();
  if (f.displayReferred) {
    const std::string display = Usable(f.display);
    // Without a usable OCIO display name the built-in index below decides instead, and view and
    // config then stay empty.
    if (f.ocioDisplay && !display.empty()) {
      tag.valid = true;
      tag.display = display;
      const std::string space = Usable(f.viewSpace);
      tag.colorspace = space.empty() ? display : space;
      tag.view = Usable(f.view);
      tag.config = Usable(f.config);
      // The twin is looked up by the lower-case name, while the tag keeps the original spelling.
      // No twin means the frames are read back as sRGB.
      std::string lower = tag.colorspace;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const int twin = BuiltinTwinOf(lower, {});
      tag.inputSpace = twin >= 0 ? inputs[size_t(twin)] : "sRGB";
      return tag;
    }
    if (!DisplayIndexUsable(f.displayIndex)) return tag;
    tag.valid = true;
    tag.display = displays[size_t(f.displayIndex)];
    // Displays 0 and 1 share their index with the input list, so the same number names the space
    // that reads the pixels back.
    if (f.displayIndex <= 1) {
      tag.inputSpace = inputs[size_t(f.displayIndex)];
      tag.colorspace = BuiltinOcioName(f.displayIndex);
    } else if (AcesLikeDisplay(f.displayIndex)) {
      tag.inputSpace = "sRGB";
      tag.colorspace = BuiltinOcioName(1);
    } else {
      tag.colorspace = tag.display;
      tag.inputSpace = "sRGB";
    }
    return tag;
  }
  // From here the pixels are in the input space. Display and view are only noted beside it and
  // change neither colorspace nor inputSpace.
  if (f.inputIndex < 0 || f.inputIndex > 7) return tag;
  tag.valid = true;
  tag.inputSpace = inputs[size_t(f.inputIndex)];
  const std::string name = Usable(f.inputName);
  tag.colorspace = name.empty() ? BuiltinOcioName(f.inputIndex) : name;
  const std::string display = Usable(f.display);
  if (!display.empty()) {
    tag.display = display;
    // A view is kept only together with a usable display name; the built-in display below leaves
    // it empty.
    tag.view = Usable(f.view);
  } else if (DisplayIndexUsable(f.displayIndex)) {
    tag.display = displays[size_t(f.displayIndex)];
  }
  tag.config = Usable(f.config);
  return tag;
}

}  // namespace ColorSpaceNames

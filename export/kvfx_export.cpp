/*
 * Writes layers as one kvfx file described by an export job. A colour tag is worked out from the
 * job unless the caller brings one, job and tag become the writer's options, and the layers are
 * added in order. The writer finishes into a part file that takes the final name only once it is
 * complete.
 */
#include "export/kvfx_export.h"

#include <algorithm>
#include <cstdio>

#include "color/builtin_spaces.h"
#include "export/still_writer.h"

namespace exportdetail {

KvfxWriteOptions KvfxOptionsFor(const ExportJob& job, const ColorSpaceNames::KevoColorTag& tag, bool bc6h) {
  KvfxWriteOptions o;
  o.profile = job.compression.empty() ? "wavelet" : job.compression;
  // Out-of-range values are corrected, not refused: quality 0 becomes 1, and any bit depth other
  // than 32 becomes 16.
  o.quality = std::clamp(job.quality, 1, 100);
  o.bits = job.bit_depth == 32 ? 32 : 16;
  o.colorspace = tag.colorspace;
  o.display = tag.display;
  o.view = tag.view;
  o.config = tag.config;
  o.hasInputSpace = tag.valid;
  o.inputSpace = tag.inputSpace;
  o.source = job.source;
  o.noiseFloor = job.noise_floor;
  o.noiseFloorFadeLow = job.noise_floor_fade[0];
  o.noiseFloorFadeHigh = job.noise_floor_fade[1];
  o.bc6hCompanion = bc6h;
  return o;
}

ColorSpaceNames::KevoColorTag KvfxColorTagFor(const ExportJob& job, bool graded, int display_index,
                                              bool view_transform) {
  // Works on a copy, so the job's own facts stay unchanged.
  ColorSpaceNames::KevoTagFacts facts = job.color_tag_facts;
  facts.displayReferred = graded;
  facts.ocioDisplay = graded && view_transform;
  if (graded) {
    facts.displayIndex = display_index;
  } else if (!job.input_space.empty()) {
    // An input space named by the job replaces the one in the facts, so the name that came with
    // them is cleared. Graded frames skip this, as they are described by their display.
    facts.inputIndex = ColorSpaceIndexFromName(job.input_space, InputSpaceNames());
    facts.inputName.clear();
  }
  ColorSpaceNames::KevoColorTag tag = ColorSpaceNames::KevoColorTagFor(facts);
  // Without a valid tag a plain name is still stated: the display space for graded frames, sRGB if
  // that is empty, otherwise the input space.
  if (!tag.valid)
    tag.colorspace = graded ? (job.display_space.empty() ? std::string("sRGB") : job.display_space) : job.input_space;
  return tag;
}

bool WriteKvfxFrameFromJob(const std::string& path, const std::vector<KvfxLayer>& layers, const ExportJob& job,
                           std::string& error, const std::optional<ColorSpaceNames::KevoColorTag>& tag) {
  ColorSpaceNames::KevoColorTag t;
  if (tag) {
    t = *tag;
  } else {
    int display = ColorSpaceIndexFromName(job.display_space, DisplaySpaceNames());
    // An unknown or empty display name falls back to the display of the job's colour settings.
    if (display < 0) display = job.cc.display_space;
    t = KvfxColorTagFor(job, job.color != ExportColor::Source, display, false);
  }
  // The first layer sets the size of the whole frame, so it must exist and have pixels before
  // Begin.
  if (layers.empty() || layers[0].width < 1 || layers[0].height < 1 || !layers[0].pixels) {
    error = "nothing to write";
    return false;
  }
  KvfxFrameWriter writer;
  if (!writer.Begin(layers[0].width, layers[0].height, KvfxOptionsFor(job, t, false), error)) return false;
  for (const KvfxLayer& l : layers)
    if (!writer.AddLayer(l, error)) return false;
  const std::string part = path + ".part";
  if (!writer.Finish(part, error)) {
    // A failed finish leaves no partial file behind.
    std::remove(part.c_str());
    return false;
  }
  return CommitPart(part, path, error);
}

}  // namespace exportdetail

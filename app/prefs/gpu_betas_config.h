// The GPU routes that are betas, kept in the session configuration with
// whether the user chose them, so a default never turns into a choice.
#pragma once

#include <nlohmann/json.hpp>

struct GpuBeta {
  bool enabled = false;
  bool chosen = false;
};

struct GpuBetas {
  GpuBeta kevo_gpu_decode;
  GpuBeta gpu_yuv_upload;
  GpuBeta gpu_video_decode;
  bool gpu_prores_decode = false;
  bool gpu_prores_read = false;  // the file held the ProRes key as a bool
};

// The betas a document holds; a file of an older version with no "_chosen"
// companion counts an enabled route as chosen.
GpuBetas GpuBetasOf(const nlohmann::json& doc);
void GpuBetasInto(nlohmann::json& doc, const GpuBetas& betas);

// The live routes as a record, and the record applied to them at once.
GpuBetas GpuBetasLive();
void GpuBetasApply(const GpuBetas& betas);

// Both directions of the session configuration (UI thread): the load applies
// the document's betas (an empty object when there is no file); the save
// writes the routes' live state.
void GpuBetasFromProfile(const nlohmann::json& doc);
void GpuBetasToProfile(nlohmann::json& doc);

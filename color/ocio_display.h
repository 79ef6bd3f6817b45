// What makes an OCIO viewer program and its CPU twins: the clip's context
// variables, the display request and its key, the bridge to the working space,
// the processors of a track, the CPU twin, the generated GLSL stages and their
// splice into the grading shader.
#pragma once

#include "color/color_twin.h"
#include "color/ocio_config.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OcioDisplayLogic {

struct OcioContextVars {
  std::vector<std::pair<std::string, std::string>> vars;
  std::string Key() const;
};

OcioContextVars OcioContextForClip(const std::string& shot_name, const std::string& shot_id, const std::string& task,
                                   const nlohmann::json& ocio_context, std::string* problem);

struct OcioViewChoice {
  std::string display;
  std::string view;
  std::string look;
};

struct OcioTrackRequest {
  std::string inputSpace;
  OcioContextVars context;
};

struct OcioDisplayRequest {
  uint64_t configGeneration = 0;
  std::string bridgeSpace;
  bool bridgeViaAces2065 = false;
  OcioViewChoice view;
  std::string lutPath;
  OcioTrackRequest trackA;
  OcioTrackRequest trackB;
  bool hasB = false;
  std::string Key() const;
};

struct OcioBridge {
  std::string space;
  bool viaAces2065 = false;
};

// The bridge of a configuration summary (empty when none applies).
OcioBridge ChooseOcioBridge(const OcioConfigLogic::OcioConfigSummary& summary);

struct OcioLut {
  std::string name;
  bool is3d = false;
  uint32_t width = 0;
  uint32_t height = 0;
  bool singleChannel = false;
  bool linear = true;
  std::vector<float> values;
};

struct OcioStageGlsl {
  std::string glsl;
  std::string function;
};

struct OcioProgramStages {
  OcioStageGlsl inA, outA, inB, outB;
};

struct OcioProgramBuild {
  std::string key;
  uint64_t configGeneration = 0;
  bool ok = false;
  std::string error;
  std::string rawError;
  OcioProgramStages stages;
  std::vector<OcioLut> luts;
  std::string processorsId;
  std::shared_ptr<const ColorTwin> twinA;
  std::shared_ptr<const ColorTwin> twinB;
  double buildMs = 0.0;
};

OcioProgramBuild BuildOcioProgram(const OcioConfigLogic::OcioConfigHandle* handle, const OcioDisplayRequest& request);

std::shared_ptr<const ColorTwin> BuildOcioTwin(const OcioConfigLogic::OcioConfigPtr& handle,
                                               const OcioDisplayRequest& request, const OcioTrackRequest& track,
                                               std::string* error);

std::string ComposeOcioShader(const std::string& shader_text, const OcioProgramStages& stages, std::string& error);

struct OcioSamplerUnit {
  std::string sampler;
  int32_t unit = 0;
};
std::vector<OcioSamplerUnit> AssignOcioUnits(const std::vector<std::string>& samplers, int unit_count,
                                             std::string* error);

}  // namespace OcioDisplayLogic

namespace OcioDisplayLogic {
// The context of a row from its tracking metadata: the shot name, id, task
// and the members the tracker fields do not use (holding "ocio_context").
OcioContextVars OcioContextOfTracking(const std::string& shot_name, const std::string& shot_id,
                                      const std::string& task, const nlohmann::json& other_members,
                                      std::string* problem);
}  // namespace OcioDisplayLogic

// A compiled OCIO viewer program: the grading shader with the OCIO stages
// spliced in, its LUT textures on units 4 and up. UI thread only.
#pragma once

#include "color/ocio_display.h"
#include "render/gl_ext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct OcioGpuProgram {
  GLuint program = 0;
  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
  std::vector<GLuint> textures;
  std::vector<GLenum> targets;
  std::vector<int> units;
  std::vector<std::string> samplers;
  bool pending = false;
  bool ready = false;
  std::string error;
  ~OcioGpuProgram();
};

using OcioLogFn = std::function<void(const std::string&)>;

int OcioMaxTextureUnits();
bool OcioParallelCompile(const OcioLogFn& log);
std::shared_ptr<OcioGpuProgram> OcioGpuProgramCreate(const std::string& vertex_text, const std::string& fragment_text,
                                                     const std::vector<OcioDisplayLogic::OcioLut>& luts,
                                                     const std::vector<OcioDisplayLogic::OcioSamplerUnit>& units,
                                                     const OcioLogFn& log, bool allow_parallel);
void OcioGpuProgramFinish(OcioGpuProgram& program, const OcioLogFn& log);
// The link of a program started on the driver's threads has completed.
bool OcioGpuProgramLinkDone(const OcioGpuProgram& program);
void OcioGlLogLine(const std::string& line);

// The whole UI-thread step for one finished build: compose, assign units,
// create. On failure the program's error says why (never null).
std::shared_ptr<OcioGpuProgram> OcioProgramFromBuild(const OcioDisplayLogic::OcioProgramBuild& build,
                                                     const std::string& grading_vs, const std::string& grading_fs,
                                                     const OcioLogFn& log, bool allow_parallel);

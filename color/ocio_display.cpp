/*
 * Builds what the viewer needs to show a clip through an OCIO display and view: shader stages and
 * matching CPU twins. Clip metadata becomes a checked, sorted set of context variables; a request
 * carries these with the bridge space, and each track gets an optional input processor into ACEScg
 * and a display processor out of it. In a program build, GLSL and twins come from the same
 * processors, so both follow the same transforms. The composer then swaps the grading shader's own
 * conversions for the generated ones, and the LUT samplers get texture units.
 */
#include "color/ocio_display.h"

#include "color/cdl_file.h"
#include "color/ocio_internal.h"
#include "color/ocio_scrub.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace OCIO = OCIO_NAMESPACE;

namespace OcioDisplayLogic {

namespace {

// Joins the fields of a request key, so that display "ab" with view "c" differs from "a" with
// "bc". Context values cannot hold it, as control characters are refused.
constexpr char kUs = '\x1F';

bool ValidVarName(const std::string& n) {
  if (n.empty() || n.size() > 64) return false;
  if (n[0] >= '0' && n[0] <= '9') return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Returns the end of a sentence that Put begins with the variable's name, or nothing for a usable
// value. OCIO can substitute these values into file paths, so a value must stay one path component
// and must not bring in a further variable.
std::string ValueProblem(const std::string& v) {
  if (v.empty()) return "is empty";
  if (v.size() > 128) return "is longer than 128 bytes";
  if (v == "." || v == "..") return "is a relative folder";
  // Unsigned, so UTF-8 bytes from 0x80 up do not turn negative where char is signed and pass for
  // control characters.
  for (unsigned char c : v) {
    if (c < 0x20 || c == 0x7F) return "has a control character";
    if (c == '/' || c == ':' || c == '\\') return "has a path separator";
    if (c == '$' || c == '%') return "has a variable sign ($ or %)";
  }
  if (!CdlLogic::detail::IsUtf8(v)) return "is not UTF-8";
  return {};
}

void SetProblem(std::string* problem, const std::string& text) {
  if (problem && problem->empty()) *problem = text;
}

// Adds or replaces one variable. A refused value leaves an earlier one standing: with SHOT at
// sh010, a later SHOT of a/b sets the problem and sh010 remains. An empty value is passed over
// silently unless required. The limit of 16 applies only to new names, so replacing works on a
// full set.
void Put(OcioContextVars& set, const std::string& name, const std::string& value, bool required,
         std::string* problem) {
  std::string p = ValueProblem(value);
  if (!p.empty()) {
    if (required || !value.empty()) SetProblem(problem, "context variable " + name + " " + p);
    return;
  }
  for (auto& kv : set.vars)
    if (kv.first == name) {
      kv.second = value;
      return;
    }
  if (set.vars.size() < 16)
    set.vars.emplace_back(name, value);
  else
    SetProblem(problem, "more than 16 context variables");
}

bool SpaceNameUsable(const std::string& name) {
  if (name.empty() || name.size() > 255 || !CdlLogic::detail::IsUtf8(name)) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127) return false;
  return true;
}

// Builds a fresh context instead of changing the config's own, which both tracks draw on. Search
// paths and working folder are copied so relative files still resolve; variables set in the
// current context are not copied.
OCIO::ContextRcPtr ContextFor(const OCIO::ConstConfigRcPtr& cfg, const OcioContextVars& vars) {
  OCIO::ConstContextRcPtr base = cfg->getCurrentContext();
  OCIO::ContextRcPtr ctx = OCIO::Context::Create();
  for (int i = 0; i < base->getNumSearchPaths(); ++i) ctx->addSearchPath(base->getSearchPath(i));
  ctx->setWorkingDir(base->getWorkingDir());
  ctx->setEnvironmentMode(OCIO::ENV_ENVIRONMENT_LOAD_PREDEFINED);
  for (int i = 0; i < cfg->getNumEnvironmentVars(); ++i) {
    const char* name = cfg->getEnvironmentVarNameByIndex(i);
    if (!name) continue;
    const char* def = cfg->getEnvironmentVarDefault(name);
    ctx->setStringVar(name, def ? def : "");
  }
  // Set after the config's defaults, because a later setStringVar replaces an earlier one: the
  // clip's SHOT wins over the declared default.
  for (const auto& [k, v] : vars.vars) ctx->setStringVar(k.c_str(), v.c_str());
  return ctx;
}

struct TrackProcessors {
  OCIO::ConstProcessorRcPtr input;
  OCIO::ConstProcessorRcPtr display;
};

// Makes the two halves around the grade, which works in ACEScg. With an ACES2065-1 bridge, input
// runs clip space, ACES2065-1, ACEScg, and display runs ACEScg, ACES2065-1, look, view, LUT; a
// direct bridge drops the extra conversion. An empty inputSpace leaves input null, and the
// shader's built-in conversion is used instead.
TrackProcessors ProcessorsFor(const OCIO::ConstConfigRcPtr& cfg, const OcioDisplayRequest& req,
                              const OcioTrackRequest& track) {
  TrackProcessors p;
  OCIO::ContextRcPtr ctx = ContextFor(cfg, track.context);
  if (!track.inputSpace.empty()) {
    auto group = OCIO::GroupTransform::Create();
    auto cs = OCIO::ColorSpaceTransform::Create();
    cs->setSrc(track.inputSpace.c_str());
    cs->setDst(req.bridgeSpace.c_str());
    group->appendTransform(cs);
    if (req.bridgeViaAces2065) {
      auto bt = OCIO::BuiltinTransform::Create();
      bt->setStyle("ACEScg_to_ACES2065-1");
      bt->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
      group->appendTransform(bt);
    }
    p.input = cfg->getProcessor(ctx, group, OCIO::TRANSFORM_DIR_FORWARD);
  }
  auto group = OCIO::GroupTransform::Create();
  if (req.bridgeViaAces2065) {
    auto bt = OCIO::BuiltinTransform::Create();
    bt->setStyle("ACEScg_to_ACES2065-1");
    group->appendTransform(bt);
  }
  if (!req.view.look.empty()) {
    auto look = OCIO::LookTransform::Create();
    look->setSrc(req.bridgeSpace.c_str());
    look->setDst(req.bridgeSpace.c_str());
    look->setLooks(req.view.look.c_str());
    group->appendTransform(look);
  }
  auto dv = OCIO::DisplayViewTransform::Create();
  dv->setSrc(req.bridgeSpace.c_str());
  dv->setDisplay(req.view.display.c_str());
  dv->setView(req.view.view.c_str());
  // A chosen look replaces the looks the view itself carries; without the bypass both would be
  // applied.
  dv->setLooksBypass(!req.view.look.empty());
  group->appendTransform(dv);
  if (!req.lutPath.empty()) {
    auto ft = OCIO::FileTransform::Create();
    ft->setSrc(req.lutPath.c_str());
    ft->setInterpolation(OCIO::INTERP_LINEAR);
    ft->setDirection(OCIO::TRANSFORM_DIR_FORWARD);
    group->appendTransform(ft);
  }
  p.display = cfg->getProcessor(ctx, group, OCIO::TRANSFORM_DIR_FORWARD);
  return p;
}

class OcioTwin : public ColorTwin {
 public:
  OcioTwin(OCIO::ConstCPUProcessorRcPtr in, OCIO::ConstCPUProcessorRcPtr out)
      : input_(std::move(in)), display_(std::move(out)) {}
  ~OcioTwin() override {
    display_.reset();
    input_.reset();
  }
  bool HasInput() const override { return input_ != nullptr; }
  void ToWorking(float* rgba, long long count) const override { Apply(input_, rgba, count); }
  void ToDisplay(float* rgba, long long count) const override { Apply(display_, rgba, count); }

 private:
  // Works in place on count pixels of four floats, handed to OCIO as one row. A missing processor
  // leaves the pixels unchanged, so HasInput is how a caller learns whether ToWorking converts
  // anything.
  static void Apply(const OCIO::ConstCPUProcessorRcPtr& p, float* rgba, long long count) {
    if (!p || count <= 0) return;
    OCIO::PackedImageDesc img(rgba, static_cast<long>(count), 1, 4);
    p->apply(img);
  }
  OCIO::ConstCPUProcessorRcPtr input_;
  OCIO::ConstCPUProcessorRcPtr display_;
};

std::shared_ptr<const ColorTwin> TwinOf(const TrackProcessors& p) {
  return std::make_shared<OcioTwin>(p.input ? p.input->getDefaultCPUProcessor() : nullptr,
                                    p.display->getDefaultCPUProcessor());
}

// The checks shared by the program build and the twin build.
std::string RequestProblem(const OcioConfigLogic::OcioConfigHandle* handle, const OcioDisplayRequest& req) {
  if (!handle || !handle->config) return "no OCIO config";
  if (req.bridgeSpace.empty()) return "the OCIO config has no ACEScg nor ACES2065-1 space to join the grade to";
  if (req.view.display.empty() || req.view.view.empty()) return "the OCIO config has no display and view";
  if (req.lutPath.find_first_of("$%") != std::string::npos)
    return "the .cube's path has a '$' or a '%', which OCIO reads as a variable: rename its folder or file to use it";
  return {};
}

// Appends this stage's LUTs to the shared list and fills stage only on success. Function name and
// resource prefix must differ per stage, because all the texts end up in one shader. A false
// return can leave some LUTs appended; the builder then returns with ok false.
bool StageGlsl(const OCIO::ConstProcessorRcPtr& proc, const std::string& function, const std::string& prefix,
               OcioStageGlsl& stage, std::vector<OcioLut>& luts, std::string& error) {
  auto desc = OCIO::GpuShaderDesc::CreateShaderDesc();
  desc->setLanguage(OCIO::GPU_LANGUAGE_GLSL_1_3);
  desc->setFunctionName(function.c_str());
  desc->setResourcePrefix(prefix.c_str());
  // OCIO 2.1 has no switch for 1D textures: it always emits them as 2D.
  proc->getDefaultGPUProcessor()->extractGpuShaderInfo(desc);
  if (desc->getNumUniforms() > 0) {
    error = "the view asks for live parameters the player does not set";
    return false;
  }
  for (unsigned i = 0; i < desc->getNumTextures(); ++i) {
    const char* name = nullptr;
    const char* sampler = nullptr;
    unsigned w = 0, h = 0;
    OCIO::GpuShaderDesc::TextureType channel;
    OCIO::Interpolation interp;
    desc->getTexture(i, name, sampler, w, h, channel, interp);
    const float* values = nullptr;
    desc->getTextureValues(i, values);
    OcioLut lut;
    lut.name = sampler ? sampler : "";
    lut.width = w;
    lut.height = h == 0 ? 1 : h;
    lut.singleChannel = channel == OCIO::GpuShaderDesc::TEXTURE_RED_CHANNEL;
    lut.linear = interp != OCIO::INTERP_NEAREST;
    // A 4096 by 1 table has 4096 floats when red only and 12288 with three channels. The size_t
    // cast comes first so the product is formed in that type.
    size_t n = size_t(lut.width) * lut.height * (lut.singleChannel ? 1 : 3);
    if (!values || n == 0) {
      error = "a LUT of the view is empty";
      return false;
    }
    // Copied, since the pointer belongs to the shader description, which is released when this
    // function returns.
    lut.values.assign(values, values + n);
    luts.push_back(std::move(lut));
  }
  for (unsigned i = 0; i < desc->getNum3DTextures(); ++i) {
    const char* name = nullptr;
    const char* sampler = nullptr;
    unsigned edge = 0;
    OCIO::Interpolation interp;
    desc->get3DTexture(i, name, sampler, edge, interp);
    const float* values = nullptr;
    desc->get3DTextureValues(i, values);
    if (!values || edge == 0) {
      error = "a 3D LUT of the view is empty";
      return false;
    }
    OcioLut lut;
    lut.name = sampler ? sampler : "";
    lut.is3d = true;
    lut.width = lut.height = edge;
    lut.linear = interp != OCIO::INTERP_NEAREST;
    lut.values.assign(values, values + size_t(edge) * edge * edge * 3);
    luts.push_back(std::move(lut));
  }
  stage.glsl = desc->getShaderText() ? desc->getShaderText() : "";
  stage.function = function;
  return true;
}

}  // namespace

// Gives for example SHOT=sh010;TASK=comp; and follows the order of vars, so equal sets need the
// same order to give equal keys.
std::string OcioContextVars::Key() const {
  std::string k;
  for (const auto& [n, v] : vars) k += n + "=" + v + ";";
  return k;
}

// Tracker fields go in first and ocio_context after them, so a valid SHOT given there replaces the
// shot's name. An empty shot name falls back to the id. Bad entries are skipped and the rest still
// used.
OcioContextVars OcioContextForClip(const std::string& shot_name, const std::string& shot_id, const std::string& task,
                                   const nlohmann::json& ctx, std::string* problem) {
  OcioContextVars set;
  Put(set, "SHOT", shot_name.empty() ? shot_id : shot_name, false, problem);
  Put(set, "TASK", task, false, problem);
  if (ctx.is_object()) {
    for (auto it = ctx.begin(); it != ctx.end(); ++it) {  // nlohmann keeps keys sorted
      const std::string& key = it.key();
      if (!ValidVarName(key)) {
        SetProblem(problem, "a context variable's name is not a name");
        continue;
      }
      if (it->is_string())
        Put(set, key, it->get<std::string>(), true, problem);
      else
        SetProblem(problem, "context variable " + key + " is not a string");
    }
  } else if (!ctx.is_null()) {
    SetProblem(problem, "ocio_context is not an object");
  }
  // SHOT and TASK were added ahead of the JSON keys, so without this a set with ASSET would read
  // SHOT, TASK, ASSET.
  std::sort(set.vars.begin(), set.vars.end());
  return set;
}

// The generation leads, so a newly loaded config changes the key even when display and view keep
// their names.
std::string OcioDisplayRequest::Key() const {
  std::string k = std::to_string(configGeneration) + kUs + view.display + kUs + view.view + kUs + view.look + kUs +
                  lutPath + kUs + trackA.inputSpace + kUs + trackA.context.Key();
  // The std::string is needed: a bare kUs + "B" would add 31 to a pointer. With hasB false,
  // leftover values in trackB do not alter the key.
  if (hasB) k += std::string(1, kUs) + "B" + kUs + trackB.inputSpace + kUs + trackB.context.Key();
  return k;
}

// Tries three sources in order: a space whose twins entry is 0, joined directly; the
// aces_interchange role; then a space whose entry is 2, these last two through ACES2065-1. An
// empty result makes RequestProblem refuse the request.
OcioBridge ChooseOcioBridge(const OcioConfigLogic::OcioConfigSummary& s) {
  for (size_t i = 0; i < s.colorSpaces.size(); ++i)
    if (i < s.twins.size() && s.twins[i] == 0 && SpaceNameUsable(s.colorSpaces[i])) return {s.colorSpaces[i], false};
  for (const auto& [role, space] : s.roles) {
    if (role != "aces_interchange") continue;
    // The role must name a listed color space exactly; if it does not, for instance by giving an
    // alias, the search goes on to the last loop.
    if (SpaceNameUsable(space) && std::find(s.colorSpaces.begin(), s.colorSpaces.end(), space) != s.colorSpaces.end())
      return {space, true};
    break;
  }
  for (size_t i = 0; i < s.colorSpaces.size(); ++i)
    if (i < s.twins.size() && s.twins[i] == 2 && SpaceNameUsable(s.colorSpaces[i])) return {s.colorSpaces[i], true};
  return {};
}

std::shared_ptr<const ColorTwin> BuildOcioTwin(const OcioConfigLogic::OcioConfigPtr& handle,
                                               const OcioDisplayRequest& req, const OcioTrackRequest& track,
                                               std::string* error) {
  std::string p = RequestProblem(handle.get(), req);
  if (!p.empty()) {
    if (error) *error = p;
    return nullptr;
  }
  try {
    return TwinOf(ProcessorsFor(handle->config, req, track));
  } catch (const std::exception& e) {
    if (error) *error = OneLineWithoutPaths(e.what());
    return nullptr;
  }
}

// Key and generation are filled before any check, so a failed build can still be matched to its
// request. ok turns true only once the requested tracks are through: a failure in B leaves it
// false though twinA is set.
OcioProgramBuild BuildOcioProgram(const OcioConfigLogic::OcioConfigHandle* handle, const OcioDisplayRequest& req) {
  OcioProgramBuild b;
  b.key = req.Key();
  b.configGeneration = req.configGeneration;
  const auto t0 = std::chrono::steady_clock::now();
  b.error = RequestProblem(handle, req);
  if (!b.error.empty()) return b;
  auto elapsed = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  try {
    TrackProcessors a = ProcessorsFor(handle->config, req, req.trackA);
    std::string err;
    if (a.input && !StageGlsl(a.input, "OcioStageInA", "ocio_ina_", b.stages.inA, b.luts, err)) {
      b.error = err;
      return b;
    }
    if (!StageGlsl(a.display, "OcioStageOutA", "ocio_outa_", b.stages.outA, b.luts, err)) {
      b.error = err;
      return b;
    }
    b.twinA = TwinOf(a);
    b.processorsId = std::string(a.input ? a.input->getCacheID() : "builtin") + "|" + a.display->getCacheID();
    if (req.hasB) {
      TrackProcessors bp = ProcessorsFor(handle->config, req, req.trackB);
      if (bp.input && !StageGlsl(bp.input, "OcioStageInB", "ocio_inb_", b.stages.inB, b.luts, err)) {
        b.error = err;
        return b;
      }
      if (!StageGlsl(bp.display, "OcioStageOutB", "ocio_outb_", b.stages.outB, b.luts, err)) {
        b.error = err;
        return b;
      }
      b.twinB = TwinOf(bp);
      b.processorsId += std::string("|B|") + (bp.input ? bp.input->getCacheID() : "builtin") + "|" +
                        bp.display->getCacheID();
    }
    b.ok = true;
    b.buildMs = elapsed();
  } catch (const std::exception& e) {
    b.ok = false;
    b.rawError = e.what();
    b.error = OneLineWithoutPaths(e.what());
    b.buildMs = elapsed();
  }
  return b;
}

// Returns an empty text and sets error unless each anchor line occurs exactly once. With a doubled
// anchor only the first would be replaced, leaving a built-in conversion beside the OCIO one.
std::string ComposeOcioShader(const std::string& text, const OcioProgramStages& st, std::string& error) {
  static const char* const lines[5] = {"colorA.rgb = ToLinearACEScg(colorA.rgb, InputSpaceA);",
                                       "colorB.rgb = ToLinearACEScg(colorB.rgb, InputSpaceB);",
                                       "colorA.rgb = FromLinearACEScg(colorA.rgb, DisplaySpaceA);",
                                       "colorB.rgb = FromLinearACEScg(colorB.rgb, DisplaySpaceB);", "void main()"};
  for (const char* l : lines) {
    size_t first = text.find(l);
    size_t second = first == std::string::npos ? first : text.find(l, first + std::strlen(l));
    if (first == std::string::npos || second != std::string::npos) {
      error = std::string("the viewport shader does not have \"") + l + "\" exactly once";
      return {};
    }
  }
  std::string block = "\n// Stages generated by OpenColorIO for this program.\n";
  for (const OcioStageGlsl* s : {&st.inA, &st.outA, &st.inB, &st.outB})
    if (!s->function.empty()) block += s->glsl + "\n";
  // Writes one forwarding function. With a stage: vec3 OcioOutA(vec3 c) { return
  // OcioStageOutA(vec4(c, 1.0)).rgb; }. Without one it returns FromLinearACEScg(c, DisplaySpaceA).
  // A track that has no stages, such as B when hasB is false, thus keeps the built-in conversion.
  auto wrapper = [](const char* name, const OcioStageGlsl& s, bool input, const char* display_uniform) {
    std::string line = std::string("        vec3 ") + name + (input ? "(vec3 c, int s) { return " : "(vec3 c) { return ");
    if (!s.function.empty())
      line += s.function + "(vec4(c, 1.0)).rgb";
    else if (input)
      line += "ToLinearACEScg(c, s)";
    else
      line += std::string("FromLinearACEScg(c, ") + display_uniform + ")";
    return line + "; }\n";
  };
  block += wrapper("OcioInA", st.inA, true, "");
  block += wrapper("OcioOutA", st.outA, false, "DisplaySpaceA");
  block += wrapper("OcioInB", st.inB, true, "");
  block += wrapper("OcioOutB", st.outB, false, "DisplaySpaceB");
  block += "\n        ";
  std::string out = text;
  const char* repl[4] = {"colorA.rgb = OcioInA(colorA.rgb, InputSpaceA);", "colorB.rgb = OcioInB(colorB.rgb, InputSpaceB);",
                         "colorA.rgb = OcioOutA(colorA.rgb);", "colorB.rgb = OcioOutB(colorB.rgb);"};
  for (int i = 0; i < 4; ++i) {
    size_t at = out.find(lines[i]);
    out.replace(at, std::strlen(lines[i]), repl[i]);
  }
  // Placed right before main, since GLSL wants functions declared ahead of their use: main calls
  // the wrappers, and they call conversions that must stand above. Inserting last also keeps
  // generated text out of the searches above.
  out.insert(out.find("void main()"), block);
  return out;
}

// Gives units from 4 upward in list order. With unit_count 16, 12 samplers take 4 to 15, while 13
// are refused, as 13 >= 16 - 3. Failure returns an empty list, as does an empty input; error tells
// them apart.
std::vector<OcioSamplerUnit> AssignOcioUnits(const std::vector<std::string>& samplers, int unit_count,
                                             std::string* error) {
  std::vector<OcioSamplerUnit> out;
  if (static_cast<int>(samplers.size()) >= unit_count - 3) {
    if (error)
      *error = "the view needs " + std::to_string(samplers.size()) + " LUTs, this graphics card binds " +
               std::to_string(std::max(unit_count - 4, 0));
    return {};
  }
  for (size_t i = 0; i < samplers.size(); ++i) {
    if (samplers[i].empty()) {
      if (error) *error = "a LUT without a sampler name";
      return {};
    }
    for (size_t j = 0; j < i; ++j)
      if (samplers[j] == samplers[i]) {
        if (error) *error = "two LUTs share the sampler " + samplers[i];
        return {};
      }
    out.push_back({samplers[i], static_cast<int32_t>(4 + i)});
  }
  return out;
}

}  // namespace OcioDisplayLogic

namespace OcioDisplayLogic {
// An absent ocio_context stays a null JSON value, which OcioContextForClip accepts without a
// problem; a member of the wrong type is passed on and reported there.
OcioContextVars OcioContextOfTracking(const std::string& shot_name, const std::string& shot_id,
                                      const std::string& task, const nlohmann::json& other, std::string* problem) {
  nlohmann::json ctx = nullptr;
  if (other.is_object()) {
    auto it = other.find("ocio_context");
    if (it != other.end()) ctx = *it;
  }
  return OcioContextForClip(shot_name, shot_id, task, ctx, problem);
}
}  // namespace OcioDisplayLogic

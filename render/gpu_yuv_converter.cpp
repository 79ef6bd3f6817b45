/*
 * Converts YUV pictures with separate or interleaved chroma planes into an RGB texture with a
 * compute shader, and can check the driver's result against the same conversion done on the CPU.
 * ConvertInto reads the header in the payload, finds or makes a set of plane textures, uploads the
 * samples through a staging buffer or directly, and lets Dispatch run the shader. Build must have
 * made the program for the output format and ready must be true before that. Two texture sets and
 * two staging buffers survive between calls for reuse, until ReleaseIdle drops them. A failed
 * conversion returns false and leaves its reason in last_error.
 */
#include "render/gpu_yuv_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gpu_yuv {

namespace {

// Unsigned integer formats hand the shader the raw sample codes, not values scaled to 0..1, so it
// can shift and scale them itself.
constexpr GLenum kR8ui = 0x8232, kR16ui = 0x8234, kRg8ui = 0x8238, kRg16ui = 0x823A;
constexpr GLenum kRedInteger = 0x8D94, kRgInteger = 0x8228;
constexpr GLenum kRgb10A2 = 0x8059, kRgba16 = 0x805B, kRgba8 = 0x8058;
constexpr GLenum kUInt2101010Rev = 0x8368;
constexpr GLenum kPixelUnpackBuffer = 0x88EC, kPixelUnpackBinding = 0x88EF;
constexpr GLenum kComputeShader = 0x91B9;
constexpr GLenum kMapWrite = 0x0002, kMapInvalidateBuffer = 0x0008, kMapPersistent = 0x0040, kMapCoherent = 0x0080;
constexpr GLenum kStreamDraw = 0x88E0;
constexpr GLenum kWriteOnly = 0x88B9;
constexpr GLenum kAllBarriers = 0xFFFFFFFF;
constexpr GLenum kSyncGpuCommandsComplete = 0x9117, kSyncFlushCommands = 0x00000001;
constexpr GLenum kTimeoutExpired = 0x911B, kWaitFailed = 0x911D;
constexpr GLenum kCurrentProgram = 0x8B8D, kActiveTextureEnum = 0x84E0, kTexture0 = 0x84C0;
constexpr GLenum kTextureBinding2D = 0x8069;

// Has to agree with InternalOf: the shader declares its image with this name, and Dispatch binds
// the image with that format.
const char* ImageFormatName(OutFormat f) {
  switch (f) {
    case OutFormat::kRgb10A2: return "rgb10_a2";
    case OutFormat::kRgba16: return "rgba16";
    default: return "rgba8";
  }
}

GLenum InternalOf(OutFormat f) {
  return f == OutFormat::kRgb10A2 ? kRgb10A2 : (f == OutFormat::kRgba16 ? kRgba16 : kRgba8);
}

// No pixels are passed along with this type, but TexImage2D still checks that it goes with
// GL_RGBA.
GLenum TypeOf(OutFormat f) {
  return f == OutFormat::kRgb10A2 ? kUInt2101010Rev : (f == OutFormat::kRgba16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE);
}

// Shared by the output formats; Build puts the version, group size, samplers and image in front.
// Where chroma is halved vertically, two rows are blended: with a height of 8, luma row 5 has k =
// 2 and takes 0.75 of chroma row 2 and 0.25 of row 3, while row 0 uses chroma row 0 for both.
// Horizontally the sample is taken as it is. u_off is added after the matrix, so the samples go in
// uncentred.
const char* kBody = R"(
uniform uvec2 u_size;
uniform uvec2 u_shift;
uniform uint u_two_planes;
uniform uint u_sample_shift;
uniform mat3 u_m;
uniform vec3 u_off;
uniform uint u_alpha;
uniform float u_alpha_scale;
vec2 chroma_at(ivec2 p) {
  if (u_two_planes == 1u) return vec2(texelFetch(u_u, p, 0).rg >> u_sample_shift);
  return vec2(float(texelFetch(u_u, p, 0).r >> u_sample_shift), float(texelFetch(u_v, p, 0).r >> u_sample_shift));
}
void main() {
  ivec2 xy = ivec2(gl_GlobalInvocationID.xy);
  if (uint(xy.x) >= u_size.x || uint(xy.y) >= u_size.y) return;
  float y = float(texelFetch(u_y, xy, 0).r >> u_sample_shift);
  int cx = xy.x >> int(u_shift.x);
  vec2 c;
  if (u_shift.y == 0u) {
    c = chroma_at(ivec2(cx, xy.y));
  } else {
    // Chroma rows sit between the luma rows: weigh the nearer one 3 to 1.
    int k = xy.y / 2;
    int last = int((u_size.y + 1u) / 2u) - 1;
    int other = (xy.y % 2 == 0) ? max(k - 1, 0) : min(k + 1, last);
    c = 0.75 * chroma_at(ivec2(cx, k)) + 0.25 * chroma_at(ivec2(cx, other));
  }
  vec3 rgb = u_m * vec3(y, c.x, c.y) + u_off;
  float a = 1.0;
  if (u_alpha == 1u) a = clamp(float(texelFetch(u_a, xy, 0).r >> u_sample_shift) * u_alpha_scale, 0.0, 1.0);
  imageStore(u_dst, xy, vec4(clamp(rgb, 0.0, 1.0), a));
}
)";

// Shares of red, blue and green in luma, in that order. Each set sums to 1, which the green terms
// of the conversion rely on.
struct Coefficients {
  double kr, kb, kg;
};

// 1 selects BT.709 and 2 selects BT.2020; any other value gets the BT.601 weights.
Coefficients CoefficientsOf(int matrix) {
  if (matrix == 1) return {0.2126, 0.0722, 0.7152};
  if (matrix == 2) return {0.2627, 0.0593, 0.678};
  return {0.299, 0.114, 0.587};
}

// In sample codes: ys and cs are the spans of luma and chroma, black is the luma code for zero and
// mid the chroma code for no colour.
struct Range {
  double ys, cs, black, mid;
};

// Scales the 8-bit limits to the depth. For 10 bits s is 4, so limited luma starts at 64 and spans
// 876, and chroma spans 896 around 512. Full range spans 1023 for both, with chroma still centred
// on 512.
Range RangeOf(bool full, int depth) {
  const double s = std::ldexp(1.0, depth - 8);
  const double mid = std::ldexp(1.0, depth - 1);
  if (full) {
    const double top = std::ldexp(1.0, depth) - 1.0;
    return {top, top, 0.0, mid};
  }
  return {219.0 * s, 224.0 * s, 16.0 * s, mid};
}

}  // namespace

// Pairs of member and GL name that the converter cannot do without. BufferStorage is left out
// because Stage can work without it.
#define VP_YUV_GL_REQUIRED(X)                                                                                     \
  X(GetIntegerv, glGetIntegerv) X(GetError, glGetError) X(CreateShader, glCreateShader)                         \
  X(ShaderSource, glShaderSource) X(CompileShader, glCompileShader) X(GetShaderiv, glGetShaderiv)               \
  X(GetShaderInfoLog, glGetShaderInfoLog) X(DeleteShader, glDeleteShader) X(CreateProgram, glCreateProgram)     \
  X(AttachShader, glAttachShader) X(LinkProgram, glLinkProgram) X(GetProgramiv, glGetProgramiv)                 \
  X(GetProgramInfoLog, glGetProgramInfoLog) X(DeleteProgram, glDeleteProgram) X(UseProgram, glUseProgram)       \
  X(GetUniformLocation, glGetUniformLocation) X(Uniform1ui, glUniform1ui) X(Uniform2ui, glUniform2ui)           \
  X(Uniform1f, glUniform1f) X(Uniform3f, glUniform3f) X(UniformMatrix3fv, glUniformMatrix3fv)                   \
  X(DispatchCompute, glDispatchCompute) X(MemoryBarrier, glMemoryBarrier) X(BindImageTexture, glBindImageTexture) \
  X(GenTextures, glGenTextures) X(DeleteTextures, glDeleteTextures) X(BindTexture, glBindTexture)               \
  X(ActiveTexture, glActiveTexture) X(TexParameteri, glTexParameteri) X(TexStorage2D, glTexStorage2D)           \
  X(TexImage2D, glTexImage2D) X(TexSubImage2D, glTexSubImage2D) X(PixelStorei, glPixelStorei)                   \
  X(BindBuffer, glBindBuffer) X(GetTexImage, glGetTexImage) X(GetTexLevelParameteriv, glGetTexLevelParameteriv) \
  X(GetString, glGetString) X(GenBuffers, glGenBuffers) X(DeleteBuffers, glDeleteBuffers)                       \
  X(BufferData, glBufferData) X(MapBufferRange, glMapBufferRange) X(UnmapBuffer, glUnmapBuffer)                 \
  X(FenceSync, glFenceSync) X(ClientWaitSync, glClientWaitSync) X(DeleteSync, glDeleteSync)

// Does not stop at the first missing function, so the ones that exist are still filled in when the
// result is false.
bool GpuYuvGl::Load(Loader loader) {
  if (!loader) return false;
  bool all = true;
#define VP_LOAD(member, name)                                                      \
  member = reinterpret_cast<decltype(member)>(loader(#name));                      \
  all = all && member != nullptr;
  VP_YUV_GL_REQUIRED(VP_LOAD)
#undef VP_LOAD
  BufferStorage = reinterpret_cast<decltype(BufferStorage)>(loader("glBufferStorage"));
  // glBufferStorage does not count here: a null pointer makes Stage use ordinary buffers.
  return all;
}

// The two alpha bits of the 10-bit format are too coarse for an alpha plane, so deeper pictures
// with one get 16 bits per channel. A 12-bit picture without alpha is stored with 10 bits per
// colour.
OutFormat OutFormatOf(const YuvPlanesHeader& h) {
  if (h.depth <= 8) return OutFormat::kRgba8;
  return h.alpha_plane ? OutFormat::kRgba16 : OutFormat::kRgb10A2;
}

// Gives m and off such that rgb = m * (y, u, v) + off for raw codes, with 0..1 as the visible
// range. For 8-bit limited range and matrix 0, each luma code adds 1 / 219 to all three colours
// and each V code adds 1.402 / 224 to red.
void YuvMatrixOf(int matrix, bool full_range, int depth, float m[9], float off[3]) {
  const Coefficients k = CoefficientsOf(matrix);
  const Range r = RangeOf(full_range, depth);
  const double cy = 1.0 / r.ys;
  // Column-major: columns for Y, U and V.
  const double col[9] = {cy, cy, cy,
                         0.0, -2.0 * k.kb * (1.0 - k.kb) / (k.kg * r.cs), 2.0 * (1.0 - k.kb) / r.cs,
                         2.0 * (1.0 - k.kr) / r.cs, -2.0 * k.kr * (1.0 - k.kr) / (k.kg * r.cs), 0.0};
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(col[i]);
  // Subtracting black and the chroma centre is folded into off, which saves the shader a step. In
  // 8-bit limited range, black (16, 128, 128) gives red 16 / 219 + 128 * 1.402 / 224, and off[0]
  // is exactly minus that sum.
  const double b = r.black / r.ys;
  off[0] = static_cast<float>(-(b + r.mid * 2.0 * (1.0 - k.kr) / r.cs));
  // Chroma enters green with negative factors, so here the centre is added back and not
  // subtracted.
  off[1] = static_cast<float>(-b + r.mid * (2.0 * k.kb * (1.0 - k.kb) + 2.0 * k.kr * (1.0 - k.kr)) / (k.kg * r.cs));
  off[2] = static_cast<float>(-(b + r.mid * 2.0 * (1.0 - k.kb) / r.cs));
}

// Drops errors left by earlier GL calls, so that the next check reports only what follows. The
// limit of 16 keeps a context that goes on reporting errors from holding the loop forever.
void GpuYuvConverter::ClearErrors() {
  for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
  }
}

// Compiles and links the program for one output format and stores it with its uniform locations.
// The entry in programs is written only after linking has worked, so a failure leaves it as it
// was.
bool GpuYuvConverter::Build(OutFormat format) {
  Program& p = programs[static_cast<int>(format)];
  // The group size of 16 must match the division in Dispatch, and bindings 0 to 3 must match the
  // order in which Dispatch fills the texture units.
  std::string src = "#version 430\nlayout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;\n";
  src += "layout(binding = 0) uniform usampler2D u_y;\nlayout(binding = 1) uniform usampler2D u_u;\n";
  src += "layout(binding = 2) uniform usampler2D u_v;\nlayout(binding = 3) uniform usampler2D u_a;\n";
  src += std::string("layout(") + ImageFormatName(format) + ", binding = 0) writeonly uniform image2D u_dst;\n";
  src += kBody;
  const GLuint sh = gl.CreateShader(kComputeShader);
  if (!sh) {
    last_error = "no compute shader";
    return false;
  }
  const char* text = src.c_str();
  gl.ShaderSource(sh, 1, &text, nullptr);
  gl.CompileShader(sh);
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::string log;
    GLint len = 0;
    gl.GetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
    // The length includes the closing zero, so below 2 there is no text. The zero is cut off
    // afterwards and the message is kept to 400 characters.
    if (len >= 2) {
      log.resize(static_cast<size_t>(len));
      gl.GetShaderInfoLog(sh, len, nullptr, log.data());
      if (!log.empty() && log.back() == '\0') log.pop_back();
      if (log.size() > 400) log.resize(400);
    }
    last_error = "the conversion shader did not compile: " + log;
    gl.DeleteShader(sh);
    return false;
  }
  const GLuint prog = gl.CreateProgram();
  gl.AttachShader(prog, sh);
  gl.LinkProgram(prog);
  // The shader is still attached, so GL only marks it here and frees it together with the program.
  gl.DeleteShader(sh);
  gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.DeleteProgram(prog);
    last_error = "the conversion shader did not link";
    return false;
  }
  p.name = prog;
  p.u_size = gl.GetUniformLocation(prog, "u_size");
  p.u_shift = gl.GetUniformLocation(prog, "u_shift");
  p.u_two_planes = gl.GetUniformLocation(prog, "u_two_planes");
  p.u_sample_shift = gl.GetUniformLocation(prog, "u_sample_shift");
  p.u_m = gl.GetUniformLocation(prog, "u_m");
  p.u_off = gl.GetUniformLocation(prog, "u_off");
  p.u_alpha = gl.GetUniformLocation(prog, "u_alpha");
  p.u_alpha_scale = gl.GetUniformLocation(prog, "u_alpha_scale");
  return true;
}

// Gives the caller's texture the storage that a conversion writes into. The format has to be the
// one OutFormatOf returns for the picture, because Dispatch binds the target with that format. The
// earlier texture and unpack buffer bindings are put back.
bool GpuYuvConverter::AllocateTarget(GLuint texture, int width, int height, OutFormat format) {
  if (!ready || texture == 0 || width <= 0 || height <= 0) return false;
  ClearErrors();
  GLint bound = 0, unpack = 0;
  gl.GetIntegerv(kTextureBinding2D, &bound);
  gl.GetIntegerv(kPixelUnpackBinding, &unpack);
  // With an unpack buffer bound, the null pointer passed below would mean offset 0 in that buffer
  // instead of no data.
  gl.BindBuffer(kPixelUnpackBuffer, 0);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(InternalOf(format)), width, height, 0, GL_RGBA, TypeOf(format),
                nullptr);
  gl.BindBuffer(kPixelUnpackBuffer, static_cast<GLuint>(unpack));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  const GLenum e = gl.GetError();
  if (e != GL_NO_ERROR) {
    last_error = e == GL_OUT_OF_MEMORY ? "out of video memory for the picture's texture" : "the picture's texture was refused";
    return false;
  }
  return true;
}

void GpuYuvConverter::DeleteStaging() {
  for (StagingSlot& s : staging) {
    if (s.fence) gl.DeleteSync(s.fence);
    if (s.buffer) {
      GLint bound = 0;
      gl.GetIntegerv(kPixelUnpackBinding, &bound);
      if (static_cast<GLuint>(bound) == s.buffer) gl.BindBuffer(kPixelUnpackBuffer, 0);
      // Unmapping works on the bound buffer, so a buffer that is still mapped is bound for a
      // moment before it is deleted.
      if (s.mapped) {
        gl.BindBuffer(kPixelUnpackBuffer, s.buffer);
        gl.UnmapBuffer(kPixelUnpackBuffer);
        gl.BindBuffer(kPixelUnpackBuffer, 0);
      }
      gl.DeleteBuffers(1, &s.buffer);
    }
    s = StagingSlot();
  }
}

// Copies the plane bytes into one of two unpack buffers and leaves it bound, so that the uploads
// can read from it. Null means that ConvertInto has to upload from the payload directly. The slots
// alternate, so the CPU can fill one while the GPU still reads the other.
GpuYuvConverter::StagingSlot* GpuYuvConverter::Stage(const uint8_t* bytes, size_t length) {
  StagingSlot& s = staging[staging_next];
  // Switches even if this call gives up, so the next picture tries the other slot.
  staging_next = 1 - staging_next;
  if (s.fence) {
    // Only a persistently mapped buffer has to wait, because the copy writes straight into memory
    // the GPU may be reading. The other kind gets new storage below, so its fence can simply go.
    if (s.mapped) {
      const GLenum r = gl.ClientWaitSync(s.fence, kSyncFlushCommands, 0);
      // The timeout of 0 only polls. If the GPU is not done, the fence stays for the next attempt
      // and the buffer is not touched.
      if (r == kTimeoutExpired) return nullptr;
      gl.DeleteSync(s.fence);
      s.fence = nullptr;
      if (r == kWaitFailed) return nullptr;
    } else {
      gl.DeleteSync(s.fence);
      s.fence = nullptr;
    }
  }
  // Buffers only grow: a smaller picture uses the existing one, a larger one replaces it.
  if (s.capacity < length) {
    if (s.buffer) {
      if (s.mapped) {
        gl.BindBuffer(kPixelUnpackBuffer, s.buffer);
        gl.UnmapBuffer(kPixelUnpackBuffer);
      }
      gl.BindBuffer(kPixelUnpackBuffer, 0);
      gl.DeleteBuffers(1, &s.buffer);
    }
    s.buffer = 0;
    s.mapped = nullptr;
    s.capacity = 0;
    ClearErrors();
    gl.GenBuffers(1, &s.buffer);
    gl.BindBuffer(kPixelUnpackBuffer, s.buffer);
    // Rounds up to whole blocks of 4096 bytes, so 5000 becomes 8192 and slightly larger pictures
    // still fit.
    const uint64_t cap = (static_cast<uint64_t>(length) + 4095) / 4096 * 4096;
    if (gl.BufferStorage && persistent_allowed) {
      // Persistent lets the buffer stay mapped while GL reads from it; coherent makes the CPU's
      // writes visible without an explicit flush.
      const GLbitfield flags = kMapWrite | kMapPersistent | kMapCoherent;
      gl.BufferStorage(kPixelUnpackBuffer, static_cast<GLsizeiptr>(cap), nullptr, flags);
      if (gl.GetError() == GL_NO_ERROR) {
        s.mapped = gl.MapBufferRange(kPixelUnpackBuffer, 0, static_cast<GLsizeiptr>(cap), flags);
      }
      // Storage made by BufferStorage cannot be redefined with BufferData, so the fallback starts
      // with a new buffer.
      if (!s.mapped) {
        gl.BindBuffer(kPixelUnpackBuffer, 0);
        gl.DeleteBuffers(1, &s.buffer);
        ClearErrors();
        gl.GenBuffers(1, &s.buffer);
        gl.BindBuffer(kPixelUnpackBuffer, s.buffer);
        gl.BufferData(kPixelUnpackBuffer, static_cast<GLsizeiptr>(cap), nullptr, kStreamDraw);
      }
    } else {
      gl.BufferData(kPixelUnpackBuffer, static_cast<GLsizeiptr>(cap), nullptr, kStreamDraw);
    }
    gl.BindBuffer(kPixelUnpackBuffer, 0);
    if (gl.GetError() != GL_NO_ERROR) {
      // This resets both slots, s included, and with staging_allowed off the next pictures skip
      // Stage and upload directly.
      DeleteStaging();
      staging_allowed = false;
      return nullptr;
    }
    s.capacity = cap;
  }
  gl.BindBuffer(kPixelUnpackBuffer, s.buffer);
  if (s.mapped) {
    std::memcpy(s.mapped, bytes, length);
  } else {
    // Asking for the storage again lets the driver hand out fresh memory while the GPU finishes
    // reading the old, so no wait is needed.
    gl.BufferData(kPixelUnpackBuffer, static_cast<GLsizeiptr>(s.capacity), nullptr, kStreamDraw);
    void* at = gl.MapBufferRange(kPixelUnpackBuffer, 0, static_cast<GLsizeiptr>(length), kMapWrite | kMapInvalidateBuffer);
    if (!at) {
      gl.BindBuffer(kPixelUnpackBuffer, 0);
      DeleteStaging();
      staging_allowed = false;
      return nullptr;
    }
    std::memcpy(at, bytes, length);
    // A buffer without the persistent flag must be unmapped before the uploads may read from it.
    gl.UnmapBuffer(kPixelUnpackBuffer);
  }
  return &s;
}

// Runs the program that suits the header, from the plane textures into target. It changes the
// current program, texture units 0 to 3 and image unit 0, and leaves the cleaning up to
// ConvertInto.
bool GpuYuvConverter::Dispatch(const YuvPlanesHeader& h, const GLuint tex[4], GLuint target) {
  if (!target) {
    last_error = "no target texture";
    return false;
  }
  const OutFormat of = OutFormatOf(h);
  const Program& p = programs[static_cast<int>(of)];
  if (!p.name) {
    last_error = "no program";
    return false;
  }
  float m[9], off[3];
  YuvMatrixOf(h.matrix, h.full_range == 1, h.depth, m, off);
  gl.UseProgram(p.name);
  gl.Uniform2ui(p.u_size, h.width, h.height);
  gl.Uniform2ui(p.u_shift, h.shift_x, h.shift_y);
  gl.Uniform1ui(p.u_two_planes, h.plane_count == 2 ? 1u : 0u);
  gl.Uniform1ui(p.u_sample_shift, h.sample_shift);
  // GL_FALSE means no transposing, since YuvMatrixOf already writes column by column.
  gl.UniformMatrix3fv(p.u_m, 1, GL_FALSE, m);
  gl.Uniform3f(p.u_off, off[0], off[1], off[2]);
  if (h.alpha_plane) {
    if (!tex[3]) {
      last_error = "an alpha plane without its texture";
      return false;
    }
    gl.Uniform1ui(p.u_alpha, 1u);
  } else {
    gl.Uniform1ui(p.u_alpha, 0u);
  }
  // Maps the highest code to 1.0; for 10 bits the factor is 1 / 1023.
  gl.Uniform1f(p.u_alpha_scale, static_cast<float>(1.0 / (std::ldexp(1.0, h.depth) - 1.0)));
  // Fills each of the four units, even where the shader will not read it, so none keeps a foreign
  // texture that does not suit the integer samplers. A two-plane picture repeats its UV texture
  // for V, and one without alpha repeats luma.
  const GLuint units[4] = {tex[0], tex[1], h.plane_count == 2 ? tex[1] : tex[2], h.alpha_plane ? tex[3] : tex[0]};
  for (int i = 0; i < 4; ++i) {
    gl.ActiveTexture(kTexture0 + static_cast<GLenum>(i));
    gl.BindTexture(GL_TEXTURE_2D, units[i]);
  }
  gl.BindImageTexture(0, target, 0, GL_FALSE, 0, kWriteOnly, InternalOf(of));
  // Rounds up to whole groups: 1920x1080 takes 120 x 68 groups, which cover 1088 rows, and the
  // shader returns at once for the 8 rows below the picture.
  gl.DispatchCompute((h.width + 15) / 16, (h.height + 15) / 16, 1);
  // Image writes are not ordered with later reads by themselves; without the barrier a draw or
  // read-back could see old pixels.
  gl.MemoryBarrier(kAllBarriers);
  const GLenum e = gl.GetError();
  if (e != GL_NO_ERROR) {
    last_error = "the conversion failed (GL error " + std::to_string(e) + ")";
    return false;
  }
  return true;
}

// Zeroing the names matters as much as deleting them, because tex[0] being 0 is what marks a set
// as free.
void GpuYuvConverter::DeleteSlot(PlaneSlot& s) {
  for (GLuint& t : s.tex) {
    if (t) gl.DeleteTextures(1, &t);
    t = 0;
  }
  s.header = YuvPlanesHeader();
  s.bytes = 0;
  s.stamp = 0;
}

// Converts the picture in payload, a header followed by its planes, into target. The target needs
// its storage beforehand, as AllocateTarget makes it for the format from OutFormatOf. Apart from
// image unit 0, the GL state changed for the uploads and the shader is put back, whether the
// conversion works or not.
bool GpuYuvConverter::ConvertInto(const uint8_t* payload, size_t length, GLuint target) {
  if (!ready) {
    last_error = "not ready";
    return false;
  }
  YuvPlanesHeader h;
  if (!ReadPlanesHeader(payload, length, h)) {
    last_error = "a planes buffer did not read back";
    return false;
  }
  if (static_cast<GLint>(std::max(h.width, h.height)) > max_texture_size) {
    last_error = "larger than the card's textures";
    return false;
  }
  ClearErrors();
  ++use_counter;
  // Odd sizes round up, so a width of 1919 with a shift of 1 has 960 chroma columns.
  const uint32_t cw = (h.width + (1u << h.shift_x) - 1) >> h.shift_x;
  const uint32_t ch = (h.height + (1u << h.shift_y) - 1) >> h.shift_y;
  const bool two = h.plane_count == 2;
  const bool wide = h.sample_bytes == 2;

  // Only sizes and layout decide whether a set can be reused. Depth, matrix, range and sample
  // shift go in as uniforms and may change from one picture to the next.
  auto fits = [&](const PlaneSlot& s) {
    return s.tex[0] && s.header.width == h.width && s.header.height == h.height &&
           s.header.plane_count == h.plane_count && s.header.shift_x == h.shift_x && s.header.shift_y == h.shift_y &&
           s.header.sample_bytes == h.sample_bytes;
  };
  PlaneSlot* slot = fits(slots[0]) ? &slots[0] : (fits(slots[1]) ? &slots[1] : nullptr);
  if (slot) {
    slot->stamp = use_counter;
  } else {
    // Takes a free set first, otherwise the one used longer ago: with stamps 7 and 9, the set with
    // 7 is replaced.
    if (!slots[0].tex[0]) slot = &slots[0];
    else if (!slots[1].tex[0]) slot = &slots[1];
    else slot = slots[1].stamp < slots[0].stamp ? &slots[1] : &slots[0];
    DeleteSlot(*slot);
    GLint bound = 0;
    gl.GetIntegerv(kTextureBinding2D, &bound);
    auto make = [&](GLuint& t, GLenum internal, uint32_t w, uint32_t hh) {
      gl.GenTextures(1, &t);
      gl.BindTexture(GL_TEXTURE_2D, t);
      // This storage is immutable, so a different size or layout needs new textures and cannot
      // reuse the old names.
      gl.TexStorage2D(GL_TEXTURE_2D, 1, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(hh));
      // Integer textures cannot be filtered; with linear filtering they would be incomplete.
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    const uint64_t b = h.sample_bytes;
    // Adds up the size of the set. An 8-bit 1920x1080 picture with chroma halved both ways takes
    // 2073600 + 2 * 960 * 540 = 3110400 bytes, whether U and V are interleaved or apart.
    uint64_t bytes = uint64_t(h.width) * h.height * b;
    make(slot->tex[0], wide ? kR16ui : kR8ui, h.width, h.height);
    if (two) {
      make(slot->tex[1], wide ? kRg16ui : kRg8ui, cw, ch);
      bytes += 2ull * cw * ch * b;
    } else {
      make(slot->tex[1], wide ? kR16ui : kR8ui, cw, ch);
      make(slot->tex[2], wide ? kR16ui : kR8ui, cw, ch);
      bytes += 2ull * cw * ch * b;
    }
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const GLenum e = gl.GetError();
    if (e != GL_NO_ERROR) {
      // Clears a half-made set, so that no later picture takes it for a match.
      DeleteSlot(*slot);
      last_error = e == GL_OUT_OF_MEMORY ? "out of video memory for the planes" : "the plane textures were refused";
      return false;
    }
    slot->header = h;
    slot->bytes = bytes;
    slot->stamp = use_counter;
    ++texture_sets_made;
  }

  // Saves the state that the upload and the shader change. There is no early return from here on,
  // so the restore at the end is reached after a failure too.
  GLint saved_program = 0, saved_active = 0, align = 0, row_length = 0, unpack = 0, skip_rows = 0, skip_pixels = 0;
  GLint saved_tex[4] = {0, 0, 0, 0};
  gl.GetIntegerv(kCurrentProgram, &saved_program);
  gl.GetIntegerv(kActiveTextureEnum, &saved_active);
  gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  gl.GetIntegerv(kPixelUnpackBinding, &unpack);
  gl.GetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
  gl.GetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels);
  for (int i = 0; i < 4; ++i) {
    gl.ActiveTexture(kTexture0 + static_cast<GLenum>(i));
    gl.GetIntegerv(kTextureBinding2D, &saved_tex[i]);
  }
  // The uploads read rows without padding. With an alignment of 4, an 8-bit row of 1919 samples
  // would be read as 1920 bytes and the picture would slant.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl.ActiveTexture(kTexture0);

  const GLenum type = wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  // base is null when the staging buffer is bound, and GL then takes the pointers as byte offsets
  // into it. Plane offsets are counted from the first plane, because that is where the staged copy
  // starts.
  auto upload = [&](const uint8_t* base) {
    gl.BindTexture(GL_TEXTURE_2D, slot->tex[0]);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(h.width), static_cast<GLsizei>(h.height),
                     kRedInteger, type, base);
    const int planes = two ? 1 : 2;
    for (int i = 1; i <= planes; ++i) {
      gl.BindTexture(GL_TEXTURE_2D, slot->tex[i]);
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(cw), static_cast<GLsizei>(ch),
                       two ? kRgInteger : kRedInteger, type, base + (h.plane_offset[i] - h.plane_offset[0]));
    }
  };
  bool ok = false;
  StagingSlot* st = nullptr;
  // Leaves out the header in front of the first plane and the spare bytes at the end.
  const size_t planes_bytes = length - h.plane_offset[0] - kSpareBytes;
  if (staging_allowed) st = Stage(payload + h.plane_offset[0], planes_bytes);
  if (st) {
    upload(nullptr);
    ok = Dispatch(h, slot->tex, target);
    // Signals once the GPU is done with the commands issued so far; Stage polls it before writing
    // into this buffer again. It is set even if Dispatch failed, since the uploads still read the
    // buffer.
    st->fence = gl.FenceSync(kSyncGpuCommandsComplete, 0);
  } else {
    // A failed Stage may leave GL errors behind, which Dispatch would otherwise report as its own.
    ClearErrors();
    // With no unpack buffer bound, the pointers given to the uploads are plain memory addresses.
    gl.BindBuffer(kPixelUnpackBuffer, 0);
    upload(payload + h.plane_offset[0]);
    ok = Dispatch(h, slot->tex, target);
  }

  for (int i = 3; i >= 0; --i) {
    gl.ActiveTexture(kTexture0 + static_cast<GLenum>(i));
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved_tex[i]));
  }
  gl.ActiveTexture(static_cast<GLenum>(saved_active));
  gl.UseProgram(static_cast<GLuint>(saved_program));
  // Image unit 0 is emptied, not restored, so a caller that uses it has to bind it again.
  gl.BindImageTexture(0, 0, 0, GL_FALSE, 0, kWriteOnly, kRgba8);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, align);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, skip_rows);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels);
  gl.BindBuffer(kPixelUnpackBuffer, static_cast<GLuint>(unpack));
  return ok;
}

// Checking tex[0] is enough, since it is the first texture made in a set and DeleteSlot clears
// them together. Programs are not counted.
bool GpuYuvConverter::HoldsVideoMemory() const {
  return slots[0].tex[0] || slots[1].tex[0] || staging[0].buffer || staging[1].buffer;
}

// Keeps the programs and ready, so the next ConvertInto can go on and makes its textures and
// buffers anew. Without DeleteTextures the GL table was never filled, and there is nothing to
// delete.
void GpuYuvConverter::ReleaseIdle() {
  if (!gl.DeleteTextures) return;
  DeleteSlot(slots[0]);
  DeleteSlot(slots[1]);
  DeleteStaging();
}

// Also drops the programs, so Build has to run again before the next conversion.
void GpuYuvConverter::Release() {
  for (Program& p : programs) {
    if (p.name && gl.DeleteProgram) gl.DeleteProgram(p.name);
    p = Program();
  }
  ReleaseIdle();
  ready = false;
}

namespace {

// shift is the number of unused low bits below each sample, matrix is read as in CoefficientsOf,
// and full is 0 or 1.
struct SelfTestLayout {
  const char* name;
  int planes, sx, sy, depth, shift, matrix, full;
};

// Together they cover both plane counts, three chroma layouts, depths of 8, 10 and 12 bits, both
// ranges and the three sets of weights.
constexpr SelfTestLayout kLayouts[] = {
    {"8-bit 4:2:0 three planes, limited", 3, 1, 1, 8, 0, 0, 0},
    {"8-bit 4:2:2 three planes, full range", 3, 1, 0, 8, 0, 0, 1},
    {"8-bit 4:4:4 three planes, limited, BT.709", 3, 0, 0, 8, 0, 1, 0},
    {"NV12 (8-bit 4:2:0, interleaved UV), limited", 2, 1, 1, 8, 0, 0, 0},
    {"10-bit 4:2:0 three planes (R16UI), limited", 3, 1, 1, 10, 0, 0, 0},
    {"10-bit 4:2:2 three planes (R16UI), full range, BT.2020", 3, 1, 0, 10, 0, 2, 1},
    {"P010 (10-bit 4:2:0, interleaved UV, 6-bit shift), limited", 2, 1, 1, 10, 6, 0, 0},
    {"12-bit 4:4:4 three planes (R16UI), limited", 3, 0, 0, 12, 0, 0, 0},
};

}  // namespace

// Runs a small made-up picture of each layout through ConvertInto and compares it with a CPU
// reference. It needs the programs for kRgba8 and kRgb10A2. The first failure ends the test with
// its reason in last_error, while self_test_report lists the largest difference of each layout
// compared. ready is false afterwards even on success, so the caller has to set it.
bool GpuYuvConverter::SelfTest() {
  ready = true;
  self_test_report.clear();
  bool passed = true;
  // One group of 16x16 covers this picture and reaches 8 rows past it, so the shader's bounds
  // check is used as well.
  constexpr uint32_t W = 16, H = 8;
  for (const SelfTestLayout& L : kLayouts) {
    YuvPlanesHeader hd;
    hd.width = W;
    hd.height = H;
    hd.pixel_format = -1;
    hd.plane_count = static_cast<uint8_t>(L.planes);
    hd.shift_x = static_cast<uint8_t>(L.sx);
    hd.shift_y = static_cast<uint8_t>(L.sy);
    hd.depth = static_cast<uint8_t>(L.depth);
    hd.sample_bytes = L.depth == 8 ? 1 : 2;
    hd.sample_shift = static_cast<uint8_t>(L.shift);
    hd.matrix = static_cast<uint8_t>(L.matrix);
    hd.full_range = static_cast<uint8_t>(L.full);
    uint64_t total = 0;
    std::vector<uint8_t> payload;
    YuvPlanesHeader back;
    bool laid = FillLayout(hd, total) && LayoutIsValid(hd);
    if (laid) {
      payload.assign(static_cast<size_t>(total), 0);
      std::memcpy(payload.data(), &hd, sizeof hd);
      // Reads the header back the way ConvertInto will, so a field that does not survive is
      // reported as a layout fault and not as wrong colours.
      laid = ReadPlanesHeader(payload.data(), payload.size(), back) && back.plane_count == hd.plane_count &&
             back.shift_x == hd.shift_x && back.shift_y == hd.shift_y && back.depth == hd.depth &&
             back.sample_shift == hd.sample_shift && back.matrix == hd.matrix && back.full_range == hd.full_range;
    }
    if (!laid) {
      last_error = std::string("the self-test picture did not lay out: ") + L.name;
      passed = false;
      break;
    }
    // Scales the 8-bit limits: at 10 bits, limited luma runs from 64 to 940 and limited chroma
    // from 64 to 960.
    const int s = 1 << (L.depth - 8);
    const int top = (1 << L.depth) - 1;
    const int ylo = L.full ? 0 : 16 * s, yhi = L.full ? top : 235 * s;
    const int clo = L.full ? 0 : 16 * s, chi = L.full ? top : 240 * s;
    const uint32_t cw = (W + (1u << L.sx) - 1) >> L.sx, ch = (H + (1u << L.sy) - 1) >> L.sy;
    const int n = static_cast<int>(cw * ch);
    std::vector<int> ys(W * H), us(n), vs(n);
    // As 37 is odd, the 128 pixels take each remainder from 0 to 127 once, in scattered order, so
    // a misplaced sample shows up. In 8-bit limited range, pixel 1 gets 16 + 219 * 37 / 127 = 79.
    for (uint32_t i = 0; i < W * H; ++i) ys[i] = ylo + (yhi - ylo) * static_cast<int>((37 * i) % 128) / 127;
    ys[0] = ylo;
    ys[W * H - 1] = yhi;
    for (int i = 0; i < n; ++i) {
      // U and V start from different offsets, 11 and 22, so swapping them would change the
      // picture.
      us[i] = clo + (chi - clo) * ((37 * i + 11) % n) / (n - 1);
      vs[i] = clo + (chi - clo) * ((37 * i + 22) % n) / (n - 1);
    }
    // The first pixel joins the darkest luma with the highest U and the lowest V. Its red comes
    // out below 0, which tests the clamp.
    us[0] = chi;
    us[n - 1] = clo;
    vs[0] = clo;
    vs[n - 1] = chi;
    const int b = hd.sample_bytes;
    // Stores a sample with its low byte first. With a shift of 6, code 64 becomes 4096 and is
    // written as the bytes 0 and 16.
    auto put = [&](size_t at, int code) {
      const int c = code << L.shift;
      if (b == 1) {
        payload[at] = static_cast<uint8_t>(c);
      } else {
        payload[at] = static_cast<uint8_t>(c & 0xFF);
        payload[at + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
      }
    };
    for (uint32_t i = 0; i < W * H; ++i) put(hd.plane_offset[0] + i * b, ys[i]);
    for (int i = 0; i < n; ++i) {
      if (L.planes == 2) {
        put(hd.plane_offset[1] + (2 * i) * b, us[i]);
        put(hd.plane_offset[1] + (2 * i + 1) * b, vs[i]);
      } else {
        put(hd.plane_offset[1] + i * b, us[i]);
        put(hd.plane_offset[2] + i * b, vs[i]);
      }
    }

    GLuint tex = 0;
    GLint bound = 0;
    gl.GetIntegerv(kTextureBinding2D, &bound);
    ClearErrors();
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // Must be the choice OutFormatOf makes for these headers, since Dispatch binds the target with
    // that format.
    const OutFormat of = L.depth == 8 ? OutFormat::kRgba8 : OutFormat::kRgb10A2;
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(InternalOf(of)), W, H, 0, GL_RGBA, TypeOf(of), nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const GLenum te = gl.GetError();
    if (te != GL_NO_ERROR) {
      last_error = te == GL_OUT_OF_MEMORY ? "out of video memory for the picture's texture" : "the picture's texture was refused";
      gl.DeleteTextures(1, &tex);
      passed = false;
      break;
    }
    const bool deep = L.depth > 8;
    std::vector<uint8_t> readback(W * H * 4 * (deep ? 2 : 1));
    bool converted = ConvertInto(payload.data(), payload.size(), tex);
    if (converted) {
      GLint pack = 0, unpack_buf = 0;
      gl.GetIntegerv(GL_PACK_ALIGNMENT, &pack);
      gl.GetIntegerv(0x88ED /* GL_PIXEL_PACK_BUFFER_BINDING */, &unpack_buf);
      // With a pack buffer bound, the read-back would treat the address of readback as an offset
      // into that buffer.
      gl.BindBuffer(0x88EB /* GL_PIXEL_PACK_BUFFER */, 0);
      gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl.BindTexture(GL_TEXTURE_2D, tex);
      gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, deep ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, readback.data());
      gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
      gl.PixelStorei(GL_PACK_ALIGNMENT, pack);
      gl.BindBuffer(0x88EB, static_cast<GLuint>(unpack_buf));
      const GLenum re = gl.GetError();
      if (re != GL_NO_ERROR) {
        converted = false;
        last_error = "the read-back failed (GL error " + std::to_string(re) + ")";
      }
    }
    gl.DeleteTextures(1, &tex);
    if (!converted) {
      last_error = std::string("the self-test conversion failed (") + L.name + "): " + last_error;
      passed = false;
      break;
    }

    // The reference subtracts black and centre first and gets green from the luma equation. It
    // shares only the weights and ranges with YuvMatrixOf, so a slip in the matrix or its offsets
    // shows up as a difference.
    const Coefficients k = CoefficientsOf(L.matrix);
    const Range r = RangeOf(L.full != 0, L.depth);
    // Differences are counted in codes of the target, which holds 10 bits per colour even for the
    // 12-bit layout.
    const double S = deep ? 1023.0 : 255.0;
    long worst = 0;
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        const double Y = ys[y * W + x];
        const uint32_t cx = x >> L.sx;
        double U = 0, V = 0;
        auto at = [&](uint32_t row, double& u, double& v) {
          u = us[row * cw + cx];
          v = vs[row * cw + cx];
        };
        if (L.sy == 0) {
          at(y, U, V);
        } else {
          const int kk = static_cast<int>(y) / 2;
          // The same 3 to 1 blend of chroma rows as in the shader, including the stop at the first
          // and last row.
          const int other = (y % 2 == 0) ? std::max(kk - 1, 0) : std::min(kk + 1, static_cast<int>(ch) - 1);
          double u1, v1, u2, v2;
          at(static_cast<uint32_t>(kk), u1, v1);
          at(static_cast<uint32_t>(other), u2, v2);
          U = 0.75 * u1 + 0.25 * u2;
          V = 0.75 * v1 + 0.25 * v2;
        }
        const double yp = (Y - r.black) / r.ys;
        const double R = yp + (V - r.mid) * 2.0 * (1.0 - k.kr) / r.cs;
        const double B = yp + (U - r.mid) * 2.0 * (1.0 - k.kb) / r.cs;
        const double G = (yp - k.kr * R - k.kb * B) / (1.0 - k.kr - k.kb);
        const double ref[3] = {std::clamp(R, 0.0, 1.0), std::clamp(G, 0.0, 1.0), std::clamp(B, 0.0, 1.0)};
        for (int c = 0; c < 3; ++c) {
          double got = 0;
          const size_t i = (y * W + x) * 4 + static_cast<size_t>(c);
          if (deep) {
            const uint16_t word = static_cast<uint16_t>(readback[i * 2] | (readback[i * 2 + 1] << 8));
            got = word / 65535.0;
          } else {
            got = readback[i] / 255.0;
          }
          // Both sides are rounded to whole codes before they are compared, so worst is a whole
          // number of steps.
          worst = std::max(worst, std::labs(std::lround(S * ref[c]) - std::lround(S * got)));
        }
      }
    }
    if (!self_test_report.empty()) self_test_report += "; ";
    self_test_report += std::string(L.name) + ": " + std::to_string(worst);
    // One code of difference is accepted, as the shader works in float and the reference in
    // double.
    if (worst > 1) {
      last_error = "the self-test picture is off by " + std::to_string(worst) + " codes on this driver (" + L.name + ")";
      passed = false;
      break;
    }
  }
  // Frees the test's textures and staging buffers; the programs stay for the real pictures.
  ReleaseIdle();
  ready = false;
  return passed;
}

}  // namespace gpu_yuv

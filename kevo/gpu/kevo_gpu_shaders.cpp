#include "kevo/gpu/kevo_gpu_shaders.h"

namespace kevo::gpu {

// One invocation decodes the HT cleanup pass of one code-block.
const char* const kHtDecodeSource = R"GLSL(#version 430
layout(local_size_x = 32, local_size_y = 1, local_size_z = 1) in;
layout(std430, binding = 0) readonly buffer Bytes { uint bytes_[]; };
struct Job { uint data_offset; uint length; uint size; uint tile; uint out_offset; uint out_stride; uint missing_msbs; uint kmax; };
layout(std430, binding = 1) readonly buffer Jobs { Job jobs[]; };
layout(std430, binding = 2) writeonly buffer Coef { int coef[]; };
layout(std430, binding = 3) readonly buffer Vlc { uint vlc[]; };
layout(std430, binding = 4) buffer Status { uint status[]; };
uniform uint u_job_first;
uniform uint u_job_count;
uniform uint u_first_tile;
uniform uint u_tile_coefs;

const uint kMelExp[13] = uint[13](0u, 0u, 0u, 1u, 1u, 1u, 2u, 2u, 2u, 3u, 3u, 4u, 5u);

uint g_base;
uint ReadByte(uint i) { uint a = g_base + i; return (bytes_[a >> 2] >> (8u * (a & 3u))) & 0xFFu; }

// MagSgn: forwards, least significant bit first, 7 bits after 0xFF, 0xFF past the end.
uint ms_pos, ms_end, ms_tmp, ms_bits; bool ms_ff;
void MsFill() {
  while (ms_bits <= 24u) {
    uint b = ms_pos < ms_end ? ReadByte(ms_pos) : 0xFFu;
    ++ms_pos;
    uint nb = ms_ff ? 7u : 8u;
    ms_ff = b == 0xFFu;
    ms_tmp |= (b & ((1u << nb) - 1u)) << ms_bits;
    ms_bits += nb;
  }
}
void MsAdvance(uint n) { if (n > 0u) { ms_tmp = n >= 32u ? 0u : (ms_tmp >> n); ms_bits -= n; } }

// MEL: forwards, most significant bit first; its last byte shares a nibble with the VLC.
uint mel_pos, mel_end, mel_cur, mel_left, mel_k, mel_zeros; bool mel_ff, mel_one;
uint MelBit() {
  if (mel_left == 0u) {
    uint b = mel_pos < mel_end ? ReadByte(mel_pos) : 0xFFu;
    if (mel_pos + 1u == mel_end) b |= 0xFu;
    ++mel_pos;
    mel_left = mel_ff ? 7u : 8u;
    mel_ff = b == 0xFFu;
    mel_cur = b;
  }
  --mel_left;
  return (mel_cur >> mel_left) & 1u;
}
uint MelEvent() {
  for (int guard = 0; guard < 64; ++guard) {
    if (mel_zeros > 0u) { --mel_zeros; return 0u; }
    if (mel_one) { mel_one = false; return 1u; }
    uint e = kMelExp[mel_k];
    if (MelBit() == 1u) {
      mel_zeros = 1u << e;
      mel_k = min(mel_k + 1u, 12u);
    } else {
      uint r = 0u;
      for (uint i = 0u; i < e; ++i) r = (r << 1) | MelBit();
      mel_zeros = r;
      mel_one = true;
      mel_k = mel_k > 0u ? mel_k - 1u : 0u;
    }
  }
  return 0u;
}

// VLC: backwards from byte Lcup - 2, least significant bit first, zeros past the end.
uint vl_pos, vl_left, vl_tmp, vl_bits; bool vl_unstuff;
void VlFill() {
  while (vl_bits <= 24u) {
    uint d = 0u;
    if (vl_left > 0u) { d = ReadByte(vl_pos); --vl_pos; --vl_left; }
    uint nb = (vl_unstuff && (d & 0x7Fu) == 0x7Fu) ? 7u : 8u;
    vl_unstuff = d > 0x8Fu;
    vl_tmp |= d << vl_bits;
    vl_bits += nb;
  }
}
uint VlPeek() { VlFill(); return vl_tmp; }
void VlAdvance(uint n) { if (n > 0u) { vl_tmp = n >= 32u ? 0u : (vl_tmp >> n); vl_bits -= n; } }

// U-VLC prefix: "1" 1, "01" 2, "001" 3 (+1 suffix bit), "000" 5 (+5 suffix bits).
void UPrefix(out uint value, out uint sfx) {
  uint b = VlPeek();
  if ((b & 1u) != 0u) { value = 1u; sfx = 0u; VlAdvance(1u); }
  else if ((b & 2u) != 0u) { value = 2u; sfx = 0u; VlAdvance(2u); }
  else if ((b & 4u) != 0u) { value = 3u; sfx = 1u; VlAdvance(3u); }
  else { value = 5u; sfx = 5u; VlAdvance(3u); }
}
uint USuffix(uint n) { if (n == 0u) return 0u; uint b = VlPeek() & ((1u << n) - 1u); VlAdvance(n); return b; }

uint BitLength(uint v) { return v == 0u ? 0u : uint(findMSB(v)) + 1u; }

void main() {
  uint gid = gl_GlobalInvocationID.x;
  if (gid >= u_job_count) return;
  Job j = jobs[u_job_first + gid];
  uint w = j.size & 0xFFFFu, h = j.size >> 16;
  uint outBase = j.out_offset + (j.tile - u_first_tile) * u_tile_coefs;
  uint stride = j.out_stride;
  w = min(w, 64u);
  h = min(h, 64u);
  bool failed = false;
  uint lcup = j.length;
  uint scup = 0u;
  int p = 30 - int(j.missing_msbs);
  int shift = 31 - int(j.kmax);
  g_base = j.data_offset;
  if (lcup >= 2u) scup = 16u * ReadByte(lcup - 1u) + (ReadByte(lcup - 2u) & 0xFu);
  if (lcup == 0u || scup < 2u || scup > lcup || scup > 4079u || p < 1 || shift < 0) {
    if (lcup != 0u) atomicAdd(status[0], 1u);
    for (uint y = 0u; y < h; ++y) for (uint x = 0u; x < w; ++x) coef[outBase + y * stride + x] = 0;
    return;
  }
  ms_pos = 0u; ms_end = lcup - scup; ms_tmp = 0u; ms_bits = 0u; ms_ff = false;
  mel_pos = lcup - scup; mel_end = lcup - 1u; mel_cur = 0u; mel_left = 0u; mel_k = 0u; mel_zeros = 0u;
  mel_ff = false; mel_one = false;
  {
    uint d = ReadByte(lcup - 2u);
    vl_tmp = d >> 4;
    vl_bits = ((vl_tmp & 7u) == 7u) ? 3u : 4u;
    vl_unstuff = (d | 0xFu) > 0x8Fu;
    vl_pos = lcup - 3u;
    vl_left = scup - 2u;
  }
  uint mmsbp2 = j.missing_msbs + 2u;
  uint prevRho[34];
  uint prevV[66];
  uint curRho[34];
  uint curV[66];
  for (uint i = 0u; i < 34u; ++i) { prevRho[i] = 0u; curRho[i] = 0u; }
  for (uint i = 0u; i < 66u; ++i) { prevV[i] = 0u; curV[i] = 0u; }
  uint quads = w >> 1;
  uint failRow = h;
  for (uint qy = 0u; qy < (h >> 1) && !failed; ++qy) {
    bool first = qy == 0u;
    uint vlcOff = first ? 0u : 1024u;
    uint leftRho = 0u;
    for (uint q = 0u; q < quads && !failed; q += 2u) {
      uint t[2]; uint uq[2];
      bool has[2];
      has[0] = true; has[1] = q + 1u < quads;
      for (uint k = 0u; k < 2u; ++k) {
        t[k] = 0u;
        if (!has[k]) continue;
        uint qq = q + k;
        uint cq;
        if (first) {
          cq = ((leftRho & 1u) | ((leftRho >> 1) & 1u)) | (((leftRho >> 2) & 1u) << 1) | (((leftRho >> 3) & 1u) << 2);
        } else {
          uint nw = qq > 0u ? (prevRho[qq - 1u] >> 3) & 1u : 0u;
          uint n = (prevRho[qq] >> 1) & 1u;
          uint ww = ((leftRho >> 2) | (leftRho >> 3)) & 1u;
          uint ne = (prevRho[qq] >> 3) & 1u;
          uint nf = qq + 1u < quads ? (prevRho[qq + 1u] >> 1) & 1u : 0u;
          cq = (nw | n) | (ww << 1) | ((ne | nf) << 2);
        }
        uint e = vlc[vlcOff + ((cq << 7) | (VlPeek() & 0x7Fu))];
        if (cq == 0u && MelEvent() == 0u) e = 0u;
        VlAdvance(e & 7u);
        t[k] = e;
        leftRho = (e >> 4) & 15u;
        curRho[qq] = leftRho;
      }
      // u of both quads.
      uint uo0 = (t[0] >> 3) & 1u, uo1 = (t[1] >> 3) & 1u;
      uq[0] = 0u; uq[1] = 0u;
      if (uo0 == 1u && uo1 == 1u) {
        uint add = 0u;
        bool mel1 = false;
        if (first) mel1 = MelEvent() == 1u;
        uint v0, s0, v1, s1;
        UPrefix(v0, s0);
        if (first && !mel1 && v0 >= 3u) {
          v1 = (VlPeek() & 1u) + 1u; VlAdvance(1u); s1 = 0u;
        } else {
          UPrefix(v1, s1);
        }
        if (mel1) add = 2u;
        uq[0] = v0 + add + USuffix(s0);
        uq[1] = v1 + add + USuffix(s1);
      } else if (uo0 == 1u || uo1 == 1u) {
        uint v, s;
        UPrefix(v, s);
        uint u = v + USuffix(s);
        if (uo0 == 1u) uq[0] = u; else uq[1] = u;
      }
      // Magnitudes and signs.
      for (uint k = 0u; k < 2u && !failed; ++k) {
        if (!has[k]) continue;
        uint qq = q + k;
        uint e = t[k];
        uint rho = (e >> 4) & 15u;
        uint kappa = 1u;
        if (!first && bitCount(rho) > 1) {
          uint c0 = 2u * qq;
          uint em = prevV[c0 + 1u] | prevV[c0 + 2u] | prevV[c0 + 3u];
          if (c0 > 0u) em |= prevV[c0];
          kappa = max(BitLength(em), 2u) - 1u;
        }
        uint U = uq[k] + kappa;
        if (U > mmsbp2) { failed = true; failRow = 2u * qy; break; }
        for (uint n = 0u; n < 4u; ++n) {
          uint x = 2u * qq + (n >> 1), y = 2u * qy + (n & 1u);
          int val = 0;
          uint vn = 0u;
          if (((rho >> n) & 1u) != 0u) {
            uint m = U - ((e >> (12u + n)) & 1u);
            if (m > 24u) { failed = true; failRow = 2u * qy; break; }
            MsFill();
            uint ms = ms_tmp;
            MsAdvance(m);
            vn = (m == 0u ? 0u : (ms & ((1u << m) - 1u))) | (((e >> (8u + n)) & 1u) << m) | 1u;
            uint mag = (((vn + 2u) << uint(p - 1)) & 0x7FFFFFFFu) >> uint(shift);
            val = (ms & 1u) != 0u ? -int(mag) : int(mag);
          }
          if ((n & 1u) == 1u) curV[x + 1u] = vn;
          coef[outBase + y * stride + x] = val;
        }
      }
    }
    for (uint i = 0u; i < 34u; ++i) { prevRho[i] = curRho[i]; curRho[i] = 0u; }
    for (uint i = 0u; i < 66u; ++i) { prevV[i] = curV[i]; curV[i] = 0u; }
  }
  if (failed) {
    atomicAdd(status[0], 1u);
    for (uint y = failRow; y < h; ++y) for (uint x = 0u; x < w; ++x) coef[outBase + y * stride + x] = 0;
  }
}
)GLSL";

// Reversible 5/3 synthesis of one direction over the top-left region of each plane.
const char* const kInverseWaveletSource = R"GLSL(#version 430
layout(local_size_x = 64, local_size_y = 4, local_size_z = 1) in;
layout(std430, binding = 0) readonly buffer Src { int src[]; };
layout(std430, binding = 1) writeonly buffer Dst { int dst[]; };
uniform uint u_tile;
uniform uint u_region;
uniform uint u_planes;
uniform uint u_vertical;

uint g_base; uint g_line; uint g_step; uint g_h;
int L(uint i) { return src[g_base + i * g_step]; }
int H(uint i) { return src[g_base + (g_h + i) * g_step]; }
int E(uint i) { return L(i) - ((H(i > 0u ? i - 1u : 0u) + H(i) + 2) >> 2); }

void main() {
  uint k, line;
  if (u_vertical == 0u) { k = gl_GlobalInvocationID.x; line = gl_GlobalInvocationID.y; }
  else { line = gl_GlobalInvocationID.x; k = gl_GlobalInvocationID.y; }
  uint z = gl_GlobalInvocationID.z;
  if (k >= u_region || line >= u_region || z >= u_planes) return;
  uint plane = z * u_tile * u_tile;
  g_h = u_region >> 1;
  if (u_vertical == 0u) { g_base = plane + line * u_tile; g_step = 1u; }
  else { g_base = plane + line; g_step = u_tile; }
  uint i = k >> 1;
  int v;
  if ((k & 1u) == 0u) {
    v = E(i);
  } else {
    uint i2 = i + 1u < g_h ? i + 1u : i;
    v = H(i) + ((E(i) + E(i2)) >> 1);
  }
  dst[g_base + k * g_step] = v;
}
)GLSL";

// Dequantisation through the tile's table, YCoCg to RGB and narrowing to half.
const char* const kReconstructionSource = R"GLSL(#version 430
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(std430, binding = 0) readonly buffer Coef { int coef[]; };
struct Tile { uint coef_base; uint lut; uint channels; uint origin; };
layout(std430, binding = 1) readonly buffer Tiles { Tile tiles[]; };
layout(std430, binding = 2) readonly buffer Luts { float luts[]; };
layout(rgba16ui, binding = 0) writeonly uniform uimage2D u_out;
uniform uvec2 u_size;
uniform uint u_tile;
uniform uint u_tile_count;
uniform uint u_first_tile;
uniform uint u_load_alpha;
const uint kLutStride = 65538u;

uint ToHalf(float f) {
  uint x = floatBitsToUint(f);
  uint sign = (x >> 16) & 0x8000u;
  uint ax = x & 0x7FFFFFFFu;
  if (ax >= 0x7F800000u) return sign | (ax > 0x7F800000u ? 0x7E00u : 0x7C00u);
  if (ax >= 0x477FF000u) return sign | 0x7C00u;
  if (ax < 0x33000000u) return sign;
  uint e = ax >> 23;
  if (e < 113u) {
    uint mant = (ax & 0x7FFFFFu) | 0x800000u;
    uint sh = 126u - e;
    uint r = mant >> sh;
    uint rem = mant & ((1u << sh) - 1u);
    uint half_ = 1u << (sh - 1u);
    if (rem > half_ || (rem == half_ && (r & 1u) != 0u)) ++r;
    return sign | r;
  }
  uint hv = ((e - 112u) << 10) | ((ax >> 13) & 0x3FFu);
  uint rem = ax & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (hv & 1u) != 0u)) ++hv;
  return sign | hv;
}
uint Finite(uint hv) { return (hv & 0x7C00u) == 0x7C00u ? 0u : hv; }

void main() {
  uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y, z = gl_GlobalInvocationID.z;
  if (x >= u_tile || y >= u_tile || z >= u_tile_count) return;
  Tile t = tiles[u_first_tile + z];
  uvec2 pos = uvec2(t.origin & 0xFFFFu, t.origin >> 16) * u_tile + uvec2(x, y);
  if (pos.x >= u_size.x || pos.y >= u_size.y) return;
  uint plane = u_tile * u_tile;
  uint at = t.coef_base + y * u_tile + x;
  int qY = clamp(coef[at], -32767, 32767);
  int qCo = clamp(coef[at + plane], -32767, 32767);
  int qCg = clamp(coef[at + 2u * plane], -32767, 32767);
  uint lb = t.lut * kLutStride;
  uint aY = uint(abs(qY));
  precise float yv = luts[lb + aY];
  if (qY < 0) yv = -yv;
  precise float d = luts[lb + 32768u + aY];
  precise float stepCo = luts[lb + 65536u];
  precise float co = (float(qCo) * stepCo) * d;
  precise float cg = (float(qCg) * stepCo) * d;
  precise float tt = yv - cg;
  precise float r = tt + co;
  precise float g = yv + cg;
  precise float b = tt - co;
  uint a = 0x3C00u;
  if (t.channels == 4u && u_load_alpha != 0u) {
    int qA = clamp(coef[at + 3u * plane], -32767, 32767);
    precise float av = float(qA) * luts[lb + 65537u];
    a = Finite(ToHalf(av));
  }
  imageStore(u_out, ivec2(pos), uvec4(Finite(ToHalf(r)), Finite(ToHalf(g)), Finite(ToHalf(b)), a));
}
)GLSL";

// Centre-sampled bilinear reduction of the full-resolution picture.
const char* const kProxyTierSource = R"GLSL(#version 430
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform usampler2D u_src;
layout(rgba16ui, binding = 0) writeonly uniform uimage2D u_out;
uniform uvec2 u_src_size;
uniform uvec2 u_dst_size;
uniform vec2 u_dst_rcp;

uint ToHalf(float f) {
  uint x = floatBitsToUint(f);
  uint sign = (x >> 16) & 0x8000u;
  uint ax = x & 0x7FFFFFFFu;
  if (ax >= 0x7F800000u) return sign | (ax > 0x7F800000u ? 0x7E00u : 0x7C00u);
  if (ax >= 0x477FF000u) return sign | 0x7C00u;
  if (ax < 0x33000000u) return sign;
  uint e = ax >> 23;
  if (e < 113u) {
    uint mant = (ax & 0x7FFFFFu) | 0x800000u;
    uint sh = 126u - e;
    uint r = mant >> sh;
    uint rem = mant & ((1u << sh) - 1u);
    uint half_ = 1u << (sh - 1u);
    if (rem > half_ || (rem == half_ && (r & 1u) != 0u)) ++r;
    return sign | r;
  }
  uint hv = ((e - 112u) << 10) | ((ax >> 13) & 0x3FFu);
  uint rem = ax & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (hv & 1u) != 0u)) ++hv;
  return sign | hv;
}
vec4 Texel(ivec2 p) {
  p = clamp(p, ivec2(0), ivec2(u_src_size) - 1);
  uvec4 h = texelFetch(u_src, p, 0);
  return vec4(unpackHalf2x16(h.r).x, unpackHalf2x16(h.g).x, unpackHalf2x16(h.b).x, unpackHalf2x16(h.a).x);
}
void main() {
  uvec2 o = gl_GlobalInvocationID.xy;
  if (o.x >= u_dst_size.x || o.y >= u_dst_size.y) return;
  precise float sx = (float(o.x) + 0.5) * u_dst_rcp.x * float(u_src_size.x) - 0.5;
  precise float sy = (float(o.y) + 0.5) * u_dst_rcp.y * float(u_src_size.y) - 0.5;
  float fx = floor(sx), fy = floor(sy);
  precise float s = sx - fx, t = sy - fy;
  ivec2 b = ivec2(int(fx), int(fy));
  vec4 a = Texel(b), bb = Texel(b + ivec2(1, 0)), c = Texel(b + ivec2(0, 1)), d = Texel(b + ivec2(1, 1));
  precise vec4 r = (1.0 - t) * (a * (1.0 - s) + bb * s) + t * (c * (1.0 - s) + d * s);
  imageStore(u_out, ivec2(o), uvec4(ToHalf(r.x), ToHalf(r.y), ToHalf(r.z), ToHalf(r.w)));
}
)GLSL";

}  // namespace kevo::gpu

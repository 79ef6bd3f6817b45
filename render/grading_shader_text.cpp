// The viewer grading program's texts. The CPU grade (color/cpu_grade.cpp)
// repeats every formula and constant here; change both together.
#include "render/grading_shader.h"

// Carries the interface's vertices to the fragment stage. Positions arrive in display units and
// ProjMtx takes them to clip space, so the matrix must cover the same rectangle the quad was laid
// out in. The three input names are the ones BuildViewerProgram ties to locations 0, 1 and 2, and
// the two outputs are matched by name in the fragment text; renaming one means renaming it on both
// sides. Frag_Color multiplies the sampled texel, so an opaque white vertex leaves the picture as
// it is.
const char* const kGradingVertexText = R"(#version 130
uniform mat4 ProjMtx;
in vec2 Position;
in vec2 UV;
in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main()
{
    Frag_UV = UV;
    Frag_Color = Color;
    gl_Position = ProjMtx * vec4(Position.xy, 0.0, 1.0);
}
)";

// CurveMath encodes a linear value with the ACEScct log curve, bends it there and decodes it
// again. The table holds differences from the straight line, so a table of zeros returns the
// input. Take v = 0.18 and a CurveLutSize of 65: x = (log2(0.18) + 9.72) / 17.52, about 0.4136, t
// is 26.47, and the result mixes texels 26 and 27 with weight 0.47 on the second. The decoding
// limit 0.15525 is the encoded form of 0.0078125, so both branches must change together.
const char* const kCurveGlsl = R"(uniform sampler2D CurveLUT;
uniform int CurveLutSize;
uniform int CurveLutWidth;
uniform float CurveLutTop;
uniform int CurvesOnA;
uniform int CurvesOnB;
uniform vec3 CurveLoSlopeA;
uniform vec3 CurveHiSlopeA;
uniform vec3 CurveLoSlopeB;
uniform vec3 CurveHiSlopeB;

float CurveTexel(int i, int row, int k)
{
    return texelFetch(CurveLUT, ivec2(i, row), 0)[k];
}

float CurveMath(float v, int k, int row, float lo, float hi)
{
    if (isnan(v) || isinf(v)) return v;
    float x = (v <= 0.0078125) ? v * 10.5402377416545 + 0.0729055341958355 : (log2(v) + 9.72) / 17.52;
    float y;
    if (x < 0.0) {
        y = x + CurveTexel(0, row, k) + (lo - 1.0) * x;
    } else if (x > CurveLutTop) {
        y = x + CurveTexel(CurveLutWidth - 1, row, k) + (hi - 1.0) * (x - CurveLutTop);
    } else {
        float t = x * float(CurveLutSize - 1);
        int i = min(int(floor(t)), CurveLutWidth - 2);
        float f = t - float(i);
        float a = CurveTexel(i, row, k);
        float b = CurveTexel(i + 1, row, k);
        y = x + a + f * (b - a);
    }
    return (y <= 0.155251141552511) ? (y - 0.0729055341958355) / 10.5402377416545 : exp2(17.52 * y - 9.72);
}

vec3 ApplyCurves(vec3 c, int on, int row, vec3 lo, vec3 hi)
{
    if ((on & 1) != 0) c.r = CurveMath(c.r, 0, row, lo.r, hi.r);
    if ((on & 2) != 0) c.g = CurveMath(c.g, 1, row, lo.g, hi.g);
    if ((on & 4) != 0) c.b = CurveMath(c.b, 2, row, lo.b, hi.b);
    return c;
}
)";

// ApplyHueRanges measures hue as an angle on two axes that are zero for grey, then blends the two
// ranges whose centres enclose it. Each factor is one over the gap to the next centre, so t runs
// from 0 to 1 between them. Pure red has angle 0, which lies below the first centre and becomes
// 360; k is then 5 and k1 is 0, t = (360 - 283.94) * 0.01244 = 0.946, and the smoothed s is about
// 0.99, so range 0 decides almost alone. Changing a centre means recomputing the factors on both
// sides of it.
const char* const kHueRangeGlsl = R"(uniform int HueRangesOnA;
uniform int HueRangesOnB;
uniform vec3 HueRangeA[6];
uniform vec3 HueRangeB[6];
uniform float HueLightnessA;
uniform float HueLightnessB;

vec3 HueRangeLightness(vec3 c, float l)
{
    if (l < 0.0) return c * (1.0 + l);
    if (l > 0.0) {
        float w = max(1.0, max(c.r, max(c.g, c.b)));
        return c + l * (vec3(w) - c);
    }
    return c;
}

vec3 ApplyHueRanges(vec3 c0, vec3 hr[6], float global_lightness)
{
    float centres[6] = float[6](4.32516479, 62.0047112, 103.942093, 184.325073, 242.004654, 283.942078);
    float factors[6] = float[6](0.0173371676, 0.0238450747, 0.012440444, 0.0173371583, 0.0238450505, 0.0124404281);
    vec3 c = c0;
    float a = ((c.r - c.g) + (c.r - c.b)) * 0.408248290463863;
    float bp = (c.g - c.b) * 0.707106781186548;
    float q = a * a + bp * bp;
    if (q > 0.0 && q < 3.0e38) {
        float h = atan(bp, a) * 57.2957795130823;
        if (h < 0.0) h += 360.0;
        if (h < centres[0]) h += 360.0;
        int k = 5;
        for (int i = 4; i >= 0; --i) {
            if (h < centres[i + 1]) k = i;
        }
        int k1 = (k == 5) ? 0 : k + 1;
        float t = min((h - centres[k]) * factors[k], 1.0);
        float s = t * t * (3.0 - 2.0 * t);
        float w = 1.0 - s;
        float dh = w * hr[k].x + s * hr[k1].x;
        float ds = w * (hr[k].y - 1.0) + s * (hr[k1].y - 1.0);
        float dl = w * hr[k].z + s * hr[k1].z;
        if (dh != 0.0 || ds != 0.0) {
            float rad = dh * 0.0174532925199433;
            float cs = cos(rad);
            float sn = sin(rad);
            float na = (a * cs - bp * sn) * (1.0 + ds);
            float nb = (a * sn + bp * cs) * (1.0 + ds);
            float da = na - a;
            float db = nb - bp;
            c.r += 0.816496580927726 * da;
            c.g += 0.707106781186548 * db - 0.408248290463863 * da;
            c.b += -0.707106781186548 * db - 0.408248290463863 * da;
        }
        if (dl != 0.0) {
            float mx = max(c0.r, max(c0.g, c0.b));
            float mn = min(c0.r, min(c0.g, c0.b));
            float sat = (mx > mn) ? min(1.0, (mx - mn) / max(abs(mx), abs(mn))) : 0.0;
            c = HueRangeLightness(c, dl * sat);
        }
    }
    return HueRangeLightness(c, global_lightness);
}
)";

// Each track runs through the same path: sample, input space to linear ACEScg, GradeStages, CDL,
// display transform, view LUT, channel view. Only then are A and B compared, so the wipe and the
// difference work on values as displayed. Pixels with NaN or infinity become black before grading,
// which stops them spreading through the later steps. The macros default to everything present;
// 2047 sets the eleven part bits 0 to 10, of which 1024 is the CDL. The spliced stages must stand
// above GradeStages, because GLSL needs a function declared before its call.
const char* const kGradingFragmentText = R"(#version 130
// A draw that leaves stages neutral may use a build of this text with them
// left out (ViewerProgramKey): a driver that runs both sides of every branch
// then skips their cost. Without the macros every stage is present.
#ifndef VR_STAGES_A
#define VR_STAGES_A 2047
#endif
#ifndef VR_STAGES_B
#define VR_STAGES_B 2047
#endif
#ifndef VR_AB
#define VR_AB 1
#endif
#ifndef VR_DIFF
#define VR_DIFF 1
#endif
#ifndef VR_LUT
#define VR_LUT 1
#endif
uniform sampler2D Texture;
uniform sampler2D TextureB;
uniform int ABMode;
uniform float ABSwipe;
uniform vec2 ABDirectionVec;
uniform int FlipH;
uniform int FlipV;
uniform int Rotation;
uniform int ShowClipping;
uniform int ABDifference;
uniform float ABDiffThreshold;
uniform vec3 ABDiffColour;
uniform int ABDiffTrue;
uniform float ABDiffGain;
uniform sampler3D LUT3D;
uniform int ApplyLUT3D;
uniform vec3 LUT3DDomainMin;
uniform vec3 LUT3DDomainMax;

uniform float ExposureA;
uniform float GammaA;
uniform float BrightnessA;
uniform float ContrastA;
uniform float InBlackA;
uniform float InWhiteA;
uniform float InGammaA;
uniform float OutBlackA;
uniform float OutWhiteA;
uniform float HueA;
uniform float SaturationA;
uniform float TempA;
uniform float TintA;
uniform vec3 RGBMultA;
uniform vec3 OffsetA;
uniform int ChannelMaskA;
#ifdef VR_INPUT_SPACE_A
const int InputSpaceA = VR_INPUT_SPACE_A;
const int DisplaySpaceA = VR_DISPLAY_SPACE_A;
#else
uniform int InputSpaceA;
uniform int DisplaySpaceA;
#endif
uniform int StagesOffA;

uniform float ExposureB;
uniform float GammaB;
uniform float BrightnessB;
uniform float ContrastB;
uniform float InBlackB;
uniform float InWhiteB;
uniform float InGammaB;
uniform float OutBlackB;
uniform float OutWhiteB;
uniform float HueB;
uniform float SaturationB;
uniform float TempB;
uniform float TintB;
uniform vec3 RGBMultB;
uniform vec3 OffsetB;
uniform int ChannelMaskB;
#ifdef VR_INPUT_SPACE_B
const int InputSpaceB = VR_INPUT_SPACE_B;
const int DisplaySpaceB = VR_DISPLAY_SPACE_B;
#else
uniform int InputSpaceB;
uniform int DisplaySpaceB;
#endif
uniform int StagesOffB;

#ifndef VR_NO_CDL
uniform int CdlOnA;
uniform int CdlOnB;
uniform vec3 CdlSlopeA;
uniform vec3 CdlOffsetA;
uniform vec3 CdlPowerA;
uniform float CdlSatA;
uniform vec3 CdlSlopeB;
uniform vec3 CdlOffsetB;
uniform vec3 CdlPowerB;
uniform float CdlSatB;
#endif

in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;

// [built-in matrices: BuiltinMatrices::GlslConstants]

float SrgbDecode(float c) { return (c <= 0.04045) ? c / 12.92 : pow(max((c + 0.055) / 1.055, 0.0), 2.4); }
float SrgbEncode(float c) { return (c <= 0.0031308) ? 12.92 * c : 1.055 * pow(clamp(c, 0.0, 1.0), 1.0 / 2.4) - 0.055; }
vec3 SrgbDecode3(vec3 c) { return vec3(SrgbDecode(c.r), SrgbDecode(c.g), SrgbDecode(c.b)); }
vec3 SrgbEncode3(vec3 c) { return vec3(SrgbEncode(c.r), SrgbEncode(c.g), SrgbEncode(c.b)); }

float LogC3ToLinear(float x)
{
    if (x >= 5.367655 * 0.010591 + 0.092809) return (pow(10.0, (x - 0.385537) / 0.247190) - 0.052272) / 5.555556;
    return (x - 0.092809) / 5.367655;
}

float LogC4ToLinear(float x)
{
    float a = (262144.0 - 16.0) / 117.45;
    float b = (1023.0 - 95.0) / 1023.0;
    float c = 95.0 / 1023.0;
    float s = (7.0 * log(2.0) * exp2(7.0 - 14.0 * c / b)) / (a * b);
    float t = (exp2(6.0 - 14.0 * c / b) - 64.0) / a;
    if (x <= 0.0) return x * s + t;
    return (exp2(14.0 * (x - c) / b + 6.0) - 64.0) / a;
}

float AdobeDecode(float c) { return (c > 0.0) ? pow(c, 2.19921875) : c; }
float ProPhotoDecode(float c) { return (c <= 0.031248) ? c / 16.0 : pow(max(c, 0.0), 1.8); }

vec3 ToLinearACEScg(vec3 c, int space)
{
    if (space == 1) return SRGB_TO_AP1 * SrgbDecode3(c);
    if (space == 2) return AP0_TO_AP1 * c;
    if (space == 3) return ADOBE_TO_AP1 * vec3(AdobeDecode(c.r), AdobeDecode(c.g), AdobeDecode(c.b));
    if (space == 4) return PROPHOTO_TO_AP1 * vec3(ProPhotoDecode(c.r), ProPhotoDecode(c.g), ProPhotoDecode(c.b));
    if (space == 5) return SRGB_TO_AP1 * c;
    if (space == 6) return AP0_TO_AP1 * (AWG3_TO_AP0 * vec3(LogC3ToLinear(c.r), LogC3ToLinear(c.g), LogC3ToLinear(c.b)));
    if (space == 7) return AP0_TO_AP1 * (AWG4_TO_AP0 * vec3(LogC4ToLinear(c.r), LogC4ToLinear(c.g), LogC4ToLinear(c.b)));
    return c;
}

vec3 FromLinearACEScg(vec3 c, int space)
{
    if (space == 1) return SrgbEncode3(AP1_TO_SRGB * c);
    if (space == 2) return pow(clamp(AP1_TO_SRGB * c, 0.0, 1.0), vec3(1.0 / 2.4));
    if (space == 3) return pow(clamp(AP1_TO_DCI_P3 * c, 0.0, 1.0), vec3(1.0 / 2.6));
    if (space == 4) {
        vec3 v = AP1_TO_REC2020 * c;
        vec3 o;
        o.r = (v.r <= 0.0181) ? 4.5 * v.r : 1.099 * pow(clamp(v.r, 0.0, 1.0), 0.45) - 0.099;
        o.g = (v.g <= 0.0181) ? 4.5 * v.g : 1.099 * pow(clamp(v.g, 0.0, 1.0), 0.45) - 0.099;
        o.b = (v.b <= 0.0181) ? 4.5 * v.b : 1.099 * pow(clamp(v.b, 0.0, 1.0), 0.45) - 0.099;
        return o;
    }
    if (space == 5) return SrgbEncode3(AP1_TO_DISPLAY_P3 * c);
    if (space == 6) {
        vec3 v = AP1_TO_SRGB * c;
        return clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0);
    }
    if (space == 7) {
        vec3 x = AP1_TO_SRGB * c;
        float lum = 0.2126 * x.r + 0.7152 * x.g + 0.0722 * x.b;
        float lp = pow(max(lum, 0.0), 1.15);
        float m = lp / (lp + pow(0.85, 1.15));
        vec3 col = x * m * (1.0 / max(lum, 1e-5));
        float k = clamp((m - 0.1) / 1.1, 0.0, 1.0) * 0.4;
        return SrgbEncode3(col * (1.0 - k) + vec3(m) * k);
    }
    return c;
}

vec3 Spow(vec3 x, float p)
{
    return sign(x) * pow(abs(x), vec3(p));
}

float Fract1(float x) { return (abs(x) >= 8388608.0) ? x : x - floor(x); }

vec3 RgbToHsv(vec3 c)
{
    float e = 1e-10;
    vec4 p = (c.g >= c.b) ? vec4(c.g, c.b, 0.0, -1.0 / 3.0) : vec4(c.b, c.g, -1.0, 2.0 / 3.0);
    vec4 q = (c.r >= p.x) ? vec4(c.r, p.y, p.z, p.x) : vec4(p.x, p.y, p.w, c.r);
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 HsvToRgb(vec3 c)
{
    vec3 f = vec3(Fract1(c.x + 1.0), Fract1(c.x + 2.0 / 3.0), Fract1(c.x + 1.0 / 3.0));
    vec3 p = clamp(abs(f * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return c.z * (vec3(1.0 - c.y) + p * c.y);
}

// [curves stage: kCurveGlsl, CurveMath]
// [hue ranges stage: kHueRangeGlsl, HueRangeMath]

#ifndef VR_NO_CDL
vec3 ApplyCdl(vec3 lin, vec3 slope, vec3 offset, vec3 power, float sat)
{
    vec3 c;
    c.r = (lin.r <= 0.0078125) ? lin.r * 10.5402377416545 + 0.0729055341958355 : (log2(max(lin.r, 1e-30)) + 9.72) / 17.52;
    c.g = (lin.g <= 0.0078125) ? lin.g * 10.5402377416545 + 0.0729055341958355 : (log2(max(lin.g, 1e-30)) + 9.72) / 17.52;
    c.b = (lin.b <= 0.0078125) ? lin.b * 10.5402377416545 + 0.0729055341958355 : (log2(max(lin.b, 1e-30)) + 9.72) / 17.52;
    c = c * slope + offset;
    c.r = (c.r > 0.0) ? pow(max(c.r, 1e-30), power.r) : c.r;
    c.g = (c.g > 0.0) ? pow(max(c.g, 1e-30), power.g) : c.g;
    c.b = (c.b > 0.0) ? pow(max(c.b, 1e-30), power.b) : c.b;
    float l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    c = vec3(l) + sat * (c - vec3(l));
    vec3 o;
    o.r = (c.r <= 0.155251141552511) ? (c.r - 0.0729055341958355) / 10.5402377416545 : exp2(17.52 * c.r - 9.72);
    o.g = (c.g <= 0.155251141552511) ? (c.g - 0.0729055341958355) / 10.5402377416545 : exp2(17.52 * c.g - 9.72);
    o.b = (c.b <= 0.155251141552511) ? (c.b - 0.0729055341958355) / 10.5402377416545 : exp2(17.52 * c.b - 9.72);
    return o;
}
#endif

// Stages 1 to 8 of one track.
vec3 GradeStages(vec3 rgb, int off, float temp, float tint, vec3 offs, vec3 mult, float exposure,
                 float in_black, float in_white, float in_gamma, float out_black, float out_white,
                 float brightness, float contrast, float hue, float saturation,
                 int hr_on, vec3 hr[6], float hr_lightness,
                 int curves_on, int curve_row, vec3 curve_lo, vec3 curve_hi, float gamma, int allow)
{
    // allow: the parts this build keeps (see ViewerProgramKey).
    if ((off & 2) == 0 && (allow & 1) != 0) {
        rgb.r += 0.15 * temp;
        rgb.b -= 0.15 * temp;
        rgb.g -= 0.15 * tint;
        rgb += offs;
    }
    if ((off & 4) == 0 && (allow & 2) != 0) rgb *= mult;
    if ((off & 8) == 0 && (allow & 4) != 0) rgb *= exp2(exposure);
    if ((off & 16) == 0) {
        float d = max(in_white - in_black, 0.0001);
        if ((allow & 8) != 0) rgb = (rgb - vec3(in_black)) / d;
        if ((allow & 16) != 0) rgb = Spow(rgb, 1.0 / in_gamma);
        if ((allow & 8) != 0) rgb = rgb * (out_white - out_black) + vec3(out_black);
    }
    if ((off & 32) == 0 && (allow & 32) != 0) rgb = (rgb - vec3(0.5)) * contrast + vec3(0.5 + brightness);
    if ((off & 64) == 0) {
        if ((allow & 64) != 0 && (hue != 0.0 || saturation != 1.0)) {
            vec3 hsv = RgbToHsv(rgb);
            hsv.x = Fract1(hsv.x + hue / 360.0);
            hsv.y *= saturation;
            rgb = HsvToRgb(hsv);
        }
        if ((allow & 128) != 0 && hr_on != 0) rgb = ApplyHueRanges(rgb, hr, hr_lightness);
    }
    if ((off & 128) == 0 && (allow & 256) != 0 && curves_on != 0) rgb = ApplyCurves(rgb, curves_on, curve_row, curve_lo, curve_hi);
    if ((off & 256) == 0 && (allow & 512) != 0) rgb = Spow(rgb, 1.0 / gamma);
    return rgb;
}

vec3 SampleViewLut(vec3 rgb)
{
    vec3 n = vec3(textureSize(LUT3D, 0));
    vec3 u = clamp((rgb - LUT3DDomainMin) / (LUT3DDomainMax - LUT3DDomainMin), 0.0, 1.0);
    return texture(LUT3D, u * ((n - 1.0) / n) + 0.5 / n).rgb;
}

vec4 ChannelView(vec4 c, int mask)
{
    if (mask == 1) return vec4(vec3(c.r), 1.0);
    if (mask == 2) return vec4(vec3(c.g), 1.0);
    if (mask == 3) return vec4(vec3(c.b), 1.0);
    if (mask == 4) return vec4(vec3(c.a), 1.0);
    if (mask == 5) return vec4(vec3(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b), 1.0);
    return c;
}

bool BadRgb(vec3 c)
{
    return any(isnan(c)) || any(isinf(c));
}

void main()
{
    float u = (FlipH == 1) ? 1.0 - Frag_UV.x : Frag_UV.x;
    float v = (FlipV == 1) ? 1.0 - Frag_UV.y : Frag_UV.y;
    vec2 st;
    if (Rotation == 1) st = vec2(v, 1.0 - u);
    else if (Rotation == 2) st = vec2(1.0 - u, 1.0 - v);
    else if (Rotation == 3) st = vec2(1.0 - v, u);
    else st = vec2(u, v);

    vec4 colorA = texture(Texture, st) * Frag_Color;
    vec4 colorB = colorA;
    if (VR_AB != 0 && ABMode == 1) colorB = texture(TextureB, st) * Frag_Color;
    if (BadRgb(colorA.rgb)) colorA.rgb = vec3(0.0);
    if (VR_AB != 0 && ABMode == 1 && BadRgb(colorB.rgb)) colorB.rgb = vec3(0.0);

    if ((StagesOffA & 1) == 0) {
        colorA.rgb = ToLinearACEScg(colorA.rgb, InputSpaceA);
    }
    colorA.rgb = GradeStages(colorA.rgb, StagesOffA, TempA, TintA, OffsetA, RGBMultA, ExposureA,
                             InBlackA, InWhiteA, InGammaA, OutBlackA, OutWhiteA, BrightnessA, ContrastA,
                             HueA, SaturationA, HueRangesOnA, HueRangeA, HueLightnessA,
                             CurvesOnA, 0, CurveLoSlopeA, CurveHiSlopeA, GammaA, VR_STAGES_A);
#ifndef VR_NO_CDL
    if ((VR_STAGES_A & 1024) != 0 && CdlOnA != 0) colorA.rgb = ApplyCdl(colorA.rgb, CdlSlopeA, CdlOffsetA, CdlPowerA, CdlSatA);
#endif
    if ((StagesOffA & 512) == 0) {
        colorA.rgb = FromLinearACEScg(colorA.rgb, DisplaySpaceA);
        if (VR_LUT != 0 && ApplyLUT3D == 1) colorA.rgb = SampleViewLut(colorA.rgb);
    }
    colorA = ChannelView(colorA, ChannelMaskA);

    if (VR_AB != 0 && ABMode == 1) {
        if ((StagesOffB & 1) == 0) {
            colorB.rgb = ToLinearACEScg(colorB.rgb, InputSpaceB);
        }
        colorB.rgb = GradeStages(colorB.rgb, StagesOffB, TempB, TintB, OffsetB, RGBMultB, ExposureB,
                                 InBlackB, InWhiteB, InGammaB, OutBlackB, OutWhiteB, BrightnessB, ContrastB,
                                 HueB, SaturationB, HueRangesOnB, HueRangeB, HueLightnessB,
                                 CurvesOnB, 1, CurveLoSlopeB, CurveHiSlopeB, GammaB, VR_STAGES_B);
#ifndef VR_NO_CDL
        if ((VR_STAGES_B & 1024) != 0 && CdlOnB != 0) colorB.rgb = ApplyCdl(colorB.rgb, CdlSlopeB, CdlOffsetB, CdlPowerB, CdlSatB);
#endif
        if ((StagesOffB & 512) == 0) {
            colorB.rgb = FromLinearACEScg(colorB.rgb, DisplaySpaceB);
            if (VR_LUT != 0 && ApplyLUT3D == 1) colorB.rgb = SampleViewLut(colorB.rgb);
        }
        colorB = ChannelView(colorB, ChannelMaskB);
    }

    vec4 result = colorA;
    if (VR_AB != 0 && ABMode == 1) {
        float p = dot(st, ABDirectionVec);
        float pmin = min(0.0, ABDirectionVec.x) + min(0.0, ABDirectionVec.y);
        float pmax = max(0.0, ABDirectionVec.x) + max(0.0, ABDirectionVec.y);
        float t = (p - pmin) / max(0.0001, pmax - pmin);
        if (t > ABSwipe) result = colorB;
        if (VR_DIFF != 0 && ABDifference == 1) {
            vec3 d = abs(colorA.rgb - colorB.rgb);
            if (ABDiffTrue == 1) {
                result = vec4(clamp(d * ABDiffGain, 0.0, 1.0), 1.0);
            } else if (max(d.r, max(d.g, d.b)) > ABDiffThreshold) {
                result = vec4(ABDiffColour, 1.0);
            } else {
                vec3 ca = clamp(colorA.rgb, 0.0, 1.0);
                result = vec4(vec3(0.2126 * ca.r + 0.7152 * ca.g + 0.0722 * ca.b), 1.0);
            }
        }
    }
    if (ShowClipping == 1) {
        if (any(greaterThan(result.rgb, vec3(1.0)))) result.rgb = vec3(1.0, 0.0, 0.0);
        else if (any(lessThan(result.rgb, vec3(0.0)))) result.rgb = vec3(0.0, 0.0, 1.0);
    }
    Out_Color = vec4(result.rgb, 1.0);
}
)";

/*
 * Decodes one layer of a .kvfx file, at a chosen proxy scale, into RGBA pixels or BC6H blocks, and
 * fills a text metadata map. DecodeKvfx opens the file, lets PlanScale split the scale into whole
 * halvings and a remainder, and picks a source: a BC6H companion, a stored mip, a reduced decode
 * or a frame rebuilt from earlier ones. KvfxClaimIsBacked has to pass before picture-sized buffers
 * are sized from the header. PublishMetadata then runs, except on the companion route. Scaling
 * still left over goes to the reducer or back to the caller in remainingScale.
 */
#include "kevo/player/kvfx_decode.h"
#include "kevo/player/kvfx_names.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/log.h"
#include "color/builtin_spaces.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo/player/kvfx_bounds.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_reconstruct.h"
#include "kevo/player/kvfx_rgba.h"
#include "media/scratch_pool.h"

// Takes effect only when the caller of DecodeKvfx also allows BC6H and passes a place for the
// compressed format.
bool g_kvfx_bc6h_vram_pref = false;

namespace kvfxdetail {

namespace {
// Snaps a scale just short of 1 to exactly 1, so that rounding does not ask for one more resample:
// 0.9995 becomes 1, 0.99 stays.
float Raise(float v) { return v > 0.999f ? 1.f : v; }

// The format must consume exactly one double; text beyond 63 characters is cut.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

bool NameOk(const std::string& n) {
    if (n.empty() || n.size() > 256) return false;
    // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not negative and taken
    // for control characters.
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}
}  // namespace

// Splits scale R into U halvings, X of them served by the file's M mip levels and T left over. R =
// 0.3 with M = 3 gives U = 1, X = 1, T = 0 and a remainder of 0.6; with M = 1 the same halving
// moves to T. An R that is not positive, is NaN or is at least 1 returns the default plan.
ScalePlan PlanScale(float R, uint32_t M) {
    ScalePlan p;
    if (!(R > 0.f) || R >= 1.f) return p;
    // The small offset lets a scale just above a power of two count as that power: 0.50005 becomes
    // 0.49995 and gets U = 1 instead of 0. If the result is zero or less, no step of the loop
    // matches and U stays 16.
    const float V = R - 0.0001f;
    uint32_t U = 16;
    for (uint32_t k = 0; k <= 16; ++k)
        if (V <= std::ldexp(1.f, -int(k)) && V > std::ldexp(1.f, -int(k + 1))) {
            U = k;
            break;
        }
    p.U = U;
    p.X = std::min(U, std::max<uint32_t>(M, 1) - 1);
    p.T = U - p.X;
    p.remaining = Raise(std::min(std::ldexp(1.f, int(U)) * R, 1.f));
    return p;
}

// Frees the "colorspace" key, in whatever letter case, for the space chosen here. The picture's
// own value moves behind "src.", so "ColorSpace" becomes "src.ColorSpace" and spellings that
// differ in case stay apart.
void KevoTagIntoMetadata(std::map<std::string, std::string>& m, const std::string& inputSpace,
                         const std::string& ocioSpace) {
    std::vector<std::pair<std::string, std::string>> moved;
    for (auto it = m.begin(); it != m.end();) {
        std::string lower = it->first;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "colorspace") {
            moved.emplace_back("src." + it->first, it->second);
            it = m.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& kv : moved) m[kv.first] = kv.second;
    // Erased first, so that an older name cannot survive when ocioSpace is empty or fails NameOk.
    m.erase("kevo:input_space_name");
    // The input space wins over the OCIO one. If the winner fails NameOk the other is not tried,
    // and no "colorspace" key is written.
    const std::string& first = !inputSpace.empty() ? inputSpace : ocioSpace;
    if (NameOk(first)) m["colorspace"] = first;
    if (NameOk(ocioSpace)) m["kevo:input_space_name"] = ocioSpace;
}

}  // namespace kvfxdetail

namespace {

// Adds to m and overwrites equal keys, so order matters: stored entries come after the values
// derived from the reader and may replace them, and the colour space tag comes last because the
// loop can itself publish a "colorspace" key from "src.colorspace".
void PublishMetadata(const kevo::KevoReader& r, const kevo::KevoAovDescriptor& d,
                     std::map<std::string, std::string>& m) {
    using kvfxdetail::Fmt;
    const auto ocio = kevo::KevoOcioMetadata::extractFromStore(r.metadata);
    if (ocio) {
        m["kevo:colorspace"] = ocio->colorspace;
        if (!ocio->display.empty()) m["kevo:display"] = ocio->display;
        if (!ocio->view.empty()) m["kevo:view"] = ocio->view;
        if (!ocio->config.empty()) m["kevo:config"] = ocio->config;
    }
    m["kevo:mip_levels"] = std::to_string(r.mipCount);
    m["kevo:aovs"] = std::to_string(r.aovs.size());
    m["kevo:aov"] = std::string(d.nameView());
    if (auto cam = kevo::KevoSceneCamera::read(r.metadata)) {
        const auto& w = cam->worldToCamera;
        if (cam->hasWorldToCamera) {
            // The matrix keeps its translation in elements 12 to 14, so the camera position is the
            // negated translation times the transposed rotation. This holds for a matrix without
            // scale: no rotation and a translation of (0, 0, -5) put the camera at z = 5.
            const float x = -(w[0] * w[12] + w[1] * w[13] + w[2] * w[14]);
            const float y = -(w[4] * w[12] + w[5] * w[13] + w[6] * w[14]);
            const float z = -(w[8] * w[12] + w[9] * w[13] + w[10] * w[14]);
            char b[128];
            std::snprintf(b, sizeof b, "%.4g, %.4g, %.4g", x, y, z);
            m["kevo:cam.position"] = b;
        }
        if (cam->focal > 0) m["kevo:cam.focal"] = Fmt("%f", cam->focal);
        if (cam->aperture[0] > 0) {
            std::string a = Fmt("%f", cam->aperture[0]);
            if (cam->aperture[1] > 0) a += " x " + Fmt("%f", cam->aperture[1]);
            m["kevo:cam.aperture"] = a;
        }
    }
    if (r.temporalBlock) {
        // Copies the bytes because the block is raw storage with no promise of float alignment.
        // The highest offset used below, 236, needs a block of at least 240 bytes.
        auto f = [&](size_t at) {
            float v;
            std::memcpy(&v, r.temporalBlock->data() + at, 4);
            return double(v);
        };
        m["kevo:camera.focal_length"] = Fmt("%f", f(204));
        m["kevo:camera.sensor"] = Fmt("%f", f(208)) + " x " + Fmt("%f", f(212));
        m["kevo:camera.f_stop"] = Fmt("%f", f(236));
        m["kevo:camera.focus_distance"] = Fmt("%f", f(232));
    }
    for (const auto& e : r.metadata.entries()) {
        const std::string& k = e.key;
        if (k.rfind("ocio.", 0) == 0 || k == "vestrel.input_space") continue;
        // A plain key gains "kevo:", and "src.foo" goes back to "foo". "src.kevo:foo" keeps its
        // prefix, so a source picture's own "kevo:" key does not pass for one of this file's. Of
        // the types below, strings alone use this name; the others put "kevo:" before the full
        // key.
        std::string name = "kevo:" + k;
        if (k.rfind("src.kevo:", 0) == 0)
            name = k;
        else if (k.rfind("src.", 0) == 0)
            name = k.substr(4);
        switch (e.type) {
        case kevo::MetaString:
            if (auto s = r.metadata.getString(k)) m[name] = std::string(*s);
            break;
        case kevo::MetaInt32:
            if (auto v = r.metadata.getInt32(k)) m["kevo:" + k] = std::to_string(*v);
            break;
        case kevo::MetaFloat:
        case kevo::MetaDouble:
            if (auto v = r.metadata.getDouble(k)) m["kevo:" + k] = Fmt("%f", *v);
            break;
        case kevo::MetaMat4x4:
            if (auto v = r.metadata.getMat4x4(k)) {
                std::string t;
                for (int i = 0; i < 16; ++i) t += (i ? ", " : "") + Fmt("%.6g", (*v)[size_t(i)]);
                m["kevo:" + k] = t;
            }
            break;
        case kevo::MetaVec2:
            if (auto v = r.metadata.getVec2(k)) m["kevo:" + k] = Fmt("%f", (*v)[0]) + ", " + Fmt("%f", (*v)[1]);
            break;
        default: break;
        }
    }
    if (auto in = r.metadata.getString("vestrel.input_space")) {
        // Only a name found in InputSpaceNames is accepted. Otherwise match stays empty and
        // KevoTagIntoMetadata falls back to the OCIO colour space.
        std::string match;
        for (const auto& n : InputSpaceNames())
            if (n == *in) match = n;
        kvfxdetail::KevoTagIntoMetadata(m, match, ocio ? ocio->colorspace : std::string());
    } else {
        // Without the tag this key must not remain, even if the caller's map held it or the loop
        // published an entry named "input_space_name".
        m.erase("kevo:input_space_name");
    }
}

}  // namespace

// Returns false with the reason in error; layerNames, metadata and other outputs may already be
// partly filled by then. On success a nonzero compressedFormat means that pixels holds BC6H
// blocks, otherwise it holds RGBA of glPixelType. A remainingScale below 1 is scaling the caller
// still has to do.
bool DecodeKvfx(const std::string& path, std::vector<uint8_t>& pixels, int layerIndex, float R, int bits,
                bool keepAlpha, int& width, int& height, unsigned& glPixelType, std::vector<std::string>& layerNames,
                std::map<std::string, std::string>& metadata, bool& hasAlpha, float& remainingScale,
                std::string& error, bool bc6hAllowed, unsigned* compressedFormat, const KvfxTierReducer& reducer) {
    try {
        if (compressedFormat) *compressedFormat = 0;
        kevo::KevoReader r;
        if (const int res = r.open(path); res != kevo::Success) {
            error = std::string(kevo::kevoResultToString(res));
            return false;
        }
        if (r.aovs.empty()) {
            error = "no AOV in the file";
            return false;
        }
        const auto visible = KvfxVisibleAovIndices(r);
        layerNames.clear();
        if (visible.size() >= 2)
            for (uint32_t i : visible) layerNames.emplace_back(r.aovs[i].nameView());
        // An index that is negative or past the end selects the first visible layer.
        const uint32_t li = (layerIndex >= 0 && size_t(layerIndex) < visible.size()) ? visible[size_t(layerIndex)]
                                                                                      : visible[0];
        const kevo::KevoAovDescriptor d = r.aovs[li];
        const std::string name(d.nameView());
        if (d.channels == 0) {
            error = "AOV '" + name + "' declares no channel";
            return false;
        }
        const uint32_t M = r.mipCount;
        const auto plan = kvfxdetail::PlanScale(R, M);
        // No whole halving is due, which is not the same as full size: R = 0.8 also lands here,
        // with 0.8 left in remainingScale.
        const bool full = plan.X == 0 && plan.T == 0;
        const bool residual = r.isTemporalResidual(d.id);
        const bool reducible = r.reducesFromCodestream(d.id);
        const bool colour = (d.semantic == kevo::Color || d.semantic == kevo::Albedo) &&
                            (d.dataType == kevo::Half || d.dataType == kevo::Float);
        const bool bc6hRoute = compressedFormat && bc6hAllowed && g_kvfx_bc6h_vram_pref;
        remainingScale = plan.remaining;

        // L is the level whose dimensions the decoded buffer has. A nonzero reduce means that the
        // level is made while decoding instead of read from a stored mip.
        uint32_t L = 0, reduce = 0;
        bool tryCompanion = true;
        if (full) {
            L = 0;
        } else if (reducible || (colour && (plan.X == 0 || residual))) {
            // No stored mip is used here, so the whole factor R is still to be applied.
            L = 0;
            remainingScale = R;
            metadata["kevo:reduction"] = "linear, from the full resolution (as an EXR)";
        } else if (colour || residual || plan.X > 0) {
            L = plan.X;
            // Worked out again because plan.remaining also counts the T halvings, which this
            // branch does not perform. R = 0.2 with two mip levels gives X = 1 and T = 1: the plan
            // says 0.8, but after reading level 1 the scale left is 0.4.
            remainingScale = std::min(std::ldexp(1.f, int(plan.X)) * R, 1.f);
            if (remainingScale > 0.999f) remainingScale = 1.f;
        } else {
            tryCompanion = false;
            // The reader may offer fewer halvings than wanted. Those it cannot do stay in
            // remainingScale; with none available that is R itself.
            reduce = std::min<uint32_t>(plan.U, r.getMaxReduction(d.id));
            const float v = std::ldexp(1.f, int(reduce)) * R;
            remainingScale = (v <= 0.999f && v < 1.f) ? v : 1.f;
            if (reduce > 0)
                metadata["kevo:reduction"] =
                    std::to_string(reduce) + (reduce == 1 ? " level " : " levels ") + "by decoding and filtering";
            // Keeps the size checks and the final width and height in step with the reduced
            // decode.
            L = reduce;
        }
        if (bc6hRoute && tryCompanion) {
            // Blocks are handed over as stored, so the companion serves only when a mip level hits
            // the scale exactly: R = 0.5 with a level 1 gives s = 1, while R = 0.3 gives 0.6 and
            // goes on to the normal decode.
            float s = (R > 0.f && R < 1.f) ? std::min(std::ldexp(1.f, int(plan.X)) * R, 1.f) : 1.f;
            if (s > 0.999f) s = 1.f;
            if (s == 1.f) {
                const std::string want = KvfxCompanionName(name);
                // Files written before the companion kept its link cut "name.bc6h" to 31 bytes.
                const std::string cut = (name + ".bc6h").substr(0, 31);
                for (const auto& c : r.aovs) {
                    // The test against name matters for a layer name of exactly 31 bytes, where
                    // the cut form equals the name and would match the layer itself.
                    const bool named = c.nameView() == want || (cut != name && c.nameView() == cut);
                    if (!named || !r.isBc6h(c.id)) continue;
                    const uint32_t X = plan.X;
                    if ((r.width >> X) > 65536 || (r.height >> X) > 65536) {
                        error = "implausible size";
                        return false;
                    }
                    // A companion the file cannot back is passed over: the layer itself is decoded.
                    if (std::string why; !KvfxClaimIsBacked(r, c, X, why)) continue;
                    pixels.resize(static_cast<size_t>(r.getAovMipBlocksSize(X)));
                    // Once the claim has passed, a failed read ends the decode; there is no return
                    // to the layer itself.
                    if (const int res = r.readAovMipBlocks(c.id, X, pixels); res != kevo::Success) {
                        error = std::string(kevo::kevoResultToString(res));
                        return false;
                    }
                    *compressedFormat = kGlBptcUnsignedFloat;
                    width = int(std::max(1u, r.width >> X));
                    height = int(std::max(1u, r.height >> X));
                    glPixelType = kGlHalfFloat;
                    hasAlpha = false;
                    remainingScale = 1.f;
                    // This route returns before PublishMetadata, so the layer name and mip count
                    // are set here.
                    metadata["kevo:vram"] = "BC6H companion (1 byte/px)";
                    metadata["kevo:aov"] = name;
                    metadata["kevo:mip_levels"] = std::to_string(M);
                    return true;
                }
            }
        }
        if ((r.width >> L) > 65536 || (r.height >> L) > 65536) {
            error = "implausible size";
            return false;
        }
        // A predicted layer is rebuilt at full resolution from the frames before it.
        if (!KvfxClaimIsBacked(r, d, residual ? 0 : L, error)) return false;
        // Byte size of level L. For a predicted layer it serves as the check on the rebuilt and
        // halved image.
        const uint64_t need = r.getAovMipRequiredBufferSize(d, L);
        // A predicted layer is rebuilt first: its chain may be refused, and
        // nothing frame-sized is leased before it is known to be good.
        std::shared_ptr<const KvfxRecon> rec;
        if (residual) {
            rec = KvfxReconstruct(path, name, error);
            if (!rec) return false;
        }
        ScratchLease lease(&DecodeScratchPool(), residual ? 0 : static_cast<size_t>(need));
        auto& buf = lease.buffer;
        // Counts 64-byte lines, rounded up so the tail is covered: 100 bytes make 2 lines, and the
        // second clears bytes 64 to 99. Above 16384 lines, which is 1 MiB, the clearing is split
        // into ranges. Cleared bytes that the read below does not write stay zero.
        const uint64_t lines = (buf.size() + 63) / 64;
        if (lines > 16384)
            KvfxForPixelRanges(lines, 0, [&](uint64_t a, uint64_t b) {
                const size_t from = size_t(a) * 64, to = std::min(buf.size(), size_t(b) * 64);
                std::memset(buf.data() + from, 0, to - from);
            });
        else if (!buf.empty())
            std::memset(buf.data(), 0, buf.size());
        if (residual) {
            // Copied because rec is shared and const, while the image is halved and moved from
            // below.
            std::vector<uint8_t> img = rec->pixels;
            uint32_t w = rec->width, h = rec->height;
            for (uint32_t k = 0; k < L; ++k) {
                img = kevo::kevoDownsample2x(img, w, h, rec->dataType, rec->channels, d.semantic);
                // Rounds down with a floor of 1, as shifting the full width does: 13 goes to 6,
                // then 3, then 1. The size can therefore agree with need.
                w = w < 4 ? 1 : w / 2;
                h = h < 4 ? 1 : h / 2;
            }
            // The conversion below reads by the descriptor's channels and data type, while this
            // image was built with those of rec, so a different size must stop here.
            if (img.size() != need) {
                error = "reconstruction size mismatch";
                return false;
            }
            buf = std::move(img);
            const auto mode = r.metadata.getInt32("temporal.mode");
            metadata["kevo:temporal"] = (mode && *mode == 1) ? "P-frame (reprojected)" : "P-frame (copy)";
        } else if (reduce > 0) {
            if (const int res = r.readAovReduced(d.id, reduce, buf); res != kevo::Success) {
                error = std::string(kevo::kevoResultToString(res));
                return false;
            }
        } else if (const int res = r.readAovMip(d.id, L, buf, true); res != kevo::Success) {
            error = std::string(kevo::kevoResultToString(res));
            return false;
        }
        PublishMetadata(r, d, metadata);
        if (d.channels > 4 && KvfxComplainOnce(path + "|" + name))
            LogMsg("[KEVO] " + path + ": pass '" + name + "' declares " + std::to_string(d.channels) +
                   " channels; loading its first " + std::to_string(4) + " as RGBA.");
        // The same shift and floor as the level read above; L equals reduce for a reduced decode.
        width = int(std::max(1u, r.width >> L));
        height = int(std::max(1u, r.height >> L));
        // A fourth channel of a 32-bit integer layer is data, not alpha.
        hasAlpha = d.channels > 3 && d.dataType != kevo::UInt32 && d.dataType != kevo::Int32;
        glPixelType = KvfxGlTypeForBits(bits);
        if (d.dataType < 1 || d.dataType > 5) {
            error = "unsupported AOV data type";
            return false;
        }
        // Multiplied in 64 bits, since the accepted limit of 65536 x 65536 already exceeds a
        // 32-bit int.
        const uint64_t px = uint64_t(width) * uint64_t(height);
        const int pb = KvfxRgbaPixelBytes(bits);
        bool alphaOut = false;
        // With a reducer, the full level is converted into scratch memory and the smaller picture
        // goes into pixels, so the caller gets the final size and a scale of 1. Without one, the
        // level is converted straight into pixels and remainingScale is passed on.
        if (reducer && remainingScale > 0.f && remainingScale < 1.f) {
            ScratchLease rgba(&DecodeScratchPool(), static_cast<size_t>(px * uint64_t(pb)));
            KvfxAovToRgbaInto(buf.data(), px, d.channels, d.dataType, bits, keepAlpha, rgba.buffer.data(),
                              glPixelType, alphaOut, error, 0);
            int nw = width, nh = height;
            if (!reducer(rgba.buffer.data(), width, height, glPixelType, remainingScale, pixels, nw, nh)) {
                error = "the proxy tier could not be reduced";
                return false;
            }
            width = nw;
            height = nh;
            remainingScale = 1.f;
        } else {
            pixels.resize(static_cast<size_t>(px * uint64_t(pb)));
            KvfxAovToRgbaInto(buf.data(), px, d.channels, d.dataType, bits, keepAlpha, pixels.data(), glPixelType,
                              alphaOut, error, 0);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // An allocation that fails anywhere above is reported like a size over the limit.
        error = "implausible size";
        return false;
    }
}

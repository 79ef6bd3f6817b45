/*
 * Packs the float RGBA layers of one frame into a .kvfx file. Begin settles profile, tile size and
 * mip levels and creates the KevoWriter, SetSource adds camera and timing metadata, AddLayer
 * converts pixels into AOVs, and Finish writes the file and drops the writer, so another frame
 * needs another Begin. Under the HTJ2K profile a layer can be predicted from the previous frame's
 * reconstruction, and Finish keeps this frame's reconstructions for the caller to pass on.
 * SetSource belongs before AddLayer, because the prediction uses the camera it stores.
 */
#include "kevo/player/kvfx_frame_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "kevo/kevo_half.h"
#include "kevo/player/kvfx_camera.h"
#include "kevo/player/kvfx_names.h"
#include "kevo/player/kvfx_noise.h"

using namespace kevo;

// Depth is the first of each pixel's four floats, with NaN and infinities turned into 0. A zero or
// negative side gives an empty vector, and rgba is then not read.
std::vector<float> KvfxDepthFromLayer(const float* rgba, int width, int height) {
    std::vector<float> d(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    for (size_t i = 0; i < d.size(); ++i) d[i] = std::isfinite(rgba[i * 4]) ? rgba[i * 4] : 0.f;
    return d;
}

// Fills 60 floats: the camera matrix at 0, a fixed matrix at 16, the camera matrix again at 32,
// then position and lens values from 48. Those 240 bytes are copied into a zeroed block, so its
// last 16 bytes stay zero. Missing camera values get the defaults set here.
std::array<uint8_t, 256> KvfxTemporalBlockFor(const KevoSceneCamera& c) {
    std::array<float, 64> f{};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* m = c.hasWorldToCamera ? c.worldToCamera.data() : identity;
    std::memcpy(&f[0], m, 64);
    const float second[16] = {1, 0, 0, 0, 0, 1.777f, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(&f[16], second, 64);
    std::memcpy(&f[32], m, 64);
    if (c.hasWorldToCamera) {
        // The camera position is the translation in elements 12 to 14, taken back through the
        // rotation rows and negated. With no rotation and a translation of (0, 0, -5) it comes out
        // as (0, 0, 5). The transpose stands in for the inverse, which holds for a matrix without
        // scale.
        f[48] = -(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]);
        f[49] = -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]);
        f[50] = -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]);
    }
    f[51] = c.focal > 0 ? c.focal : 35.f;
    f[52] = 36.f;
    f[53] = 24.f;
    f[54] = 0.5f;
    f[55] = 0.5f;
    // The optical centre is a fraction of the aperture: an offset of 1.8 on a width of 36 gives
    // 0.55. The positive checks also keep these divisions away from zero.
    if (c.aperture[0] > 0) {
        f[52] = c.aperture[0];
        f[54] = 0.5f + c.filmOffset[0] / c.aperture[0];
        if (c.aperture[1] > 0) {
            f[53] = c.aperture[1];
            f[55] = 0.5f + c.filmOffset[1] / c.aperture[1];
        } else {
            // Without a height the gate is taken as 16:9, so a width of 36 gives 20.25. The
            // vertical centre stays at 0.5, as there is no real height to scale the offset by.
            f[53] = 0.5625f * c.aperture[0];
        }
    } else if (c.aperture[1] > 0) {
        f[53] = c.aperture[1];
        f[55] = 0.5f + c.filmOffset[1] / c.aperture[1];
    }
    f[56] = 0.1f;
    f[57] = 1000.f;
    // A positive far distance decides for the pair, so the near value is then copied as it is,
    // even when it is 0.
    if (c.nearFar[1] > 0) {
        f[56] = c.nearFar[0];
        f[57] = c.nearFar[1];
    }
    f[58] = c.focusDistance > 0 ? c.focusDistance : 5.f;
    f[59] = c.fNumber > 0 ? c.fNumber : 2.8f;
    std::array<uint8_t, 256> b{};
    std::memcpy(b.data(), f.data(), 240);
    return b;
}

bool KvfxFrameWriter::Begin(int width, int height, const KvfxWriteOptions& o, std::string& error) {
    if (width < 1 || height < 1) {
        error = "empty frame";
        return false;
    }
    // An empty profile means wavelet, while an unknown name is refused instead of falling back to
    // a default.
    const std::string p = KvfxLower(o.profile);
    if (p == "htj2k" || p == "jph" || p == "ht")
        profile_ = ProfileHtj2k;
    else if (p == "lossless" || p == "archive")
        profile_ = ProfileLossless;
    else if (p == "raw" || p == "playback" || p == "none")
        profile_ = ProfileRaw;
    else if (p.empty() || p == "wavelet" || p == "ultra" || p == "visual")
        profile_ = ProfileWavelet;
    else {
        error = "kvfx profile: htj2k, wavelet, lossless or raw";
        return false;
    }
    opt_ = o;
    width_ = width;
    height_ = height;
    int wanted = o.tileSize;
    // HTJ2K raises the request to at least 512; the frame's short side can still bring the tile
    // below that.
    if (profile_ == ProfileHtj2k) wanted = std::max(wanted, 512);
    const int limit = std::max(std::min(width, height), 16);
    int tile = 16;
    // Picks the largest power of two from 16 up that exceeds neither the request nor the short
    // side. A request of 100 gives 64; an HTJ2K frame of 300 by 200 gives 128, since 256 is over
    // 200.
    for (int d = 32; d <= wanted && d <= limit; d *= 2) tile = d;
    tile_ = uint16_t(tile);
    // Levels are dropped until the smallest has a short side of at least 64, but one level is kept
    // for any frame. With three requested, a short side of 1080 keeps all three (1080 >> 2 is
    // 270), while 200 keeps two (200 >> 2 is 50, 200 >> 1 is 100).
    int levels = std::max(o.mipLevels, 1);
    while (levels > 1 && (std::min(width, height) >> (levels - 1)) <= 63) --levels;
    levels_ = uint16_t(levels);
    writer_ = std::make_unique<KevoWriter>(uint32_t(width), uint32_t(height), tile_, 0);
    writer_->compressionProfile = uint8_t(profile_);
    writer_->quality = uint8_t(std::clamp(o.quality, 1, 100));
    writer_->mipLevels = levels_;
    writer_->alignment = profile_ == ProfileRaw ? 4096 : 64;
    if (profile_ == ProfileHtj2k && o.noiseFloorFadeHigh > o.noiseFloorFadeLow) {
        writer_->noiseFloorFadeLo = o.noiseFloorFadeLow;
        writer_->noiseFloorFadeHi = o.noiseFloorFadeHigh;
    }
    auto& m = writer_->metadata;
    m.setString("ocio.colorspace", o.colorspace.empty() ? "scene-linear" : o.colorspace);
    m.setString("ocio.display", o.display);
    m.setString("ocio.view", o.view);
    m.setString("ocio.config", o.config);
    // The flag decides, not the text, so an input space that is set but empty is still recorded.
    if (o.hasInputSpace) m.setString("vestrel.input_space", o.inputSpace);
    m.setString("kevo.writer", "Vestrel Review");
    if (!o.source.empty()) m.setString("kevo.source", o.source);
    layers_ = 0;
    noiseSet_ = false;
    pLayers_ = 0;
    htRecords_.clear();
    recon_.clear();
    return true;
}

// Does nothing before Begin. The frame number, a positive rate and the source index are recorded
// with or without a camera; the other camera entries need usable values in src.
void KvfxFrameWriter::SetSource(const std::map<std::string, std::string>& src, int frameNumber, double frameRate,
                                int sourceIndex) {
    if (!writer_) return;
    auto& m = writer_->metadata;
    KevoSceneCamera cam;
    if (KvfxSceneCameraFromMetadata(src, cam)) {
        // Time counts from the source index, not the frame number: index 48 at 24 frames per
        // second is 2.0 seconds. An unknown rate gives 0.
        const double t = frameRate > 0 ? double(sourceIndex) / frameRate : 0.0;
        if (cam.hasWorldToCamera) m.setMat4x4("cam.world_to_camera", cam.worldToCamera.data());
        if (cam.focal > 0) m.setFloat("cam.focal", cam.focal);
        if (cam.aperture[0] > 0 || cam.aperture[1] > 0) m.setVec2("cam.aperture", cam.aperture[0], cam.aperture[1]);
        if (cam.filmOffset[0] != 0 || cam.filmOffset[1] != 0)
            m.setVec2("cam.film_offset", cam.filmOffset[0], cam.filmOffset[1]);
        if (cam.fNumber > 0) m.setFloat("cam.fnumber", cam.fNumber);
        if (cam.focusDistance > 0) m.setFloat("cam.focus_distance", cam.focusDistance);
        if (cam.nearFar[1] > 0) m.setVec2("cam.near_far", cam.nearFar[0], cam.nearFar[1]);
        if (cam.pixelAspect > 0 && cam.pixelAspect != 1) m.setFloat("cam.pixel_aspect", cam.pixelAspect);
        m.setInt32("frame.number", frameNumber);
        if (t > 0 || frameNumber > 0) m.setDouble("frame.time", t);
        if (frameRate > 0) m.setFloat("frame.rate", float(frameRate));
        if (!cam.cameraName.empty()) m.setString("cam.name", cam.cameraName);
        if (!cam.units.empty()) m.setString("cam.units", cam.units);
        writer_->temporalBlock = KvfxTemporalBlockFor(cam);
        camera_ = cam;
        // Lens values alone do not count as a camera here, because reprojecting the previous frame
        // in AddLayer needs the matrix.
        hasCamera_ = cam.hasWorldToCamera;
    } else {
        m.setInt32("frame.number", frameNumber);
        if (frameRate > 0) m.setFloat("frame.rate", float(frameRate));
    }
    m.setInt32("frame.source_index", sourceIndex);
    if (opt_.keepSourceMetadata)
        for (const auto& [k, v] : src) {
            // Reader-internal entries, empty values and values over 512 bytes are left out. The
            // "src." prefix keeps the rest from overwriting the keys this writer sets itself.
            if (k == "Error" || k.rfind("oiio:", 0) == 0 || k.rfind("openexr:", 0) == 0) continue;
            if (v.empty() || v.size() > 512 || v == "<complex_type>") continue;
            m.setString("src." + k, v);
        }
}

// Adds one layer in the smallest channel layout that holds it, then, for picture layers, the
// optional prediction and BC6H companion. Data passes return before those two steps. The pixels
// are copied, so the caller's buffer is not needed after the call.
bool KvfxFrameWriter::AddLayer(const KvfxLayer& layer, std::string& error) {
    if (!writer_) {
        error = "Begin() first";
        return false;
    }
    const std::string name = layer.name.empty() ? "beauty" : layer.name;
    if (!layer.pixels || layer.width != width_ || layer.height != height_) {
        error = "layer '" + layer.name + "' does not match the frame size";
        return false;
    }
    const bool dataPass = KvfxIsDataLayerName(KvfxLower(layer.name));
    const size_t px = size_t(width_) * size_t(height_);
    const float* p = layer.pixels;
    // Survey: alpha, grey, exact in half; stops once all three are settled.
    bool alphaDiffers = false, grey = true, halfExact = true;
    for (size_t i = 0; i < px && !(alphaDiffers && !grey && !halfExact); ++i) {
        const float* q = p + i * 4;
        // The negated comparisons make NaN count as a difference: a NaN alpha forces four
        // channels, and a NaN sample is never exact in half.
        if (!(q[3] == 1.f)) alphaDiffers = true;
        if (!(q[0] == q[1] && q[1] == q[2])) grey = false;
        if (halfExact)
            for (int k = 0; k < 4; ++k) {
                const float v = q[k];
                if (!(halfToFloat(floatToHalf(v)) == v)) {
                    halfExact = false;
                    break;
                }
            }
    }
    // Alpha that is 1 everywhere is dropped, and equal colour channels shrink to one. A grey
    // picture with real alpha still takes four channels.
    const uint16_t channels = alphaDiffers ? 4 : (grey ? 1 : 3);
    KevoDataType type = opt_.bits == 32 ? Float : Half;
    KevoCodecId codec = Raw;
    if (dataPass) {
        codec = ZstdPlanar;
        // A data pass goes to 32 bits even when 16 were asked for, as soon as one sample would
        // change in half; 0.1 does, 0.5 does not.
        if (!halfExact) type = Float;
    }
    const KevoSemantic semantic = KvfxSemanticFor(layer.name);
    // The first picture layer sets the noise floor and knee for the whole file, so the order of
    // AddLayer calls matters. A negative option means the noise is measured from that layer's
    // pixels.
    if (!dataPass && !noiseSet_ && (profile_ == ProfileWavelet || profile_ == ProfileHtj2k)) {
        float sigma = opt_.noiseFloor;
        if (sigma < 0) sigma = KvfxEstimateNoise(p, width_, height_);
        const float knee = KvfxKneeForSigma(sigma);
        writer_->waveletKnee = knee;
        writer_->metadata.setFloat("kevo.noise_floor", sigma > 0 ? sigma : 0.f);
        writer_->metadata.setFloat("kevo.wavelet_knee", knee);
        if (profile_ == ProfileHtj2k && knee > 0.002f && opt_.noiseFloorFadeHigh > opt_.noiseFloorFadeLow) {
            writer_->metadata.setFloat("kevo.noise_floor_fade_lo", opt_.noiseFloorFadeLow);
            writer_->metadata.setFloat("kevo.noise_floor_fade_hi", opt_.noiseFloorFadeHigh);
        }
        noiseSet_ = true;
    }
    const uint32_t index = writer_->addAov(name, channels, type, semantic, codec);
    const size_t es = type == Float ? 4 : 2;
    // Samples are interleaved without padding. In a three-channel half layer, channel 1 of pixel 2
    // starts at byte (2 * 3 + 1) * 2 = 14.
    std::vector<uint8_t> samples(px * channels * es);
    for (size_t i = 0; i < px; ++i)
        for (uint16_t k = 0; k < channels; ++k) {
            float v = p[i * 4 + k];
            // Non-finite samples are stored as 0, in data passes too.
            if (!std::isfinite(v)) v = 0.f;
            if (type == Float) {
                std::memcpy(&samples[(i * channels + k) * 4], &v, 4);
            } else {
                const uint16_t h = floatToHalf(v);
                std::memcpy(&samples[(i * channels + k) * 2], &h, 2);
            }
        }
    if (writer_->setAovData(index, samples) != Success) {
        error = "layer '" + layer.name + "': size mismatch";
        return false;
    }
    if (dataPass) {
        ++layers_;
        return true;
    }
    // Prediction needs a reconstruction of the same name, frame size, channel count, type and byte
    // size. If one differs, for instance because alpha appeared in this frame, the layer is
    // written without a reference.
    if (profile_ == ProfileHtj2k && previous && previous->width == width_ && previous->height == height_ &&
        !previous->reconstructions.empty()) {
        auto it = previous->reconstructions.find(name);
        if (it != previous->reconstructions.end() && it->second.channels == channels && it->second.dataType == type &&
            it->second.pixels.size() == samples.size()) {
            KevoTemporalRef ref;
            ref.width = uint32_t(width_);
            ref.height = uint32_t(height_);
            ref.channels = channels;
            ref.dataType = type;
            // The reference holds pointers into previous, depth and camera_, not copies, so leave
            // all three unchanged until Finish has returned.
            ref.previousPixels = it->second.pixels.data();
            ref.tolerance = 0.02f;
            // Depth and cameras go in as a set: both frames need a matrix and one depth value per
            // pixel, otherwise the reference carries the previous pixels alone.
            if (hasCamera_ && previous->hasCamera && depth.size() == px && previous->depth.size() == px) {
                ref.previousDepth = previous->depth.data();
                ref.currentDepth = depth.data();
                ref.previousCamera = &previous->camera;
                ref.currentCamera = &camera_;
            }
            // A refused reference is no error; the layer stays in the file and is not counted as
            // predicted.
            if (writer_->setTemporalReference(index, ref, nullptr) == Success) {
                writer_->metadata.setString("temporal.reference", previous->referenceName);
                writer_->metadata.setInt32("temporal.gop_index", previous->gopIndex + 1);
                ++pLayers_;
            }
        }
    }
    if (profile_ == ProfileHtj2k) htRecords_.push_back({uint16_t(type), channels, name, index});
    // One companion is written, for the first picture layer that reaches this point. It is not
    // counted in layers_.
    if (opt_.bc6hCompanion && !companionWritten_) {
        std::vector<uint16_t> rgb(px * 3);
        for (size_t i = 0; i < px; ++i)
            for (int k = 0; k < 3; ++k) {
                const float v = p[i * 4 + k];
                // Unlike the main samples, the companion also loses negative values, which become
                // 0.
                rgb[i * 3 + k] = floatToHalf(std::isfinite(v) && v > 0 ? v : 0.f);
            }
        const uint32_t c = writer_->addAov(KvfxCompanionName(name), 3, Half, Color, Bc6h);
        std::vector<uint8_t> bytes(rgb.size() * 2);
        std::memcpy(bytes.data(), rgb.data(), bytes.size());
        if (writer_->setAovData(c, bytes) != Success) {
            error = "BC6H companion: size mismatch";
            return false;
        }
        companionWritten_ = true;
    }
    ++layers_;
    return true;
}

// Needs at least one added layer. The writer is released whether the write succeeds or fails, so a
// second call reports that there is nothing to write.
bool KvfxFrameWriter::Finish(const std::string& path, std::string& error) {
    if (!writer_ || layers_ == 0) {
        error = "nothing to write";
        return false;
    }
    writer_->metadata.setInt32("kevo.layer_count", layers_);
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    // A failure to create the folder is ignored here, since the write below then fails and reports
    // its own error.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (const int r = writer_->writeToFile(path); r != Success) {
        writer_.reset();
        error = std::string(kevoResultToString(r));
        return false;
    }
    for (const auto& rec : htRecords_) {
        // The reconstructions belong to the writer, so they are copied out before it is released.
        // Empty ones are skipped, and of layers sharing a name the first is kept.
        const auto& px = writer_->reconstruction(rec.index);
        if (px.empty() || recon_.count(rec.name)) continue;
        recon_[rec.name] = KvfxReconLayer{px, rec.channels, rec.dataType};
    }
    writer_.reset();
    return true;
}

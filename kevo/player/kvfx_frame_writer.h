// Writes one rendered frame (main picture and extra passes, float RGBA) as a .kvfx file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kevo/kevo_metadata.h"
#include "kevo/kevo_writer.h"

struct KvfxWriteOptions {
    std::string profile = "wavelet";
    int quality = 92;
    // 32 selects float samples; any other value gives half.
    int bits = 16;
    int mipLevels = 3;
    // An upper wish, not the final size: Begin rounds it down to a power of two and raises it to
    // 512 for HTJ2K. tileSide() returns the result.
    int tileSize = 128;
    std::string colorspace, display, view, config;
    bool hasInputSpace = false;
    std::string inputSpace;
    std::string source;
    // Negative means measured from the first picture layer.
    float noiseFloor = -1.f;
    float noiseFloorFadeLow = 0.f;
    float noiseFloorFadeHigh = 0.5f;
    bool keepSourceMetadata = true;
    bool bc6hCompanion = false;
};

// A borrowed view of width * height pixels, four interleaved floats each, with both sides equal to
// those given to Begin.
struct KvfxLayer {
    std::string name;
    const float* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Interleaved samples as the writer reconstructed them; channels and dataType must match the next
// frame's layer for it to be used as a reference.
struct KvfxReconLayer {
    std::vector<uint8_t> pixels;
    uint16_t channels = 0;
    uint16_t dataType = 0;
};

// What the next frame needs for prediction, filled by the caller from a finished writer's
// accessors and its depth. It is borrowed through a raw pointer, so it has to outlive the writing.
struct KvfxTemporalPrev {
    std::string referenceName;
    int width = 0;
    int height = 0;
    std::map<std::string, KvfxReconLayer> reconstructions;
    std::vector<float> depth;
    kevo::KevoSceneCamera camera;
    bool hasCamera = false;
    int gopIndex = 0;
};

// Call Begin, then SetSource, AddLayer for each layer, and Finish; the main picture goes first
// because it sets the noise values.
class KvfxFrameWriter {
public:
    bool Begin(int width, int height, const KvfxWriteOptions& options, std::string& error);
    void SetSource(const std::map<std::string, std::string>& metadata, int frameNumber, double frameRate,
                   int sourceIndex);
    bool AddLayer(const KvfxLayer& layer, std::string& error);
    bool Finish(const std::string& path, std::string& error);

    // Set after Begin and before the first AddLayer.
    const KvfxTemporalPrev* previous = nullptr;
    // One value per pixel, as KvfxDepthFromLayer returns it; any other size turns off the camera
    // part of the prediction.
    std::vector<float> depth;

    // After a successful Finish.
    const std::map<std::string, KvfxReconLayer>& reconstructions() const { return recon_; }
    const kevo::KevoSceneCamera& camera() const { return camera_; }
    bool hasCamera() const { return hasCamera_; }
    int pLayerCount() const { return pLayers_; }
    uint16_t tileSide() const { return tile_; }
    uint16_t levels() const { return levels_; }

private:
    // Remembers which AOV index belongs to which layer name, so Finish can fetch the
    // reconstruction after the write.
    struct HtRecord {
        uint16_t dataType, channels;
        std::string name;
        uint32_t index;
    };
    std::unique_ptr<kevo::KevoWriter> writer_;
    int profile_ = kevo::ProfileWavelet;
    KvfxWriteOptions opt_;
    int width_ = 0, height_ = 0;
    int layers_ = 0;
    bool noiseSet_ = false;
    bool companionWritten_ = false;
    kevo::KevoSceneCamera camera_;
    bool hasCamera_ = false;
    int pLayers_ = 0;
    uint16_t tile_ = 0, levels_ = 0;
    std::vector<HtRecord> htRecords_;
    std::map<std::string, KvfxReconLayer> recon_;
};

std::vector<float> KvfxDepthFromLayer(const float* rgba, int width, int height);
// The 256-byte temporal block of a frame's camera.
std::array<uint8_t, 256> KvfxTemporalBlockFor(const kevo::KevoSceneCamera& camera);

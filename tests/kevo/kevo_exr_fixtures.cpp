/*
 * Produces EXR test pictures on demand with the oiiotool command line and hands them back as
 * interleaved half samples. The first request for a pattern and size runs the tool and leaves the
 * file in the build tree; later requests, also from later runs, just read it. A failed tool run,
 * open or read returns an empty Picture, so callers can test for missing samples.
 */
#include "kevo_exr_fixtures.h"

#include <OpenImageIO/imageio.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

#include "kevo/kevo_half.h"

namespace kevotest {

Picture ExrPicture(const std::string& pattern, uint32_t w, uint32_t h) {
    // Keeps threads of one process from generating the same file together; separate processes rely
    // on the temporary name and the rename.
    static std::mutex mut;
    std::lock_guard<std::mutex> lk(mut);
    const auto dir = std::filesystem::path(VP_BINARY_DIR) / "tests" / "kevo_fixtures";
    std::filesystem::create_directories(dir);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const auto file = dir / (pattern + "_" + size + ".exr");
    // The key is the pattern and size alone, so an edited recipe takes effect only after the old
    // file is deleted.
    if (!std::filesystem::exists(file)) {
        std::string gen;
        if (pattern == "gradient")
            gen = "--pattern fill:top=0.1,0.2,0.9:bottom=4,2,0.5 " + size + " 3";
        else if (pattern == "noise")
            gen = "--pattern noise:type=gaussian:mean=0.5:stddev=0.2:mono=1 " + size + " 3";
        else if (pattern == "checker")
            gen = "--pattern checker:width=16:height=16:color1=0.05,0.1,0.2:color2=8,6,3 " + size + " 3";
        else
            gen = "--pattern fill:topleft=0,0,0:topright=20,1,0:bottomleft=0,1,10:bottomright=200,50,2 " + size +
                  " 3 --pattern noise:type=uniform:min=0.9:max=1.1 " + size + " 3 --mul";
        // Per process: the plain and no-SIMD suites may generate the same picture at once.
        const std::string tmp = file.string() + "." + std::to_string(::getpid()) + ".part.exr";
        const std::string cmd = "oiiotool " + gen + " -d half -o " + tmp + " > /dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return {};
        // Both names lie in one directory, so the finished file appears in one step and no other
        // process can read half of it.
        std::filesystem::rename(tmp, file);
    }
    Picture p;
    p.name = pattern;
    auto in = OIIO::ImageInput::open(file.string());
    if (!in) return {};
    const auto& spec = in->spec();
    p.width = uint32_t(spec.width);
    p.height = uint32_t(spec.height);
    p.channels = uint32_t(spec.nchannels);
    std::vector<float> f(size_t(p.width) * p.height * p.channels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, f.data())) return {};
    p.half.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) p.half[i] = kevo::floatToHalf(f[i]);
    return p;
}

}  // namespace kevotest

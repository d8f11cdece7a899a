// Pictures of the controls read back by ImageMagick: the captured back buffer is written as a BMP
// and `convert` reports the colour at each probe point, so that what a reader of the picture file
// sees is checked, not only the buffer.
#pragma once

#include "Engine/Gr/GrImage.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <sstream>
#include <string>
#include <vector>

namespace CtlTesting {

// The colours at points of a picture of width x height pixels (ARGB, top row first) at one frame
// unit a pixel, y growing upwards; empty with *error set when the file or the reader failed.
inline std::vector<GrColor> ReadWithImageMagick(const std::vector<uint32_t>& pixels, uint32_t width,
                                                uint32_t height, const std::vector<Vec2>& points,
                                                const std::string& file, std::string* error) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint8_t* rgbBits[] = {rgb.data()};
    const uint8_t* argbBits[] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    GrImageBlt(rgbBits, nullptr, GR_FORMAT_RGB_888, argbBits, nullptr, GR_FORMAT_ARGB_8888, {width, height},
               1, 0);
    if (!GrImageSaveFile(Testing::Wide(file).c_str(), rgbBits, nullptr, GR_FORMAT_RGB_888, {width, height},
                         1)) {
        *error = "the picture was not written";
        return {};
    }
    std::string format;
    for (const Vec2& point : points) {
        const std::string at = "p{" + std::to_string(int32_t(point.x)) + "," +
                               std::to_string(int32_t(height) - 1 - int32_t(point.y)) + "}";
        format +=
            "%[fx:round(255*" + at + ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" + at + ".b)]\n";
    }
    const Testing::ProcessResult run =
        Testing::RunProcess({"/usr/bin/convert", file, "-format", format, "info:"});
    if (!run.exited || run.exitCode != 0) {
        *error = run.err;
        return {};
    }
    std::istringstream lines(run.out);
    std::vector<GrColor> colours;
    for (size_t i = 0; i < points.size(); ++i) {
        uint32_t r = 999, g = 999, b = 999;
        lines >> r >> g >> b;
        colours.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    return colours;
}

}  // namespace CtlTesting

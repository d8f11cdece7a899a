// What the world picture's tests stand on: an explored map of their own in place of the
// character's, and picture files made by ImageMagick for a fixture world's archive.
#pragma once

#include "Game/Ui/Game/Map/GmMapView.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace GmMapViewTesting {

// An explored map of dims.x x dims.y blocks, all explored until a test clears some.
class ExploredScope {
public:
    ExploredScope(uint32_t dimsX = 0, uint32_t dimsY = 0) {
        Set(dimsX, dimsY);
        GmMapViewSetExploredSource([] {
            return GmMapExplored{s_dimsX, s_dimsY, s_words.data(), uint32_t(s_words.size())};
        });
    }
    ~ExploredScope() {
        GmMapViewSetExploredSource(nullptr);
        s_words.clear();
        s_dimsX = s_dimsY = 0;
    }
    ExploredScope(const ExploredScope&) = delete;
    ExploredScope& operator=(const ExploredScope&) = delete;
    void Set(uint32_t dimsX, uint32_t dimsY) {
        s_dimsX = dimsX, s_dimsY = dimsY;
        s_words.assign((size_t(dimsX) * dimsY + 31) / 32, 0xFFFFFFFFu);
    }
    void Clear(uint32_t x, uint32_t y) {
        const size_t bit = size_t(y) * s_dimsX + x;
        s_words[bit / 32] &= ~(1u << (bit % 32));
    }

private:
    static inline uint32_t s_dimsX = 0, s_dimsY = 0;
    static inline std::vector<uint32_t> s_words;
};

// The bytes of a picture that ImageMagick's convert draws ("-size 512x512 xc:#204060"), written
// in a format the image readers take ("bmp3"); empty when convert fails.
inline std::string MakePicture(const std::string& drawing, const std::string& format = "bmp3") {
    const std::string command = "convert " + drawing + " -depth 8 " + format + ":- 2>/dev/null";
    std::string bytes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        bytes.append(buffer, n);
    if (pclose(pipe) != 0)
        bytes.clear();
    return bytes;
}

}  // namespace GmMapViewTesting

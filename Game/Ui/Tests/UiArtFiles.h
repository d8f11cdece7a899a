// The controls' placeholder art as archive files, made once per process: the bytes never change,
// so every test that fills an archive with them puts the same copy.
#pragma once

#include "tools/UiArtGen.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace UiTesting {

inline const std::vector<std::pair<uint32_t, std::string>>& ArtFiles() {
    static const std::vector<std::pair<uint32_t, std::string>> s_files = [] {
        std::vector<std::pair<uint32_t, std::string>> files;
        for (const UiArt::Spec& spec : UiArt::Specs())
            files.push_back({spec.fileId, UiArt::File(spec)});
        return files;
    }();
    return s_files;
}

}  // namespace UiTesting

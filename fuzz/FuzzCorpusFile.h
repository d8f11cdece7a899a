// Writes one seed input of a fuzz target's corpus, making its folder first: the corpus makers share
// it. A file that cannot be opened is skipped; the replay then simply has one seed fewer.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

inline void FuzzCorpusSave(const std::filesystem::path& dir, const std::string& name, const void* data,
                           size_t size) {
    std::filesystem::create_directories(dir);
    FILE* file = std::fopen((dir / name).string().c_str(), "wb");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

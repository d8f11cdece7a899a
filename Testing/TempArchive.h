// A data archive in a fresh folder of its own, the process's default archive for the object's
// lifetime: fixtures put files into it by id as the content download would, and whatever reads
// through the file API finds them. Free of the test framework, so fuzz targets and benchmarks use
// it too.
#pragma once

#include "Base/Rtl/Exe/File.h"

#include <cstdint>
#include <string>

namespace Testing {

class TempArchive {
public:
    TempArchive();
    ~TempArchive();
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;

    // False when the folder or the archive could not be made (the reason is logged).
    bool Ok() const { return m_archive != nullptr; }
    HArchive Handle() const { return m_archive; }

    // Writes (or replaces) file fileId with bytes; readers opening it afterwards see them.
    void Put(uint32_t fileId, const std::string& bytes);
    // While held, the archive commits its table once, when released, not after every file: a few
    // hundred files are written in a moment rather than one disk sync each.
    void HoldCommits(bool hold);
    // A file as the download leaves it once expanded: a placeholder in stream 0, the bytes in
    // stream 2 (where models are read from).
    void PutExpanded(uint32_t fileId, const void* bytes, uint32_t size);
    void Remove(uint32_t fileId);

private:
    std::string m_folder;
    HArchive m_archive = nullptr;
};

}  // namespace Testing

/*
 * Keeps a data archive on disk for the lifetime of one object. The constructor makes a unique
 * folder, opens the archive in it and installs it as the default; the writing methods then open a
 * stream by file id, write it and close it. They assert that the archive is open, so check Ok
 * first.
 */
#include "Testing/TempArchive.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <cstdlib>
#include <filesystem>

namespace Testing {

namespace {

// The default archive belongs to the process and is set from the default context.
class CDefaultContextScope {
public:
    // Switches to the default context and restores the caller's on every way out, early returns
    // included.
    CDefaultContextScope() : m_previous(PropContextGet()) { PropContextSet(nullptr); }
    ~CDefaultContextScope() { PropContextSet(m_previous); }
    CDefaultContextScope(const CDefaultContextScope&) = delete;
    CDefaultContextScope& operator=(const CDefaultContextScope&) = delete;

private:
    PropContext* m_previous;
};

}  // namespace

TempArchive::TempArchive() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/hvarchive-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real folder name
    // afterwards.
    if (!mkdtemp(folder.data())) {
        LogMsg(LOG_ERROR, "TempArchive: no folder for the archive");
        return;
    }
    // Set only once the folder exists: the destructor takes an empty name to mean there is nothing
    // to remove.
    m_folder = folder;
    const std::string path = folder + "/data.dat";
    const std::u16string widePath(path.begin(), path.end());
    uint32_t error = 0;
    CDefaultContextScope scope;
    m_archive = ArchiveOpen(widePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!m_archive) {
        LogMsg(LOG_ERROR, "TempArchive: the archive did not open (error %u)", error);
        return;
    }
    ArchiveSetDefault(m_archive);
}

TempArchive::~TempArchive() {
    if (m_archive) {
        CDefaultContextScope scope;
        // The archive is closed before its folder is removed.
        HandleClose(m_archive);
    }
    if (!m_folder.empty()) {
        std::error_code ec;
        // The error code form reports a failed removal through ec instead of throwing from the
        // destructor.
        std::filesystem::remove_all(m_folder, ec);
    }
}

void TempArchive::Put(uint32_t fileId, const std::string& bytes) {
    ASSERT(m_archive);
    uint32_t error = 0;
    HFile file = ArchiveFileOpen(m_archive, fileId, 0, FILE_OPEN_WRITE, &error);
    ASSERT(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

void TempArchive::HoldCommits(bool hold) {
    ASSERT(m_archive);
    ArchiveSetFlush(m_archive, hold ? 0 : 1);
}

void TempArchive::PutExpanded(uint32_t fileId, const void* bytes, uint32_t size) {
    // The placeholder goes in first, so the file id already exists when stream 2 is opened.
    Put(fileId, "packed");
    HFile file = ArchiveFileOpen(m_archive, fileId, 2, FILE_OPEN_WRITE, nullptr);
    ASSERT(file);
    FileWrite(file, bytes, size);
    HandleClose(file);
}

void TempArchive::Remove(uint32_t fileId) {
    ASSERT(m_archive);
    ArchiveFileDelete(m_archive, fileId);
}

}  // namespace Testing

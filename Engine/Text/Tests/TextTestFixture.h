// The fixture of the text tests: each test runs in a property context of its own (so its text
// context starts fresh), string files are written with the string-file writer and put into a
// temporary archive by file id, and decodes are collected in order. Archive reads finish in the
// background, so the helpers tick until a result arrives, waiting for the open reads in between.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextContext.h"
#include "Engine/Text/TextFile.h"
#include "Testing/StringFileWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TextTesting {

struct Result {
    uintptr_t param;
    std::u16string text;
};

inline std::vector<Result> s_results;
inline std::vector<uint32_t> s_downloads;
// Files the fake download puts into the archive when it is asked for them.
inline std::map<uint32_t, std::string> s_downloadable;
inline Testing::TempArchive* s_archive;

inline void CollectResult(uintptr_t param, const char16_t* text) {
    s_results.push_back({param, text});
}

inline void FakeDownload(uint32_t fileId) {
    s_downloads.push_back(fileId);
    auto found = s_downloadable.find(fileId);
    if (found != s_downloadable.end())
        s_archive->Put(fileId, found->second);
}

// Waits for the background reads of the string files the cache has open.
inline void WaitForReads() {
    TextCache& cache = TextContextGet()->cache;
    for (TextFileRec* file = cache.pendingList.Head(); file; file = cache.pendingList.Next(file)) {
        if (!file->file)
            continue;
        uint32_t bytes = 0;
        const void* data = FileReadAll(file->file, &bytes);
        FileFreeData(file->file, data);
    }
}

// Ticks 16 ms at a time, the open reads finished before each tick, until done() or the bound;
// done()'s last answer.
template <class Done>
bool TickUntil(Done done, uint32_t maxTicks = 64) {
    for (uint32_t tick = 0; tick < maxTicks && !done(); ++tick) {
        WaitForReads();
        TextTick(16);
    }
    return done();
}

// The archive file id of a language's file.
inline uint32_t FileIdOf(uint32_t language, uint32_t file) {
    return 1000 + language * 100 + file;
}

// Makes the texts (one per string index) English's string files of perFile records in the
// archive and points the text system at them; paths, when given, receives the file names.
inline void InstallEnglish(Testing::TempArchive* archive, const std::vector<std::u16string>& strings,
                           uint32_t perFile, std::vector<std::u16string>* paths = nullptr) {
    std::vector<std::u16string> names;
    std::vector<std::string> records;
    for (const std::u16string& text : strings)
        records.push_back(Testing::StringRecordPackedAuto(text));
    const std::vector<std::string> files = Testing::StringFilesSplit(records, perFile);
    for (uint32_t i = 0; i < files.size(); ++i) {
        char16_t path[3];
        TextFileMakeArchivePath(FileIdOf(TEXT_LANGUAGE_ENGLISH, i), path);
        names.push_back(path);
        archive->Put(FileIdOf(TEXT_LANGUAGE_ENGLISH, i), files[i]);
    }
    s_archive = archive;
    TextUpdate(FakeDownload, perFile);
    std::vector<const char16_t*> pointers;
    for (const std::u16string& path : names)
        pointers.push_back(path.c_str());
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, uint32_t(pointers.size()), pointers.data());
    if (paths)
        *paths = std::move(names);
}

// The words of a coded string, its TERM_FINAL included.
inline std::vector<uint16_t> Words(const char16_t* coded) {
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++);
    return words;
}

// A text in a language and its display text.
struct FixupCase {
    uint32_t language;
    const char16_t* text;
    const char16_t* expected;
};

inline void PrintTo(const FixupCase& c, std::ostream* os) {
    std::string text;
    for (const char16_t* p = c.text; *p; ++p)
        text += *p < 128 ? char(*p) : '?';
    *os << "language " << c.language << " \"" << text << "\"";
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        s_archive = &m_archive;
        s_results.clear();
        s_downloads.clear();
        s_downloadable.clear();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        for (HFile file : m_held)
            HandleClose(file);
        s_archive = nullptr;
    }

    // Reads file fileId and keeps it open, so that the cache's opens of it find it read.
    void HoldRead(uint32_t fileId) {
        uint32_t error = 0;
        HFile file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        ASSERT_TRUE(file) << "file " << fileId << " error " << error;
        uint32_t bytes = 0;
        const void* data = FileReadAll(file, &bytes);
        FileFreeData(file, data);
        m_held.push_back(file);
    }

    // Registers a language's files of perFile strings made from records; the files are put into
    // the archive at once (present) or only when the download asks for them.
    void SetFiles(uint32_t language, const std::vector<std::string>& records, uint32_t perFile,
                  bool present = true) {
        if (!m_updated) {
            TextUpdate(FakeDownload, perFile);
            m_updated = true;
        }
        const std::vector<std::string> files = Testing::StringFilesSplit(records, perFile);
        std::vector<std::u16string> paths;
        for (uint32_t i = 0; i < files.size(); ++i) {
            char16_t path[3];
            TextFileMakeArchivePath(FileIdOf(language, i), path);
            paths.push_back(path);
            if (present)
                m_archive.Put(FileIdOf(language, i), files[i]);
            else
                s_downloadable[FileIdOf(language, i)] = files[i];
        }
        std::vector<const char16_t*> pointers;
        for (const std::u16string& path : paths)
            pointers.push_back(path.c_str());
        TextSetLanguageFiles(language, uint32_t(pointers.size()), pointers.data());
    }

    // English strings, one record each in the narrowest packing.
    void SetStrings(const std::vector<std::u16string>& texts, uint32_t perFile = 16, bool present = true) {
        std::vector<std::string> records;
        for (const std::u16string& text : texts)
            records.push_back(Testing::StringRecordPackedAuto(text));
        SetFiles(TEXT_LANGUAGE_ENGLISH, records, perFile, present);
    }

    // Decodes and ticks until the result arrives (bounded); the text or "<none>".
    std::u16string Decode(CodedString coded, uintptr_t param = 0) {
        const size_t before = s_results.size();
        TextDecode(coded, CollectResult, param);
        TickUntil([&] { return s_results.size() > before; });
        return s_results.size() > before ? s_results.back().text : u"<none>";
    }

    // The display text of a resolved string made of the given literal segments.
    std::u16string Fix(uint32_t language, const std::vector<std::u16string>& segments,
                       uint32_t playerSex = 0) {
        std::u16string resolved;
        for (const std::u16string& segment : segments)
            resolved += char16_t(CONCAT_LITERAL) + segment + char16_t(TERM_INTERMEDIATE);
        TArray<char16_t> out;
        TextFixupRun(TextContextGet(), &out, resolved.c_str(), language, playerSex);
        EXPECT_EQ(0, out.Top());
        EXPECT_EQ(0u, TextContextGet()->m_spanArray.Count());
        return std::u16string(out.Ptr());
    }
    std::u16string Fix(uint32_t language, const char16_t* text, uint32_t playerSex = 0) {
        return Fix(language, std::vector<std::u16string>{text}, playerSex);
    }

    Testing::TempArchive m_archive;
    std::vector<HFile> m_held;
    PropContext* m_context = nullptr;
    bool m_updated = false;
};

}  // namespace TextTesting

#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/ModelPreload.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Model/Tests/ModelInstFixture.h"

using ModelTesting::ModelInstTest;

namespace {

constexpr uint32_t FIRST_ID = 0x1200;

std::u16string ArchiveName(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return std::u16string(path, 2);
}

void PutStream(Testing::TempArchive& archive, uint32_t fileId, uint8_t stream, const Testing::Bytes& bytes) {
    HFile file = ArchiveFileOpen(archive.Handle(), fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// Polls a preload until its instance exists; false when it never does.
bool WaitReady(const std::u16string& name) {
    for (int i = 0; i < 5000; ++i) {
        if (ModelPreload(name.c_str()))
            return true;
        ExeSleep(1);
    }
    return false;
}

class ModelPreloadTest : public ModelInstTest {
protected:
    void SetUp() override {
        ModelInstTest::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        const Testing::Bytes model = ModelTesting::Drawable().Save(2);
        for (uint32_t i = 0; i < 41; ++i)
            PutStream(m_archive, FIRST_ID + i, 2, model);
    }
    void TearDown() override {
        ModelPreloadClear();
        ModelInstTest::TearDown();
    }
    Testing::TempArchive m_archive;
};

}  // namespace

TEST_F(ModelPreloadTest, PlainPathsAndModelsWithoutStreamNeedNoEntry) {
    EXPECT_EQ(ModelPreload(u"/nowhere/model.mdl"), 1u);
    // Only the packed stream: the loader expands it when the model is made.
    PutStream(m_archive, 0x7777, 0, ModelTesting::Drawable().Save(2));
    EXPECT_EQ(ModelPreload(ArchiveName(0x7777).c_str()), 1u);
    // In no archive, with no download to bring it: no stream 2, nothing to preload.
    EXPECT_EQ(ModelPreload(ArchiveName(0x7778).c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), 0u);
    const std::u16string name = ArchiveName(FIRST_ID);
    const uint32_t first = ModelPreload(name.c_str());
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_TRUE(first || !ModelIsGeometryLoaded(name.c_str()));
    EXPECT_TRUE(WaitReady(name));
    EXPECT_TRUE(ModelIsGeometryLoaded(name.c_str()));
    EXPECT_EQ(ModelPreloadCount(), 1u);
}

namespace {
std::vector<uint32_t> s_asked;
}  // namespace

// A file in no archive waits, is asked of the download once, is never let go while it waits,
// and becomes ready once the download has put it in (expanded form first, packed form last).
TEST_F(ModelPreloadTest, AFileInNoArchiveWaitsForTheDownloadAndIsAskedOnce) {
    s_asked.clear();
    ModelPreloadSetDownloadProc([](uint32_t fileId) { s_asked.push_back(fileId); });
    constexpr uint32_t ABSENT = 0x7778;
    const std::u16string name = ArchiveName(ABSENT);
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(WaitReady(ArchiveName(FIRST_ID + i)));
    ModelPreloadTick();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    // The least recently asked, yet kept: asked again, it is the same entry (no second request).
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    EXPECT_EQ(s_asked, std::vector<uint32_t>{ABSENT});

    // Half arrived: the expanded stream without the packed one is not yet the whole file.
    const Testing::Bytes model = ModelTesting::Drawable().Save(2);
    PutStream(m_archive, ABSENT, 2, model);
    ModelPreloadTick();
    EXPECT_EQ(ModelPreload(name.c_str()), 0u);
    PutStream(m_archive, ABSENT, 0, model);
    bool ready = false;
    for (int i = 0; i < 120000 && !ready; ++i) {
        ModelPreloadTick();
        ready = ModelPreload(name.c_str()) != 0;
        if (!ready)
            ExeSleep(1);
    }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(ModelIsGeometryLoaded(name.c_str()));
    EXPECT_EQ(s_asked.size(), 1u);
    ModelPreloadSetDownloadProc(nullptr);

    // Without a download to ask, a missing file has no stream 2 to read ahead: ready at once,
    // and no entry stays pending for good.
    const uint32_t count = ModelPreloadCount();
    EXPECT_EQ(ModelPreload(ArchiveName(0x7779).c_str()), 1u);
    EXPECT_EQ(ModelPreloadCount(), count);
    EXPECT_EQ(s_asked.size(), 1u);
}

TEST_F(ModelPreloadTest, TickKeepsTheMostRecentThirtyTwoReadyEntries) {
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(WaitReady(ArchiveName(FIRST_ID + i)));
    EXPECT_EQ(ModelPreloadCount(), 40u);
    // Asked again, the first becomes the most recent.
    EXPECT_EQ(ModelPreload(ArchiveName(FIRST_ID).c_str()), 1u);
    ModelPreloadTick();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_EQ(ModelGetInstanceCount(), 32u);
    // Released entries leave their model data unused.
    ModelDestroyUnused();
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(ModelIsGeometryLoaded(ArchiveName(FIRST_ID + i).c_str()), i == 0 || i > 8) << i;
    ModelPreloadTick();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    ModelPreloadClear();
    EXPECT_EQ(ModelGetInstanceCount(), 0u);
}

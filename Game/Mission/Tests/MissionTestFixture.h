// What the mission tests stand on: a property context with its clock at a known time, the mission
// table on a keyed loopback connection that also takes the client's sends, a frame that hears the
// interface messages, a log capture, and a default archive of the test's own for the files the
// client writes.
#pragma once

#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace MissionTest {

// The default archive belongs to the default property context: it is set and closed there.
class CArchiveScope {
public:
    explicit CArchiveScope(PropContext* current) : m_current(current) {
        char16_t path[MAX_PATH];
        EXPECT_TRUE(OsPathFromNative(m_dir.File("local.dat").c_str(), path, MAX_PATH));
        uint32_t error = 99;
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        EXPECT_TRUE(m_archive) << error;
        if (!m_archive)
            return;
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_current);
    }
    ~CArchiveScope() {
        if (!m_archive)
            return;
        PropContextSet(nullptr);
        HandleClose(m_archive);
        PropContextSet(m_current);
    }
    CArchiveScope(const CArchiveScope&) = delete;
    CArchiveScope& operator=(const CArchiveScope&) = delete;

private:
    Testing::TempDir m_dir;
    PropContext* m_current;
    HArchive m_archive = nullptr;
};

class CFixture : public ::testing::Test {
protected:
    void SetUp() override { MissionCliSetSendConn(harness.Conn()); }
    void TearDown() override { MissionCliSetSendConn(nullptr); }

    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& message : harness.Sent())
            ids.push_back(message.id);
        return ids;
    }
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            ids.push_back(heard.id);
        return ids;
    }
    size_t Errors() { return log.Count(LOG_ERROR); }

    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    Rows rows = TableRows();
    Testing::CCliMsgHarness harness{PROTOCOL, rows.send, rows.sendCount, rows.recv, rows.recvCount};
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
};

}  // namespace MissionTest

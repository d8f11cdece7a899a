// A preference host for tests: a hand-moved clock with event timers that fire as it moves, a
// record of frame messages and sent blobs, and a local preference file in a temporary folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Game/Pref/PrefHost.h"
#include "Testing/Testing.h"

namespace PrefTesting {

struct Message {
    uint32_t message;
    uint32_t pref;
    uintptr_t value;
};

struct FakeState {
    uint32_t now = 1000;
    std::map<uint32_t, uint32_t> timers;  // location -> due time
    std::vector<Message> messages;
    std::vector<std::vector<uint8_t>> accountBlobs;
    std::vector<std::vector<uint8_t>> characterBlobs;
    std::vector<std::pair<uint32_t, uint32_t>> flushes;  // {time, location}
    bool sendOk = true;
    uint32_t territory = 0;
    uint32_t keyRemaps = 0;
    std::u16string localPath;
    std::u16string localCopyPath;  // empty: none
    std::vector<std::u16string> switches;
    PrefGraphicsCaps caps{0, 0, 1, 1};
    // Non-empty: the table of every mapped value, as the interface's identity table is.
    std::vector<PrefMapping> valueMapping;
};

FakeState& State();
const PrefHost& FakeHost();

// Moves the clock to the given time, firing due timers in order.
void AdvanceTo(uint32_t time);
uint32_t CountMessages(uint32_t message);

// Installs the fake host with a temporary folder and loads preferences; unloads them after.
class PrefFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Testing::TempDir m_dir;
};

// The same set-up for fixtures of other kinds, which hold it as a member for a test's length.
class PrefScope : public PrefFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }

private:
    void TestBody() override {}
};

}  // namespace PrefTesting

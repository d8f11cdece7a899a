// The game client's tests run inside a real event context, pumped by the test's thread with a fake
// clock for the event timers, while sockets, lookups and the loopback servers run on their own
// threads in real time. Every event posted to the context is recorded.
#pragma once

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Event/Event.h"
#include "Game/Net/Cli/GcInt.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/Testing.h"
#include "Testing/Waits.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace GcTesting {

struct Posted {
    uint32_t code;
    std::vector<uint8_t> data;
};

// Reads a little-endian field of a payload.
inline uint32_t Dword(const std::vector<uint8_t>& data, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= data.size())
        std::memcpy(&value, data.data() + offset, 4);
    return value;
}

class GcTestEnv {
public:
    // The posted id that runs a test's function inside the context.
    static constexpr uint32_t RUN_ID = 0x7E570001;

    // flags: EVT_CONTEXT_INTERACTIVE for code that runs in the interface's context (frames).
    explicit GcTestEnv(uint32_t flags = 0) {
        s_env = this;
        EvtContextCreateRec rec = {};
        rec.flags = flags;
        rec.createHandler = [](const EvtHeader*, const void*) {
            EvtRegister(EVENT_POSTED, OnPosted, -1000);
            GcSetContext(EvtContextGet());
        };
        m_context = EvtContextCreate(rec);
        EvtContextSchedule(m_context);
        Pump();
    }
    // Nothing here may throw (a destructor that throws ends the whole test program): what a test
    // that failed halfway leaves behind fails it, and the rest is taken down for the next test.
    ~GcTestEnv() {
        try {
            m_loop.EndAll();
        } catch (const AssertionCaught& caught) {
            ADD_FAILURE() << "the client's context asserted as it ended: " << caught.what();
        }
        GcSetContext(nullptr);
        try {
            ExeIoDestroy();
        } catch (const AssertionCaught& caught) {
            ADD_FAILURE() << "the I/O layer asserted as it ended: " << caught.what();
        }
        s_env = nullptr;
    }
    GcTestEnv(const GcTestEnv&) = delete;
    GcTestEnv& operator=(const GcTestEnv&) = delete;

    CEvtContext* Context() const { return m_context; }

    // Runs fn on the context (as the interface's code would run) and returns once it has.
    void Run(std::function<void()> fn) {
        std::function<void()>* call = &fn;
        bool done = false;
        m_pending = &done;
        EvtPost(m_context, nullptr, RUN_ID, &call, sizeof(call));
        for (int i = 0; i < 1000 && !done; ++i)
            Pump();
        m_pending = nullptr;
    }

    // One scheduler pass: everything posted so far is handled, due timers fire.
    void Pump() { m_loop.Run(); }

    // Pumps in real time until cond holds; false after ms. The sockets, lookups and servers run on
    // threads of their own, which a loaded machine can keep waiting for seconds: the default
    // bound is what only a hang outlasts.
    static constexpr uint32_t WAIT_MS = Testing::PEER_WAIT_MS;
    bool PumpUntil(const std::function<bool()>& cond, uint32_t ms = WAIT_MS) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Pump();
            if (cond())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Pumps until a code is posted that was not taken yet; the oldest is removed and returned.
    bool WaitPosted(uint32_t code, Posted* posted = nullptr, uint32_t ms = WAIT_MS) {
        bool found = PumpUntil([&] { return Find(code) != m_posted.end(); }, ms);
        if (!found)
            return false;
        auto it = Find(code);
        if (posted)
            *posted = *it;
        m_posted.erase(it);
        return true;
    }

    // Moves the fake clock (event timers) and pumps.
    void Advance(uint32_t ms) {
        m_loop.clock.Advance(ms);
        Pump();
    }

    std::vector<Posted>& PostedEvents() { return m_posted; }
    size_t CountPosted(uint32_t code) const {
        size_t n = 0;
        for (const Posted& p : m_posted)
            n += p.code == code;
        return n;
    }

private:
    std::vector<Posted>::iterator Find(uint32_t code) {
        for (auto it = m_posted.begin(); it != m_posted.end(); ++it)
            if (it->code == code)
                return it;
        return m_posted.end();
    }

    static void OnPosted(const EvtHeader* header, const void* payload) {
        const EvtPosted* posted = static_cast<const EvtPosted*>(payload);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(posted + 1);
        if (posted->postedId == RUN_ID) {
            std::function<void()>* call;
            std::memcpy(&call, data, sizeof(call));
            (*call)();
            if (s_env->m_pending)
                *s_env->m_pending = true;
            return;
        }
        s_env->m_posted.push_back({posted->postedId, std::vector<uint8_t>(data, data + posted->bytes)});
        static_cast<void>(header);
    }

    inline static GcTestEnv* s_env;
    EvtTesting::CEvtTestLoop m_loop;
    CEvtContext* m_context = nullptr;
    std::vector<Posted> m_posted;
    bool* m_pending = nullptr;
};

// A data archive of its own in a temporary folder, the default archive while it lives (the client
// keeps its records and the login server's data file there).
class GcTestArchive {
public:
    GcTestArchive() {
        char16_t path[MAX_PATH];
        uint32_t error = 0;
        if (OsPathFromNative(m_dir.File("client.dat").c_str(), path, MAX_PATH))
            m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (m_archive)
            ArchiveSetDefault(m_archive);
    }
    ~GcTestArchive() {
        if (m_archive)
            HandleClose(m_archive);
    }
    GcTestArchive(const GcTestArchive&) = delete;
    GcTestArchive& operator=(const GcTestArchive&) = delete;

    // Null when the archive could not be made.
    HArchive Archive() const { return m_archive; }

private:
    Testing::TempDir m_dir;
    HArchive m_archive = nullptr;
};

}  // namespace GcTesting

// For tests of the download's users: sees the tracker start and end through the archive flush
// setting it gives (0 while a tracking run lasts, 1 once it ends), in place of the data archive.
#pragma once

#include "Game/Download/DlTrackInt.h"

#include <vector>

namespace DlTrackTesting {

class FlushRecorder {
public:
    FlushRecorder() {
        s_values = &m_values;
        ITrackSetFlushProc([](uint32_t value) { s_values->push_back(value); });
    }
    ~FlushRecorder() {
        ITrackSetFlushProc(nullptr);
        s_values = nullptr;
    }
    FlushRecorder(const FlushRecorder&) = delete;
    FlushRecorder& operator=(const FlushRecorder&) = delete;

    // Every setting given so far, oldest first.
    const std::vector<uint32_t>& Values() const { return m_values; }

private:
    static inline std::vector<uint32_t>* s_values = nullptr;
    std::vector<uint32_t> m_values;
};

}  // namespace DlTrackTesting

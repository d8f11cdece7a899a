// Captures what the program logs while it exists, through a log queue of its own.
#pragma once

#include <string>
#include <vector>

struct LogQueue;

namespace Testing {

struct LogLine {
    int severity;
    std::string text;  // UTF-8
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every message logged since construction or the last Clear, oldest first.
    const std::vector<LogLine>& Lines();
    // Whether one of Lines contains text.
    bool Contains(const std::string& text);
    // How many of Lines have the severity.
    size_t Count(int severity);
    void Clear();

private:
    LogQueue* m_queue;
    std::vector<LogLine> m_lines;
};

}  // namespace Testing

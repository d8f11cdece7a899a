#include "Testing/LogCapture.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace Testing {

LogCapture::LogCapture() : m_queue(LogQueueCreate(0)) {}

LogCapture::~LogCapture() {
    LogQueueDestroy(m_queue);
}

const std::vector<LogLine>& LogCapture::Lines() {
    int severity = 0;
    while (const char16_t* text = LogQueueRead(m_queue, &severity)) {
        std::string utf8(StrUtf8Bytes(text, 0xFFFFFFFF), '\0');
        utf8.resize(StrWideToUtf8(utf8.data(), text, uint32_t(utf8.size())));
        m_lines.push_back({severity, std::move(utf8)});
    }
    return m_lines;
}

bool LogCapture::Contains(const std::string& text) {
    for (const LogLine& line : Lines()) {
        if (line.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

size_t LogCapture::Count(int severity) {
    size_t count = 0;
    for (const LogLine& line : Lines())
        count += line.severity == severity;
    return count;
}

void LogCapture::Clear() {
    Lines();
    m_lines.clear();
}

}  // namespace Testing

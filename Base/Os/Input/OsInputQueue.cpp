/*
 * Holds input records in one growing byte buffer between the window procedure and the reader.
 * OsInputOnMessage builds a record, shows it to the input method and pushes it; OsInputRead pops
 * records and hands them to OsInputTranslate until one gives an event. Read position, frame marks
 * and close mark are byte offsets into that buffer, so whatever moves or empties the data must
 * adjust them together. A block attached to a queued record belongs to the queue until the record
 * is popped. OsInputCompact has to run once per frame, as it alone limits the age of unread
 * records.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInputInt.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

COsInputQueue s_queue;

}  // namespace

// Reset must come first: it finds the unread blocks through the records in m_data.
COsInputQueue::~COsInputQueue() {
    Reset();
    MemFree(m_data);
}

void COsInputQueue::Push(uint32_t size, const void* record, bool close) {
    ASSERT(size);
    ASSERT(!m_size || (size == m_size));
    m_size = size;
    // Room for 64 records at first, doubled when full. One doubling is enough because all records
    // have the same size.
    if (m_bytes + size > m_alloc) {
        const uint32_t alloc = m_alloc ? m_alloc * 2 : size * 64;
        m_data = static_cast<uint8_t*>(REALLOC(m_data, alloc));
        m_alloc = alloc;
    }
    if (close)
        m_closeMark = int32_t(m_bytes);
    memcpy(m_data + m_bytes, record, size);
    m_bytes += size;
}

bool COsInputQueue::Pop(uint32_t size, void* record) {
    ASSERT(!m_size || (size == m_size));
    if (m_bytes - m_readPos < size)
        return false;
    memcpy(record, m_data + m_readPos, size);
    m_readPos += size;
    // With nothing unread the buffer starts over at offset 0, and its memory is kept for later
    // pushes.
    if (m_readPos == m_bytes)
        Reset();
    return true;
}

void COsInputQueue::Reset() {
    // Unread input-method blocks would be lost with their records.
    if (m_size == sizeof(OsInputRec)) {
        for (uint32_t pos = m_readPos; pos + m_size <= m_bytes; pos += m_size) {
            OsInputRec rec;
            memcpy(&rec, m_data + pos, sizeof(rec));
            MemFree(rec.payload);
        }
    }
    m_bytes = 0;
    m_readPos = 0;
    m_frameMark[0] = m_frameMark[1] = 0;
    m_closeMark = -1;
}

// Each mark holds the fill level of its frame, and the two take turns. Starting empty, with 40
// bytes queued at the first call and 60 at the second, the marks are 40 and 60; the third call
// finds the 40 again and cuts there, leaving the other mark at 20.
void COsInputQueue::Compact() {
    m_parity ^= 1;
    const uint32_t cut = m_readPos > m_frameMark[m_parity] ? m_readPos : m_frameMark[m_parity];
    m_frameMark[m_parity] = m_bytes;
    if (!cut)
        return;

    HOsWnd closing = nullptr;
    if (m_size == sizeof(OsInputRec)) {
        // Starts at the read position, since the blocks of popped records now belong to their
        // reader.
        for (uint32_t pos = m_readPos; pos < cut; pos += m_size) {
            OsInputRec rec;
            memcpy(&rec, m_data + pos, sizeof(rec));
            MemFree(rec.payload);
        }
        // The window handle must be copied out before memmove overwrites the record.
        if (m_closeMark >= 0 && uint32_t(m_closeMark) < cut)
            memcpy(&closing, m_data + m_closeMark + offsetof(OsInputRec, window), sizeof(closing));
    }
    memmove(m_data, m_data + cut, m_bytes - cut);
    m_bytes -= cut;

    if (m_closeMark >= 0) {
        if (uint32_t(m_closeMark) >= cut) {
            m_closeMark -= int32_t(cut);
        } else {
            m_closeMark = -1;
            // The window goes even when its close record was never read.
            OsMsgDestroyWindow(closing);
        }
    }
    m_readPos = m_readPos > cut ? m_readPos - cut : 0;
    for (uint32_t& mark : m_frameMark)
        mark = mark > cut ? mark - cut : 0;
}

COsInputQueue* OsInputGetQueue() {
    return &s_queue;
}

bool OsInputNeedsPayload(uint32_t message) {
    switch (message) {
        case OS_MSG_IME_READING_TC:
        case OS_MSG_IME_RECORD:
        case OS_MSG_IME_COMPOSITION:
        case OS_MSG_IME_CANDIDATES_OPEN:
        case OS_MSG_IME_CANDIDATES_CHANGED:
        case OS_MSG_IME_READING:
            return true;
        default:
            return false;
    }
}

bool OsInputPushRecord(const OsInputRec& record) {
    if (!record.payload && OsInputNeedsPayload(record.message)) {
        LogMsg(LOG_ERROR, "Input record 0x%04x without its block dropped", record.message);
        return false;
    }
    s_queue.Push(sizeof(record), &record, record.message == WM_CLOSE);
    return true;
}

uint32_t OsInputOnMessage(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == WM_TOUCH)
        return OsInputReadTouch(window, wParam, lParam);
    OsInputRec rec = {window, message, wParam, lParam, nullptr};
    if (message == WM_INPUT)
        OsInputReadRaw(&rec);
    // The result does not decide about queuing: a handled message is pushed as well.
    const uint32_t result = OsInputIme()->FilterMessage(&rec);
    OsInputPushRecord(rec);
    return result;
}

bool OsInputRead(OsInputEvent* event) {
    if (!event)
        AssertFailed("osMsg", __FILE__, __LINE__);
    OsInputRec rec;
    // Records without an event are used up here, yet their side effects, such as a new screen
    // size, still happen.
    while (s_queue.Pop(sizeof(rec), &rec)) {
        if (OsInputTranslate(rec, event))
            return true;
    }
    return false;
}

void OsInputCompact(HOsWnd window) {
    (void)window;
    s_queue.Compact();
}

bool OsInputPumpMessage(bool* quit) {
    ASSERT(quit);
    IOsInputIme* ime = OsInputIme();
    OsMsg msg;
    if (!ime->PeekMessage(&msg))
        return false;
    bool eaten = false;
    // False from GetMessage means quit. The flag is only ever set, so the caller has to clear it
    // beforehand.
    if (!ime->GetMessage(&msg, &eaten))
        *quit = true;
    else if (!eaten)
        OsMsgDispatch(msg);
    return true;
}

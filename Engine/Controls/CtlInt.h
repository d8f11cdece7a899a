// What the controls share inside the module: the coded-and-decoded text holder, the instance slot
// helpers and the one-colour quad of the default looks.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"

#include <cstdint>

// A control's text: the coded text (zero-terminated) followed, once decoded, by the decoded text
// (zero-terminated); a plain text is held as decoded from index 0.
class CCtlCodedText {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    bool HasText() const { return m_text.Count() != 0; }
    bool IsPlain() const { return m_decodedIndex == 0; }
    bool HasDecoded() const { return m_decodedIndex != NONE; }
    const char16_t* Decoded() const {
        if (m_decodedIndex == NONE)
            return nullptr;
        if (m_decodedIndex >= m_text.Count())
            AssertFailed("index < m_count", __FILE__, __LINE__);
        return m_text.Ptr() + m_decodedIndex;
    }
    // Characters of the decoded text, without the terminator.
    uint32_t DecodedLength() const { return HasDecoded() ? m_text.Count() - m_decodedIndex - 1 : 0; }
    // The coded text, or null for none or a plain text.
    const char16_t* Coded() const { return HasText() && !IsPlain() ? m_text.Ptr() : nullptr; }

    // Copies the coded text and starts its decoding (the decoded message carries the key).
    void SetCoded(HFrame frameId, const char16_t* coded, uint32_t key = 0) {
        m_decodedIndex = NONE;
        Copy(coded, NONE);
        FrameTextDecode(frameId, m_text.Ptr(), key);
    }
    void SetPlain(const char16_t* text, uint32_t maxLength = NONE) {
        Copy(text, maxLength);
        m_decodedIndex = 0;
    }
    void Clear() {
        m_text.Clear();
        m_decodedIndex = NONE;
    }
    // Appends a decoded text after the coded one, replacing an earlier decoded part.
    void OnDecoded(const char16_t* text) {
        DropDecoded();
        m_decodedIndex = m_text.Count();
        Append(text, NONE);
    }
    // The language changed: a coded text is decoded again (a plain one stays). True when it was.
    bool Redecode(HFrame frameId, uint32_t key = 0) {
        if (!HasText() || IsPlain())
            return false;
        DropDecoded();
        m_decodedIndex = NONE;
        FrameTextDecode(frameId, m_text.Ptr(), key);
        return true;
    }
    void DropDecoded() {
        if (m_decodedIndex == NONE || m_decodedIndex == 0)
            return;
        if (!(m_decodedIndex <= m_text.Count()))
            AssertFailed("count <= this->m_count", __FILE__, __LINE__);
        m_text.SetCount(m_decodedIndex);
    }

private:
    void Copy(const char16_t* text, uint32_t maxLength) {
        m_text.Clear();
        Append(text, maxLength);
    }
    void Append(const char16_t* text, uint32_t maxLength) {
        uint32_t length = 0;
        while (length < maxLength && text[length])
            ++length;
        m_text.Append(text, length);
        m_text.Add(0);
    }

    TArray<char16_t> m_text{128};
    uint32_t m_decodedIndex = NONE;
};

namespace CtlIntDetail {

template <class T>
T* Instance(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<T*>(*hdr.param) : nullptr;
}

template <class T>
T* MakeInstance(const FrameMsgHdr& hdr) {
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    T* instance = NEW(T);
    *hdr.param = instance;
    return instance;
}

template <class T>
void FreeInstance(const FrameMsgHdr& hdr) {
    if (T* instance = Instance<T>(hdr)) {
        DEL(instance);
        *hdr.param = nullptr;
    }
}

// FRAME_MSG_CREATE's data points at the create parameter.
inline void* CreateParam(void* data) {
    return data ? *static_cast<void**>(data) : nullptr;
}

inline void NameBase(void* data, FrameProc base) {
    static_cast<FrameClassCreateData*>(data)->baseProc = base;
}

}  // namespace CtlIntDetail

// Queues an input-method command for the device window (0 off, 1 on, 2 close the candidates,
// 3 choose candidate value2, 4 choose it and page to it, 5 cancel, 6 complete).
void CtlImeCommand(uint32_t command, uint32_t value, uint32_t value2);

// A solid quad of one colour on a content layer: the default look of the controls' elements.
void CtlAddColorQuad(HFrame frameId, const GrRect& rect, GrColor color, uint32_t layer, HGrModel* outModel);
inline bool CtlRectIsEmpty(const GrRect& r) {
    return !(r.x0 < r.x1 && r.y0 < r.y1);
}
inline void CtlCloseModel(HGrModel model) {
    if (model)
        FrameGetModelOps().close(model);
}

// The tooltip procedures that windows hand to FrameSetTooltip: a tip showing a fixed coded text,
// and a tip whose text a window's own tip object makes and keeps up to date while it is open.
#pragma once

#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// A window's tip object: its text, and the game interface messages after which the text may
// have changed.
class CUiTip {
public:
    // Tip objects live in the program's heap: a factory makes one with new, the tip deletes it.
    static void* operator new(size_t bytes) { return MemAlloc(bytes, 0, __FILE__, __LINE__); }
    static void operator delete(void* block) { MemFree(block); }
    virtual ~CUiTip() = default;
    // The coded text to show.
    virtual const char16_t* GetText() = 0;
    // Non-zero when the message changed the text.
    virtual uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) = 0;
    // Appends the message ids the tip listens to.
    virtual void GetMessages(TArray<uint32_t>* messages) = 0;
};

struct UiTipCreateParam;
using UiTipFactory = CUiTip* (*)(const UiTipCreateParam* param);
// The factory tip's create parameter, copied by FrameSetTooltip.
struct UiTipCreateParam {
    UiTipFactory factory;
    uint32_t argument;  // the factory's own
};

// Width limits of a tip's text by frame style.
enum : uint32_t {
    UI_TIP_STYLE_NARROW = 0x1000,  // 200
    UI_TIP_STYLE_WIDE = 0x2000,    // 600 (otherwise 400)
};

// Create parameter: the coded text.
uint32_t UiTipTextProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: a UiTipCreateParam.
uint32_t UiTipFactoryProc(const FrameMsgHdr& hdr, void* data, void* out);
// The width a tip lays its text out in, offered a width.
float UiTipWidth(uint32_t frameStyles, float offered);

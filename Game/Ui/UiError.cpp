// Error dialogs and error texts.
#include "Game/Ui/UiError.h"

#include "Base/Os/Assert.h"

namespace UiErrorDetail {
FrameProc s_authProc;
bool (*s_restartProc)();
}  // namespace UiErrorDetail

void UiErrorSetAuthDialogProc(FrameProc proc) {
    UiErrorDetail::s_authProc = proc;
}

void UiErrorSetRestartProc(bool (*proc)()) {
    UiErrorDetail::s_restartProc = proc;
}

CodedString UiErrorGetCodeText(uint32_t) {
    return TextEncodeId(1272);
}

CodedString UiErrorGetRecordText(uint32_t, const UiErrorRecord* record, uint32_t* code) {
    if (!code)
        AssertFailed("errorCode", __FILE__, __LINE__);
    *code = record ? record->code : 0;
    return UiErrorGetCodeText(*code);
}

CodedString UiErrorGetBanText(uint32_t, uint32_t) {
    return TextEncodeId(1271);
}

CodedString UiErrorGetTerritoryText(int32_t, const NetAddr*, uint32_t* shown) {
    if (shown)
        *shown = 0;
    return TextEncodeId(1295);
}

CodedString UiErrorAddAddresses(uint32_t, const NetAddr*, CodedString text) {
    return text;
}

HFrame UiErrorDialogCreate(HFrame parent, uint32_t childCode, CodedString text, bool withStyle1000,
                           bool withStyle2000) {
    return FrameCreate(parent, 0xa0 | (withStyle1000 ? 0x1000 : 0) | (withStyle2000 ? 0x2000 : 0), childCode,
                       UiErrorProc, const_cast<char16_t*>(text), nullptr);
}

HFrame UiErrorCreate(HFrame parent, uint32_t childCode, CodedString text, uint32_t) {
    return UiErrorDialogCreate(parent, childCode, text, false, false);
}

HFrame UiErrorShow(HFrame parent, uint32_t childCode, uint32_t kind, const UiErrorRecord* record) {
    uint32_t code = 0;
    const CodedString text = UiErrorGetRecordText(kind, record, &code);
    return UiErrorCreate(parent, childCode, text, code);
}

HFrame UiErrorShowCode(HFrame parent, uint32_t childCode, uint32_t code) {
    return UiErrorCreate(parent, childCode, UiErrorGetCodeText(code), code);
}

HFrame UiErrorShowNamed(HFrame parent, uint32_t childCode, uint32_t code, const char16_t*) {
    return UiErrorShowCode(parent, childCode, code);
}

HFrame UiErrorShowAuth(HFrame parent, uint32_t childCode) {
    return FrameCreate(parent, 0x80, childCode, UiErrorAuthProc, nullptr, nullptr);
}

uint32_t UiErrorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

uint32_t UiErrorConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

uint32_t UiErrorRestartProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

uint32_t UiErrorAuthProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

/*
 * Builds one line of text from a player's professions and name and shows it in a frame that takes
 * its base behaviour from the text control. The player message encodes the line again from the
 * player id, and the control receives the finished coded text.
 */
#include "Game/Ui/Game/Controls/GmNameProf.h"

#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"

namespace gmnameprof {

constexpr TextId TEXT_LINE = 1222;
constexpr TextId TEXT_NO_NAME = 704;

}  // namespace gmnameprof

const char16_t* GmNameProfText(uint32_t playerId, TArray<char16_t>* buffer) {
    // Both buffers must live until the final encode, since professions and possibly name point
    // into them.
    TArray<char16_t> professions, noName;
    GmAgentProfessionText(&professions, CharCliPlayerGetAgent(playerId), 1);
    CodedString name = CharCliPlayerGetName(playerId);
    if (!name || !*name)
        name = TextEncodeIdToBuffer(&noName, gmnameprof::TEXT_NO_NAME);
    return TextEncodeToBuffer(buffer, gmnameprof::TEXT_LINE, TEXT_PARAM_CODED1, professions.Ptr(),
                              TEXT_PARAM_CODED2, name, TEXT_PARAM_END);
}

uint32_t GmNameProfProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
            return 0;
        case GM_NAME_PROF_MSG_COLOR:
            CtlMsgSend94(hdr.frameId, uint32_t(uintptr_t(data)));
            return 0;
        case GM_NAME_PROF_MSG_PLAYER: {
            const uint32_t player = uint32_t(uintptr_t(data));
            // Id 0 empties the line before any lookup, so the text for a nameless player is not
            // shown.
            if (!player) {
                CtlTextSetDecodedText(hdr.frameId, u"");
                return 0;
            }
            TArray<char16_t> text;
            CtlTextSetCodedText(hdr.frameId, GmNameProfText(player, &text));
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

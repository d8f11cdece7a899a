#include "Game/Ui/Game/GmCoreAction.h"

bool GmCoreActionCanAttack() {
    return false;
}
uint32_t GmCoreActionGetDefault(AgentId) {
    return GM_WORLD_ACTIONS;
}
void GmCoreActionRun(uint32_t, AgentId, uint32_t) {}
void GmCoreActionList(AgentId, TArray<uint32_t>* out) {
    out->Clear();
}
void GmCoreActionCallOut(AgentId) {}
uint32_t CoreActionMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

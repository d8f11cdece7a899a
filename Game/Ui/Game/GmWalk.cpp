#include "Game/Ui/Game/GmWalk.h"

void GmWalkRegisterKeys(HFrame) {}
void GmWalkSetPlayer(uint32_t) {}
void GmWalkReset() {}
void GmWalkEnableDoubleTap(uint32_t) {}
void GmWalkKeyDown(uint32_t, uint32_t* handled) {
    *handled = 0;
}
void GmWalkKeyUp(uint32_t, uint32_t* handled) {
    *handled = 0;
}
void GmWalkUpdate(float) {}
void GmWalkSetStick(const Vec2&) {}
uint32_t GmWalkClickGround(const Vec2&) {
    return 0;
}
void GmWalkBeginButtonWalk() {}
void GmWalkSetMouseButtons(uint32_t, uint32_t) {}
void GmWalkMouseMove(const Vec2&) {}
void GmWalkLeftButtonUp() {}
void GmWalkSuspend() {}
void GmWalkCancelAutorun() {}
void GmWalkMoveToPosition(const AgentPosition&) {}
void GmWalkGotoCursor(const Vec2&) {}
void GmWalkGotoMissionStart(uint32_t) {}

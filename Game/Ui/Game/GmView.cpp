#include "Game/Ui/Game/GmView.h"

#include "Base/Os/Assert.h"

namespace {
float s_fov;
float s_rotationSpeed;
bool s_context;
}  // namespace

void GmCamSetFov(float fov) {
    s_fov = fov;
}

void GmCamSetRotationSpeed(float speed) {
    s_rotationSpeed = speed;
}

float GmCamGetFov() {
    return s_fov;
}

float GmCamGetRotationSpeed() {
    return s_rotationSpeed;
}

void GmContextCreate() {
    ASSERT(!s_context);
    s_context = true;
}

void GmContextDestroy() {
    s_context = false;
}

void GmContextReset() {}

bool GmContextExists() {
    return s_context;
}

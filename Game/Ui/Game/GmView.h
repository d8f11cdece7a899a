// Least form of the game view's services that the interface's start and context call (one of
// those listed in Game/Main/README.md); the game view's own work replaces it.
#pragma once

// Camera preferences: the vertical field of view in degrees and the rotation speed factor.
void GmCamSetFov(float fov);
void GmCamSetRotationSpeed(float speed);
float GmCamGetFov();
float GmCamGetRotationSpeed();

// The game view's per-login context, made and dropped with the interface's context.
void GmContextCreate();
void GmContextDestroy();
void GmContextReset();
bool GmContextExists();

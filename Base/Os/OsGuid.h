// New GUIDs: random (version 4) identifiers in the Windows field layout.
#pragma once

struct Guid;

// 1 with a new GUID; 0 with the GUID zeroed when the system's random source fails.
int OsCreateGuid(Guid* guid);

// The Direct3D 9 back end: interface 1 of the graphics core.
#pragma once

#include <cstdint>

// The back end's only entry, bound to interface 1 with DdiBindBackEnd.
uint32_t Dx9DdiExecute(uint32_t context, uint32_t bytes, const void* stream);

// Binds Dx9DdiExecute to interface 1.
void Dx9BindBackEnd();

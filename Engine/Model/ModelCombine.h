// Combining part geometries made for one skeleton into one composite geometry: every piece drawn
// with one material under one visibility track becomes one combined mesh, texture and material
// file names are shared across parts, vertices are regrouped by the transforms that skin them and
// welded along the seams between parts.
#pragma once

#include "Engine/Model/ModelFile.h"

// Makes dest (empty on entry) the combination of count part geometries, in that order (the order
// decides which part wins on a seam and the numbering of everything). blitPresence holds one word
// per blit id, non-zero when the instance supplies that texture (null: none). out, when given,
// receives per part its class flags, or 0 when the part was left out: made for another skeleton
// or visibility layout, or failing its checks (logged once).
// The skeleton (the instance's private one, with its lineage) is adapted in place: each emitter
// gets a link point of its own, transforms nothing needs are dropped and the rest renumbered, with
// matrices only for those that skin geometry. An unsound skeleton combines nothing (logged).
void ModelCombineGeometry(CModelGeometry* dest, uint32_t count, CModelGeometry* const* parts,
                          CModelSkeleton* skeleton, const uint32_t* blitPresence, uint32_t* out);

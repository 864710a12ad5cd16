// Culling again what moved: the rectangles listed as moved since the last pass have the
// graphics below them queued with the RectMask2D they are registered with, and the masks
// below them recompute their clip (UISystem runs this once a frame, before the clipping).
//
// A subtree that moves as one (a scroll view's content) keeps an index of its graphics'
// rectangles in its own space, so a move of its root queues only the graphics that are in
// view now (found in the index) and those that were in view before (the masks' unculled
// lists); what stays outside stays culled and is not visited. Anything that changes inside
// such a subtree is listed as moved itself and updates the index; a subtree the index cannot
// describe (a RectMask2D, a rotation or a plain Transform inside) is walked whole. An index
// goes with its root object (a Restart, which destroys the objects, drops them all), and with
// the UI system when it detaches.
#pragma once

#include <cstddef>

namespace engine {

class Graphic;

namespace moved_culling {

void Run();
void NoteClippableAdded(Graphic* g);
size_t IndexCount();
void Clear();

}  // namespace moved_culling
}  // namespace engine

#pragma once
// A window's first frame rehearsed before the window is first shown. A window's first frame pays
// for its native window and for its drawing surface's memory, every page of which the system
// hands over as it is first written (some 800 of them for a window of 1080 × 760), and for what
// drawing makes once and keeps (the style's cached pieces, glyphs of new sizes, icons): on a slow
// machine more than a frame's time. Done on idle turns before the window is asked for, its first
// showing costs no more than drawing it again.
class QWidget;

namespace qm::app::SurfaceAhead {

// Makes the hidden top-level window's native window and its surface at the window's present
// size, then draws the window into the surface once, a band at a time over the next turns of the
// event loop, so that no turn holds the loop long. Nothing shows: the surface is never put on the
// screen, and the window's first showing draws all of it anew. Stops when the window is shown,
// resized or deleted meanwhile; does nothing for a shown window.
void prepare(QWidget* window, int bands = 4);

}  // namespace qm::app::SurfaceAhead

// Placement data of the play screen that the game logic itself relies on: collision shapes of the
// notes, lane buttons and zones, and where the camera's eye stands. Everything here is in
// play-screen units (x across the lanes, y along the neck towards the player).
#pragma once

#include "core/runtime.hpp"

namespace tf::play {

// Notes judge with a small square so that the hit window depends on the buttons' shapes alone.
inline constexpr Rect kNoteShape{-10, -10, 10, 10};

// Lane buttons: each covers its lane's third of the field across, and from y = 658 to 802 along
// the neck. With a note shape 20 deep and the last 20 units of the passage not counting, a note is
// inside the window while its centre is between 648 and 792: 144 units centred on the hit line
// y = 720, that is +-100 ms at the fastest speed of 720 units per second. The same rectangles, read
// as screen units, cover where the camera shows the buttons, so a tap on a drawn button lands in
// its shape.
inline constexpr double kButtonY = 720;
inline constexpr Rect kButtonShape1{-96, -62, 72, 82};  // x 0..168
inline constexpr Rect kButtonShape2{-72, -62, 72, 82};  // x 168..312
inline constexpr Rect kButtonShape3{-72, -62, 96, 82};  // x 312..480
inline constexpr double kWindowShift = 20;  // the window test moves the shape this far up the neck
inline constexpr double kWindowStart = kButtonY - 62 - 10;               // note centre enters: 648
inline constexpr double kWindowEnd = kButtonY + 82 - kWindowShift + 10;  // note centre leaves: 792

// The board judges lane-1 notes over its 480 x 480 face.
inline constexpr Rect kTableroShape{-240, -240, 240, 240};

// Reveal zone (type 34): notes become visible once they come over the far end of the neck.
inline constexpr double kRevealX = 240, kRevealY = 0;
inline constexpr Rect kRevealShape{-240, -780, 240, 690};
// Lane sink (type 42): past the buttons, and deep enough that no frame can step over it.
inline constexpr double kSinkX = 240, kSinkY = 840;
inline constexpr Rect kSinkShape{-240, 0, 240, 1.0e7};

// Camera eye; the view target is fixed at (240, 290, 0).
inline constexpr double kEyeX = 240, kEyeY = 950;

}  // namespace tf::play

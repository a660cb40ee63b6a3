// Placement data of the play screen that the game logic itself relies on: collision shapes of the
// notes, lane buttons and zones, and where the camera's eye stands. Everything here is in
// play-screen units (x across the lanes, y along the neck towards the player).
#pragma once

#include "core/lanes.hpp"
#include "core/runtime.hpp"
#include "core/type_ids.hpp"

namespace tf::play {

// Notes judge with a small square so that the hit window depends on the buttons' shapes alone.
inline constexpr Rect kNoteShape{-10, -10, 10, 10};

// Lane buttons: each covers its lane's third of the field across, and from y = 653 to 797 along
// the neck. With a note shape 20 deep and the last 20 units of the passage not counting, a note is
// inside the window while its centre is between 643 and 787: 144 units, from 77 before the hit
// line y = 720 to 67 after it. A note whose far edge has reached the window's end untapped is
// missed in the frame whose motion carries it there, whether or not a frame finds it over the
// button's last 20 units (at the fastest speed a note steps 24 units a frame). The same
// rectangles, read as screen units, cover where the camera shows the buttons, so a tap on a drawn
// button lands in its shape.
inline constexpr double kButtonY = 720;
// How far a lane button reaches from the hit line up the neck (smaller y) and down it.
inline constexpr double kButtonUp = 67, kButtonDown = 77;
inline constexpr Rect kButtonShape1{-96, -kButtonUp, 72, kButtonDown};  // x 0..168
inline constexpr Rect kButtonShape2{-72, -kButtonUp, 72, kButtonDown};  // x 168..312
inline constexpr Rect kButtonShape3{-72, -kButtonUp, 96, kButtonDown};  // x 312..480
inline constexpr double kWindowShift = 20;  // the window test moves the shape this far up the neck
// Where the note's centre enters (643) and leaves (787): its shape reaches 10 either side of it.
inline constexpr double kWindowStart = kButtonY - kButtonUp + kNoteShape.y1;
inline constexpr double kWindowEnd = kButtonY + kButtonDown - kWindowShift + kNoteShape.y2;
// A note whose shape's far edge (its smallest y) has reached this line has left the window.
inline constexpr double kWindowEndEdge = kButtonY + kButtonDown - kWindowShift;  // 777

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

// The scenery the play controller creates when the screen is built, in this order: the neck's side
// limits, a line down each lane, the neck, and the progress bar's frame, passed-notes and hit bars.
inline constexpr Placement kScenery[] = {
    {kLimite, 0, 0},          {kLimite, 480, 0},        {kLine2, kLanes[0].x, 0},
    {kLine2, kLanes[1].x, 0}, {kLine2, kLanes[2].x, 0}, {kMastil, 480, 0},
    {kBar, 200, 0},           {kBar2, 200, 0},          {kBarAcierto, 200, 0},
};
// The pause control (BotonPausa): in the top right corner, right of the progress bar's end and
// under it, far from the lane buttons; 72 units across, about 10 mm on a phone.
inline constexpr double kPauseX = 432, kPauseY = 104;
inline constexpr Rect kPauseShape{-36, -36, 36, 36};

// A fret bar comes down the neck from here every kFretFrames frames while the play is not halted,
// and goes once it has passed the lane sink's line, wholly below the screen (its far edge is drawn
// 96 units below the bottom there).
inline constexpr double kFretX = 240, kFretY = -816;
inline constexpr int kFretFrames = 50;
inline constexpr double kFretGoneY = kSinkY;

}  // namespace tf::play

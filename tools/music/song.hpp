// A whole song: arrangement, backing, lead, and their final levels.
#pragma once

#include <string_view>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/arrangement.hpp"
#include "tools/music/dsp.hpp"
#include "tools/music/lead.hpp"
#include "tools/music/loudness.hpp"
#include "tools/music/style.hpp"

namespace tf::music {

inline constexpr double kBackingLufs = -14.0;
inline constexpr double kCeilingDb = -1.5;  // leaves the encoder room for its overshoot

struct Song {
  Arrangement arrangement;
  std::vector<LeadNote> notes;
  Stereo raw_backing, raw_lead;  // as rendered
  Stereo backing, lead;          // levelled; all four the same length
  double backing_lufs = 0;
  Balance balance;
};

// Renders and levels; `ceiling_db` bounds the peaks of both recordings before encoding.
Song make_song(const Chart& chart, const SongRow& row, const Style& style,
               double ceiling_db = kCeilingDb);
// The two steps of make_song: rendering, then levelling (again, for another ceiling).
Song render_song(const Chart& chart, const SongRow& row, const Style& style);
void level_song(Song& song, const Style& style, double ceiling_db);

// Brings a rendered lead to `lead_over_db` above the backing while its notes sound.
void level_lead(Stereo& lead, const Stereo& backing, double lead_over_db,
                double ceiling_db = kCeilingDb);

// Share of the energy above `hz` (both channels), a simple brightness figure.
double energy_share_above(const Stereo& audio, double hz);

// The menu sounds: "play" and "next".
Stereo make_click(std::string_view kind);
// The calibration screen's click track (core/click_track.hpp): each click starts on its sample.
Stereo make_click_track();

}  // namespace tf::music

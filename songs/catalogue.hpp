// The song catalogue, the one table of the built-in songs: every value a play of a song needs, one
// constant row per song. IniciarCancion (songs/song_start.hpp) copies a row into GameGlobals; at
// the play screen's start the play controller runs the song's chart routine
// (songs/chart_routines.hpp), which lays out the row's chart file, and sets the row's frame rate.
// The content tools read it too.
#pragma once

#include <array>
#include <string_view>

namespace tf {

struct SongRow {
  int cancion;             // song number: 1..12, 100 for the tutorial
  int notas;               // declared note count (may differ from the chart's entries)
  int pista;               // backing-track recording slot
  int guitarras;           // lead-guitar recording slot
  double velocidad;        // units per tick; also chart time -> start distance
  double desired_fps;      // timing base: ticks per second
  int play_fps;            // frame rate of the play screen
  std::string_view chart;  // chart file name inside the assets' charts folder
  std::string_view title;  // shown on menus and in tools
};

inline constexpr std::array<SongRow, 13> CatalogoCanciones = {{
    {1, 127, 1, 0, 16, 27, 27, "song01.chart", "Ember Road"},
    {2, 186, 2, 3, 20, 27, 30, "song02.chart", "Glass Harbour"},
    {3, 174, 4, 5, 20, 30, 30, "song03.chart", "Midnight Kiln"},
    {4, 274, 6, 7, 24, 30, 30, "song04.chart", "Copper Sky"},
    {5, 289, 8, 13, 24, 30, 30, "song05.chart", "Static Bloom"},
    {6, 566, 14, 15, 20, 30, 30, "song06.chart", "Thousand Frets"},
    {7, 384, 16, 17, 20, 30, 30, "song07.chart", "Echo Chamber"},
    {8, 347, 18, 20, 24, 30, 30, "song08.chart", "Northbound"},
    {9, 306, 19, 21, 24, 30, 30, "song09.chart", "Velvet Engine"},
    {10, 210, 22, 23, 20, 30, 30, "song10.chart", "Paper Lanterns"},
    {11, 89, 9, 10, 12, 30, 30, "song11.chart", "Slow Tide"},
    {12, 95, 26, 27, 10, 30, 30, "song12.chart", "First Light"},
    {100, 14, 11, 12, 10, 30, 30, "tutorial.chart", "Tutorial"},
}};

// The row of a song number, or nullptr for a number the catalogue does not hold.
constexpr const SongRow* find_song(int cancion) {
  for (const SongRow& row : CatalogoCanciones) {
    if (row.cancion == cancion) return &row;
  }
  return nullptr;
}

// Ticks from the line y = 0 to the hit line y = 720 at this row's speed.
constexpr double ticks_to_hit_line(const SongRow& row) {
  return 720.0 / row.velocidad;
}

// Seconds after both recordings start at which a note of chart time t reaches the hit line.
constexpr double arrival_seconds(const SongRow& row, double t) {
  return (t + ticks_to_hit_line(row)) / row.desired_fps;
}

}  // namespace tf

// notes.mid: a standard MIDI file of format 0 or 1. The lead guitar's track is found by its name,
// else it is the first track with notes in the guitar's key ranges (60-64 easy, 72-76 medium,
// 84-88 hard, 96-100 expert, five frets each). Tempo changes are taken from every track.
//
// No exceptions (the browser build has none): every step reports failure through its result and
// the first reason is kept.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "songs/imported_chart.hpp"

namespace tf {

namespace {

// The track names by which a lead guitar part is known, and the prefixes that mark some other
// part, which the fallback to "the first track with notes" passes over.
constexpr std::string_view kGuitarNames[] = {"PART GUITAR", "T1 GEMS", "GUITAR"};
constexpr std::string_view kOtherParts[] = {"PART ", "EVENTS", "VENUE", "BEAT", "HARM"};

std::string upper_trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

uint32_t be(std::span<const uint8_t> b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

// Reads one track chunk; the first failure stops it and is kept in why.
class TrackReader {
 public:
  TrackReader(std::span<const uint8_t> b, size_t from, size_t to) : b_(b), pos_(from), end_(to) {}
  bool done() const { return pos_ >= end_ || !why.empty(); }
  bool fail(std::string reason) {
    if (why.empty()) why = std::move(reason);
    return false;
  }
  bool byte(uint8_t& out) {
    if (pos_ >= end_) return fail("the track ends in the middle of an event");
    out = b_[pos_++];
    return true;
  }
  bool peek(uint8_t& out) {
    if (pos_ >= end_) return fail("the track ends in the middle of an event");
    out = b_[pos_];
    return true;
  }
  // A variable-length number: at most four bytes of seven bits.
  bool vlq(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t c = 0;
      if (!byte(c)) return false;
      out = (out << 7) | (c & 0x7f);
      if (!(c & 0x80)) return true;
    }
    return fail("a variable-length number longer than four bytes");
  }
  // A length and that many bytes.
  bool data(std::string_view& out) {
    uint32_t n = 0;
    if (!vlq(n)) return false;
    if (n > end_ - pos_) return fail("an event runs past the end of its track");
    out = {reinterpret_cast<const char*>(b_.data() + pos_), n};
    pos_ += n;
    return true;
  }
  std::string why;

 private:
  std::span<const uint8_t> b_;
  size_t pos_, end_;
};

struct NoteOn {
  uint64_t tick;
  int key;
  uint64_t length = 0;  // ticks to its note-off; 0 when none came
};
struct Track {
  std::string name;
  bool named = false;
  std::vector<NoteOn> notes;  // note-ons in the guitar's key ranges only
  // The note of each guitar key that sounds still (an index into notes), by key - 60.
  std::array<size_t, 41> sounding;
  Track() { sounding.fill(kNone); }
  static constexpr size_t kNone = static_cast<size_t>(-1);
  void end_note(int key, uint64_t tick) {
    size_t& at = sounding[static_cast<size_t>(key - 60)];
    if (at != kNone) notes[at].length = tick - notes[at].tick;
    at = kNone;
  }
};

bool guitar_key(int key) {
  return (key >= 60 && key <= 64) || (key >= 72 && key <= 76) || (key >= 84 && key <= 88) ||
         (key >= 96 && key <= 100);
}

struct Tempo {
  TempoMap map{1};
  size_t changes = 0;
};

bool read_track(TrackReader& r, Track& track, Tempo& tempo) {
  uint64_t tick = 0;
  uint8_t running = 0;  // the status of the last channel message, for running status
  while (!r.done()) {
    uint32_t delta = 0;
    if (!r.vlq(delta)) return false;
    tick += delta;
    uint8_t status = 0;
    if (!r.peek(status)) return false;
    if (status & 0x80) {
      r.byte(status);
    } else if (running) {
      status = running;  // running status: the data bytes follow at once
    } else {
      return r.fail("a data byte where an event should start");
    }
    if (status == 0xff) {
      uint8_t type = 0;
      std::string_view data;
      if (!r.byte(type) || !r.data(data)) return false;
      if (type == 0x2f) return true;  // end of track: anything after it is not part of it
      if (type == 0x03 && !track.named) {
        track.name = std::string(data);
        track.named = true;
      } else if (type == 0x51) {
        if (data.size() != 3) return r.fail("a tempo event whose length is not 3");
        const uint32_t us = (static_cast<uint32_t>(static_cast<uint8_t>(data[0])) << 16) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(data[1])) << 8) |
                            static_cast<uint8_t>(data[2]);
        if (us == 0) return r.fail("tempo 0 at tick " + std::to_string(tick));
        if (++tempo.changes > kMaxTempoChanges) return r.fail("more than 100000 tempo changes");
        tempo.map.add(tick, us);
      }
    } else if (status == 0xf0 || status == 0xf7) {
      std::string_view data;  // system exclusive: of no use here
      if (!r.data(data)) return false;
    } else if (status >= 0xf0) {
      return r.fail("status byte " + std::to_string(status) + " has no place in a MIDI file");
    } else {
      running = status;
      const int kind = status & 0xf0;
      const int count = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
      uint8_t d[2] = {0, 0};
      for (int i = 0; i < count; ++i) {
        if (!r.byte(d[i])) return false;
        if (d[i] & 0x80) return r.fail("a channel message cut short by a status byte");
      }
      // A note-on of velocity 0 is a note-off. A note-on of a key that sounds still ends the
      // note before it, as its note-off would have.
      const bool on = kind == 0x90 && d[1] > 0, off = kind == 0x80 || (kind == 0x90 && d[1] == 0);
      if ((on || off) && guitar_key(d[0])) track.end_note(d[0], tick);
      if (on && guitar_key(d[0])) {
        if (track.notes.size() >= kMaxNotesPerPart * kDifficulties)
          return r.fail("more than " + std::to_string(kMaxNotesPerPart * kDifficulties) +
                        " guitar notes in one track");
        track.sounding[static_cast<size_t>(d[0] - 60)] = track.notes.size();
        track.notes.push_back({tick, d[0]});
      }
    }
  }
  return r.why.empty() ? r.fail("a track without its end-of-track event") : false;
}

bool names_other_part(const std::string& name) {
  const std::string n = upper_trimmed(name);
  for (std::string_view g : kGuitarNames) {
    if (n == g) return false;
  }
  for (std::string_view p : kOtherParts) {
    if (n.compare(0, p.size(), p) == 0) return true;
  }
  return false;
}

const Track* guitar_track(const std::vector<Track>& tracks) {
  for (std::string_view g : kGuitarNames) {
    for (const Track& t : tracks) {
      if (t.named && upper_trimmed(t.name) == g) return &t;
    }
  }
  for (const Track& t : tracks) {
    if (!t.notes.empty() && !names_other_part(t.name)) return &t;
  }
  return nullptr;
}

std::optional<SongChart> refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<SongChart> read_midi_chart(std::span<const uint8_t> b, std::string* why) {
  if (b.size() > kMaxChartBytes) return refuse(why, "larger than 8 MiB");
  if (b.size() < 14 || be(b, 0, 4) != 0x4d546864) return refuse(why, "not a MIDI file");
  const uint32_t header_len = be(b, 4, 4);
  if (header_len < 6 || header_len > b.size() - 8) return refuse(why, "a broken MIDI header");
  const uint32_t format = be(b, 8, 2);
  const uint32_t track_count = be(b, 10, 2);
  const uint32_t division = be(b, 12, 2);
  if (format > 1)
    return refuse(why, "MIDI format " + std::to_string(format) + " (only 0 and 1 play)");
  if (format == 0 && track_count != 1)
    return refuse(why, "a MIDI file of format 0 with other than one track");

  Tempo tempo;
  if (division & 0x8000) {
    // SMPTE timing: frames per second (as a negative byte) times ticks per frame.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int per_frame = static_cast<int>(division & 0xff);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || per_frame == 0)
      return refuse(why, "a broken SMPTE time division");
    tempo.map = TempoMap::fixed_rate((fps == 29 ? 29.97 : fps) * per_frame);
  } else {
    if (division == 0) return refuse(why, "resolution 0 ticks per beat");
    tempo.map = TempoMap(division);
  }

  std::vector<Track> tracks;
  size_t pos = 8 + header_len;
  while (tracks.size() < track_count) {
    if (b.size() - pos < 8) {
      return refuse(why, "the file ends before track " + std::to_string(tracks.size() + 1) +
                             " of " + std::to_string(track_count));
    }
    const uint32_t type = be(b, pos, 4);
    const uint32_t len = be(b, pos + 4, 4);
    pos += 8;
    if (len > b.size() - pos) return refuse(why, "a chunk runs past the end of the file");
    if (type == 0x4d54726b) {  // "MTrk"; chunks of other types are skipped
      TrackReader r(b, pos, pos + len);
      tracks.emplace_back();
      if (!read_track(r, tracks.back(), tempo))
        return refuse(why, "track " + std::to_string(tracks.size()) + ": " + r.why);
    }
    pos += len;
  }

  const Track* guitar = guitar_track(tracks);
  if (!guitar || guitar->notes.empty()) return refuse(why, "no guitar notes");
  SongChart chart;
  for (const NoteOn& n : guitar->notes) {
    const int d = n.key >= 96 ? 3 : n.key >= 84 ? 2 : n.key >= 72 ? 1 : 0;
    const FretNote note = tempo.map.note(n.tick, n.key - 60 - 12 * d, n.length);
    if (note.seconds > kMaxChartSeconds)
      return refuse(why, "a note later than one hour into the song");
    auto& part = chart.parts[static_cast<size_t>(d)];
    if (part.size() >= kMaxNotesPerPart) {
      return refuse(why,
                    "more than " + std::to_string(kMaxNotesPerPart) + " notes in one difficulty");
    }
    part.push_back(note);
  }
  for (auto& part : chart.parts) {
    std::stable_sort(part.begin(), part.end(),
                     [](const FretNote& a, const FretNote& c) { return a.seconds < c.seconds; });
  }
  return chart;
}

}  // namespace tf

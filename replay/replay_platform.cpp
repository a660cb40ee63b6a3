/*
 * Puts a recording between a running game and the platform under it. The caller hands over one
 * frame with set_frame(); next_frame() then gives its duration and leaves it waiting, and
 * poll_input() gives its input and uses it up, so the game has to call them in that order. Sound,
 * settings reads and pacing pass on to the base platform when there is one, while whether a sound
 * is playing is answered from state kept here.
 */
#include "replay/replay_platform.hpp"

#include <algorithm>

#include "core/sounds.hpp"

namespace tf {

ReplayAudio::ReplayAudio(Audio* inner, int64_t recorded_lead_us, int64_t wait_us)
    : inner_(inner), lead_us_(recorded_lead_us), wait_us_(std::max<int64_t>(0, wait_us)) {}

void ReplayAudio::register_sound(int id, const std::string& file) {
  if (inner_) inner_->register_sound(id, file);
}

void ReplayAudio::play(int id, int priority) {
  started_.insert(id);
  if (!inner_) return;
  inner_->play(id, priority);
  // The clicks are no part of the song: they sound at once.
  if (wait_us_ > 0 && id != kSndPlay && id != kSndNext) inner_->delay_start(id, wait_us_);
}

// A play starts its recordings from their beginnings; only the song pages' preview starts later.
void ReplayAudio::play_from(int id, int priority, int64_t from_us) {
  started_.insert(id);
  if (inner_) inner_->play_from(id, priority, from_us);
}

// Answered from the ids started and not stopped, not from the mixer, so the game hears the same
// with or without a device. A pause changes nothing here; after end_song() the answer is false for
// every id.
bool ReplayAudio::is_playing(int id) const {
  return !song_ended_ && started_.count(id) > 0;
}

void ReplayAudio::set_gain(int id, double gain) {
  if (inner_) inner_->set_gain(id, gain);
}

void ReplayAudio::pause(int id) {
  if (inner_) inner_->pause(id);
}

void ReplayAudio::resume_all() {
  if (inner_) inner_->resume_all();
}

void ReplayAudio::stop(int id) {
  started_.erase(id);
  if (inner_) inner_->stop(id);
}

void ReplayAudio::stop_all() {
  started_.clear();
  if (inner_) inner_->stop_all();
}

void ReplayAudio::advance(int64_t us) {
  if (inner_) inner_->advance(us);
}

void ReplayAudio::end_frame() {
  if (inner_) inner_->end_frame();
}

void ReplayAudio::delay_start(int id, int64_t us) {
  if (inner_) inner_->delay_start(id, us);
}

void ReadOnlyIni::open(std::string_view name) {
  open_ = true;
  if (inner_) inner_->open(name);
}

double ReadOnlyIni::read_real(std::string_view section, std::string_view key, double def) {
  return inner_ && open_ ? inner_->read_real(section, key, def) : def;
}

std::string ReadOnlyIni::read_text(std::string_view section, std::string_view key,
                                   std::string_view def) {
  return inner_ && open_ ? inner_->read_text(section, key, def) : std::string(def);
}

void ReadOnlyIni::close() {
  // Nothing was written through this store, so the close writes nothing either.
  if (inner_ && open_) inner_->close();
  open_ = false;
}

std::vector<IniEntry> ReadOnlyIni::peek(std::string_view name) {
  return inner_ ? inner_->peek(name) : std::vector<IniEntry>{};
}

ReplayPlatform::ReplayPlatform(Platform* base, int64_t recorded_lead_us, int64_t wait_us)
    : base_(base),
      audio_(base ? &base->audio() : nullptr, recorded_lead_us, wait_us),
      ini_(base ? &base->ini() : nullptr) {}

// The base is asked for a rate made from the recorded duration, 20000 us giving 50 fps, and its
// own answer is dropped, as the game must advance by the recorded time. The floor of 1 us keeps a
// zero duration from dividing by zero.
int64_t ReplayPlatform::next_frame(double fps) {
  if (!have_frame_) return base_ ? base_->next_frame(fps) : static_cast<int64_t>(1e6 / fps);
  // The watching platform keeps the recorded frame's pace, so the picture keeps to the music.
  if (base_) base_->next_frame(1e6 / static_cast<double>(std::max<int64_t>(1, frame_us_)));
  return frame_us_;
}

// Of the live input only a quit request and the back key are looked at, and both stay set once
// seen. A quit goes ahead of the recorded input; with no frame waiting the game gets empty input.
InputFrame ReplayPlatform::poll_input() {
  if (base_) {
    const InputFrame live = base_->poll_input();
    closed_ = closed_ || live.quit_requested;
    left_ = left_ || std::find(live.keys.begin(), live.keys.end(), kKeyBack) != live.keys.end();
  }
  if (closed_) {
    InputFrame quit;
    quit.quit_requested = true;
    return quit;
  }
  if (!have_frame_) return {};
  have_frame_ = false;
  return std::move(input_);
}

void ReplayPlatform::set_double_tap_is_right_click(bool on) {
  if (base_) base_->set_double_tap_is_right_click(on);
}

bool ReplayPlatform::sounds_ready(std::span<const int> ids) {
  return base_ ? base_->sounds_ready(ids) : true;
}

}  // namespace tf

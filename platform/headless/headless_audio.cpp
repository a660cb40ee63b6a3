/*
 * Keeps a list of playing instances whose positions move only when advance() is called. Files are
 * registered by id, and their lengths are looked up on first need and cached; that length decides
 * whether a start is accepted and when an instance is dropped. Instances are appended in order of
 * starting, and fresh_from_ marks the first one started since the last advance(), which is how
 * delay_start() finds its targets.
 */
#include "platform/headless/headless_audio.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/common/ogg_length.hpp"
#include "platform/content_faults.hpp"

namespace tf {

void HeadlessAudio::register_sound(int id, const std::string& file) {
  // Another file behind the id (the preview of another song) has a length of its own.
  auto [it, added] = files_.emplace(id, file);
  if (!added && it->second != file) {
    it->second = file;
    length_us_.erase(id);
  }
}

int64_t HeadlessAudio::length_us(int id) const {
  // A length given beforehand (tests) wins over the file's, which is read once, when first needed.
  auto it = length_us_.find(id);
  if (it != length_us_.end()) return it->second;
  auto f = files_.find(id);
  const int64_t us = f == files_.end() ? 0 : ogg_vorbis_length_us(f->second);
  if (f != files_.end() && us <= 0) {
    std::error_code ec;
    report_content_fault(f->second, std::filesystem::exists(f->second, ec)
                                        ? "not an OGG Vorbis recording: no length in it"
                                        : "missing");
  }
  // A length of 0 is cached too, so a missing or unreadable file is reported once and not at every
  // call.
  length_us_[id] = us;
  return us;
}

void HeadlessAudio::play(int id, int priority) {
  play_from(id, priority, 0);
}

void HeadlessAudio::play_from(int id, int priority, int64_t from_us) {
  // A recording of no length (missing or unreadable) has ended as soon as it starts.
  if (length_us(id) <= std::max<int64_t>(0, from_us)) return;
  instances_.push_back({id, priority, std::max<int64_t>(0, from_us), 1.0, false});
}

bool HeadlessAudio::is_playing(int id) const {
  return find(id) != nullptr;
}

// The same id can be in the list several times; this gives the earliest started. Paused and
// delayed instances count as well.
const HeadlessAudio::Instance* HeadlessAudio::find(int id) const {
  for (const auto& i : instances_) {
    if (i.id == id) return &i;
  }
  return nullptr;
}

void HeadlessAudio::set_gain(int id, double gain) {
  for (auto& i : instances_) {
    if (i.id == id) i.gain = gain;
  }
}

void HeadlessAudio::pause(int id) {
  for (auto& i : instances_) {
    if (i.id == id) i.paused = true;
  }
}

void HeadlessAudio::resume_all() {
  for (auto& i : instances_) i.paused = false;
}

void HeadlessAudio::stop(int id) {
  // Runs backwards so that an erase shifts only entries already visited. Erasing below fresh_from_
  // moves the mark down with the entries: with fresh_from_ 2, erasing index 0 makes it 1.
  for (size_t k = instances_.size(); k-- > 0;) {
    if (instances_[k].id != id) continue;
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < fresh_from_) --fresh_from_;
  }
}

void HeadlessAudio::stop_all() {
  instances_.clear();
  fresh_from_ = 0;
}

void HeadlessAudio::delay_start(int id, int64_t us) {
  if (us <= 0) return;
  for (size_t k = fresh_from_; k < instances_.size(); ++k) {
    // Started at 0 and delayed by 20000, an instance stands at -3333 after an advance of 16667 and
    // at 13334 after the next.
    if (instances_[k].id == id) instances_[k].pos_us -= us;
  }
}

void HeadlessAudio::advance(int64_t us) {
  for (auto& i : instances_) {
    if (!i.paused) i.pos_us += us;
  }
  std::erase_if(instances_, [&](const Instance& i) { return i.pos_us >= length_us(i.id); });
  fresh_from_ = instances_.size();
}

}  // namespace tf

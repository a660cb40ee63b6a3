// Sound in the browser: one Web Audio context fed by our mixer (audio.js). On a secure page an
// AudioWorklet plays from a ring of blocks rendered ahead on the page's thread; elsewhere (plain
// http from a computer on the phone's network) a ScriptProcessorNode asks for each block as it is
// due.
//
// Browsers keep a new context suspended until the page has been touched or clicked; the page
// resumes it then, and the game starts once it runs (or without sound when none can be had).
#pragma once

#include <memory>
#include <vector>

#include "platform/common/mixer.hpp"

namespace tf {

class WebAudioOutput {
 public:
  // Opens the context (suspended if the browser wants a gesture first). buffer_frames: frames per
  // block the page asks for, a power of two from 256 to 16384.
  explicit WebAudioOutput(int buffer_frames);
  ~WebAudioOutput();
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  Mixer& mixer() { return *mixer_; }
  bool has_context() const { return has_context_; }
  bool running() const;
  // The page was hidden or shown again: no sound plays in between. A suspend waits delay_ms
  // first (for a pause to be heard), unless the resume comes before.
  void suspend(double delay_ms = 0);
  void resume();
  // No sound can be had: the mixer keeps time by the game's frames instead, so recordings still
  // end at their length.
  void play_silently();
  // Once the context runs: the mixer schedules each frame's sound by what the context reports of
  // its latency, so it is heard a fixed time after the frame began.
  void schedule();
  // The game has ended: the context is closed for good.
  void close();
  // Tops the worklet's ring up (it asks by itself too, each time it has played a little).
  void feed();

  bool uses_worklet() const;
  // Whether the page knows when its blocks are heard well enough for a song to start by: at once
  // on the worklet's path; on the older node's after a second of its events (the first ones,
  // handled late by a page still busy starting, say too little). Always without sound.
  bool settled() const;
  // Blocks the sound card found short since the start: the page did not keep up.
  int underruns() const;
  // Frames rendered ahead of what has been played (the worklet's ring).
  int queued_frames() const;

  // Called by the page's audio node: the next `frames` stereo frames, interleaved, which will be
  // heard from heard_ms on (performance.now()'s clock; NaN while that is not known yet).
  const float* render(int frames, double heard_ms);

 private:
  std::unique_ptr<Mixer> mixer_;
  std::vector<float> block_;
  bool has_context_ = false;
  bool silent_ = false;
};

}  // namespace tf

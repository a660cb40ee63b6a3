#include "platform/web/web_audio.hpp"

#include <emscripten.h>

namespace {

// Module.tfAudioOpen and the rest are in audio.js; they give the context's sample rate, or 0
// without Web Audio.
// clang-format off
EM_JS(int, tf_audio_open, (void* output, int buffer_frames), {
  return Module.tfAudioOpen(output, buffer_frames);
});
// clang-format on

// How long before it is heard the page renders a block, in microseconds, and how many frames it
// renders at a time, on the path the sound takes (audio.js).
// clang-format off
EM_JS(double, tf_audio_latency_us, (), {
  return Module.tfAudio ? Module.tfAudio.latencyUs() : 0;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_request_frames, (), {
  return Module.tfAudio ? Module.tfAudio.requestFrames() : 0;
});
// clang-format on

// clang-format off
EM_JS(void, tf_audio_feed, (), {
  if (Module.tfAudio) Module.tfAudio.feed();
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_underruns, (), {
  return Module.tfAudio ? Module.tfAudio.underruns : 0;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_queued, (), {
  return Module.tfAudio ? Module.tfAudio.queued : 0;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_uses_worklet, (), {
  return Module.tfAudio && Module.tfAudio.path === 'worklet' ? 1 : 0;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_settled, (), {
  return Module.tfAudio && Module.tfAudio.settled ? 1 : 0;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_running, (), {
  return Module.tfAudio && Module.tfAudio.ctx.state === 'running' ? 1 : 0;
});
// clang-format on

// After delay_ms (the time a pause just made takes to be heard), or at once; called off by a
// resume before then.
// clang-format off
EM_JS(void, tf_audio_suspend, (double delay_ms), {
  var a = Module.tfAudio;
  if (!a) return;
  clearTimeout(a.suspendTimer);
  var go = function() {
    a.suspendTimer = 0;
    if (a.ctx.state === 'running') a.ctx.suspend();
  };
  if (delay_ms > 0) {
    a.suspendTimer = setTimeout(go, delay_ms);
  } else {
    go();
  }
});
// clang-format on

// A context the browser interrupted (a phone call, on iOS) comes back as a suspended one does.
// clang-format off
EM_JS(void, tf_audio_resume, (), {
  var a = Module.tfAudio;
  if (!a) return;
  clearTimeout(a.suspendTimer);
  a.suspendTimer = 0;
  if (a.ctx.state === 'suspended' || a.ctx.state === 'interrupted') {
    a.ctx.resume().catch(function() {});
  }
});
// clang-format on

// clang-format off
EM_JS(void, tf_audio_close, (), {
  Module.tfAudioClose();
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const float* tf_web_audio_render(void* output, int frames,
                                                                 double heard_ms) {
  return static_cast<tf::WebAudioOutput*>(output)->render(frames, heard_ms);
}

namespace tf {

WebAudioOutput::WebAudioOutput(int buffer_frames) {
  const int rate = tf_audio_open(this, buffer_frames);
  has_context_ = rate > 0;
  // Each block's report comes from where the context puts it in its own time, exact: the latest
  // one is the best.
  mixer_ = std::make_unique<Mixer>(has_context_ ? rate : 48000, 1);
}

WebAudioOutput::~WebAudioOutput() {
  close();
}

bool WebAudioOutput::running() const {
  return has_context_ && tf_audio_running();
}

void WebAudioOutput::suspend(double delay_ms) {
  if (has_context_ && !silent_) tf_audio_suspend(delay_ms);
}

void WebAudioOutput::resume() {
  if (has_context_ && !silent_) tf_audio_resume();
}

void WebAudioOutput::schedule() {
  if (!has_context_ || silent_) return;
  mixer_->schedule(tf_audio_latency_us(), tf_audio_request_frames());
}

void WebAudioOutput::play_silently() {
  if (silent_) return;
  silent_ = true;
  close();
  mixer_->set_driven_by_advance(true);
}

void WebAudioOutput::feed() {
  if (has_context_) tf_audio_feed();
}

bool WebAudioOutput::settled() const {
  return !has_context_ || silent_ || !running() || tf_audio_settled();
}

bool WebAudioOutput::uses_worklet() const {
  return has_context_ && tf_audio_uses_worklet();
}

int WebAudioOutput::underruns() const {
  return tf_audio_underruns();
}

int WebAudioOutput::queued_frames() const {
  return has_context_ ? tf_audio_queued() : 0;
}

void WebAudioOutput::close() {
  if (!has_context_) return;
  has_context_ = false;
  tf_audio_close();
}

const float* WebAudioOutput::render(int frames, double heard_ms) {
  block_.resize(static_cast<size_t>(frames) * 2);
  mixer_->render(block_.data(), frames, heard_ms * 1000);
  return block_.data();
}

}  // namespace tf

#include "platform/web/web_audio.hpp"

#include <emscripten.h>

namespace {

// Creates Module.tfAudio = {ctx, node}; gives the context's sample rate, or 0 without Web Audio.
// clang-format off
EM_JS(int, tf_audio_open, (void* output, int buffer_frames), {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  var ctx;
  try {
    ctx = new AC({latencyHint: 'interactive'});
  } catch (e) {
    return 0;
  }
  var node = ctx.createScriptProcessor(buffer_frames, 0, 2);
  // Where each block went in the context's own time, for the browser test to tell when a sample
  // was heard by the context's getOutputTimestamp(), whatever this code believes.
  var blocks = [];
  var rendered = 0;
  node.onaudioprocess = function(e) {
    var left = e.outputBuffer.getChannelData(0);
    var right = e.outputBuffer.getChannelData(1);
    var n = left.length;
    // When this block will be heard, on the clock of performance.now() and the display callbacks:
    // it leaves the node at playbackTime, which the output's timestamp maps to the moment it is
    // heard (its baseLatency and outputLatency included). The first blocks come before the first
    // timestamp, and say nothing; a browser without timestamps gets playbackTime against
    // currentTime plus those two latencies (less exact: currentTime trails at first).
    var heard = NaN;
    var ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    if (ts && ts.performanceTime > 0 && e.playbackTime > 0) {
      heard = ts.performanceTime + (e.playbackTime - ts.contextTime) * 1000;
    } else if (!ts || blocks.length >= 8) {
      var ahead = e.playbackTime > 0 ? e.playbackTime - ctx.currentTime : n / ctx.sampleRate;
      ahead += (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
      heard = performance.now() + ahead * 1000;
    }
    var at = Module._tf_web_audio_render(output, n, heard) >> 2;
    blocks.push([rendered, e.playbackTime]);
    if (blocks.length > 4096) blocks.shift();
    rendered += n;
    var heap = HEAPF32;
    for (var i = 0; i < n; ++i) {
      left[i] = heap[at + 2 * i];
      right[i] = heap[at + 2 * i + 1];
    }
  };
  node.connect(ctx.destination);
  // When output sample n was (or will be) heard, in performance.now() time; null if unknown.
  var heardAt = function(n) {
    var ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    for (var k = blocks.length - 1; k >= 0; --k) {
      if (blocks[k][0] <= n) {
        if (!ts || !(blocks[k][1] > 0)) return null;
        var t = blocks[k][1] + (n - blocks[k][0]) / ctx.sampleRate;
        return ts.performanceTime + (t - ts.contextTime) * 1000;
      }
    }
    return null;
  };
  Module.tfAudio = {ctx: ctx, node: node, heardAt: heardAt};
  return ctx.sampleRate | 0;
});
// clang-format on

// The latency the context reports: its own (baseLatency) and the output's (outputLatency), in
// microseconds. Not every browser knows the output's, and one that does may say 0 until the
// output has run a while; then a common one stands in, so that the lead is long enough.
// clang-format off
EM_JS(double, tf_audio_context_latency_us, (), {
  if (!Module.tfAudio) return 0;
  var ctx = Module.tfAudio.ctx;
  var output = ctx.outputLatency > 0 ? ctx.outputLatency : 0.04;
  return ((ctx.baseLatency || 0) + output) * 1e6;
});
// clang-format on

// clang-format off
EM_JS(int, tf_audio_running, (), {
  return Module.tfAudio && Module.tfAudio.ctx.state === 'running' ? 1 : 0;
});
// clang-format on

// clang-format off
EM_JS(void, tf_audio_suspend, (), {
  if (Module.tfAudio && Module.tfAudio.ctx.state === 'running') Module.tfAudio.ctx.suspend();
});
// clang-format on

// clang-format off
EM_JS(void, tf_audio_resume, (), {
  if (Module.tfAudio && Module.tfAudio.ctx.state === 'suspended') {
    Module.tfAudio.ctx.resume().catch(function() {});
  }
});
// clang-format on

// clang-format off
EM_JS(void, tf_audio_close, (), {
  if (Module.tfAudio) {
    Module.tfAudio.node.onaudioprocess = null;
    Module.tfAudio.node.disconnect();
    Module.tfAudio.ctx.close().catch(function() {});
  }
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const float* tf_web_audio_render(void* output, int frames,
                                                                 double heard_ms) {
  return static_cast<tf::WebAudioOutput*>(output)->render(frames, heard_ms);
}

namespace tf {

WebAudioOutput::WebAudioOutput(int buffer_frames) : buffer_frames_(buffer_frames) {
  const int rate = tf_audio_open(this, buffer_frames);
  has_context_ = rate > 0;
  // Each block's report comes from its playbackTime, exact in the context's time: the latest
  // one is the best.
  mixer_ = std::make_unique<Mixer>(has_context_ ? rate : 48000, 1);
}

WebAudioOutput::~WebAudioOutput() {
  close();
}

bool WebAudioOutput::running() const {
  return has_context_ && tf_audio_running();
}

void WebAudioOutput::suspend() {
  if (has_context_ && !silent_) tf_audio_suspend();
}

void WebAudioOutput::resume() {
  if (has_context_ && !silent_) tf_audio_resume();
}

void WebAudioOutput::schedule() {
  if (!has_context_ || silent_) return;
  // A block is asked for one block before it leaves the node (the node plays the one before
  // meanwhile), then comes the context's latency.
  const double block_us = buffer_frames_ * 1e6 / mixer_->sample_rate();
  mixer_->schedule(block_us + tf_audio_context_latency_us(), buffer_frames_);
}

void WebAudioOutput::play_silently() {
  if (silent_) return;
  silent_ = true;
  close();
  mixer_->set_driven_by_advance(true);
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

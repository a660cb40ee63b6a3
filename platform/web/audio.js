// Sound out of the page: one Web Audio context fed by our mixer (Module._tf_web_audio_render).
//
// Where the page is a secure context (https, or localhost) an AudioWorklet plays the sound on the
// browser's audio thread from a ring of blocks that the page renders ahead and posts over; the
// page tops the ring up on every display frame and whenever the worklet says how far it has got,
// so a page busy for a moment (a long frame, a collection) does not starve the sound as long as
// the blocks ahead last. Elsewhere (plain http on a LAN) only the ScriptProcessorNode is on offer:
// it asks the page for each block as it is due, on the page's own thread.
//
// Module.tfAudio: {ctx, path ('worklet', 'script', or 'opening' until the worklet is in),
// underruns (blocks the output found short), queued (frames rendered but not yet played)}.
Module.tfAudioOpen = function(output, blockFrames) {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  var ctx;
  try {
    ctx = new AC({latencyHint: 'interactive'});
  } catch (e) {
    return 0;
  }
  var audio = {ctx: ctx, path: 'opening', underruns: 0, queued: 0, node: null, feed: function() {}};
  Module.tfAudio = audio;

  function render(frames) {
    return Module._tf_web_audio_render(output, frames) >> 2;
  }

  function scriptProcessor() {
    var node = ctx.createScriptProcessor(blockFrames, 0, 2);
    node.onaudioprocess = function(e) {
      // A block asked for after its time has come plays late: the page was busy.
      if (e.playbackTime < ctx.currentTime) audio.underruns++;
      var left = e.outputBuffer.getChannelData(0);
      var right = e.outputBuffer.getChannelData(1);
      var n = left.length;
      var at = render(n);
      var heap = HEAPF32;
      for (var i = 0; i < n; ++i) {
        left[i] = heap[at + 2 * i];
        right[i] = heap[at + 2 * i + 1];
      }
    };
    node.connect(ctx.destination);
    audio.node = node;
    audio.path = 'script';
  }

  // The worklet's side, sent to the audio thread as source text. Its ring is addressed by the
  // frame's place in the stream: the page's blocks go to where the stream has got to, and the
  // output takes one frame per frame of the device's time, whether the ring has it or not. A
  // block that comes too late is dropped rather than played late, so the sound keeps to the
  // device's clock (and to the picture) through a moment the page could not keep up.
  function feedProcessor() {
    class TrifretFeed extends AudioWorkletProcessor {
      constructor(options) {
        super();
        var o = options.processorOptions;
        this.cap = o.capacity;
        this.left = new Float32Array(this.cap);
        this.right = new Float32Array(this.cap);
        this.written = 0;  // frames of the stream received, ever
        this.read = 0;     // frames of the device's time played, ever
        this.underruns = 0;
        this.reportEvery = o.reportEvery;
        this.sinceReport = 0;
        this.closed = false;
        var self = this;
        this.port.onmessage = function(e) {
          if (e.data === 'close') {
            self.closed = true;
            return;
          }
          var block = e.data, n = block.length >> 1;
          for (var i = Math.max(0, self.read - self.written); i < n; ++i) {
            var at = (self.written + i) % self.cap;
            self.left[at] = block[2 * i];
            self.right[at] = block[2 * i + 1];
          }
          self.written += n;
        };
      }
      process(inputs, outputs) {
        if (this.closed) return false;
        var out = outputs[0], left = out[0], right = out[1] || out[0], n = left.length;
        var have = Math.max(0, Math.min(n, this.written - this.read));
        for (var i = 0; i < have; ++i) {
          var at = (this.read + i) % this.cap;
          left[i] = this.left[at];
          right[i] = this.right[at];
        }
        // Silence before the first block is the start, not a starved ring.
        if (have < n && this.written > 0) this.underruns++;
        this.sinceReport += n;
        if (this.sinceReport >= this.reportEvery) {
          this.sinceReport = 0;
          // Frame `read` of the stream goes out at the context's time `currentTime`.
          this.port.postMessage({read: this.read, time: currentTime, underruns: this.underruns});
        }
        this.read += n;
        return true;
      }
    }
    registerProcessor('trifret-feed', TrifretFeed);
  }

  function worklet() {
    var source = '(' + feedProcessor.toString() + ')();';
    var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    // Kept ahead of the output: four blocks, rendered in pieces of 512 frames. The ring itself is
    // much larger: the worklet's reports can come late to a busy page, which then goes by the
    // context's clock, and it must never write over what is still to be played.
    var ahead = 4 * blockFrames, piece = 512, cap = 16384 + ahead;
    var written = 0, read = 0, offset = -Infinity, rate = ctx.sampleRate;  // offset: frame - time
    return ctx.audioWorklet.addModule(url).then(function() {
      URL.revokeObjectURL(url);
      if (audio.path === 'closed') return;
      var node = new AudioWorkletNode(ctx, 'trifret-feed', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: {capacity: cap, reportEvery: 512},
      });
      // Where the output is now: the last report, or later by the context's clock, which moves
      // with the output's frames (the report tells which frame goes out at which time).
      function played() {
        return Math.max(read, Math.floor(ctx.currentTime * rate + offset));
      }
      audio.feed = function() {
        if (audio.path !== 'worklet') return;
        while (written - played() < ahead && written + piece - read <= cap) {
          var at = render(piece);
          var block = HEAPF32.slice(at, at + 2 * piece);
          node.port.postMessage(block, [block.buffer]);
          written += piece;
        }
        audio.queued = Math.max(0, written - played());
      };
      node.port.onmessage = function(e) {
        read = e.data.read;
        offset = e.data.read - e.data.time * rate;
        audio.underruns = e.data.underruns;
        audio.feed();
      };
      node.connect(ctx.destination);
      audio.node = node;
      audio.path = 'worklet';
      audio.feed();
    });
  }

  if (window.isSecureContext && ctx.audioWorklet && typeof AudioWorkletNode === 'function') {
    worklet().catch(function(e) {
      console.warn('trifret: no audio worklet, the older audio node plays instead:', e);
      if (audio.path === 'opening') scriptProcessor();
    });
  } else {
    scriptProcessor();
  }
  return ctx.sampleRate | 0;
};

Module.tfAudioClose = function() {
  var audio = Module.tfAudio;
  if (!audio || audio.path === 'closed') return;
  if (audio.node) {
    if (audio.path === 'worklet') {
      audio.node.port.onmessage = null;
      audio.node.port.postMessage('close');
    } else {
      audio.node.onaudioprocess = null;
    }
    audio.node.disconnect();
  }
  audio.path = 'closed';
  audio.ctx.close().catch(function() {});
};

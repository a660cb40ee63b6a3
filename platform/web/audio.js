// Sound out of the page: one Web Audio context fed by our mixer (Module._tf_web_audio_render).
//
// Where the page is a secure context (https, or localhost) an AudioWorklet plays the sound on the
// browser's audio thread from a ring of blocks that the page renders ahead and posts over; the
// page tops the ring up on every display frame and whenever the worklet says how far it has got,
// so a page busy for a moment (a long frame, a collection) does not starve the sound as long as
// the blocks ahead last. Elsewhere (plain http on a LAN) only the ScriptProcessorNode is on offer:
// it asks the page for each block as it is due, on the page's own thread.
//
// Either way each block the mixer renders goes with the moment it will be heard (on the clock of
// performance.now() and the display callbacks, by the context's getOutputTimestamp(), its
// baseLatency and outputLatency included), so that a frame's sound can be placed a fixed time
// after the frame began.
//
// Module.tfAudio: {ctx, path ('worklet', 'script', or 'opening' until the worklet is in), settled
// (the page knows when its blocks are heard: a song start waits for it),
// underruns (blocks the output found short), queued (frames rendered but not yet played),
// heardAt(n) (when output sample n is heard, or null: for the browser test, whatever this code
// believes), latencyUs() and requestFrames() (how long before it is heard a block is rendered, and
// how many frames at a time)}.
Module.tfAudioOpen = function(output, blockFrames) {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  var ctx;
  try {
    ctx = new AC({latencyHint: 'interactive'});
  } catch (e) {
    return 0;
  }
  // settled: the page knows when its blocks are heard, well enough to start a song by.
  var audio = {
    ctx: ctx, path: 'opening', underruns: 0, queued: 0, node: null, settled: false,
    feed: function() {},
    heardAt: function() { return null; },
  };
  Module.tfAudio = audio;
  var rate = ctx.sampleRate;
  // Kept ahead of the worklet's output: four blocks, rendered in pieces of 512 frames.
  var ahead = 4 * blockFrames, piece = 512;

  function render(frames, heard) {
    return Module._tf_web_audio_render(output, frames, heard) >> 2;
  }

  // When something the context puts out at its own time t is heard, in performance.now() time;
  // null while the output says nothing yet.
  function heardOfContextTime(t) {
    var ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    if (!ts || !(ts.performanceTime > 0)) return null;
    return ts.performanceTime + (t - ts.contextTime) * 1000;
  }

  // The context's latency: its own (baseLatency) and the output's (outputLatency), in seconds. Not
  // every browser knows the output's, and one that does may say 0 until the output has run a
  // while; then a common one stands in, so that the lead is long enough.
  function contextLatency() {
    return (ctx.baseLatency || 0) + (ctx.outputLatency > 0 ? ctx.outputLatency : 0.04);
  }

  // The older node fills one block per audioprocess event, and each block is played in its own
  // slot, one after the other, whether its event came in time or not (a late one's slot plays
  // what was there). An event's playbackTime is the context's time when the event is handled
  // plus one block: right for an event handled at once, later by as much as it waited (a busy
  // page handles several at once, all with one time). The slots lie where the earliest of the
  // recent events says: block k goes out at origin + k blocks, origin the least of their
  // playbackTime less the frames before them.
  function scriptProcessor() {
    var node = ctx.createScriptProcessor(blockFrames, 0, 2);
    var rendered = 0;
    var recent = [], origin = Infinity;  // the context's time of stream frame 0
    var kWindow = 256;                   // events (about six seconds of 1024-frame blocks)
    var kSettle = Math.ceil(rate / blockFrames);  // a second's worth
    node.onaudioprocess = function(e) {
      var left = e.outputBuffer.getChannelData(0);
      var right = e.outputBuffer.getChannelData(1);
      var n = left.length;
      if (e.playbackTime > 0) {
        recent.push(e.playbackTime - rendered / rate);
        if (recent.length > kWindow) recent.shift();
        origin = Math.min.apply(null, recent);
        // Enough events for one of them to have been handled at once, even on a busy page.
        if (recent.length >= kSettle) audio.settled = true;
      }
      var slot = origin + rendered / rate;
      // Handled after its slot had begun: the page was busy, and the block plays late or not.
      if (slot < ctx.currentTime) audio.underruns++;
      // When the slot is heard; before the first timestamp, by the context's own latency.
      var heard = NaN;
      if (isFinite(slot)) {
        var h = heardOfContextTime(slot);
        heard = h !== null ? h : performance.now() + (slot - ctx.currentTime + contextLatency()) * 1000;
      }
      var at = render(n, heard);
      rendered += n;
      var heap = HEAPF32;
      for (var i = 0; i < n; ++i) {
        left[i] = heap[at + 2 * i];
        right[i] = heap[at + 2 * i + 1];
      }
    };
    node.connect(ctx.destination);
    audio.heardAt = function(k) {
      return isFinite(origin) ? heardOfContextTime(origin + k / rate) : null;
    };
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
    // The ring itself is much larger than what is kept ahead: the worklet's reports can come late
    // to a busy page, which then goes by the context's clock, and it must never write over what is
    // still to be played.
    var cap = 16384 + ahead;
    var written = 0, read = 0, offset = -Infinity;  // offset: frame - rate * time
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
      // Stream frame n goes out at the context's time (n - offset) / rate, and is heard when the
      // output plays that time.
      audio.heardAt = function(n) {
        return offset > -Infinity ? heardOfContextTime((n - offset) / rate) : null;
      };
      audio.feed = function() {
        if (audio.path !== 'worklet') return;
        while (written - played() < ahead && written + piece - read <= cap) {
          var heard = audio.heardAt(written);
          var at = render(piece, heard === null ? NaN : heard);
          var block = HEAPF32.slice(at, at + 2 * piece);
          node.port.postMessage(block, [block.buffer]);
          written += piece;
        }
        audio.queued = Math.max(0, written - played());
      };
      node.port.onmessage = function(e) {
        read = e.data.read;
        offset = e.data.read - e.data.time * rate;
        audio.settled = true;  // each report is exact
        audio.underruns = e.data.underruns;
        audio.feed();
      };
      node.connect(ctx.destination);
      audio.node = node;
      audio.path = 'worklet';
      audio.feed();
    });
  }

  var useWorklet =
      window.isSecureContext && ctx.audioWorklet && typeof AudioWorkletNode === 'function';
  // A block is rendered this long before it is heard: on the worklet's path the blocks kept ahead,
  // on the older node's one block (it plays the one before meanwhile); then the context's latency.
  // While the worklet is still being opened, its figures stand.
  audio.latencyUs = function() {
    var frames = audio.path === 'script' ? blockFrames : ahead;
    return (frames / rate + contextLatency()) * 1e6;
  };
  audio.requestFrames = function() {
    return audio.path === 'script' ? blockFrames : piece;
  };
  if (useWorklet) {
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

// The page's audio device: an AudioWorklet that plays the chip's samples at the chip's own
// rate (the browser resamples to the output's). Like SDL's device it asks the machine for a
// block of 1,024 samples whenever its queue runs low, and the machine's audio feed answers with
// the block played a steady latency behind; it never waits for more than it holds.
'use strict';

const block_samples = 1024;
// Ask for the next block once fewer than this many are queued or asked for: enough for the
// page's main thread to answer (10 ms), and the queue holds a block on average (20 ms).
const low_water = 512;

class QuarnChip extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;   // into queue[0]
    this.queued = 0;   // samples held
    this.asked = 0;    // samples asked for and not yet come
    this.silent = 0;   // samples played as silence for want of any
    this.port.onmessage = (event) => {
      const samples = event.data;
      this.queue.push(samples);
      this.queued += samples.length;
      this.asked = Math.max(0, this.asked - samples.length);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.queue.length > 0) {
      const samples = this.queue[0];
      const n = Math.min(out.length - i, samples.length - this.offset);
      for (let k = 0; k < n; ++k) out[i + k] = samples[this.offset + k] / 32768;
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === samples.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      this.silent += out.length - i;
    }
    while (this.queued + this.asked < low_water) {
      this.port.postMessage({queued: this.queued, silent: this.silent});
      this.asked += block_samples;
    }
    return true;
  }
}

registerProcessor('quarn-chip', QuarnChip);

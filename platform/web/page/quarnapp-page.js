// The page around the program: the canvas and its scale, the sound device, the keys, the
// downloads, and a new module for every run. The machine (quarnapp.js and .wasm) runs on this
// thread; it calls in to sleep, to say a frame waits and to say it ended, and this script
// calls it only while it sleeps.
'use strict';
(() => {
  const chip_rate = 49716;  // the chip's samples a second (crystal / 288)
  const block_samples = 1024;
  const picture_width = 720, picture_height = 400, monitor_height = 540;

  const canvas = document.getElementById('screen');
  const drawing = canvas.getContext('2d', {alpha: false});
  const picture = document.getElementById('picture');
  const keys = document.getElementById('keys');
  const notice = document.getElementById('notice');
  const bar = document.getElementById('bar');
  const monitor = document.getElementById('monitor');
  const again = document.getElementById('again');
  const downloads = document.getElementById('downloads');
  const messages = document.getElementById('messages');
  const esc = document.getElementById('esc');
  const params = new URLSearchParams(location.search);

  // What the tests and the benchmark read (window.quarnPage).
  const figures = {
    started: false, ended: false, runs: 0, drawn: 0, sleeps: 0, soundKind: 'none', soundState: 'none',
    blocks: 0, latencyBlocks: 0, latencySum: 0, latencyMin: Infinity, latencyMax: 0, workletSilent: 0,
    downloads: [],
  };
  // For the tests: every frame drawn as it comes rather than the newest at an animation frame.
  const draw_every_frame = params.has('draw-every-frame');
  const record_samples = Math.floor(Number(params.get('record-samples') || 0) * chip_rate);
  const recording = [];
  let recorded = 0;

  // ---- The picture ----

  // The largest whole scale in the device's own dots; the 4:3 shape is the largest 4:3
  // rectangle, as a monitor of the time stretched the 400 lines. Outside full screen the
  // controls and the lines below the picture keep their room in the window.
  const below_picture = [bar, messages, document.getElementById('help'), document.getElementById('sound')];
  function layout() {
    const full = document.fullscreenElement === picture;
    const ratio = window.devicePixelRatio || 1;
    const width = full ? window.innerWidth : document.documentElement.clientWidth;
    const below = below_picture.reduce((sum, element) => sum + (element.hidden ? 0 : element.offsetHeight + 4), 0);
    const height = full ? window.innerHeight : window.innerHeight - below;
    const shape_height = monitor.checked ? monitor_height : picture_height;
    let scale = Math.min(width * ratio / picture_width, height * ratio / shape_height);
    if (!monitor.checked && scale >= 1) scale = Math.floor(scale);
    canvas.style.width = `${picture_width * scale / ratio}px`;
    canvas.style.height = `${shape_height * scale / ratio}px`;
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  monitor.addEventListener('change', () => {
    localStorage.setItem('quarnapp-monitor', monitor.checked ? '1' : '');
    layout();
    keys.focus();
  });
  monitor.checked = localStorage.getItem('quarnapp-monitor') === '1';

  function toggle_fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (picture.requestFullscreen) picture.requestFullscreen().catch(() => {});
    keys.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggle_fullscreen);

  // The newest frame is drawn at the next animation frame, only the dots that changed; the
  // machine asks for one only when it has a new picture.
  function draw(run) {
    run.draw_asked = false;
    if (run !== current) return;
    const module = run.module;
    const at = module._quarn_draw();
    if (!at) return;
    if (!run.image) {
      const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, module._quarn_picture(),
                                          picture_width * picture_height * 4);
      run.image = new ImageData(bytes, picture_width, picture_height);
    }
    const [x, y, width, height] = module.HEAP32.subarray(at >> 2, (at >> 2) + 4);
    drawing.putImageData(run.image, 0, 0, x, y, width, height);
    figures.drawn += 1;
  }

  // ---- The sound ----

  const sound = {context: null, node: null};

  async function open_sound() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 'this browser has no Web Audio';
    try {
      sound.context = new Context({sampleRate: chip_rate, latencyHint: 'interactive'});
    } catch (error) {
      return `the browser cannot play ${chip_rate} samples a second (${error.message})`;
    }
    try {
      await sound.context.audioWorklet.addModule('quarnapp-audio.js');
      sound.node = new AudioWorkletNode(sound.context, 'quarn-chip',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
      sound.node.port.onmessage = (event) => {
        const block = next_block(event.data.queued);
        figures.workletSilent = event.data.silent;
        sound.node.port.postMessage(block, [block.buffer]);
      };
      figures.soundKind = 'worklet';
    } catch (error) {
      // No worklet here (a page not from a secure origin): the older processor, on this thread.
      sound.node = sound.context.createScriptProcessor(block_samples, 0, 1);
      sound.node.onaudioprocess = (event) => {
        const out = event.outputBuffer.getChannelData(0);
        // The block filled now plays after the one playing, a block's length later.
        const block = next_block(block_samples);
        for (let i = 0; i < out.length; ++i) out[i] = block[i] / 32768;
      };
      figures.soundKind = 'script-processor';
    }
    sound.node.connect(sound.context.destination);
    return '';
  }

  // The device's next block, from the run's audio feed (silence between runs).
  function next_block(queued) {
    let block = null;
    const module = current && current.ready ? current.module : null;
    const at = module ? module._quarn_audio_fill(block_samples) : 0;
    if (at) {
      block = module.HEAP16.slice(at >> 1, (at >> 1) + block_samples);
      // From the machine's real time to the audio clock: the feed's level (the samples it holds
      // and those due since its last burst), what the device holds, and this block; counted
      // once the feed has settled, after the first second.
      const latency = (module._quarn_figure(2) + queued + block_samples) / chip_rate * 1000;
      figures.blocks += 1;
      if (figures.blocks > chip_rate / block_samples) {
        figures.latencyBlocks += 1;
        figures.latencySum += latency;
        figures.latencyMin = Math.min(figures.latencyMin, latency);
        figures.latencyMax = Math.max(figures.latencyMax, latency);
      }
    } else {
      block = new Int16Array(block_samples);
    }
    if (recorded < record_samples && at) {
      recording.push(block.slice(0, Math.min(block.length, record_samples - recorded)));
      recorded += block.length;
    }
    figures.soundState = sound.context ? sound.context.state : 'none';
    return block;
  }

  // ---- The runs ----

  let current = null;
  let wake = null;  // ends the machine's sleep

  function wake_machine() {
    if (wake) wake();
  }

  function new_run() {
    // `ready` once the program runs (its first sleep): before that the module cannot be called.
    const run = {module: null, draw_asked: false, image: null, ended: false, ready: false};
    const module = {
      page: {
        hasAudio: sound.node !== null,
        sleep(milliseconds) {
          run.ready = true;
          figures.sleeps += 1;
          return new Promise((resolve) => {
            let timer = 0;
            wake = () => {
              wake = null;
              clearTimeout(timer);
              resolve();
            };
            // Browsers drop a timeout's fraction of a millisecond: rounded down, the timer
            // would end the sleep before its time and the machine would look, and sleep, again.
            if (milliseconds >= 0) timer = setTimeout(wake, Math.ceil(milliseconds));
            else if (figures.started) Promise.resolve().then(() => { module._quarn_start(); wake_machine(); });
          });
        },
        frameWaiting() {
          if (draw_every_frame) return draw(run);
          if (run.draw_asked) return;
          run.draw_asked = true;
          requestAnimationFrame(() => draw(run));
        },
        ended(code, text) {
          run.ended = true;
          figures.ended = true;
          messages.textContent = text;
          messages.hidden = text === '';
          again.hidden = false;
          layout();
        },
      },
      preRun: [() => watch_files(module)],
      print: () => {},
      printErr: (text) => console.warn(text),
    };
    run.module = module;
    current = run;
    figures.ended = false;
    figures.runs += 1;
    createQuarnApp(module);
  }

  function start() {
    if (figures.started) return;
    figures.started = true;
    notice.hidden = true;
    if (sound.context) sound.context.resume().then(() => { figures.soundState = sound.context.state; });
    // Before the program's first sleep, that sleep starts it.
    if (current.ready) {
      current.module._quarn_start();
      wake_machine();
    }
    keys.focus();
  }

  function run_again() {
    messages.hidden = true;
    again.hidden = true;
    notice.hidden = true;
    new_run();
    keys.focus();
  }
  again.addEventListener('click', run_again);

  // ---- The application file ----

  // Each file the program writes is offered as a download under its own name, its bytes as
  // they are, once it is whole; a link stays to download it again. A DOS file is written
  // under a temporary name and renamed over its own at its close, so the rename is the moment.
  function watch_files(module) {
    const FS = module.FS;
    const rename = FS.rename;
    FS.rename = (old_path, new_path) => {
      rename(old_path, new_path);
      offer_file(FS.readFile(new_path), new_path.slice(new_path.lastIndexOf('/') + 1));
    };
  }

  function offer_file(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = `Download ${name}`;
    downloads.replaceChildren(link);
    figures.downloads.push({name, bytes: Array.from(bytes)});
    link.click();
  }

  // ---- The keys ----

  // Passes strings to the machine in its own memory.
  function with_strings(module, strings, call) {
    const places = strings.map((text) => {
      const size = module.lengthBytesUTF8(text) + 1;
      const at = module._malloc(size);
      module.stringToUTF8(text, at, size);
      return at;
    });
    try {
      return call(...places);
    } finally {
      places.forEach((at) => module._free(at));
    }
  }

  function modifiers(event) {
    const alt_graph = event.getModifierState && event.getModifierState('AltGraph');
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (alt_graph ? 8 : 0) | (event.metaKey ? 16 : 0);
  }

  const modifier_keys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock']);

  function running() {
    return current && current.ready && figures.started && !current.ended;
  }

  document.addEventListener('keydown', (event) => {
    if (event.key === 'F11' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey) {
      event.preventDefault();
      toggle_fullscreen();
      return;
    }
    if (modifier_keys.has(event.key) && !running()) return;
    if (!figures.started) {
      if (event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      start();
      return;
    }
    if (current.ended) {
      if (!event.repeat && !event.ctrlKey && !event.metaKey) {
        event.preventDefault();
        run_again();
      }
      return;
    }
    // Keys inside a composition only say which key went down; its text comes when it ends.
    const composing = event.isComposing || event.keyCode === 229;
    const module = current.module;
    const use = with_strings(module, [event.code, composing ? 'Process' : event.key],
                             (code, key) => module._quarn_key_down(code, key, modifiers(event)));
    if (use === 0) event.preventDefault();
    wake_machine();
  }, true);

  document.addEventListener('keyup', (event) => {
    if (!running()) return;
    const module = current.module;
    with_strings(module, [event.code], (code) => module._quarn_key_up(code));
    wake_machine();
  }, true);

  function composed(text) {
    if (!running() || !text) return;
    const module = current.module;
    with_strings(module, [text], (utf8) => module._quarn_composed_text(utf8));
    wake_machine();
  }
  // Dead keys, compose sequences and input methods (a touch screen's keyboard among them)
  // give their text to the hidden input.
  keys.addEventListener('compositionend', (event) => {
    composed(event.data);
    keys.value = '';
  });
  keys.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'insertText' && !event.isComposing) {
      event.preventDefault();
      composed(event.data);
    }
  });
  keys.addEventListener('input', () => {
    if (!keys.matches(':focus') || !running()) keys.value = '';
  });

  document.addEventListener('paste', (event) => {
    event.preventDefault();
    if (!running()) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    const module = current.module;
    with_strings(module, [text], (utf8) => module._quarn_paste(utf8));
    wake_machine();
  });

  // No keyup comes for a key held while the page loses the focus: every held key is let go.
  function focus_lost() {
    if (!running()) return;
    current.module._quarn_focus_lost();
    wake_machine();
  }
  window.addEventListener('blur', focus_lost);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) focus_lost();
  });

  // A click or tap on the picture starts the machine and keeps the keys coming here; on a
  // touch screen the focus on the input brings up the screen's keyboard. The browser's own
  // handling of the press would take the focus back to the page, and so close that keyboard
  // again. Browsers let a page start its sound (and a touch screen's keyboard) at a mouse
  // button's press, but at a finger's only once it is lifted.
  function picture_pressed() {
    keys.focus();
    if (!figures.started) start();
    else if (current.ended) run_again();
  }
  picture.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (event.pointerType === 'mouse') picture_pressed();
  });
  picture.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'mouse') return;
    esc.hidden = false;
    picture_pressed();
  });

  function esc_key(down) {
    if (!running()) return;
    const module = current.module;
    if (down) with_strings(module, ['Escape', 'Escape'], (code, key) => module._quarn_key_down(code, key, 0));
    else with_strings(module, ['Escape'], (code) => module._quarn_key_up(code));
    wake_machine();
  }
  esc.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    esc_key(true);
  });
  esc.addEventListener('pointerup', () => esc_key(false));
  esc.addEventListener('pointercancel', () => esc_key(false));
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) esc.hidden = false;

  window.quarnPage = {
    figures() {
      const module = current && current.ready ? current.module : null;
      const figure = (n) => (module ? module._quarn_figure(n) : 0);
      return Object.assign({}, figures, {
        framesPosted: figure(0), framesTaken: figure(1), feedDropped: figure(3),
        feedRepeated: figure(4), feedSilent: figure(5), feedUnderruns: figure(6),
        latencyMean: figures.latencyBlocks ? figures.latencySum / figures.latencyBlocks : 0,
        outputLatency: sound.context ? (sound.context.outputLatency || 0) * 1000 : 0,
        baseLatency: sound.context ? (sound.context.baseLatency || 0) * 1000 : 0,
        sampleRate: sound.context ? sound.context.sampleRate : 0,
      });
    },
    recording() {
      return recorded >= record_samples ? recording.flatMap((block) => Array.from(block)) : null;
    },
  };

  layout();
  keys.focus();
  open_sound().then((failure) => {
    if (failure) {
      const line = document.getElementById('sound');
      line.textContent = `No sound: ${failure}. The program runs silently.`;
      line.hidden = false;
      layout();
    }
    new_run();
  });
})();

// The page's sound in headless Chromium: the samples handed to Web Audio, through the worklet
// or the ScriptProcessor that stands in for it, are the chip's samples of the same run
// (build/song-render), but for the audio feed's corrections, which drop or repeat samples only
// at the end of a device block; and the audio context runs.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';
import {build_dir, figures, launch_or_skip, missing, serve, wait_in_page} from './browser.js';

const block_samples = 1024;
const seconds = 4;

// The samples of a 16-bit mono WAV file.
function wav_samples(file) {
  const bytes = readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4), size = bytes.readUInt32LE(at + 4);
    if (id === 'data') return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data`);
}

const first_sound = (samples) => samples.findIndex((s) => s !== 0);

// Walks both from their first sound: equal samples, but where the page's stream dropped
// samples (the chip's next ones skipped) or repeated its last one, at a block's end. Returns
// {compared, dropped, repeated, off} where off is where the streams first disagree otherwise.
export function compare_with_corrections(page, chip) {
  let i = first_sound(page), j = first_sound(chip);
  const block_start = i - (i % block_samples);  // the page's samples come in blocks from 0
  let dropped = 0, repeated = 0;
  const at_block_end = (k) => (k - block_start) % block_samples >= block_samples - 32;
  const start = i;
  while (i < page.length && j < chip.length) {
    if (page[i] === chip[j]) {
      ++i, ++j;
      continue;
    }
    if (!at_block_end(i)) return {compared: i - start, dropped, repeated, off: i};
    // A repeat: the page's sample is its last one again.
    if (page[i] === page[i - 1]) {
      ++repeated, ++i;
      continue;
    }
    // A drop: the chip's samples skipped up to the one the page plays.
    let k = 1;
    while (k <= 32 && j + k < chip.length && chip[j + k] !== page[i]) ++k;
    if (k > 32) return {compared: i - start, dropped, repeated, off: i};
    dropped += k, j += k;
  }
  return {compared: i - start, dropped, repeated, off: -1};
}

// The worklet, and the older ScriptProcessor where no worklet can run (a page not from a
// secure origin has no audioWorklet).
for (const device of ['worklet', 'script-processor']) {
test(`the samples handed to Web Audio (${device}) are the chip's samples of the same run, and the audio ` +
     'context runs', async (t) => {
  const cannot = missing();
  if (cannot) return t.skip(cannot);
  const song_render = join(build_dir, 'song-render');
  if (!existsSync(song_render)) return t.skip('build/song-render is not built');
  const browser = await launch_or_skip(t);
  if (!browser) return;
  const server = await serve();
  t.after(async () => {
    await browser.close();
    await server.close();
  });
  const page = await browser.newPage();
  if (device === 'script-processor') {
    await page.evaluateOnNewDocument(() => {
      delete BaseAudioContext.prototype.audioWorklet;
      delete window.AudioWorkletNode;
    });
  }
  await page.goto(`${server.url}?record-samples=${seconds}`);
  await page.waitForFunction(() => window.quarnPage && window.quarnPage.figures().runs === 1);
  await page.click('#screen');
  await wait_in_page(page, () => window.quarnPage.recording() !== null, seconds + 10);
  const recorded = Int16Array.from(await page.evaluate(() => window.quarnPage.recording()));
  const seen = await figures(page);
  assert.equal(seen.soundKind, device);
  assert.equal(seen.soundState, 'running');
  assert.equal(seen.sampleRate, 49716);

  const wav = join(mkdtempSync(join(tmpdir(), 'quarn-song-')), 'song.wav');
  execFileSync(song_render, ['--seconds', String(seconds + 2), wav]);
  const chip = wav_samples(wav);
  assert.ok(first_sound(recorded) >= 0, 'the page played some sound');
  const result = compare_with_corrections(recorded, chip);
  t.diagnostic(`compared ${result.compared} samples: ${result.dropped} dropped, ${result.repeated} repeated`);
  assert.equal(result.off, -1, `the streams part at the page's sample ${result.off}`);
  assert.ok(result.compared > 2 * 49716, `${result.compared} samples compared`);
  assert.ok(result.dropped + result.repeated < result.compared / 200, 'corrections are single samples, seldom');
});
}

#!/usr/bin/env node
// bench/web-page-cpu.mjs [--idle SECONDS] [--baseline]: the web page's CPU in headless
// Chromium. Serves build-web/site on the loopback address, starts the show with a click (the
// music through Web Audio), lets the logo come in, and then, while the program waits at the
// first field with the music playing, reads the CPU time of every Chromium process from /proc.
// Prints it as a share of one core (and each kind of process's), with the page's frame pacing
// (frames handed to the page and of those drawn, the rest replaced by a newer one first), how
// often the machine woke and the audio device asked for a block, and the audio latency.
// --baseline measures a blank page running an animation loop instead, for comparison.
// Needs the site built (tools/setup web) and the browser tests' packages (npm ci in
// tests/platform/web).
import {readdirSync, readFileSync} from 'node:fs';
import {launch, serve} from '../tests/platform/web/browser.js';

const args = process.argv.slice(2);
const idle_seconds = Number(args[args.indexOf('--idle') + 1]) || (args.includes('--idle') ? NaN : 10);
const baseline = args.includes('--baseline');
if (!(idle_seconds > 0) || args.some((a, i) => !['--idle', '--baseline'].includes(a) && args[i - 1] !== '--idle')) {
  process.stderr.write('usage: bench/web-page-cpu.mjs [--idle SECONDS] [--baseline]\n');
  process.exit(2);
}
const ticks_per_second = 100;  // USER_HZ, the unit of /proc/PID/stat's times

// The CPU seconds used so far by `root` and every process below it, by kind of process
// (Chromium's --type: the browser, the renderer, the GPU process, the audio service...).
function cpu_seconds(root) {
  const parent = new Map();
  const used = new Map();
  const kind = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      used.set(Number(name), (Number(fields[11]) + Number(fields[12])) / ticks_per_second);
      const command = readFileSync(`/proc/${name}/cmdline`, 'latin1');
      const type = command.match(/--type=([\w-]+)/)?.[1] ?? 'browser';
      const service = command.match(/--utility-sub-type=([\w]+)/)?.[1];
      kind.set(Number(name), service ? `${type} (${service})` : type);
    } catch {
      // gone meanwhile
    }
  }
  const by_kind = {};
  for (const [pid, seconds] of used) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === root) {
        by_kind[kind.get(pid)] = (by_kind[kind.get(pid)] ?? 0) + seconds;
        break;
      }
    }
  }
  return by_kind;
}
const total = (by_kind) => Object.values(by_kind).reduce((sum, seconds) => sum + seconds, 0);

const sleep = (seconds) => new Promise((resolve) => setTimeout(resolve, seconds * 1000));

const server = await serve();
const browser = await launch();
const root = browser.process().pid;
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 768});
  const figures = () => page.evaluate(() => window.quarnPage.figures());
  let before_idle = null;
  if (baseline) {
    await page.setContent('<body><script>(function loop() { requestAnimationFrame(loop); })();</script>');
    await sleep(2);
  } else {
    await page.goto(server.url);
    await page.waitForFunction(() => window.quarnPage && window.quarnPage.figures().runs === 1);
    await page.click('#screen');
    // The logo comes in and the first screen of questions is revealed.
    const start = await figures();
    await sleep(6);
    before_idle = await figures();
    const shown = before_idle.framesPosted - start.framesPosted;
    const drawn = before_idle.framesTaken - start.framesTaken;
    console.log(`while the logo came in: ${shown} frames handed to the page, ${drawn} drawn, ` +
                `${shown - drawn} replaced before drawn`);
  }
  const cpu_start = cpu_seconds(root), wall_start = process.hrtime.bigint();
  await sleep(idle_seconds);
  const cpu_end = cpu_seconds(root);
  const cpu = total(cpu_end) - total(cpu_start);
  const wall = Number(process.hrtime.bigint() - wall_start) / 1e9;
  const what = baseline ? 'a blank page with an animation loop' : 'the page waiting at a field, music playing';
  const share = (seconds) => `${(100 * seconds / wall).toFixed(1)} %`;
  const kinds = Object.keys(cpu_end).map((kind) => [kind, cpu_end[kind] - (cpu_start[kind] ?? 0)])
    .filter(([, seconds]) => seconds > 0).sort((a, b) => b[1] - a[1]);
  console.log(`${what}: ${share(cpu)} of a core (every Chromium process, ` +
              `${cpu.toFixed(2)} s in ${wall.toFixed(1)} s: ` +
              `${kinds.map(([kind, seconds]) => `${kind} ${share(seconds)}`).join(', ')})`);
  if (!baseline) {
    const after = await figures();
    const per_second = (count) => (count / wall).toFixed(1);
    console.log(`while waiting: ${after.framesPosted - before_idle.framesPosted} frames handed to the page, ` +
                `${after.framesTaken - before_idle.framesTaken} drawn; the machine woke ` +
                `${per_second(after.sleeps - before_idle.sleeps)} times a second, the audio device asked for ` +
                `${per_second(after.blocks - before_idle.blocks)} blocks a second`);
    console.log(`audio (${after.soundKind}, ${after.soundState}): ${after.latencyMean.toFixed(1)} ms buffered on ` +
                `average from the machine to the audio clock (${after.latencyMin.toFixed(1)} to ` +
                `${after.latencyMax.toFixed(1)} ms), and the browser's output latency ${after.outputLatency.toFixed(1)} ms; ` +
                `${after.feedDropped} samples dropped, ${after.feedRepeated} repeated, ${after.feedUnderruns} underruns, ` +
                `${after.workletSilent} samples of silence in the worklet`);
  }
} finally {
  await browser.close();
  await server.close();
}

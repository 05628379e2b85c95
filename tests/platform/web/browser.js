// What the page's tests share: the built site served on the loopback address, headless
// Chromium (Debian's) driven by puppeteer-core, and the page's own figures.
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, extname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const source_dir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const site_dir = process.env.QUARN_WEB_SITE || join(source_dir, 'build-web/site');
export const build_dir = process.env.QUARN_BUILD_DIR || join(source_dir, 'build');
const chromium_path = process.env.QUARN_CHROMIUM || '/usr/bin/chromium';

const content_types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves `dir` on 127.0.0.1 at a free port; resolves to {url, close}.
export function serve(dir = site_dir) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': content_types[extname(file)] || 'application/octet-stream'});
    response.end(readFileSync(file));
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => done({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((closed) => server.close(closed)),
    }));
  });
}

// Why the page's tests cannot run here, or '' when they can.
export function missing() {
  if (!existsSync(join(site_dir, 'index.html'))) return `no site at ${site_dir} (build it: tools/setup web)`;
  if (!existsSync(chromium_path)) return `no Chromium at ${chromium_path} (apt-get install chromium)`;
  return '';
}

// Headless Chromium with a profile of its own; `extra` flags beside the usual ones. As root
// Chromium runs only without its sandbox.
export async function launch(extra = []) {
  const profile = mkdtempSync(join(tmpdir(), 'quarn-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required', ...extra];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium_path, args: flags, headless: true,
                                          userDataDir: profile, protocolTimeout: 60000});
  // Chromium may still be writing its profile as it goes: removed once it has exited.
  const process_ = browser.process();
  if (process_) process_.once('exit', () => rmSync(profile, {recursive: true, force: true, maxRetries: 5}));
  return browser;
}

// Launches Chromium, or says in one line why it cannot start (the test then skips).
export async function launch_or_skip(t, extra = []) {
  try {
    return await launch(extra);
  } catch (error) {
    t.skip(`Chromium cannot start here: ${String(error.message).split('\n')[0]}`);
    return null;
  }
}

// Polls `condition` in the page until it holds (its value) or `seconds` pass.
export async function wait_in_page(page, condition, seconds = 20, ...args) {
  const handle = await page.waitForFunction(condition, {timeout: seconds * 1000, polling: 50}, ...args);
  return handle.jsonValue();
}

export const figures = (page) => page.evaluate(() => window.quarnPage.figures());

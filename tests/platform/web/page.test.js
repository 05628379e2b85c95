// The web page in headless Chromium, as a person uses it: its canvas against the rasterizer's
// pictures of the same moments, answers typed on a US and a German keyboard (dead keys
// among them) and pasted reaching the downloaded file, Esc tapped and held, focus lost with a
// key held, another run, a touch screen, full screen and the 4:3 shape, a browser without
// Web Audio, and the size of the site.
import assert from 'node:assert/strict';
import {mkdirSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';
import {gzipSync} from 'node:zlib';
import {figures, launch_or_skip, missing, serve, site_dir, source_dir, wait_in_page} from './browser.js';
import {catch_downloads, closest, paste_answers, press, rasterizer_pictures, read_applicant, seen,
        type_answers, watch_canvas} from './show.js';

const fixtures = join(source_dir, 'tests/platform/web/fixtures');
const pictures_dir = process.env.QUARN_WEB_PICTURES || join(site_dir, '..', 'pictures');
const cannot = missing();
let server = null;

before(async () => {
  if (!cannot) server = await serve();
});
after(async () => {
  if (server) await server.close();
});

// The code page 437 bytes of the answers' characters (ASCII and the few others they use).
const cp437_of = {'ä': 0x84, 'ö': 0x94, 'ü': 0x81, 'Ä': 0x8E, 'Ö': 0x99, 'Ü': 0x9A, 'ß': 0xE1, 'é': 0x82,
                  'ê': 0x88};
const cp437 = (text) => Buffer.from([...text].map((c) => cp437_of[c] ?? c.charCodeAt(0)));

// Opens the page in a browser of its own, 800 x 600 unless `viewport` says otherwise, watching
// the canvas for the pictures.
async function open_page(t, query = '', pictures = null, viewport = {width: 800, height: 600}) {
  if (cannot) return t.skip(cannot);
  const browser = await launch_or_skip(t);
  if (!browser) return null;
  t.after(() => browser.close());
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(() => assert.deepEqual(errors, [], 'the page threw'));
  await page.setViewport(viewport);
  const want = pictures ? await watch_canvas(page, pictures) : null;
  const client = await page.createCDPSession();
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.quarnPage && window.quarnPage.figures().runs === 1);
  return {browser, page, client, want};
}

async function screenshot(page, name) {
  mkdirSync(pictures_dir, {recursive: true});
  await page.screenshot({path: join(pictures_dir, name)});
}

for (const layout of ['us', 'de']) {
  test(`answers typed on a ${layout === 'us' ? 'US' : 'German'} keyboard reach the downloaded file, ` +
       'and the canvas shows the rasterizer\'s logo, closing and exit screens dot for dot', async (t) => {
    const applicant = join(fixtures, `applicant-${layout}.txt`);
    const pictures = cannot ? null : rasterizer_pictures(applicant);
    if (!cannot && !pictures) return t.skip('build/screen-pictures is not built');
    const opened = await open_page(t, '?draw-every-frame', pictures);
    if (!opened) return;
    const {browser, page, client, want} = opened;
    const download = await catch_downloads(browser);
    await want(['logo', 'closing', 'exit']);
    if (layout === 'us') await screenshot(page, 'page-start.png');

    await page.click('#screen');  // the gesture that starts the machine and its music
    assert.ok(await seen(page, 'logo'), `no logo: ${await closest(page, 'logo')} dots off at best`);
    if (layout === 'us') await screenshot(page, 'page-logo.png');
    const answers = read_applicant(applicant);
    // On the US keyboard six answers come in one paste, far more keys than the BIOS buffer
    // holds: none may be lost. The German answers have dead keys' accents in them.
    if (layout === 'us') {
      await type_answers(page, client, layout, answers.slice(0, 2));
      await paste_answers(page, answers.slice(2, 8));
      await type_answers(page, client, layout, answers.slice(8, 10));
    } else {
      await type_answers(page, client, layout, answers.slice(0, 10));
    }
    if (layout === 'us') {
      await new Promise((resolve) => setTimeout(resolve, 3000));  // the typed keys all drawn
      await screenshot(page, 'page-questions.png');
    }
    await type_answers(page, client, layout, answers.slice(10));
    assert.ok(await seen(page, 'closing'), `no closing screen: ${await closest(page, 'closing')} dots off`);

    const name = `${answers[1]}──APP.TXT`;
    const file = await download(name);
    for (const answer of answers.filter((a) => a !== ''))
      assert.ok(file.includes(cp437(answer)), `the file holds "${answer}" in code page 437`);
    assert.ok(file.includes(Buffer.from('\r\n')), 'CR LF ends its lines');
    const offered = (await figures(page)).downloads;
    assert.deepEqual(offered.map((d) => d.name), [name]);
    assert.deepEqual(Buffer.from(offered[0].bytes), file, 'the download holds the bytes the program wrote');
    assert.equal(await page.$eval('#downloads a', (a) => a.textContent), `Download ${name}`);

    await press(client, 'Space', ' ');  // the closing screen's key
    assert.ok(await seen(page, 'exit'), `no exit screen: ${await closest(page, 'exit')} dots off`);
    await wait_in_page(page, () => window.quarnPage.figures().ended);
    if (layout === 'us') await screenshot(page, 'page-exit.png');
  });
}

test('an Esc tap and an Esc held end the show; the page survives losing the focus with a key held; ' +
     'a key at the exit screen runs the program again', async (t) => {
  const opened = await open_page(t);
  if (!opened) return;
  const {browser, page, client} = opened;
  await page.click('#screen');
  await wait_in_page(page, () => window.quarnPage.figures().framesPosted > 20);

  // A tap: press and release within one animation frame, during the logo's slide.
  await client.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code: 'Escape', key: 'Escape'});
  await client.send('Input.dispatchKeyEvent', {type: 'keyUp', code: 'Escape', key: 'Escape'});
  await wait_in_page(page, () => window.quarnPage.figures().ended, 15);

  // Any key runs it again, from the start.
  await press(client, 'KeyX', 'x');
  await wait_in_page(page, () => !window.quarnPage.figures().ended && window.quarnPage.figures().runs === 2);
  await wait_in_page(page, () => window.quarnPage.figures().framesPosted > 20);

  // A key held while the page loses the focus is let go; the program goes on.
  await client.send('Input.dispatchKeyEvent', {type: 'keyDown', code: 'KeyA', key: 'a', text: 'a'});
  const other = await browser.newPage();
  await other.bringToFront();
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.bringToFront();
  await other.close();
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal((await figures(page)).ended, false);

  // Held: down for a third of a second, then let go.
  await client.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', code: 'Escape', key: 'Escape'});
  await new Promise((resolve) => setTimeout(resolve, 300));
  await client.send('Input.dispatchKeyEvent', {type: 'keyUp', code: 'Escape', key: 'Escape'});
  await wait_in_page(page, () => window.quarnPage.figures().ended, 15);
  assert.equal((await figures(page)).runs, 2);
});

test('on a touch screen a tap on the picture starts the show and brings up the screen\'s keyboard, ' +
     'its text reaches the field, and the Esc button ends the show', async (t) => {
  const opened = await open_page(t, '', null, {width: 400, height: 700, hasTouch: true, isMobile: true});
  if (!opened) return;
  const {page, client} = opened;
  const box = await page.$eval('#screen', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2};
  });
  await page.touchscreen.tap(box.x, box.y);
  await wait_in_page(page, () => window.quarnPage.figures().started);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys', 'the hidden input has the focus');
  assert.equal(await page.$eval('#esc', (button) => !button.hidden && button.offsetWidth > 0), true,
               'the Esc button shows');
  // The screen's keyboard types as an input method does: no key of its own, text inserted.
  await wait_in_page(page, () => window.quarnPage.figures().framesPosted > 20);
  const before = (await figures(page)).framesPosted;
  await client.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', key: 'Unidentified', windowsVirtualKeyCode: 229});
  await client.send('Input.insertText', {text: 'x'});
  await client.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Unidentified', windowsVirtualKeyCode: 229});
  assert.equal(await page.$eval('#keys', (input) => input.value), '', 'the text went to the program');
  // The field at rest posts no frames: the next one shows the character typed.
  await wait_in_page(page, (n) => window.quarnPage.figures().framesPosted > n, 5, before);

  const esc = await page.$eval('#esc', (button) => {
    const r = button.getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2};
  });
  await page.touchscreen.tap(esc.x, esc.y);
  await wait_in_page(page, () => window.quarnPage.figures().ended, 15);
});

// The canvas's size on the page, in CSS pixels, and its backing store, once the page has
// laid it out.
const canvas_size = async (page) => {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return page.$eval('#screen', (canvas) => ({
    width: Math.round(canvas.getBoundingClientRect().width), height: Math.round(canvas.getBoundingClientRect().height),
    backing: `${canvas.width}x${canvas.height}`, fullscreen: document.fullscreenElement?.id ?? null,
  }));
};

test('full screen (the button and F11) shows the picture at the largest whole scale, and the 4:3 control ' +
     'gives it the shape of a monitor of the time, as large as fits', async (t) => {
  // Twice the picture fits the window's width but not its height less the bar; full screen
  // it fits both.
  const opened = await open_page(t, '', null, {width: 1500, height: 820});
  if (!opened) return;
  const {page, client} = opened;
  await page.click('#screen');
  // Inside the room, and within a few pixels of it one way (the page leaves a small margin).
  const fits = (size, width, height) => assert.ok(size.width <= width && size.height <= height &&
                                                  (size.width >= width - 10 || size.height >= height - 10),
                                                  `${size.width}x${size.height} fills ${width}x${height}`);

  assert.deepEqual(await canvas_size(page), {width: 720, height: 400, backing: '720x400', fullscreen: null});
  await page.click('#fullscreen');
  await wait_in_page(page, () => document.fullscreenElement !== null);
  assert.deepEqual(await canvas_size(page), {width: 1440, height: 800, backing: '720x400', fullscreen: 'picture'});
  await press(client, 'F11', 'F11');
  await wait_in_page(page, () => document.fullscreenElement === null);
  assert.deepEqual(await canvas_size(page), {width: 720, height: 400, backing: '720x400', fullscreen: null});

  await page.click('#monitor');
  let size = await canvas_size(page);
  assert.ok(Math.abs(size.width / size.height - 4 / 3) < 0.01, `${size.width}x${size.height} is 4:3`);
  // As large as fits above the controls and the help, which stay in the window.
  const help_bottom = await page.$eval('#help', (help) => help.getBoundingClientRect().bottom);
  assert.ok(help_bottom <= 820, `the help ends at ${help_bottom}, in the window`);
  fits(size, 1500, 820 - (help_bottom - size.height));
  await press(client, 'F11', 'F11');
  await wait_in_page(page, () => document.fullscreenElement !== null);
  size = await canvas_size(page);
  assert.ok(Math.abs(size.width / size.height - 4 / 3) < 0.01, `${size.width}x${size.height} is 4:3`);
  fits(size, 1500, 820);
  assert.equal(size.backing, '720x400');
  // The shape is kept for the next visit.
  await press(client, 'F11', 'F11');
  await page.reload();
  await page.waitForFunction(() => window.quarnPage && window.quarnPage.figures().runs === 1);
  assert.equal(await page.$eval('#monitor', (box) => box.checked), true);
  assert.equal((await figures(page)).ended, false);
});

test('without Web Audio the program runs silently and the page says so', async (t) => {
  if (cannot) return t.skip(cannot);
  const browser = await launch_or_skip(t);
  if (!browser) return;
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.quarnPage && window.quarnPage.figures().runs === 1);
  assert.match(await page.$eval('#sound', (p) => (p.hidden ? '' : p.textContent)), /^No sound: this browser has no Web Audio/);
  await page.click('#screen');
  await wait_in_page(page, () => window.quarnPage.figures().drawn > 10);
  const seen_figures = await figures(page);
  assert.equal(seen_figures.soundKind, 'none');
  assert.equal(seen_figures.blocks, 0);
});

test('the whole site is at most 120 KB gzipped', (t) => {
  if (cannot) return t.skip(cannot);
  const files = readdirSync(site_dir);
  for (const name of ['index.html', 'quarnapp.js', 'quarnapp.wasm', 'quarnapp-page.js', 'quarnapp-audio.js'])
    assert.ok(files.includes(name), `the site has ${name}`);
  const size = files.reduce((sum, name) => sum + gzipSync(readFileSync(join(site_dir, name)), {level: 9}).length, 0);
  t.diagnostic(`${files.length} files, ${size} bytes gzipped`);
  assert.ok(size <= 120_000, `${size} bytes gzipped`);
});

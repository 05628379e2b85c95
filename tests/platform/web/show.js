// The show in the page as a person gives it: the page opened and started, answers typed as
// key events of a US or a German keyboard (its dead keys too) or pasted, the canvas compared
// with the rasterizer's pictures (build/screen-pictures) as it is drawn, and the application
// file as the browser downloads it.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {PNG} from 'pngjs';
import {build_dir} from './browser.js';

// The answers of an applicant file, one a line (UTF-8).
export function read_applicant(file) {
  const lines = readFileSync(file, 'utf8').split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// The rasterizer's pictures of the show with this applicant: {logo, general, artist, closing,
// exit}, each 720 x 400 RGBA bytes.
export function rasterizer_pictures(applicant_file) {
  const tool = join(build_dir, 'screen-pictures');
  if (!existsSync(tool)) return null;
  const dir = mkdtempSync(join(tmpdir(), 'quarn-pictures-'));
  execFileSync(tool, [dir, '--applicant', applicant_file]);
  const pictures = {};
  for (const name of ['logo', 'general', 'artist', 'closing', 'exit'])
    pictures[name] = PNG.sync.read(readFileSync(join(dir, `${name}.png`))).data;
  return pictures;
}

// Before the page's own script: after every putImageData the canvas is compared with each
// picture not yet seen; a picture is seen when every dot differs from it at most inside one
// cell (the blinking cursor's). window.quarnSeen holds {name: frames drawn when seen}, and
// window.quarnClosest the fewest dots outside one cell that differed from each.
export async function watch_canvas(page, pictures) {
  await page.evaluateOnNewDocument(() => {
    window.quarnSeen = {};
    window.quarnClosest = {};
    window.quarnWanted = {};
    let draws = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function(...args) {
      put.apply(this, args);
      draws += 1;
      const names = Object.keys(window.quarnWanted).filter((name) => !(name in window.quarnSeen));
      if (names.length === 0) return;
      const dots = this.getImageData(0, 0, 720, 400).data;
      for (const name of names) {
        const want = window.quarnWanted[name];
        let cell = -1, outside = 0;
        for (let i = 0; i < dots.length; i += 4) {
          if (dots[i] === want[i] && dots[i + 1] === want[i + 1] && dots[i + 2] === want[i + 2]) continue;
          const dot = i >> 2, here = Math.floor(dot / 720 / 16) * 80 + Math.floor((dot % 720) / 9);
          if (cell < 0) cell = here;
          else if (here !== cell) outside += 1;
        }
        if (outside === 0) window.quarnSeen[name] = draws;
        window.quarnClosest[name] = Math.min(window.quarnClosest[name] ?? Infinity, outside);
      }
    };
  });
  return async (names) => {
    const wanted = Object.fromEntries(names.map((name) => [name, Buffer.from(pictures[name]).toString('base64')]));
    await page.evaluate((wanted) => {
      for (const [name, base64] of Object.entries(wanted))
        window.quarnWanted[name] = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    }, wanted);
  };
}

export async function seen(page, name, seconds = 20) {
  try {
    await page.waitForFunction((name) => name in window.quarnSeen, {timeout: seconds * 1000, polling: 100}, name);
    return true;
  } catch {
    return false;
  }
}

export const closest = (page, name) => page.evaluate((name) => window.quarnClosest[name], name);

// A German keyboard (T2 layout): the key's place and what it types, with Shift or AltGr.
const german_places = (() => {
  const places = {};
  const put = (character, code, modifier = '') => { places[character] = {code, modifier}; };
  for (const c of 'abcdefghijklmnopqrstuvwx') {
    put(c, `Key${c.toUpperCase()}`);
    put(c.toUpperCase(), `Key${c.toUpperCase()}`, 'shift');
  }
  put('z', 'KeyY'), put('Z', 'KeyY', 'shift'), put('y', 'KeyZ'), put('Y', 'KeyZ', 'shift');
  for (const d of '0123456789') put(d, `Digit${d}`);
  const shifted_digits = {'!': 1, '"': 2, '§': 3, '$': 4, '%': 5, '&': 6, '/': 7, '(': 8, ')': 9, '=': 0};
  for (const [c, d] of Object.entries(shifted_digits)) put(c, `Digit${d}`, 'shift');
  put('ö', 'Semicolon'), put('Ö', 'Semicolon', 'shift'), put('ä', 'Quote'), put('Ä', 'Quote', 'shift');
  put('ü', 'BracketLeft'), put('Ü', 'BracketLeft', 'shift'), put('ß', 'Minus'), put('?', 'Minus', 'shift');
  put('+', 'BracketRight'), put('*', 'BracketRight', 'shift'), put('#', 'Backslash'), put("'", 'Backslash', 'shift');
  put(',', 'Comma'), put(';', 'Comma', 'shift'), put('.', 'Period'), put(':', 'Period', 'shift');
  put('-', 'Slash'), put('_', 'Slash', 'shift'), put(' ', 'Space'), put('<', 'IntlBackslash');
  put('>', 'IntlBackslash', 'shift'), put('@', 'KeyQ', 'altgr'), put('€', 'KeyE', 'altgr');
  return places;
})();

// Its dead keys: the accent's key, and the key of the letter that finishes it.
const german_dead_keys = {'é': {code: 'Equal', accent: '´', letter: 'KeyE'},
                          'è': {code: 'Equal', accent: '`', letter: 'KeyE', modifier: 'shift'},
                          'ê': {code: 'Backquote', accent: '^', letter: 'KeyE'}};

// CDP's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8. AltGr is Ctrl and Alt, as some
// systems report it.
const modifier_bits = {'': 0, shift: 8, altgr: 3};

async function key_event(client, type, code, key, modifiers = 0, text = undefined, keyCode = undefined) {
  await client.send('Input.dispatchKeyEvent', {type, code, key, modifiers, text, unmodifiedText: text,
                                               windowsVirtualKeyCode: keyCode});
}

// A dead key as the browser gives it: its keydown says "Dead", the accent stands in the
// hidden input as a composition, and the letter's key (keyCode 229 while composing) ends the
// composition with the accented character.
async function type_with_dead_key(client, dead, character) {
  await key_event(client, 'rawKeyDown', dead.code, 'Dead', modifier_bits[dead.modifier ?? '']);
  await client.send('Input.imeSetComposition', {text: dead.accent, selectionStart: 1, selectionEnd: 1});
  await key_event(client, 'keyUp', dead.code, 'Dead');
  await key_event(client, 'rawKeyDown', dead.letter, 'Process', 0, undefined, 229);
  await client.send('Input.insertText', {text: character});
  await key_event(client, 'keyUp', dead.letter, character);
}

// Presses and lets go of one key as a keyboard of `layout` ('us' or 'de') types `character`.
export async function type_character(page, client, layout, character) {
  if (layout === 'us') return page.keyboard.type(character);
  if (german_dead_keys[character]) return type_with_dead_key(client, german_dead_keys[character], character);
  const place = german_places[character];
  if (!place) throw new Error(`no key types ${character} on a German keyboard`);
  const modifiers = modifier_bits[place.modifier];
  await key_event(client, 'keyDown', place.code, character, modifiers, character);
  await key_event(client, 'keyUp', place.code, character, modifiers);
}

export async function press(client, code, key) {
  await key_event(client, 'rawKeyDown', code, key);
  await key_event(client, 'keyUp', code, key);
}

// Types every answer and Enter after each.
export async function type_answers(page, client, layout, answers) {
  for (const answer of answers) {
    for (const character of answer) await type_character(page, client, layout, character);
    await press(client, 'Enter', 'Enter');
  }
}

// Pastes the answers at once, a line each, as Ctrl+V pastes from the clipboard.
export async function paste_answers(page, answers) {
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true,
                                                                      cancelable: true}));
  }, answers.map((answer) => `${answer}\n`).join(''));
}

// The browser's downloads go to a folder of their own; resolves to a function that waits for
// the file named and returns its bytes.
export async function catch_downloads(browser) {
  const dir = mkdtempSync(join(tmpdir(), 'quarn-downloads-'));
  const client = await browser.target().createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
  return async (name, seconds = 20) => {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      const files = readdirSync(dir);
      if (files.includes(name)) return readFileSync(join(dir, name));
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no download of ${name} within ${seconds} s (folder holds ${readdirSync(dir).join(', ')})`);
  };
}

// The page in Debian's Chromium, headless, served from a local static server:
//   - createPlayer(...).renderInt16 gives, byte for byte, what `xmrender --rate R` writes, for
//     the program's song and real songs at 48,000 and 44,100 Hz (SHA-256 of the frames), pulled
//     in blocks of many sizes; renderFloat32 rounds to the same frames; a file that is not a
//     song is refused with the library's reason;
//   - the page plays a file chosen in #file: the position moves on, the row heard shows the
//     file's own cells, a channel mutes, seeks go where asked, pause stands, and a file that is
//     not a song gets a clear message; the console shows no error.
// Usage: node web_test.mjs MODULES_DIR WEB_DIR XMRENDER SONG...  (MODULES_DIR holds puppeteer-core)
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launch, serve } from './harness.mjs';
import { readPatterns } from './xm_patterns.mjs';

const [modulesDir, webDir, xmrender, ...songs] = process.argv.slice(2);
const { cellText } = await import(path.resolve(webDir, 'pattern_text.mjs'));

const RATES = [48000, 44100];
const REAL_SONG_SECONDS = 30;
// Generous: the machine is shared and may be slow.
const WAIT_MS = 30000;

let failures = 0;
let passes = 0;
function check(ok, what) {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const { base, close } = await serve(webDir, songs);

// The song's name as its header holds it (20 bytes from offset 17, code page 437 as Latin-1 here).
function readSongName(bytes) {
  const field = bytes.subarray(17, 37);
  const end = field.indexOf(0);
  return field.subarray(0, end < 0 ? 20 : end).toString('latin1').trimEnd();
}

// The frames of xmrender's WAV file and their digest.
function expectedRender(song, rate, seconds, classic) {
  const out = path.join(os.tmpdir(), `xmplayer-web-${process.pid}.wav`);
  const args = ['--rate', String(rate), ...(seconds ? ['--seconds', String(seconds)] : []),
                ...(classic ? ['--classic'] : []), song, out];
  const run = spawnSync(xmrender, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  if (run.status !== 0) throw new Error(`xmrender ${args.join(' ')} failed`);
  const wav = fs.readFileSync(out);
  fs.unlinkSync(out);
  const at = wav.indexOf('data', 12);
  const bytes = wav.readUInt32LE(at + 4);
  return { frames: bytes / 4, digest: createHash('sha256').update(wav.subarray(at + 8, at + 8 + bytes)).digest('hex') };
}

const browser = await launch(modulesDir);
const consoleErrors = [];
try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  page.setDefaultTimeout(WAIT_MS);
  await page.goto(`${base}/index.html`);
  await page.waitForSelector('html[data-ready="true"]');
  const readyMs = await page.evaluate(() => performance.getEntriesByName('xmplayer-ready')[0].startTime);
  console.log(`page ready (wasm loaded) after ${readyMs.toFixed(0)} ms`);

  // ---- renders equal to xmrender's -------------------------------------------------------
  const renderInPage = (index, rate, frames, classic) => page.evaluate(async (index, rate, frames, classic) => {
    const { createPlayer } = await import('/xmplayer.mjs');
    const bytes = await (await fetch(`/songs/${index}`)).arrayBuffer();
    const player = await createPlayer(bytes, { rate, classic });
    const out = new Int16Array(frames * 2);
    // Pulls of many sizes, as audio callbacks ask: a block, a chunk and more, single frames.
    const sizes = [128, 4410, 1, 1000, 44100, 3];
    for (let done = 0, k = 0; done < frames; k++) {
      const n = Math.min(sizes[k % sizes.length], frames - done);
      out.set(player.renderInt16(n), done * 2);
      done += n;
    }
    player.close();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  }, index, rate, frames, classic);

  const cases = [];
  songs.forEach((song, index) => {
    const own = index === 0;
    for (const rate of RATES) cases.push({ index, rate, seconds: own ? 0 : REAL_SONG_SECONDS, classic: false });
    if (own) cases.push({ index, rate: 44100, seconds: 0, classic: true });
  });
  const started = Date.now();
  for (const { index, rate, seconds, classic } of cases) {
    const expected = expectedRender(songs[index], rate, seconds, classic);
    const digest = await renderInPage(index, rate, expected.frames, classic);
    check(digest === expected.digest, `${path.basename(songs[index])} at ${rate} Hz${classic ? ' (classic)' : ''}, ` +
          `${expected.frames} frames: the same as xmrender`);
  }
  console.log(`renders compared in ${((Date.now() - started) / 1000).toFixed(1)} s`);

  const api = await page.evaluate(async () => {
    const { createPlayer } = await import('/xmplayer.mjs');
    const bytes = await (await fetch('/songs/0')).arrayBuffer();
    const a = await createPlayer(bytes, { rate: 48000 });
    const b = await createPlayer(bytes, { rate: 48000, format: 'f32' });
    let sameAsFloat = true;
    for (let block = 0; block < 40; block++) {
      const ints = a.renderInt16(4800);
      const floats = b.render(4800);
      for (let i = 0; i < ints.length; i++) {
        const rounded = Math.max(-32768, Math.min(32767, Math.round(floats[i] * 32768)));
        if (Math.abs(floats[i] * 32768 - Math.trunc(floats[i] * 32768)) !== 0.5 && rounded !== ints[i]) sameAsFloat = false;
      }
    }
    a.seek(60);
    a.renderInt16(4800);
    const afterSeek = a.position();
    a.close();
    b.close();
    let refused = '';
    try {
      await createPlayer(new TextEncoder().encode('This is not a song at all, only some words.'));
    } catch (error) {
      refused = error.message;
    }
    return { sameAsFloat, afterSeek, refused };
  });
  check(api.sameAsFloat, 'renderFloat32 rounds to the frames of renderInt16');
  check(api.afterSeek.time >= 60 && api.afterSeek.time < 61, `seek(60) goes on from 60 s (${api.afterSeek.time} s)`);
  check(api.refused === 'not an XM file', `a text file is refused with the library's reason ("${api.refused}")`);
  check(cellText({ note: 49, instrument: 1, volume: 0x50, effect: 10, param: 0x0f }) === 'C-4 01 40 A0F' &&
        cellText({ note: 97, instrument: 0, volume: 0x6f, effect: 0, param: 0 }) === '=== .. -F ...',
        'cells in tracker notation');

  // ---- the page plays a chosen file --------------------------------------------------------
  // A file dropped on the drop zone that is not a song.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['This is not a song.\n'], 'notes.txt', { type: 'text/plain' }));
    document.querySelector('#drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                          cancelable: true }));
  });
  await page.waitForSelector('#message:not([hidden])');
  const message = await page.$eval('#message', (element) => element.textContent);
  check(/"notes.txt" is not a song/.test(message) && /not an XM file/.test(message),
        `a dropped file that is not a song: ${message}`);

  const input = await page.$('#file');
  const ownSong = songs[0];
  const layout = readPatterns(fs.readFileSync(ownSong));
  await input.uploadFile(ownSong);
  await page.waitForFunction(() => !document.querySelector('#play').disabled);
  const messageHidden = await page.$eval('#message', (element) => element.hidden);
  check(messageHidden, 'the message goes when a song is chosen');
  console.log(`song name: ${await page.$eval('#song-name', (element) => element.textContent)}`);

  const where = () => page.$eval('#position', (element) => ({
    text: element.textContent, order: Number(element.dataset.order), row: Number(element.dataset.row),
    time: Number(element.dataset.time),
  }));
  const expectedRowText = (order, row) => {
    const cells = layout.patterns[layout.orders[order]][row];
    return `${String(row).padStart(3, '0')} ${cells.map(cellText).join(' | ')}`;
  };
  // The row marked as heard, with the position shown beside it, read at one moment.
  const currentRow = () => page.evaluate(() => {
    const row = document.querySelector('#pattern .row.current');
    const position = document.querySelector('#position').dataset;
    return row ? { text: row.textContent, pattern: Number(document.querySelector('#pattern').dataset.pattern),
                   order: Number(position.order), row: Number(position.row) } : null;
  });

  await page.click('#play');
  await page.waitForFunction(() => Number(document.querySelector('#position').dataset.time) > 1.5);
  const first = await where();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const second = await where();
  check(second.time > first.time, `the position moves on while playing (${first.text} → ${second.text})`);
  // The row shown as heard holds the file's cells of that row (read apart from the library).
  let rowsMatched = 0;
  let rowsSeen = 0;
  let rowsWithNotes = 0;
  for (let i = 0; i < 10; i++) {
    const shown = await currentRow();
    if (shown && layout.orders[shown.order] === shown.pattern) {
      rowsSeen++;
      if (/[A-G][-#]\d/.test(shown.text)) rowsWithNotes++;
      if (shown.text === expectedRowText(shown.order, shown.row)) rowsMatched++;
      else console.log(`  shown:    ${shown.text}\n  expected: ${expectedRowText(shown.order, shown.row)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  check(rowsSeen > 0 && rowsMatched === rowsSeen && rowsWithNotes > 0,
        `the pattern view follows the row heard with the file's cells (${rowsMatched}/${rowsSeen}, ${rowsWithNotes} with notes)`);
  // Mute with key 1: channel 1's meter falls to nothing while others still move.
  const meterPeaks = async (milliseconds) => {
    const peaks = [];
    for (let end = Date.now() + milliseconds; Date.now() < end;) {
      const heights = await page.$$eval('.meter div', (bars) => bars.map((bar) => parseFloat(bar.style.height) || 0));
      heights.forEach((height, channel) => { peaks[channel] = Math.max(peaks[channel] ?? 0, height); });
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return peaks;
  };
  const loudest = (await meterPeaks(1500)).reduce((best, peak, channel, all) => (peak > all[best] ? channel : best), 0);
  if (loudest < 10) {
    await page.keyboard.press(String((loudest + 1) % 10));
  } else {
    await page.click(`button.mute[data-channel="${loudest}"]`);
  }
  const pressed = await page.$eval(`button.mute[data-channel="${loudest}"]`, (button) => button.getAttribute('aria-pressed'));
  await new Promise((resolve) => setTimeout(resolve, 300));
  const mutedPeaks = await meterPeaks(1500);
  const othersMove = mutedPeaks.some((peak, channel) => channel !== loudest && peak > 0);
  check(pressed === 'true' && mutedPeaks[loudest] === 0 && othersMove,
        `channel ${loudest + 1} mutes (its meter ${mutedPeaks[loudest]}%, others still move)`);

  // Seek with the bar, then back with the left arrow; pause stands.
  await page.$eval('#seek', (seek) => { seek.value = '100'; seek.dispatchEvent(new Event('change')); });
  await page.waitForFunction(() => Number(document.querySelector('#position').dataset.time) >= 100);
  const sought = await where();
  check(sought.time >= 100 && sought.time < 110, `the seek bar goes to 100 s (${sought.text})`);
  console.log('page while playing:\n' + await page.evaluate(() => {
    const rows = [...document.querySelectorAll('#pattern .row')];
    const current = rows.findIndex((row) => row.classList.contains('current'));
    const text = (id) => document.getElementById(id).textContent;
    const meters = [...document.querySelectorAll('.meter div')].map((bar) => bar.style.height).join(' ');
    return [`  ${text('song-name')} | ${text('position')} | ${text('status')}`, `  meters: ${meters}`,
            ...rows.slice(Math.max(0, current - 3), current + 4).map((row) =>
              `  ${row.classList.contains('current') ? '>' : ' '} ${row.textContent}`)].join('\n');
  }));

  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => Number(document.querySelector('#position').dataset.time) < 100);
  const back = await where();
  check(back.time >= 94 && back.time < 102, `the left arrow goes back 5 s (${back.text})`);
  const volume = () => page.$eval('#volume', (slider) => Number(slider.value));
  const volumeBefore = await volume();
  await page.keyboard.press('ArrowDown');
  const volumeDown = await volume();
  await page.keyboard.press('ArrowUp');
  check(volumeDown < volumeBefore && (await volume()) === volumeBefore, 'the down and up arrows turn the volume down and up');
  await page.keyboard.press(' ');
  await new Promise((resolve) => setTimeout(resolve, 300));
  const pausedAt = await where();
  await new Promise((resolve) => setTimeout(resolve, 800));
  const stillAt = await where();
  check(pausedAt.time === stillAt.time, `space pauses: the position stands (${stillAt.text})`);
  // Another song, chosen while paused: seeks shown at once, then it plays on from there.
  const other = songs[1];
  const otherName = readSongName(fs.readFileSync(other)) || path.basename(other);  // no name: the file's
  await input.uploadFile(other);
  await page.waitForFunction((name) => document.querySelector('#song-name').textContent === name, {}, otherName);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const pausedSeek = await where();
  check(pausedSeek.time >= 10 && pausedSeek.time < 10.5, `seeks while paused show where they go (${pausedSeek.text})`);
  await page.keyboard.press(' ');
  await page.waitForFunction(() => Number(document.querySelector('#position').dataset.time) > 10.5);
  const otherAt = await where();
  check(otherAt.time < 30, `another song plays from the place sought (${otherName}: ${otherAt.text})`);
  check(consoleErrors.length === 0, `no error in the console${consoleErrors.length ? ': ' + consoleErrors.join(' / ') : ''}`);
} finally {
  await browser.close();
  close();
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);

// A benchmark, not a test: how soon the page is ready (the .wasm loaded and compiled) from a
// local server, and what share of one core the worklet's render takes for a song:
//   - through the worklet: an OfflineAudioContext runs the page's worklet over the whole song
//     as fast as it can; wall time over the song's time (the audio graph's own work included);
//   - the render alone: the same 128-frame pulls (float, as the worklet asks) on the page's
//     thread, timed around each pull.
// Usage: node bench.mjs MODULES_DIR WEB_DIR SONG [RUNS]
import path from 'node:path';

import { launch, serve } from './harness.mjs';

const [modulesDir, webDir, song, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const RATES = [48000, 44100];

const { base, close } = await serve(path.resolve(webDir), [path.resolve(song)]);
const browser = await launch(modulesDir);
try {
  const readyMs = [];
  for (let run = 0; run < runs; run++) {
    const page = await browser.newPage();
    await page.goto(`${base}/index.html?run=${run}`);
    await page.waitForSelector('html[data-ready="true"]');
    readyMs.push(await page.evaluate(() => performance.getEntriesByName('xmplayer-ready')[0].startTime));
    await page.close();
  }
  readyMs.sort((a, b) => a - b);
  console.log(`page ready: median ${readyMs[runs >> 1].toFixed(0)} ms, best ${readyMs[0].toFixed(0)} ms, ` +
              `worst ${readyMs[runs - 1].toFixed(0)} ms over ${runs} loads`);

  const page = await browser.newPage();
  await page.goto(`${base}/index.html`);
  await page.waitForSelector('html[data-ready="true"]');
  for (const rate of RATES) {
    const result = await page.evaluate(async (rate) => {
      const { createPlayer } = await import('/xmplayer.mjs');
      const bytes = await (await fetch('/songs/0')).arrayBuffer();
      const wasm = await (await fetch('/xmplayer.wasm')).arrayBuffer();
      const probe = await createPlayer(bytes, { rate });
      const seconds = probe.info.seconds;
      probe.close();

      const player = await createPlayer(bytes, { rate });
      const blocks = Math.floor((seconds * rate) / 128);
      let renderMs = 0;
      for (let block = 0; block < blocks; block++) {
        const start = performance.now();
        player.renderFloat32View(128);
        renderMs += performance.now() - start;
      }
      player.close();

      const context = new OfflineAudioContext(2, blocks * 128, rate);
      await context.audioWorklet.addModule('/xmplayer-worklet.js');
      const node = new AudioWorkletNode(context, 'xmplayer', { numberOfInputs: 0, outputChannelCount: [2] });
      node.connect(context.destination);
      const loaded = new Promise((resolve, reject) => {
        node.port.onmessage = ({ data }) => {
          if (data.type === 'loaded') resolve();
          if (data.type === 'error') reject(new Error(data.message));
        };
      });
      node.port.postMessage({ type: 'load', bytes, wasm });
      await loaded;
      node.port.postMessage({ type: 'play', playing: true });
      await new Promise((resolve) => setTimeout(resolve, 50));
      const start = performance.now();
      const rendered = await context.startRendering();
      const workletMs = performance.now() - start;
      let peak = 0;
      const left = rendered.getChannelData(0);
      for (let i = 0; i < left.length; i += 64) peak = Math.max(peak, Math.abs(left[i]));
      return { seconds, renderMs, workletMs, peak };
    }, rate);
    const share = (ms) => ((ms / 1000 / result.seconds) * 100).toFixed(2);
    console.log(`${path.basename(song)} at ${rate} Hz (${result.seconds.toFixed(1)} s): render alone ` +
                `${share(result.renderMs)} % of one core, through the worklet ${share(result.workletMs)} % ` +
                `(peak ${result.peak.toFixed(2)})`);
  }
} finally {
  await browser.close();
  close();
}

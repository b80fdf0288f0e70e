// What the page's checks and benchmark share: a static server for build/web (and songs under
// /songs/N) on the loopback address, and Debian's Chromium, headless, driven by puppeteer-core.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };

// Resolves to {base, close()}.
export async function serve(webDir, songs) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const song = url.pathname.match(/^\/songs\/(\d+)$/);
    const file = song ? songs[Number(song[1])]
                      : path.join(webDir, path.normalize(url.pathname === '/' ? '/index.html' : url.pathname));
    if (!file || (!song && !file.startsWith(webDir)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// puppeteer-core as installed in `modulesDir` (run.sh puts it there).
export function launch(modulesDir) {
  const require = createRequire(path.resolve(modulesDir, 'package.json'));
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: 'new',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

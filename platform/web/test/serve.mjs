// A small static server for the built page: `node serve.mjs DIR [PORT] [HOST]`. It does what a
// production static host does and the page relies on: the types browsers want (application/wasm
// lets them compile while downloading), compression of what compresses (the page, its code, the
// content package; not the recordings or images, which are compressed already), and validators
// (ETag), so that a browser asking again for a file it holds gets a short "not modified" instead
// of the file. Started by the browser test on 127.0.0.1; for a phone on the same network, give the
// computer's address (or 0.0.0.0) as HOST.
//
// For the browser test, the server's `root` can be changed (a new build served), and `faults`
// makes it fail a request whose path starts with a given prefix: 'refuse' (404), 'cut' (the
// connection dropped half way), 'short' (half the file, sent as if it were all of it) or 'stall'
// (half the file, then nothing more).
import {createServer} from 'node:http';
import {createReadStream, statSync} from 'node:fs';
import {extname, join, normalize, resolve} from 'node:path';
import {createGzip} from 'node:zlib';
import {pathToFileURL} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.ogg': 'audio/ogg',
  '.webmanifest': 'application/manifest+json',
};
const COMPRESSED = new Set(['.html', '.js', '.wasm', '.data', '.webmanifest']);

export function serve(dir, port = 8000, host = '127.0.0.1') {
  const server = createServer((req, res) => {
    const root = resolve(server.root);
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    let stat;
    try {
      if (statSync(file).isDirectory()) file = join(file, 'index.html');
      stat = statSync(file);
    } catch {
      res.writeHead(404).end('not found');
      return;
    }
    server.requests.push(path);
    const fault = Object.entries(server.faults).find(([prefix]) => path.startsWith(prefix));
    if (fault && fault[1] === 'refuse') {
      res.writeHead(404).end('not found');
      return;
    }
    const ext = extname(file);
    const etag = `"${stat.size.toString(16)}-${Math.trunc(stat.mtimeMs).toString(16)}"`;
    const headers = {
      'Content-Type': TYPES[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'ETag': etag,
    };
    if (req.headers['if-none-match'] === etag && !fault) {
      res.writeHead(304, headers).end();
      return;
    }
    const gzip = COMPRESSED.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const half = Math.floor(stat.size / 2);
    if (gzip) headers['Content-Encoding'] = 'gzip';
    else headers['Content-Length'] = fault && fault[1] === 'short' ? half : stat.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    if (fault && fault[1] !== 'refuse') {
      const body = createReadStream(file, {end: half - 1});
      if (fault[1] === 'short') {
        body.pipe(res);
        return;
      }
      body.on('data', (chunk) => res.write(chunk));
      if (fault[1] === 'cut') {
        body.on('end', () => res.destroy());
      } else {
        // Stalled: the connection stays open until the browser gives up (or a minute has gone).
        const timer = setTimeout(() => res.destroy(), 60000);
        req.on('close', () => clearTimeout(timer));
      }
      return;
    }
    const body = createReadStream(file);
    (gzip ? body.pipe(createGzip({level: 6})) : body).pipe(res);
  });
  server.root = dir;
  server.faults = {};
  server.requests = [];
  return new Promise((ok) => server.listen(port, host, () => ok(server)));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir = '.', port = '8000', host = '127.0.0.1'] = process.argv.slice(2);
  const server = await serve(dir, Number(port), host);
  const a = server.address();
  console.log(`serving ${resolve(dir)} at http://${a.address}:${a.port}/`);
}

// An independent test server: HTTP and HTTPS with a few fixed routes, and a WebSocket echo
// endpoint on the HTTPS port that misbehaves on request. Listens on 127.0.0.1 only, on ports
// the system picks, and prints "READY <http port> <https port>" once both listen.
//
//   node peer.js --cert CERT.pem --key KEY.pem
//
// WebSocket: every message is echoed back as it came (text as text, binary as binary),
// except these commands, sent as a message of their own (text or binary):
//   !close CODE REASON  the server closes with that code and reason
//   !huge               a binary message one byte over 16 MiB
//   !badutf8            a text message that is not UTF-8
//   !badclose           a close frame with the invalid code 999
//   !reset              half a frame, then a TCP reset
//   !silent             nothing, ever again
// It also stops by itself after --lifetime seconds (default 600), so a lost test run leaves
// nothing behind.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const zlib = require('zlib');
const { WebSocketServer } = require(path.join(__dirname, 'node_modules', 'ws'));

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

// A 2x2 RGBA PNG: red, green / blue, white.
function makePng() {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(2, 0);
  ihdr.writeUInt32BE(2, 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  const rows = Buffer.from([0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]);
}
const PNG = makePng();

function route(req, res) {
  const url = new URL(req.url, 'http://x');
  let body = [];
  req.on('data', (c) => body.push(c));
  req.on('end', () => {
    body = Buffer.concat(body);
    switch (url.pathname) {
      case '/text':
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': 5 });
        return res.end('hello');
      case '/echo': {
        // What the client sent, so tests can check method, type and body.
        const out = JSON.stringify({
          method: req.method,
          url: req.url,
          type: req.headers['content-type'] || '',
          body: body.toString('latin1'),
        });
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(out);
      }
      case '/binary': {
        const b = Buffer.alloc(256);
        for (let i = 0; i < 256; i++) b[i] = i;
        res.writeHead(200, { 'Content-Length': 256 });
        return res.end(b);
      }
      case '/big': {
        const n = 1 << 20;
        res.writeHead(200, { 'Content-Length': n });
        return res.end(Buffer.alloc(n, 0x61));
      }
      case '/status/404':
        res.writeHead(404, 'Not Found', { 'Content-Length': 9 });
        return res.end('not here!');
      case '/status/500':
        res.writeHead(500, 'Internal Server Error');
        return res.end('broken');
      case '/redirect':
        res.writeHead(302, { Location: '/text' });
        return res.end();
      case '/chunked':
        // No length: Node sends it chunked.
        res.writeHead(200);
        res.write('part one, ');
        return setTimeout(() => res.end('part two'), 50);
      case '/until-close':
        // No length and no chunking: the body ends when the connection does.
        req.socket.end('HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it until close');
        return;
      case '/png':
        res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PNG.length });
        return res.end(PNG);
      case '/hang':
        return;  // never answers
      case '/short':  // a tenth of the announced body, then the connection drops
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 10000 });
        res.write(Buffer.alloc(1000, 0x61), () => req.socket.destroy());
        return;
      case '/stall':  // a tenth of the announced body, then nothing
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 10000 });
        res.write(Buffer.alloc(1000, 0x61));
        return;
      default:
        res.writeHead(404, 'Not Found');
        return res.end();
    }
  });
}

const tls = { cert: fs.readFileSync(args.cert), key: fs.readFileSync(args.key) };
const httpServer = http.createServer(route);
const httpsServer = https.createServer(tls, route);
const wss = new WebSocketServer({ server: httpsServer, maxPayload: 64 << 20 });

wss.on('connection', (ws) => {
  ws.on('error', () => {});
  ws.on('message', (data, isBinary) => {
    const text = data.length > 64 ? '' : data.toString('latin1');
    if (text.startsWith('!close ')) {
      const [, code, ...reason] = text.split(' ');
      return ws.close(Number(code), reason.join(' '));
    }
    switch (text) {
      case '!huge': return ws.send(Buffer.alloc((16 << 20) + 1, 0x62), { binary: true });
      case '!badutf8': return ws.send(Buffer.from([0x68, 0x69, 0xff, 0xfe]), { binary: false });
      case '!badclose': return ws._socket.write(Buffer.from([0x88, 0x02, 0x03, 0xe7]));
      case '!reset':
        ws._socket.write(Buffer.from([0x82, 0x7e, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8]));
        // The TCP socket under TLS is the one that can send a reset.
        return setTimeout(() => (ws._socket._parent || ws._socket).resetAndDestroy(), 20);
      case '!silent': ws._socket.pause(); return;
      default: ws.send(data, { binary: isBinary });
    }
  });
});

let listening = 0;
function ready() {
  if (++listening < 2) return;
  process.stdout.write(`READY ${httpServer.address().port} ${httpsServer.address().port}\n`);
}
httpServer.listen(0, '127.0.0.1', ready);
httpsServer.listen(0, '127.0.0.1', ready);
setTimeout(() => process.exit(0), 1000 * Number(args.lifetime || 600)).unref();
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

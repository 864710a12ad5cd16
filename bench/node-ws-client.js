// Node's ws client against the devserver, the Node baseline of bench_network. One measure a
// run, the same ones the shell is put through: round trips of 64-byte messages, or
// pipelined batches of 64-byte or 16 KB messages (a batch is sent in one go and waited for
// whole, the next one sent from the handler of the last reply).
//
//   node node-ws-client.js PORT CA_FILE roundtrip|pipelined64|pipelined16k
// prints: median_us=.. p99_us=..  |  msg_per_s=..  |  bytes_per_s=..
'use strict';

const fs = require('fs');
const path = require('path');
const WebSocket = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'ws'));

const [port, caFile, measure] = process.argv.slice(2);
const ws = new WebSocket(`wss://127.0.0.1:${port}/`, { ca: fs.readFileSync(caFile), perMessageDeflate: false });

function message(size) {
  const b = Buffer.alloc(size, 0x78);
  b[0] = b[1] = b[2] = 0;  // a small first int32: no devserver command
  return b;
}

let onReply = null;
ws.on('message', () => onReply());

function roundTrips(n) {
  const msg = message(64);
  const times = [];
  return new Promise((resolve) => {
    let t0;
    const next = () => {
      if (times.length === n) return resolve(times);
      t0 = process.hrtime.bigint();
      ws.send(msg);
    };
    onReply = () => {
      times.push(Number(process.hrtime.bigint() - t0) / 1000);
      next();
    };
    next();
  });
}

function batches(size, batch, seconds) {
  const msg = message(size);
  return new Promise((resolve) => {
    let got = 0, total = 0;
    const start = process.hrtime.bigint();
    const send = () => {
      for (let i = 0; i < batch; i++) ws.send(msg);
    };
    onReply = () => {
      total++;
      if (++got < batch) return;
      got = 0;
      const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
      if (elapsed >= seconds) return resolve(total / elapsed);
      send();
    };
    send();
  });
}

ws.on('open', async () => {
  if (measure === 'roundtrip') {
    await roundTrips(2000);  // warm-up
    const t = (await roundTrips(20000)).sort((a, b) => a - b);
    const median = t[Math.floor(t.length / 2)];
    const p99 = t[Math.min(t.length - 1, Math.floor(t.length * 0.99))];
    console.log(`median_us=${median.toFixed(2)} p99_us=${p99.toFixed(2)}`);
  } else if (measure === 'pipelined64') {
    console.log(`msg_per_s=${(await batches(64, 1000, 2)).toFixed(0)}`);
  } else if (measure === 'pipelined16k') {
    console.log(`bytes_per_s=${((await batches(16 * 1024, 200, 2)) * 16384).toFixed(0)}`);
  } else {
    console.error(`unknown measure: ${measure}`);
    process.exit(2);
  }
  ws.close();
});
ws.on('close', () => process.exit(0));
ws.on('error', (e) => {
  console.error(e.message);
  process.exit(1);
});

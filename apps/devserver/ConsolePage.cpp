// The console page's files. The script builds everything it shows from text nodes: what the
// server reports (client addresses, log lines, file names) is never parsed as markup.
#include "Console.h"

namespace devserver {

// Keeps the browser console's markup, style and script as string constants built into the program.
// Once loaded, the script polls /console/state and redraws releases and clients from the JSON, and
// it follows /console/events and appends the log lines that come in. A third path runs on submit:
// the text goes to /console/broadcast with the token taken from a meta element of the page. The
// three texts depend on one another through element ids and class names, so a rename in one has to
// be made in the others.
const char* const kConsoleHtml = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<!--admin-->
<title>gameshell devserver</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="/console/console.css">
<script src="/console/console.js" defer></script>
</head>
<body>
<header>
  <h1>gameshell devserver</h1>
  <span id="mode" class="badge">…</span>
  <span id="status" class="status"></span>
</header>
<main>
  <section id="releases-section">
    <h2>Releases and channels</h2>
    <div id="releases"></div>
  </section>
  <section id="clients-section">
    <h2>Game sessions <span id="client-count" class="count">0</span></h2>
    <table>
      <thead><tr><th>#</th><th>address</th><th>messages in</th><th>messages out</th>
        <th>bytes in</th><th>bytes out</th></tr></thead>
      <tbody id="clients"></tbody>
    </table>
    <form id="broadcast-form" hidden>
      <input id="broadcast-text" type="text" maxlength="1024"
             value="test message from the console" aria-label="message text">
      <button id="broadcast" type="submit">Broadcast to every session</button>
      <span id="broadcast-result"></span>
    </form>
    <p id="read-only-note" class="note" hidden>Read-only: start the devserver with
      <code>--console-admin</code> to broadcast a test message.</p>
  </section>
  <section id="log-section">
    <h2>Log</h2>
    <div id="log" role="log"></div>
  </section>
</main>
</body>
</html>
)html";

// The log box has a fixed height and scrolls inside itself; the script's scrollTop and
// clientHeight arithmetic rests on that, since a box growing with its content would have nothing
// to scroll. pre-wrap matters too: a log entry of several lines arrives as one text with line
// breaks in it, and normal white space handling would run them together. Some classes are set by
// the script alone: missing marks a package whose size is negative, warning and error mark log
// lines by level, and admin colours the mode badge.
const char* const kConsoleCss = R"css(:root { color-scheme: dark; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; background: #12161d; color: #dde3ea; }
header { display: flex; align-items: center; gap: 12px; padding: 12px 20px;
  background: #1b2230; border-bottom: 1px solid #2b3445; }
h1 { font-size: 18px; margin: 0; }
h2 { font-size: 15px; margin: 0 0 8px; color: #9fb3c8; }
main { display: grid; grid-template-columns: 1fr 1fr; gap: 16px; padding: 16px 20px; }
section { background: #1a202b; border: 1px solid #2b3445; border-radius: 6px; padding: 12px; }
#log-section { grid-column: 1 / span 2; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid #2b3445; }
th { color: #8796a8; font-weight: 600; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.badge { padding: 2px 8px; border-radius: 10px; background: #2f3b50; font-size: 12px; }
.badge.admin { background: #7a4b12; }
.status { color: #e8a25a; }
.count { color: #dde3ea; background: #2f3b50; border-radius: 8px; padding: 0 6px; }
.note { color: #8796a8; }
.channel { margin-bottom: 10px; }
.channel b { color: #f2c66d; }
.missing { color: #e86a5a; }
form { margin-top: 12px; display: flex; gap: 8px; align-items: center; }
input[type=text] { flex: 1; background: #10141b; color: inherit; border: 1px solid #3a465a;
  border-radius: 4px; padding: 5px 8px; }
button { background: #2d6cdf; color: white; border: 0; border-radius: 4px; padding: 6px 12px; }
#log { height: 300px; overflow-y: auto; font: 12px/1.45 ui-monospace, monospace;
  background: #0e1117; border-radius: 4px; padding: 6px 8px; white-space: pre-wrap; }
#log .warning { color: #e8c35a; }
#log .error { color: #f07a6a; }
)css";

// The next poll is armed in finally, one second after the last one ended, so polls never overlap
// and a failed one is tried again. Whether the log is at its end must be measured before the new
// line is added: with scrollHeight 900 and clientHeight 300, scrollTop 597 counts as the end (897
// >= 896) and the view follows, while 500 leaves the reader in place. EventSource reconnects by
// itself and sends the last id it saw. size turns 1536 into 1.5 KiB. Admin mode needs both a token
// and the server's flag.
const char* const kConsoleScript = R"js("use strict";
(() => {
  const tokenMeta = document.querySelector('meta[name="console-token"]');
  const token = tokenMeta ? tokenMeta.content : "";
  const kLogLines = 200;

  // Every piece of text goes in as a text node.
  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  }
  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }
  function size(n) {
    if (n < 0) return "missing";
    if (n < 1024) return n + " B";
    if (n < 1024 * 1024) return (n / 1024).toFixed(1) + " KiB";
    return (n / 1024 / 1024).toFixed(1) + " MiB";
  }
  function setStatus(text) {
    document.getElementById("status").textContent = text;
  }

  function showReleases(releases) {
    const box = document.getElementById("releases");
    clear(box);
    if (releases.error) {
      box.appendChild(el("p", "note", releases.file + ": " + releases.error));
      return;
    }
    if (releases.minAppVersion)
      box.appendChild(el("p", "note", "apps older than " + releases.minAppVersion +
                                      " must be reinstalled"));
    if (releases.channels.length === 0) box.appendChild(el("p", "note", "no channel"));
    for (const channel of releases.channels) {
      const div = el("div", "channel");
      const title = el("div");
      title.appendChild(el("b", null, channel.name));
      title.appendChild(document.createTextNode(" current " + (channel.current || "(none)")));
      div.appendChild(title);
      const table = el("table");
      for (const p of channel.packages) {
        const tr = el("tr");
        tr.appendChild(el("td", null, "from " + p.from));
        tr.appendChild(el("td", null, p.url));
        tr.appendChild(el("td", p.bytes < 0 ? "num missing" : "num", size(p.bytes)));
        table.appendChild(tr);
      }
      if (channel.packages.length === 0) div.appendChild(el("p", "note", "no package offered"));
      else div.appendChild(table);
      box.appendChild(div);
    }
  }

  function showClients(clients) {
    const body = document.getElementById("clients");
    clear(body);
    document.getElementById("client-count").textContent = String(clients.length);
    for (const c of clients) {
      const tr = el("tr");
      tr.dataset.address = c.address;
      tr.appendChild(el("td", "num", c.id));
      tr.appendChild(el("td", "address", c.address));
      tr.appendChild(el("td", "num", c.messagesIn));
      tr.appendChild(el("td", "num", c.messagesOut));
      tr.appendChild(el("td", "num", size(c.bytesIn)));
      tr.appendChild(el("td", "num", size(c.bytesOut)));
      body.appendChild(tr);
    }
  }

  let admin = false;
  function showMode(isAdmin) {
    admin = isAdmin && token !== "";
    const mode = document.getElementById("mode");
    mode.textContent = admin ? "admin" : "read-only";
    mode.className = admin ? "badge admin" : "badge";
    document.getElementById("broadcast-form").hidden = !admin;
    document.getElementById("read-only-note").hidden = admin;
  }

  async function poll() {
    try {
      const res = await fetch("/console/state", { cache: "no-store" });
      if (!res.ok) throw new Error("state: HTTP " + res.status);
      const state = await res.json();
      showMode(state.admin);
      showReleases(state.releases);
      showClients(state.clients);
      setStatus("");
    } catch (e) {
      setStatus("server unreachable");
    } finally {
      setTimeout(poll, 1000);
    }
  }

  function follow() {
    const log = document.getElementById("log");
    const events = new EventSource("/console/events");
    events.onmessage = (e) => {
      const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
      const line = el("div", "line", e.data);
      if (e.data.includes("] [warning] ")) line.classList.add("warning");
      if (e.data.includes("] [error] ")) line.classList.add("error");
      log.appendChild(line);
      while (log.childElementCount > kLogLines) log.removeChild(log.firstChild);
      if (atEnd) log.scrollTop = log.scrollHeight;
    };
    events.onerror = () => setStatus("log stream reconnecting");
    events.onopen = () => setStatus("");
  }

  function broadcasting() {
    const form = document.getElementById("broadcast-form");
    const result = document.getElementById("broadcast-result");
    form.addEventListener("submit", async (e) => {
      e.preventDefault();
      if (!admin) return;
      result.textContent = "sending…";
      try {
        const res = await fetch("/console/broadcast", {
          method: "POST",
          headers: { "X-Console-Token": token, "Content-Type": "text/plain; charset=utf-8" },
          body: document.getElementById("broadcast-text").value,
        });
        if (!res.ok) throw new Error((await res.text()).trim());
        const answer = await res.json();
        result.textContent = "sent to " + answer.sent + (answer.sent === 1 ? " session" : " sessions");
      } catch (err) {
        result.textContent = "failed: " + err.message;
      }
    });
  }

  showMode(token !== "");
  broadcasting();
  follow();
  poll();
})();
)js";

}  // namespace devserver

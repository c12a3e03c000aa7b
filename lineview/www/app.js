// The dashboard: renders /api/dashboard and renders it again whenever the
// server says something changed (Server-Sent Events on /api/events). Every
// text from the store goes in through textContent, never as HTML.
"use strict";

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}

function row(cells) {
  const tr = document.createElement("tr");
  for (const c of cells) tr.appendChild(c instanceof Node ? c : el("td", c));
  return tr;
}

function num(v) { return el("td", v === null || v === undefined ? "" : v, "num"); }
function yieldText(y) { return y === null || y === undefined ? "" : y + " %"; }

function unitLink(lot, number) {
  const a = el("a", number);
  a.href = "/unit/" + encodeURIComponent(lot) + "/" + encodeURIComponent(number);
  return a;
}

function outcomeCell(outcome) {
  return el("td", outcome, outcome === "done" ? "outcome-done" : "outcome-fail");
}

function fillSearch(lots) {
  const select = document.getElementById("search-lot");
  const keep = select.value;
  select.replaceChildren();
  for (const l of lots) {
    const o = el("option", l.name);
    o.value = l.name;
    select.appendChild(o);
  }
  if (keep) select.value = keep;
}

function renderStore(store) {
  const box = document.getElementById("store");
  if (store.answering) {
    box.className = "store";
    box.textContent = "Store " + store.address + " answers (checked " + store.checked + ").";
  } else {
    box.className = "store down";
    box.textContent = "The store " + store.address + " does not answer" + (store.since ? " since " + store.since : "") +
        ": " + store.message + ". Showing what it held when it last answered.";
  }
}

function renderLots(lots) {
  const box = document.getElementById("lots");
  box.replaceChildren();
  if (lots.length === 0) box.appendChild(el("p", "No lots yet.", "empty"));
  for (const l of lots) {
    const card = el("div", null, "lot");
    card.setAttribute("data-lot", l.name);
    card.appendChild(el("h3", l.name));
    card.appendChild(el("div", "Chip " + l.chip + " \u00b7 job " + (l.job || "none") + " \u00b7 checksum " +
        (l.checksum || "none"), "meta"));
    const bar = el("div", null, "bar");
    for (const part of ["used", "void", "reserved", "free"]) {
      const s = el("span", null, part);
      s.style.width = (l.size > 0 ? (100 * l[part] / l.size) : 0) + "%";
      s.title = part + " " + l[part];
      bar.appendChild(s);
    }
    card.appendChild(bar);
    const counts = el("div", null, "counts");
    counts.textContent = "used " + l.used + " \u00b7 void " + l.void + " \u00b7 reserved " + l.reserved +
        " \u00b7 free " + l.free + " of " + l.size;
    card.appendChild(counts);
    const more = el("div", "passed " + l.passed + ", failed " + l.failed +
        (l.yield === null ? "" : ", yield " + l.yield + " %") + (l.next === null ? ", no number left" : ", next " + l.next),
        "meta");
    card.appendChild(more);
    const report = el("a", "Lot report");
    report.href = "/report/" + encodeURIComponent(l.name);
    card.appendChild(report);
    box.appendChild(card);
  }
}

function renderBoards(stations) {
  const body = document.querySelector("#boards tbody");
  body.replaceChildren();
  for (const st of stations) {
    const now = st.programming ? el("td", "programming " + st.reserved + (st.reserved === 1 ? " chip" : " chips"), "busy")
                               : el("td", "idle");
    if (st.boards.length === 0) body.appendChild(row([el("td", st.station), now, "", "", "", "", ""]));
    st.boards.forEach((b, i) => {
      const last = el("td");
      if (b.last_number !== null) {
        last.appendChild(document.createTextNode(b.last_time + " \u00b7 "));
        last.appendChild(unitLink(b.last_lot, b.last_number));
        last.appendChild(document.createTextNode(" \u00b7 " + b.last_outcome));
      }
      body.appendChild(row([el("td", i === 0 ? st.station : ""), i === 0 ? now : el("td"), el("td", b.board),
        num(b.passed), num(b.failed), num(yieldText(b.yield)), last]));
    });
  }
  if (stations.length === 0) body.appendChild(row([el("td", "No chips yet.", "empty")]));
}

function renderFailures(failures) {
  const body = document.querySelector("#failures tbody");
  body.replaceChildren();
  for (const f of failures) body.appendChild(row([el("td", f.kind), num(f.count)]));
  if (failures.length === 0) body.appendChild(row([el("td", "No failures.", "empty"), el("td")]));
}

function renderRecent(recent) {
  const body = document.querySelector("#recent tbody");
  body.replaceChildren();
  for (const r of recent) {
    const n = el("td", null, "num");
    n.appendChild(unitLink(r.lot, r.number));
    body.appendChild(row([el("td", r.time), el("td", r.lot), n, el("td", r.board), el("td", r.station),
      outcomeCell(r.outcome), el("td", r.checksum)]));
  }
}

function counts(obj) {
  return Object.entries(obj).map(([k, v]) => k + " " + v).join(", ");
}

function renderLogs(logs) {
  document.getElementById("logs-section").hidden = logs.length === 0;
  const body = document.querySelector("#logs tbody");
  body.replaceChildren();
  for (const l of logs) {
    body.appendChild(row([el("td", l.path + (l.read ? "" : " (" + l.error + ")")), num(l.records),
      el("td", counts(l.by_outcome)), el("td", counts(l.failures_by_kind))]));
  }
}

let shownVersion = -1;
let loading = false;
let again = false;
let liveNote = "";  // why live updates are off, while they are

async function refresh(version) {
  if (loading) { again = true; return; }
  loading = true;
  try {
    const r = await fetch("/api/dashboard", { cache: "no-store" });
    if (!r.ok) throw new Error("the line view answered " + r.status);
    const d = await r.json();
    renderStore(d.store);
    renderLots(d.lots);
    fillSearch(d.lots);
    renderBoards(d.stations);
    renderFailures(d.failures);
    renderRecent(d.recent);
    renderLogs(d.logs);
    const v = version === undefined ? Date.now() : version;
    document.getElementById("chart-hourly").src = "/chart/hourly.svg?v=" + v;
    document.getElementById("chart-failures").src = "/chart/failures.svg?v=" + v;
    document.getElementById("updated").textContent = "Updated " + d.generated + "." + liveNote;
    document.body.setAttribute("data-records", String(d.records));
  } catch (e) {
    const box = document.getElementById("store");
    box.className = "store down";
    box.textContent = "The line view does not answer: " + e.message;
  } finally {
    loading = false;
    if (again) { again = false; refresh(); }
  }
}

function listen() {
  const events = new EventSource("/api/events");
  events.addEventListener("update", (ev) => {
    const d = JSON.parse(ev.data);
    renderStore(d.store);
    if (d.version !== shownVersion) {
      shownVersion = d.version;
      refresh(d.version);
    }
  });
  events.addEventListener("open", () => { liveNote = ""; });
  events.onerror = () => {
    if (events.readyState === EventSource.CLOSED) {
      // The server answered, but not with a stream (it sends live updates
      // to its most pages already): the figures are fetched now and then,
      // and the stream asked for again later.
      liveNote = " Live updates are off (the server refused them); this page refreshes every 10 s.";
      const poll = setInterval(refresh, 10000);
      setTimeout(() => { clearInterval(poll); listen(); }, 60000);
      refresh();
      return;
    }
    const box = document.getElementById("store");
    box.className = "store down";
    box.textContent = "The line view server does not answer; trying again\u2026";
  };
}

refresh();
listen();

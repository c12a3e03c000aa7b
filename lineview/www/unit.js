// A unit's history: /unit/LOT/NUMBER shows /api/unit/LOT/NUMBER. Every text
// from the store goes in through textContent, never as HTML.
"use strict";

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}

function set(id, text) { document.getElementById(id).textContent = text; }

async function lots() {
  try {
    const r = await fetch("/api/lots", { cache: "no-store" });
    const d = await r.json();
    const select = document.getElementById("search-lot");
    for (const l of d.lots) {
      const o = el("option", l.name);
      o.value = l.name;
      select.appendChild(o);
    }
    return d.lots;
  } catch (e) {
    return [];
  }
}

async function show() {
  const parts = location.pathname.split("/").filter((p) => p.length > 0);
  await lots();
  if (parts.length !== 3) {
    set("message", "Pick a lot and type a serial number.");
    return;
  }
  const lot = decodeURIComponent(parts[1]);
  const number = decodeURIComponent(parts[2]);
  document.getElementById("search-lot").value = lot;
  document.getElementById("search-number").value = number;
  set("title", "Lot " + lot + ", number " + number);
  const r = await fetch("/api/unit/" + encodeURIComponent(lot) + "/" + encodeURIComponent(number), { cache: "no-store" });
  const d = await r.json();
  if (!r.ok) {
    set("message", d.error || ("The line view answered " + r.status));
    return;
  }
  document.getElementById("unit").hidden = false;
  set("u-lot", d.lot);
  set("u-chip", d.chip);
  set("u-number", d.number + " (index " + d.index + ")");
  set("u-state", d.state);
  set("u-units", d.units);
  if (d.audit) {
    set("u-audit", "the record of " + d.audit.record_time + " (board " + d.audit.board + ", station " +
        d.audit.station + "); its image is " + (d.audit.image_kept ? "kept in the store" : "not in the store"));
    set("u-base", d.audit.base_sha256);
    set("u-image", d.audit.image_sha256);
  } else {
    set("u-audit", "no record: audit finds nothing to compare");
  }
  const body = document.querySelector("#records tbody");
  for (const rec of d.records) {
    const tr = document.createElement("tr");
    const cells = [rec.time, rec.station, rec.board, rec.outcome, rec.job, rec.checksum,
      (rec.calibration_before || "-") + " / " + (rec.calibration_after || "-")];
    for (const c of cells) tr.appendChild(el("td", c));
    tr.appendChild(el("td", rec.duration_ms, "num"));
    body.appendChild(tr);
  }
  if (d.records.length === 0) set("message", "No chip has had this number yet.");
}

show();

// Loads the dashboard in headless Chromium and checks what a line lead
// sees: the lot's counts (as `serial status` gives them), a chip programmed
// after the page opened appearing without a reload, and names like a script
// shown as text. Run by browser-check.
"use strict";
const puppeteer = require("puppeteer-core");
const { execFileSync } = require("child_process");

const [url, cli, dir, chromium] = process.argv.slice(2);
const XSS = "<script>alert(1)</script>\"'&";

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
}

function status() {
  const out = execFileSync(cli, ["--home", dir, "serial", "status", "--serials", "sqlite:" + dir + "/lots.db",
    "--lot", "L", "--json"], { stdio: ["ignore", "pipe", "ignore"] });
  return JSON.parse(out.toString());
}

function countsText(s) {
  return "used " + s.used + " \u00b7 void " + s.void + " \u00b7 reserved " + s.reserved + " \u00b7 free " + s.free +
      " of " + (s.used + s.void + s.reserved + s.free);
}

async function lotCounts(page, name) {
  return page.evaluate((n) => {
    for (const card of document.querySelectorAll(".lot")) {
      if (card.getAttribute("data-lot") === n) return card.querySelector(".counts").textContent;
    }
    return null;
  }, name);
}

(async () => {
  const args = ["--disable-gpu", "--no-first-run", "--no-default-browser-check", "--user-data-dir=" + dir + "/profile"];
  // browser-check says when the sandbox cannot be had (root with no other
  // user to be, a kernel without user namespaces for users).
  const sandboxed = process.env.BURNWELL_BROWSER_SANDBOX !== "off";
  if (!sandboxed) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  try {
    const who = require("os").userInfo();
    if (sandboxed) {
      // Chromium's own page on its sandbox: each layer's line, and the verdict.
      const page = await browser.newPage();
      await page.goto("chrome://sandbox", { waitUntil: "load" });
      await page.waitForFunction(() => /sandboxed/i.test(document.body.innerText), { timeout: 10000 }).catch(() => {});
      const text = await page.evaluate(() => document.body.innerText);
      await page.close();
      const layers = text.split("\n").filter((l) => /Layer|Namespace|Seccomp/i.test(l)).map((l) => l.trim().replace(/\s*\t\s*/g, ": "));
      if (!/You are adequately sandboxed/i.test(text)) fail("Chromium's sandbox is not on: " + text.slice(0, 400));
      else console.log("Chromium runs as " + who.username + " (uid " + who.uid + ") in its sandbox: " + layers.join("; "));
    } else {
      console.log("Chromium runs as " + who.username + " (uid " + who.uid + ") without its sandbox");
    }
    const page = await browser.newPage();
    let dialogs = 0;
    page.on("dialog", async (d) => { dialogs++; await d.dismiss(); });
    const problems = [];
    page.on("console", (m) => { if (m.type() === "error") problems.push(m.text()); });
    page.on("pageerror", (e) => problems.push(String(e)));
    const outside = [];
    page.on("request", (r) => { if (!r.url().startsWith(url) && !r.url().startsWith("data:")) outside.push(r.url()); });

    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => document.querySelectorAll(".lot").length >= 2, { timeout: 15000 });
    await page.evaluate(() => { window.burnwellSamePage = true; });

    const before = status();
    const shown = await lotCounts(page, "L");
    if (shown !== countsText(before)) fail("lot L shows \"" + shown + "\", serial status says \"" + countsText(before) + "\"");
    else console.log("lot L shows: " + shown);

    // Names like a script: the lot's heading, the job, the board.
    const xss = await page.evaluate((name) => {
      const cards = [...document.querySelectorAll(".lot h3")].map((h) => h.textContent);
      const cells = [...document.querySelectorAll("td, .meta")].map((c) => c.textContent);
      return {
        heading: cards.includes(name),
        job: cells.some((t) => t.includes("job " + name)),
        board: cells.some((t) => t.endsWith("/" + name)),
        scripts: document.querySelectorAll("script").length,
      };
    }, XSS);
    if (!xss.heading) fail("the lot named like a script is not shown as its text");
    if (!xss.job) fail("the job named like a script is not shown as its text");
    if (!xss.board) fail("the board named like a script is not shown as its text");
    if (xss.scripts !== 1) fail(xss.scripts + " script elements in the page (only app.js belongs there)");

    // A chip programmed now appears without a reload.
    const records = Number(await page.evaluate(() => document.body.getAttribute("data-records")));
    execFileSync(cli, ["--home", dir, "--job", dir + "/J.bwjob", "--port", "virtual:R340-S:" + dir + "/late",
      "--log", dir + "/prod.log", "--yes", "program"], { stdio: "ignore" });
    const ended = Date.now();
    await page.waitForFunction((n) => Number(document.body.getAttribute("data-records")) === n,
      { timeout: 10000 }, records + 1);
    const ms = Date.now() - ended;
    const after = status();
    await page.waitForFunction((want) => {
      for (const card of document.querySelectorAll(".lot"))
        if (card.getAttribute("data-lot") === "L") return card.querySelector(".counts").textContent === want;
      return false;
    }, { timeout: 5000 }, countsText(after)).catch(() => fail("lot L's counts did not follow the new chip"));
    const newest = await page.evaluate(() => {
      const cells = document.querySelectorAll("#recent tbody tr:first-child td");
      return cells.length ? cells[2].textContent : "";
    });
    if (newest !== String(after.next - 1)) fail("the newest chip shown is " + newest + ", not " + (after.next - 1));
    if (!(await page.evaluate(() => window.burnwellSamePage === true))) fail("the page was reloaded");
    console.log("the new chip (" + newest + ") appeared " + ms + " ms after its run ended, without a reload");

    if (dialogs !== 0) fail(dialogs + " dialogs opened (a name ran as script)");
    if (problems.length) fail("the page reported: " + problems.join(" | "));
    if (outside.length) fail("the page asked for other addresses: " + outside.join(", "));
  } finally {
    await browser.close();
  }
  if (!process.exitCode) console.log("PASS");
})().catch((e) => { console.error(e); process.exit(1); });

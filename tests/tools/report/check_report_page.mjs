// Opens a tamrisk-report page in headless Chromium (the one on PATH, driven by
// playwright-core, which never downloads a browser) and checks it as a reader
// would see it: no console error, no request leaving the page, every chart
// drawn with data, and the metrics shown agreeing with the frames file.
// Keeps a screenshot of the whole page.
//
// node check_report_page.mjs --web tools/report/web --page PAGE.html --screenshot OUT.png
//      [--frames FRAMES.csv] [--min-charts N] [--no-warnings] [--timing] [--screenshot-height PX]
// --no-warnings fails when the page lists warnings about its files.
// --timing prints {"readyMs": ...} (from navigation to the charts drawn) and
// skips the checks but for console errors.
import {createRequire} from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {pathToFileURL} from "node:url";

const args = {};
for (let i = 2; i < process.argv.length; ++i) {
  const key = process.argv[i].replace(/^--/, "");
  const next = process.argv[i + 1];
  if (next === undefined || next.startsWith("--")) args[key] = true;
  else args[key] = process.argv[++i];
}
const failures = [];
const fail = (text) => failures.push(text);

function chromiumOnPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH");
}

// The frame count and average FPS straight from the CSV, by column name.
function framesFileFigures(file) {
  const lines = fs.readFileSync(file, "utf8").split("\n");
  const header = lines[0].replace(/\r$/, "").split(",");
  const interval = header.indexOf("interval_us");
  let frames = 0, sumUs = 0;
  for (const line of lines.slice(1)) {
    const fields = line.replace(/\r$/, "").split(",");
    if (fields.length !== header.length) continue;
    const us = Number(fields[interval]);
    if (us > 0) {
      ++frames;
      sumUs += us;
    }
  }
  return {frames, averageFps: (frames * 1e6) / sumUs};
}

const {chromium} = createRequire(path.resolve(args.web, "package.json"))("playwright-core");
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tamrisk-report-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: chromiumOnPath(),
  headless: true,
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync",
         ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
  viewport: {width: 1400, height: 900},
});
try {
  const pageUrl = pathToFileURL(path.resolve(args.page)).href;
  await context.route("**/*", (route) => {
    if (route.request().url() === pageUrl) return route.continue();
    fail(`request from the page: ${route.request().url()}`);
    return route.abort();
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on("console", (message) => {
    if (message.type() === "error") fail(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => fail(`page error: ${error.message}`));
  await page.goto(pageUrl, {waitUntil: "load", timeout: 60000});
  await page.waitForFunction(() => window.tamriskReport && window.tamriskReport.ready, null, {timeout: 60000});

  if (args.timing) {
    const readyMs = await page.evaluate(() => window.tamriskReport.readyMs);
    console.log(JSON.stringify({readyMs}));
  } else {
    // Each chart: a series with data, and coloured pixels (the series, not the
    // grey axes and grid) inside its plotting area.
    const drawn = await page.evaluate(() => window.tamriskReport.charts.map(({title, plot}) => {
      const finite = plot.data.slice(1).map((values) => Array.from(values).filter((v) => Number.isFinite(v)).length);
      const {left, top, width, height} = plot.bbox;
      const pixels = plot.ctx.getImageData(left, top, Math.max(1, width), Math.max(1, height)).data;
      let coloured = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (pixels[i + 3] > 100 && Math.max(r, g, b) - Math.min(r, g, b) > 60) ++coloured;
      }
      return {title, finite: Math.max(0, ...finite), coloured};
    }));
    const minCharts = Number(args["min-charts"] || 1);
    if (drawn.length < minCharts) fail(`${drawn.length} charts, expected at least ${minCharts}`);
    for (const chart of drawn) {
      if (chart.finite < 2) fail(`chart "${chart.title}" has ${chart.finite} data points`);
      if (chart.coloured < 30) fail(`chart "${chart.title}" looks empty (${chart.coloured} coloured pixels)`);
    }

    if (args["no-warnings"]) {
      const listed = await page.evaluate(() => document.getElementById("warnings")?.innerText);
      if (listed) fail(`the page lists warnings: ${listed}`);
    }

    if (args.frames) {
      const expected = framesFileFigures(args.frames);
      const shown = await page.evaluate(() => {
        const cell = (key) => document.querySelector(`[data-metric="${key}"][data-run="0"]`)?.textContent;
        return {frames: cell("frames"), averageFps: cell("averageFps")};
      });
      if (Number.parseInt(shown.frames, 10) !== expected.frames)
        fail(`page shows ${shown.frames} frames, ${args.frames} has ${expected.frames}`);
      if (!(Math.abs(Number.parseFloat(shown.averageFps) - expected.averageFps) <= 0.051))
        fail(`page shows an average of ${shown.averageFps}, ${args.frames} gives ${expected.averageFps.toFixed(3)} fps`);
      console.log(`frames: page ${shown.frames}, file ${expected.frames}; average: page ${shown.averageFps}, ` +
                  `file ${expected.averageFps.toFixed(3)} fps`);
    }
    console.log(drawn.map((c) => `chart "${c.title}": ${c.finite} points, ${c.coloured} coloured pixels`).join("\n"));
  }
  if (args.screenshot) {
    const height = Number(args["screenshot-height"] || 0);
    await page.screenshot(height ? {path: args.screenshot, fullPage: true, clip: {x: 0, y: 0, width: 1400, height}}
                                 : {path: args.screenshot, fullPage: true});
  }
} finally {
  await context.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
if (failures.length) {
  for (const text of failures) console.error(`FAIL: ${text}`);
  process.exit(1);
}
console.log("page checked");

// The report page's glue: builds the charts (uPlot) and the sortable tables
// from the data tamrisk-report embedded in the page (#report-data). Every
// figure is computed by tamrisk-report; this script only lays them out.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const root = document.getElementById("report");
  const charts = []; // {title, plot}, for resizing and for the page's test
  const palette = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                   "#bcbd22", "#17becf", "#393b79", "#637939", "#e7969c"];
  const runColors = ["#1f77b4", "#d62728"];
  const compared = data.mode === "compare";
  const runNames = compared ? ["A", "B"] : [""];

  // ---- small helpers ----

  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (key === "class") node.className = value;
      else if (key === "text") node.textContent = value;
      else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child != null) node.append(child);
    return node;
  }

  function fmt(value, decimals) {
    if (value == null || !Number.isFinite(value)) return "–";
    const text = value.toFixed(decimals);
    return /^-[0.]*$/.test(text) ? text.slice(1) : text; // no "-0.00"
  }

  // With a "+" when it shows as more than zero.
  function signed(value, decimals) {
    const text = fmt(value, decimals);
    return value > 0 && /[1-9]/.test(text) ? "+" + text : text;
  }

  function alpha(color, a) {
    const n = parseInt(color.slice(1), 16);
    return `rgba(${n >> 16},${(n >> 8) & 255},${n & 255},${a})`;
  }

  function section(parent, title, note) {
    const box = el("section", {class: "block"}, el("h3", {text: title}));
    if (note) box.append(el("p", {class: "note", text: note}));
    parent.append(box);
    return box;
  }

  function chartWidth(holder) {
    return Math.max(320, holder.clientWidth || 900);
  }

  function addChart(parent, title, options, chartData) {
    const holder = el("div", {class: "chart"});
    parent.append(holder);
    options.width = chartWidth(holder);
    options.height = options.height || 280;
    options.title = title;
    const plot = new uPlot(options, chartData, holder);
    charts.push({title, plot, holder});
    return plot;
  }

  // Axis and legend texts.
  const secondsValue = (u, v) => (v == null ? "–" : v.toFixed(3) + " s");
  const msValue = (u, v) => (v == null ? "–" : v.toFixed(3) + " ms");

  // ---- sortable tables ----

  // columns: [{name, numeric, title}]; rows: arrays of cells (numbers or text).
  // options: {pageSize, cell(row, c, sorted) -> text, rowTitle(row), treeOrder}
  function addTable(parent, columns, rows, options) {
    options = options || {};
    const pageSize = options.pageSize || 200;
    const box = el("div", {class: "table-box"});
    parent.append(box);
    let order = rows.map((_, i) => i);
    let sortColumn = -1, descending = false, filter = "", page = 0;

    const tools = el("div", {class: "table-tools"});
    const count = el("span", {class: "count"});
    if (rows.length > 20) {
      tools.append(el("input", {type: "search", placeholder: "filter rows", class: "filter",
        oninput: (e) => { filter = e.target.value.toLowerCase(); page = 0; draw(); }}));
    }
    if (options.treeOrder) {
      tools.append(el("button", {type: "button", text: "tree order",
        onclick: () => { sortColumn = -1; order = rows.map((_, i) => i); page = 0; draw(); }}));
    }
    const pager = el("span", {class: "pager"});
    tools.append(count, pager);
    box.append(tools);

    const table = el("table", {class: "data"});
    const head = el("tr");
    columns.forEach((column, c) => {
      head.append(el("th", {text: column.name, title: column.title || "click to sort",
        class: column.numeric ? "num" : "",
        onclick: () => {
          descending = sortColumn === c ? !descending : column.numeric;
          sortColumn = c;
          const sign = descending ? -1 : 1;
          order = rows.map((_, i) => i).sort((a, b) => {
            const x = rows[a][c], y = rows[b][c];
            if (column.numeric) {
              const fx = Number.isFinite(x), fy = Number.isFinite(y);
              if (!fx || !fy) return fx === fy ? a - b : fx ? -1 : 1;
              return (x - y) * sign || a - b;
            }
            return String(x).localeCompare(String(y)) * sign || a - b;
          });
          page = 0;
          draw();
        }}));
    });
    const body = el("tbody");
    table.append(el("thead", {}, head), body);
    box.append(el("div", {class: "table-scroll"}, table));

    function draw() {
      const shown = filter
        ? order.filter((i) => rows[i].some((cell) => String(cell).toLowerCase().includes(filter)))
        : order;
      const pages = Math.max(1, Math.ceil(shown.length / pageSize));
      page = Math.min(page, pages - 1);
      body.replaceChildren();
      for (const i of shown.slice(page * pageSize, (page + 1) * pageSize)) {
        const row = rows[i];
        const tr = el("tr");
        if (options.rowTitle) tr.title = options.rowTitle(row);
        columns.forEach((column, c) => {
          const text = options.cell ? options.cell(row, c, sortColumn >= 0) : null;
          const value = row[c];
          tr.append(el("td", {class: column.numeric ? "num" : "",
            text: text != null ? text : column.numeric ? (Number.isFinite(value) ? String(value) : "–") : value}));
        });
        body.append(tr);
      }
      count.textContent = `${shown.length} of ${rows.length} rows`;
      pager.replaceChildren();
      if (pages > 1) {
        pager.append(
          el("button", {type: "button", text: "◀", onclick: () => { page = Math.max(0, page - 1); draw(); }}),
          ` page ${page + 1} of ${pages} `,
          el("button", {type: "button", text: "▶", onclick: () => { page = Math.min(pages - 1, page + 1); draw(); }}));
      }
      table.querySelectorAll("th").forEach((th, c) =>
        th.classList.toggle("sorted", c === sortColumn));
    }
    draw();
    return box;
  }

  function addReportTable(parent, table) {
    const box = section(parent, `${table.title} (${table.file})`, table.note);
    if (!table.rows.length) {
      box.append(el("p", {class: "note", text: "no rows"}));
      return;
    }
    addTable(box, table.columns.map((name, c) => ({name, numeric: table.numeric[c]})), table.rows);
  }

  // ---- the page's parts ----

  function header() {
    const title = compared ? "Tamrisk: two runs compared" : "Tamrisk report";
    root.append(el("h1", {text: title}));
    data.runs.forEach((run, r) => {
      const facts = run.log.read
        ? ` — ${run.log.application}, PID ${run.log.processId}, ${run.log.runtime}` : "";
      root.append(el("p", {class: "run-label"},
        compared ? el("span", {class: "swatch", style: `background:${runColors[r]}`}) : null,
        el("b", {text: (compared ? runNames[r] + ": " : "") + run.label}),
        ` (${run.base})${facts}; files read: ${run.files.join(", ") || "none"}`));
    });
  }

  function warnings() {
    const lines = [];
    data.runs.forEach((run, r) => run.warnings.forEach((w) => lines.push((compared ? runNames[r] + ": " : "") + w)));
    if (!lines.length) return;
    const box = el("div", {class: "warnings", id: "warnings"},
      el("h3", {text: `${lines.length} warning${lines.length > 1 ? "s" : ""} while reading the report files`}));
    const list = el("ul");
    for (const line of lines) list.append(el("li", {text: line}));
    box.append(list);
    root.append(box);
  }

  function metricsTable() {
    const box = section(root, compared ? "Metrics: B against A" : "Metrics",
      "Frame time: from one frame's start to the next's. Percentiles are nearest-rank; the lows average " +
      "the slowest 1 % / 0.1 % of frame times (at least one frame) as FPS; a stutter is a frame over twice the median.");
    const table = el("table", {class: "metrics", id: "metrics"});
    const head = compared
      ? ["Metric", "A", "B", "B − A", "%"] : ["Metric", "Value"];
    table.append(el("thead", {}, el("tr", {}, ...head.map((h) => el("th", {text: h})))));
    const body = el("tbody");
    for (const m of data.metrics || data.runs[0].metrics) {
      const unit = m.unit ? " " + m.unit : "";
      const tr = el("tr", {}, el("td", {text: m.label}),
        el("td", {class: "num", "data-metric": m.key, "data-run": "0", text: fmt(m.a, m.decimals) + unit}));
      if (compared) {
        const verdict = m.verdict > 0 ? "better" : m.verdict < 0 ? "worse" : "";
        tr.append(
          el("td", {class: "num", "data-metric": m.key, "data-run": "1", text: fmt(m.b, m.decimals) + unit}),
          el("td", {class: "num " + verdict, text: signed(m.difference, m.decimals) + unit}),
          el("td", {class: "num " + verdict, text: Number.isFinite(m.percent) ? signed(m.percent, 1) + " %" : "–"}));
      }
      body.append(tr);
    }
    table.append(body);
    box.append(table);
  }

  // Vertical lines at the F9 markers, shaded spans where a session counted ticks.
  function markerPlugin(frames) {
    return {
      hooks: {
        drawClear: [(u) => {
          const ctx = u.ctx;
          ctx.save();
          for (const s of frames.sessions) {
            const x0 = u.valToPos(s.from, "x", true), x1 = u.valToPos(s.to, "x", true);
            ctx.fillStyle = "rgba(44,160,44,0.08)";
            ctx.fillRect(x0, u.bbox.top, Math.max(1, x1 - x0), u.bbox.height);
          }
          ctx.restore();
        }],
        draw: [(u) => {
          const ctx = u.ctx;
          ctx.save();
          ctx.font = `${11 * devicePixelRatio}px system-ui, sans-serif`;
          for (const [t, marker] of frames.markers) {
            const x = Math.round(u.valToPos(t, "x", true));
            if (x < u.bbox.left || x > u.bbox.left + u.bbox.width) continue;
            ctx.strokeStyle = "#9467bd";
            ctx.setLineDash([4 * devicePixelRatio, 3 * devicePixelRatio]);
            ctx.beginPath();
            ctx.moveTo(x, u.bbox.top);
            ctx.lineTo(x, u.bbox.top + u.bbox.height);
            ctx.stroke();
            ctx.fillStyle = "#9467bd";
            ctx.fillText(`F9 #${marker}`, x + 3 * devicePixelRatio, u.bbox.top + 12 * devicePixelRatio);
          }
          ctx.setLineDash([]);
          ctx.fillStyle = "#2ca02c";
          for (const s of frames.sessions) {
            const x = u.valToPos(s.from, "x", true);
            ctx.fillText(`session ticks ${s.firstTick}–${s.lastTick}`, x + 3 * devicePixelRatio,
              u.bbox.top + u.bbox.height - 6 * devicePixelRatio);
          }
          ctx.restore();
        }],
      },
    };
  }

  function frameTimeChart(parent, run, r) {
    const frames = run.frames;
    const box = section(parent, "Frame times over the run",
      `${frames.ms.length} frame times from ${frames.rows} rows of ${run.base}.frames.csv. Drag to zoom, double-click to reset.` +
      (frames.markers.length ? ` ${frames.markers.length} F9 marker${frames.markers.length > 1 ? "s" : ""}.` : "") +
      (frames.sessions.length ? " Shaded: a session counting ticks (its tick on the right axis)." : ""));
    const series = [
      {label: "time", value: secondsValue},
      {label: "frame time", scale: "ms", stroke: runColors[r] || palette[0], width: 1, value: msValue},
      {label: "frame work (EngineLoop)", scale: "ms", stroke: palette[1], width: 1, value: msValue, show: false},
    ];
    const chartData = [frames.t, frames.ms, frames.work];
    const axes = [{label: "seconds since the report started"}, {scale: "ms", label: "ms", size: 60}];
    if (frames.sessions.length) {
      const ticks = new Array(frames.t.length); // holes: spanned; null: a break between sessions
      for (const [i, tick] of frames.sessionPoints) ticks[i] = tick;
      for (const i of frames.sessionGaps) ticks[i] = null;
      series.push({label: "session tick", scale: "tick", stroke: palette[2], width: 1,
        value: (u, v) => (v == null ? "–" : String(v))});
      chartData.push(ticks);
      axes.push({scale: "tick", side: 1, label: "session tick", grid: {show: false}, size: 70});
    }
    addChart(box, "Frame times", {
      series, axes,
      scales: {x: {time: false}, ms: {range: (u, min, max) => [0, Math.max(1, max * 1.05)]}},
      cursor: {drag: {x: true, y: false}},
      plugins: [markerPlugin(frames)],
      height: 320,
    }, chartData);
  }

  const ninesLabel = (nines) => {
    const p = 100 - 100 * Math.pow(10, -nines);
    return (Math.round(p * 1000) / 1000) + " %";
  };

  // Frame time by percentile (tail to the right) and the histogram, of one
  // run or of both overlaid.
  function distributionCharts(parent, runs) {
    const withFrames = runs.map((run, r) => [run, r]).filter(([run]) => run.frames && run.frames.curve.length);
    if (!withFrames.length) return;
    const box = section(parent, compared ? "Frame-time distributions, overlaid" : "Frame-time distribution",
      "Left: frame time at each percentile, the axis stretched towards the slowest frames. " +
      "Right: share of frames per frame-time bin (the last bin holds all slower frames).");
    const row = el("div", {class: "pair"});
    box.append(row);
    const left = el("div"), right = el("div");
    row.append(left, right);

    const curves = uPlot.join(withFrames.map(([run]) => [run.frames.curve.map((p) => p[0]), run.frames.curve.map((p) => p[1])]));
    const maxNines = Math.max(...withFrames.map(([run]) => run.frames.curve[run.frames.curve.length - 1][0]));
    addChart(left, "Frame time by percentile", {
      series: [{label: "percentile", value: (u, v) => (v == null ? "–" : ninesLabel(v))},
        ...withFrames.map(([run, r]) => ({label: runNames[r] || "frame time", stroke: runColors[r], width: 2, value: msValue}))],
      axes: [{label: "percentile", values: (u, splits) => splits.map(ninesLabel),
        splits: () => Array.from({length: Math.floor(maxNines) + 1}, (_, i) => i)},
        {label: "ms", size: 60}],
      scales: {x: {time: false, range: [0, Math.max(1, maxNines)]}, y: {range: (u, min, max) => [0, max * 1.05]}},
    }, curves);

    const binMs = withFrames[0][0].frames.histogram.binMs;
    const bins = Math.max(...withFrames.map(([run]) => run.frames.histogram.percent.length));
    const x = Array.from({length: bins}, (_, i) => i * binMs);
    addChart(right, "Frame-time histogram", {
      series: [{label: "from", value: msValue},
        ...withFrames.map(([run, r]) => ({label: runNames[r] || "frames", stroke: runColors[r], width: 1,
          fill: alpha(runColors[r], 0.25), paths: uPlot.paths.stepped({align: 1}),
          value: (u, v) => (v == null ? "–" : v.toFixed(2) + " %")}))],
      axes: [{label: `frame time (ms, bins of ${binMs} ms)`}, {label: "% of frames", size: 60}],
      scales: {x: {time: false}, y: {range: (u, min, max) => [0, max * 1.05]}},
    }, [x, ...withFrames.map(([run]) => x.map((_, i) => run.frames.histogram.percent[i] || 0))]);
  }

  // Ticks per frame: the share of frames with 0, 1, 2, 3, 4+ ticks, and
  // each window's ticks per frame over the run.
  function ticksCharts(parent, runs) {
    const withFrames = runs.map((run, r) => [run, r]).filter(([run]) => run.frames && run.frames.rows);
    const withWindows = runs.map((run, r) => [run, r]).filter(([run]) => run.windows && run.windows.t.length);
    if (!withFrames.length && !withWindows.length) return;
    const box = section(parent, "Ticks per frame",
      "Left: share of frames by the logic ticks (GameLoop) they ran. Right: ticks per frame of each report window.");
    const row = el("div", {class: "pair"});
    box.append(row);
    const left = el("div"), right = el("div");
    row.append(left, right);
    const labels = ["0", "1", "2", "3", "4+"];
    if (withFrames.length) {
      const many = withFrames.length > 1;
      addChart(left, "Frames by ticks", {
        series: [{label: "ticks", value: (u, v) => (v == null ? "–" : labels[v])},
          ...withFrames.map(([run, r], k) => ({label: runNames[r] || "frames", stroke: runColors[r], fill: alpha(runColors[r], 0.6),
            paths: uPlot.paths.bars({size: [many ? 0.4 : 0.6, 80], align: many ? (k ? -1 : 1) : 0}),
            points: {show: false}, value: (u, v) => (v == null ? "–" : v.toFixed(2) + " %")}))],
        axes: [{label: "ticks in the frame", values: (u, splits) => splits.map((v) => labels[v] || ""),
          splits: () => [0, 1, 2, 3, 4]}, {label: "% of frames", size: 60}],
        scales: {x: {time: false, range: [-0.5, 4.5]}, y: {range: (u, min, max) => [0, Math.max(1, max * 1.1)]}},
      }, [[0, 1, 2, 3, 4], ...withFrames.map(([run]) => {
        const total = run.frames.ticks.reduce((a, b) => a + b, 0) || 1;
        return run.frames.ticks.map((n) => (100 * n) / total);
      })]);
    }
    if (withWindows.length) {
      const joined = uPlot.join(withWindows.map(([run]) => [run.windows.t, run.windows.ticksPerFrame]));
      addChart(right, "Ticks per frame per window", {
        series: [{label: "window end", value: secondsValue},
          ...withWindows.map(([run, r]) => ({label: runNames[r] || "ticks per frame", stroke: runColors[r], width: 2,
            value: (u, v) => (v == null ? "–" : v.toFixed(3))}))],
        axes: [{label: "seconds since the report started"}, {label: "ticks / frame", size: 60}],
        scales: {x: {time: false}, y: {range: (u, min, max) => [0, Math.max(1, max * 1.1)]}},
      }, joined);
    }
  }

  function windowCharts(parent, run) {
    const w = run.windows;
    const box = section(parent, "Report windows",
      `${w.t.length} windows of ${run.base}.windows.csv: frames and ticks per second (left axis), the probe's ` +
      "own cost and the idle loop in ms per second (right axis).");
    addChart(box, "Per window", {
      series: [{label: "window end", value: secondsValue},
        {label: "frames/s", scale: "rate", stroke: palette[0], width: 2},
        {label: "ticks/s", scale: "rate", stroke: palette[1], width: 2},
        {label: "probe ms/s", scale: "cost", stroke: palette[3], width: 1, dash: [6, 3]},
        {label: "idle loop ms/s", scale: "cost", stroke: palette[4], width: 1, dash: [2, 3]}],
      axes: [{label: "seconds since the report started"}, {scale: "rate", label: "per second", size: 60},
        {scale: "cost", side: 1, label: "ms per second", grid: {show: false}, size: 60}],
      scales: {x: {time: false}, rate: {range: (u, min, max) => [0, Math.max(1, max * 1.1)]},
        cost: {range: (u, min, max) => [0, Math.max(1, max * 1.1)]}},
    }, [w.t, w.fps, w.tps, w.probeMsPerS, w.idleMsPerS]);
    const table = w.table;
    addTable(box, table.columns.map((name, c) => ({name, numeric: table.numeric[c]})), table.rows);
  }

  // The main thread's exclusive time per window, stacked: each series is
  // drawn filled from 0 up to the sum of itself and the zones below it.
  function zoneStackChart(parent, run) {
    const stack = run.zones.stack;
    if (!stack.names.length || !stack.t.length) return;
    const rest = stack.names.length > 1 && stack.names[stack.names.length - 1] === "other zones";
    const box = section(parent, "Main thread: exclusive time per window",
      `The ${stack.names.length - (rest ? 1 : 0)} largest zones by exclusive time on the main thread` +
      (rest ? " and the rest summed" : "") + ", in ms per second of each window, stacked.");
    const n = stack.names.length;
    const sums = [];
    let running = stack.t.map(() => 0);
    for (let s = 0; s < n; ++s) {
      running = running.map((v, i) => v + (stack.msPerS[s][i] || 0));
      sums.push(running);
    }
    // Top of the stack first, so each lower series paints over the one above it.
    const order = Array.from({length: n}, (_, k) => n - 1 - k);
    addChart(box, "Exclusive ms/s", {
      series: [{label: "window end", value: secondsValue},
        ...order.map((s) => ({label: stack.names[s], stroke: palette[s % palette.length], width: 1,
          fill: palette[s % palette.length], paths: uPlot.paths.stepped({align: -1}),
          value: (u, v, si, i) => (i == null ? "–" : (stack.msPerS[s][i] || 0).toFixed(3) + " ms/s")}))],
      axes: [{label: "seconds since the report started"}, {label: "ms per second", size: 60}],
      scales: {x: {time: false}, y: {range: (u, min, max) => [0, Math.max(1, max * 1.05)]}},
      height: 340,
    }, [stack.t, ...order.map((s) => sums[s])]);
  }

  function zoneTree(parent, run) {
    const zones = run.zones;
    const box = section(parent, `Zone tree (${run.base}.zones.csv)`,
      `Every zone over ${zones.windows} windows (${fmt(zones.seconds, 1)} s); main thread first, then other threads ` +
      "summed. Click a heading to sort (the zone then shows its whole path); \"tree order\" goes back.");
    const columns = [
      {name: "zone"}, {name: "thread"}, {name: "calls", numeric: true}, {name: "total ms", numeric: true},
      {name: "excl ms", numeric: true}, {name: "max ms", numeric: true}, {name: "ms/s", numeric: true},
      {name: "excl ms/s", numeric: true}, {name: "ms/call", numeric: true}, {name: "excl %", numeric: true,
        title: "share of the exclusive time of the thread kind"}];
    // Tree rows: [level, name, path, thread, calls, total, excl, max, ms/s, excl ms/s, ms/call, excl %]
    const rows = zones.tree.map((t) => [t[1], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[0], t[2]]);
    addTable(box, columns, rows, {
      treeOrder: true, pageSize: 500,
      rowTitle: (row) => row[11],
      cell: (row, c, sorted) => (c === 0 ? (sorted ? row[11] : "\u00a0\u00a0".repeat(row[10]) + row[0]) : null),
    });
  }

  function runSection(run, r) {
    const parent = compared
      ? el("details", {class: "run", open: ""}, el("summary", {text: `Run ${runNames[r]}: ${run.label}`}))
      : el("div", {class: "run"});
    root.append(parent);
    if (run.frames && run.frames.ms.length) frameTimeChart(parent, run, r);
    else section(parent, "Frame times", `No frame times: ${run.base}.frames.csv is missing or has no usable rows ` +
      "(the frame trace is on with [Probe] FrameTrace=true).");
    if (!compared) {
      distributionCharts(parent, [run]);
      ticksCharts(parent, [run]);
    }
    if (run.windows && run.windows.t.length) windowCharts(parent, run);
    if (run.zones) {
      zoneStackChart(parent, run);
      zoneTree(parent, run);
    }
    if (run.tracked) addReportTable(parent, run.tracked);
    for (const table of run.probes) addReportTable(parent, table);
  }

  header();
  warnings();
  metricsTable();
  if (compared) {
    distributionCharts(root, data.runs);
    ticksCharts(root, data.runs);
  }
  data.runs.forEach(runSection);

  let resizing = 0;
  window.addEventListener("resize", () => {
    clearTimeout(resizing);
    resizing = setTimeout(() => {
      for (const c of charts) c.plot.setSize({width: chartWidth(c.holder), height: c.plot.height});
    }, 100);
  });

  // Drawn once the browser has painted the charts' first frame.
  window.tamriskReport = {data, charts, ready: false};
  requestAnimationFrame(() => setTimeout(() => {
    window.tamriskReport.ready = true;
    window.tamriskReport.readyMs = performance.now();
    document.body.dataset.ready = "1";
  }, 0));
})();

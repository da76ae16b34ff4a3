#!/usr/bin/env node
// Prints the built page's script and style sheet sizes (raw and Brotli) and, over ten loads in
// Chromium with a bridge that answers at once, the time from navigation start to the first
// rendered snapshot. Not a test: figures depend on the machine. The page is served as the
// development build in build/dev serves it (PAGE_ANSWERS names another build's tool).
//
//   PAGE_DIST=page/dist node tests/page/measure.mjs

import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { distDir, Harness } from "./browser/harness.mjs";

for (const name of readdirSync(join(distDir, "assets")).filter((n) => /\.(js|css)$/.test(n))) {
  const bytes = readFileSync(join(distDir, "assets", name));
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } });
  console.log(`${name}: ${bytes.length} bytes, ${brotli.length} bytes with Brotli`);
}

function markFirstRender() {
  const observer = new MutationObserver(() => {
    if (!document.querySelector("#root header")) return;
    window.__firstSnapshot = performance.now();
    observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });
}

const harness = await Harness.start();
const times = [];
for (let i = 0; i < 10; i++) {
  const view = await harness.open({ initScript: markFirstRender, clock: "real" });
  await view.section("Account").waitFor();
  const { firstRender } = await view.page.evaluate(() => ({
    firstRender: window.__firstSnapshot ?? NaN,
  }));
  times.push(firstRender);
  await view.close();
}
await harness.close();
times.sort((a, b) => a - b);
console.log(
  `navigation start to first rendered snapshot: median ${times[5].toFixed(0)} ms, ` +
    `min ${times[0].toFixed(0)} ms, max ${times[9].toFixed(0)} ms`,
);

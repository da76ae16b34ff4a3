// The built page as the native side embeds it: one start page without inline code, one script,
// one style sheet, the logo and the 24 font files; and, served under the page's policy, it loads
// without a violation and fetches only the fonts its texts need.

import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { appState, distDir, Harness } from "./harness.mjs";

const assets = readdirSync(join(distDir, "assets")).sort();
const indexHtml = readFileSync(join(distDir, "index.html"), "utf8");

const faces = [
  ["barlow", 400],
  ["barlow", 600],
  ["barlow-condensed", 600],
  ["barlow-condensed", 700],
];
const subsets = ["vietnamese", "latin-ext", "latin"];

test("the start page names exactly one script and one style sheet, with nothing inline", () => {
  const scripts = [...indexHtml.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  assert.equal(scripts.length, 1);
  const [, scriptAttributes, scriptBody] = scripts[0];
  assert.equal(scriptBody.trim(), "");
  assert.match(scriptAttributes, /type="module"/);
  assert.match(scriptAttributes, /\bcrossorigin\b/);
  const scriptPath = scriptAttributes.match(/src="([^"]+)"/)[1];

  const links = [...indexHtml.matchAll(/<link\b([^>]*)>/g)].map((m) => m[1]);
  assert.equal(links.length, 1);
  assert.match(links[0], /rel="stylesheet"/);
  assert.match(links[0], /\bcrossorigin\b/);
  const stylePath = links[0].match(/href="([^"]+)"/)[1];

  assert.doesNotMatch(indexHtml, /<style\b|\sstyle=|\son[a-z]+=/i);
  assert.match(indexHtml, /^<!DOCTYPE html>\s*<html lang="it">/);
  assert.match(indexHtml, /<meta charset="UTF-8"/);
  assert.match(indexHtml, /<meta name="viewport" content="width=device-width, initial-scale=1.0"/);
  assert.match(indexHtml, /<title>Mondrivak Companion<\/title>/);
  assert.match(indexHtml, /<body>\s*<div id="root"><\/div>\s*<\/body>/);

  assert.deepEqual(
    assets.filter((name) => /\.(js|css)$/.test(name)).map((name) => `/assets/${name}`),
    [scriptPath, stylePath].sort(),
  );
  assert.match(scriptPath, /^\/assets\/index-[\w-]{8}\.js$/);
  assert.match(stylePath, /^\/assets\/index-[\w-]{8}\.css$/);
  assert.deepEqual(readdirSync(distDir).sort(), ["assets", "index.html", "logo.png"]);
});

test("the 24 font files: every family, weight and subset, as WOFF2 and WOFF", () => {
  const fonts = assets.filter((name) => /\.woff2?$/.test(name));
  assert.equal(fonts.length, 24);
  for (const [family, weight] of faces) {
    for (const subset of subsets) {
      for (const extension of ["woff2", "woff"]) {
        const pattern = new RegExp(`^${family}-${subset}-${weight}-normal-[\\w-]{8}\\.${extension}$`);
        assert.equal(fonts.filter((name) => pattern.test(name)).length, 1, pattern.source);
      }
    }
  }
});

test("the style sheet: twelve faces in order, WOFF2 before WOFF, the tokens, no data URLs", () => {
  const css = readFileSync(join(distDir, "assets", assets.find((n) => n.endsWith(".css"))), "utf8");
  const declared = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const urls = [...body.matchAll(/url\(([^)]+)\)/g)].map((m) => m[1].replace(/["']/g, ""));
    return urls.map((url) => url.replace(/^\/assets\//, "").replace(/-[\w-]{8}\.(woff2?)$/, ".$1"));
  });
  const expected = [];
  for (const [family, weight] of faces) {
    for (const subset of subsets) {
      const base = `${family}-${subset}-${weight}-normal`;
      expected.push([`${base}.woff2`, `${base}.woff`]);
    }
  }
  assert.deepEqual(declared, expected);
  assert.doesNotMatch(css, /url\(\s*["']?data:/);

  const tokens = {
    "surface-c": "#151b29", "surface-nav": "#131a2b", panel: "#111621", primary: "#e6e9f2",
    body: "#c9cfe0", secondary: "#b7bdd0", "secondary-2": "#a9b0c4", tertiary: "#98a0b8",
    accent: "#6d5af0", "accent-hover": "#5f4ce6", "accent-light": "#b3a9ff",
    "cutting-edge": "#f0c14b", mythic: "#f4796f", ready: "#4ade80",
  };
  for (const [name, value] of Object.entries(tokens)) {
    assert.match(css, new RegExp(`--color-${name}:\\s*${value}[;}]`), name);
  }
});

let harness;
before(async () => {
  harness = await Harness.start();
});
after(() => harness.close());

test("served under its policy the page loads cleanly and fetches only the latin fonts in use", async () => {
  const view = await harness.open({
    app: appState({ userCode: "ABCD-1234", linked: false, status: "unlinked", settings: { manualRoots: [], trayHintShown: false } }),
  });
  await view.section("Account").waitFor();
  await view.page.evaluate(() => document.fonts.ready);
  const fetched = harness.server.requests.filter((path) => /\.woff2?$/.test(path));
  for (const path of fetched) assert.match(path, /^\/assets\/barlow(-condensed)?-latin-\d00-normal-[\w-]{8}\.woff2$/);
  for (const face of ["barlow-latin-400", "barlow-condensed-latin-600", "barlow-condensed-latin-700"]) {
    assert.ok(fetched.some((path) => path.includes(`/${face}-`)), face);
  }
  const loaded = await view.page.evaluate(() =>
    [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family} ${f.weight}`),
  );
  assert.ok(loaded.includes("Barlow 400"));
  assert.ok(loaded.includes("Barlow Condensed 700"));
  assert.deepEqual(await view.problems(), { violations: [], inlineStyles: 0, inlineScripts: 0, errors: [] });
  await view.close();
});

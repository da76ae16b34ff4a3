// Runs the built page in Debian's Chromium, served over loopback as the program serves it (the
// program's own answers, written by mondrivak-page-answers, with the content-security policy that
// the program puts into the page), and with a fake bridge in place of the native side: the fake
// records every command and lets the test answer it and push snapshots.

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
export const repoRoot = resolve(here, "../../..");
export const distDir = resolve(process.env.PAGE_DIST ?? join(repoRoot, "page/dist"));
const pageAnswers = resolve(
  process.env.PAGE_ANSWERS ?? join(repoRoot, "build/dev/tests/page/mondrivak-page-answers"),
);
export const artefactDir = resolve(
  process.env.PAGE_ARTEFACTS ?? join(repoRoot, "build/page-artefacts"),
);
export const statusTable = JSON.parse(
  readFileSync(join(repoRoot, "tests/fixtures/status_texts.json"), "utf8"),
);

const requireFromPage = createRequire(join(repoRoot, "page/package.json"));
const { chromium } = requireFromPage("playwright-core");

export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const LAUNCH_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** The theme's colours as the engine reports them. */
export const colours = {
  primary: "rgb(230, 233, 242)",
  body: "rgb(201, 207, 224)",
  secondary: "rgb(183, 189, 208)",
  "secondary-2": "rgb(169, 176, 196)",
  tertiary: "rgb(152, 160, 184)",
  accent: "rgb(109, 90, 240)",
  "accent-light": "rgb(179, 169, 255)",
  "cutting-edge": "rgb(240, 193, 75)",
  mythic: "rgb(244, 121, 111)",
  ready: "rgb(74, 222, 128)",
  "surface-c": "rgb(21, 27, 41)",
};

export const toneColour = {
  ok: colours.ready,
  busy: colours["cutting-edge"],
  alert: colours.mythic,
  idle: colours.tertiary,
};

/**
 * Serves the program's answers on a free loopback port: "/" is the start page, as in the program,
 * and a path the program has no answer for is not found.
 */
export async function startServer() {
  const folder = mkdtempSync(join(tmpdir(), "mondrivak-page-"));
  const types = JSON.parse(execFileSync(pageAnswers, [folder], { encoding: "utf8" }));
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://page").pathname);
    requests.push(path);
    const key = path === "/" ? "/index.html" : path;
    if (!Object.hasOwn(types, key)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[key] });
    response.end(readFileSync(join(folder, key)));
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    close: () => {
      server.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

/**
 * Installed into the page before its script runs, as the native side's user script would be.
 * `setup.snapshots` answers the first command; `setup.auto` answers commands by name; every other
 * command waits until the test answers it.
 */
function fakeChannel(setup) {
  const replyHandlers = [];
  const eventHandlers = [];
  const fake = {
    calls: [],
    auto: setup.auto ?? {},
    violations: [],
    reply(id, ok, payload) {
      const text = JSON.stringify(payload === undefined ? null : payload);
      for (const handler of replyHandlers) handler(id, ok, text);
    },
    push(name, payload) {
      const text = JSON.stringify(payload);
      for (const handler of eventHandlers) handler(name, text);
    },
  };
  window.__bridge = fake;
  document.addEventListener("securitypolicyviolation", (event) => {
    fake.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  if (setup.noChannel) return;

  const bridge = {
    invoke(id, name, argsJson) {
      fake.calls.push({ id, name, args: JSON.parse(argsJson) });
      let answer;
      if (name === "snapshots" && setup.snapshots) answer = setup.snapshots;
      else if (Object.prototype.hasOwnProperty.call(fake.auto, name)) answer = fake.auto[name];
      else return;
      // The real channel answers asynchronously.
      queueMicrotask(() => fake.reply(id, answer.ok !== false, answer.payload));
    },
    reply: { connect: (handler) => replyHandlers.push(handler) },
    event: { connect: (handler) => eventHandlers.push(handler) },
  };
  const install = () => {
    window.qt = { webChannelTransport: {} };
    window.QWebChannel = function QWebChannel(_transport, initialised) {
      queueMicrotask(() => initialised({ objects: { bridge } }));
    };
  };
  // A late channel arrives after the page's own script has run, as a user script injected when
  // the document is ready would.
  if (setup.lateChannel) document.addEventListener("DOMContentLoaded", install);
  else install();
}

export const NOW = statusTable.headerStatus[0].now;

/** A linked, quiet state; tests replace members as they need. */
export function appState(members = {}) {
  return {
    linked: true,
    status: "ok",
    syncing: false,
    lastSyncAt: NOW - 5 * 60_000,
    battleTag: "Kaelthas#2101",
    installations: [],
    activity: [],
    settings: { manualRoots: [], addonOverrides: {}, trayHintShown: true, autostartApplied: true },
    notificationArea: true,
    ...members,
  };
}

export class Harness {
  static async start() {
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: LAUNCH_ARGS });
    const server = await startServer();
    mkdirSync(artefactDir, { recursive: true });
    return new Harness(browser, server);
  }

  constructor(browser, server) {
    this.browser = browser;
    this.server = server;
  }

  async close() {
    await this.browser.close();
    this.server.close();
  }

  /**
   * Opens the window's page. `app` and `update` are the first snapshots; `auto` answers commands
   * by name ({ payload, ok }); `now` fixes the page's clock; `clock: "manual"` lets the test move
   * the page's time and timers; `clock: "real"` leaves the page's clock alone.
   */
  async open({
    app = appState(),
    update = { kind: "idle" },
    auto = {},
    now = NOW,
    clock,
    snapshots,
    noChannel,
    lateChannel,
    initScript,
  } = {}) {
    const context = await this.browser.newContext({
      viewport: { width: 420, height: 560 },
      locale: "it-IT",
      timezoneId: "Europe/Rome",
    });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => {
      // Failed requests are judged by their address below.
      if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) {
        errors.push(message.text());
      }
    });
    page.on("response", (response) => {
      const path = new URL(response.url()).pathname;
      if (response.status() >= 400 && path !== "/favicon.ico") {
        errors.push(`${response.status()} ${path}`);
      }
    });
    if (clock === "manual") {
      await page.clock.install({ time: now - 1000 });
      await page.clock.pauseAt(now);
    }
    else if (clock !== "real") await page.clock.setFixedTime(now);
    await page.addInitScript(fakeChannel, {
      snapshots: snapshots ?? {
        payload: { app: { revision: 1, state: app }, update: { revision: 1, state: update } },
      },
      auto,
      noChannel,
      lateChannel,
    });
    if (initScript) await page.addInitScript(initScript);
    await page.goto(this.server.url);
    return new PageUnderTest(context, page, errors);
  }
}

export class PageUnderTest {
  constructor(context, page, errors) {
    this.context = context;
    this.page = page;
    this.errors = errors;
    this.revision = { appState: 1, updateState: 1 };
  }

  async close() {
    await this.context.close();
  }

  /** Every command the page sent, in order, as { id, name, args }. */
  calls(name) {
    return this.page
      .evaluate(() => window.__bridge.calls)
      .then((calls) => (name ? calls.filter((call) => call.name === name) : calls));
  }

  /** Answers one waiting command. */
  reply(id, ok, payload) {
    return this.page.evaluate(([i, o, p]) => window.__bridge.reply(i, o, p), [id, ok, payload]);
  }

  /** Pushes a new snapshot with the next revision. */
  push(kind, state, revision) {
    const next = revision ?? ++this.revision[kind];
    return this.page.evaluate(
      ([k, payload]) => window.__bridge.push(k, payload),
      [kind, { revision: next, state }],
    );
  }

  pushApp(state, revision) {
    return this.push("appState", state, revision);
  }

  pushUpdate(state, revision) {
    return this.push("updateState", state, revision);
  }

  /** Sets how a command is answered from now on. */
  autoAnswer(name, payload, ok = true) {
    return this.page.evaluate(([n, p, o]) => {
      window.__bridge.auto[n] = { payload: p, ok: o };
    }, [name, payload, ok]);
  }

  section(label) {
    return this.page.locator(`section[aria-label="${label}"]`);
  }

  /** Waits until a command of that name has been sent `count` times, and gives the calls. */
  async waitForCalls(name, count = 1) {
    await this.page.waitForFunction(
      ([n, c]) => window.__bridge.calls.filter((call) => call.name === n).length >= c,
      [name, count],
    );
    return this.calls(name);
  }

  colour(locator) {
    return locator.evaluate((element) => getComputedStyle(element).color);
  }

  fill(locator) {
    return locator.evaluate((element) => getComputedStyle(element).backgroundColor);
  }

  /** Policy violations, page errors and inline styles: none may appear. */
  async problems() {
    const found = await this.page.evaluate(() => ({
      violations: window.__bridge?.violations ?? [],
      inlineStyles: document.querySelectorAll('[style]:not([style=""])').length,
      inlineScripts: [...document.scripts].filter((s) => !s.src).length,
    }));
    return { ...found, errors: this.errors };
  }

  async screenshot(name) {
    await this.page.evaluate(() => document.fonts.ready);
    await this.page.screenshot({ path: join(artefactDir, `${name}.png`), fullPage: false });
  }
}

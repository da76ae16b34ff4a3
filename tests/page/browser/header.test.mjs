import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { appState, colours, Harness, NOW, statusTable, toneColour } from "./harness.mjs";

let harness;
before(async () => {
  harness = await Harness.start();
});
after(() => harness.close());

async function assertClean(view) {
  const problems = await view.problems();
  assert.deepEqual(problems, { violations: [], inlineStyles: 0, inlineScripts: 0, errors: [] });
}

describe("status line", () => {
  test("shows every row of the shared table with the dot of its tone", async () => {
    const view = await harness.open();
    const line = view.page.locator("header p[role=status]");
    assert.equal(await line.getAttribute("aria-live"), "polite");
    const dot = line.locator("span").first();
    assert.equal(await dot.getAttribute("aria-hidden"), "true");

    for (const row of statusTable.headerStatus) {
      assert.equal(row.now, NOW);
      await view.pushApp(appState({ lastSyncAt: undefined, ...row.state }));
      assert.equal(await line.innerText(), row.text, row.why);
      assert.equal(await view.fill(dot), toneColour[row.tone], row.why);
    }
    await assertClean(view);
    await view.close();
  });

  test("ignores a snapshot older than the one shown", async () => {
    const view = await harness.open();
    const line = view.page.locator("header p[role=status]");
    await view.pushApp(appState({ status: "forbidden" }), 5);
    await view.pushApp(appState({ status: "unlinked", linked: false }), 4);
    assert.equal(await line.innerText(), "Account non autorizzato a usare l'app");
    await view.close();
  });

  test("renews its relative times every 30 seconds, not in between", async () => {
    const view = await harness.open({
      app: appState({ status: "network", retryAt: NOW + 150_000, lastSyncAt: undefined }),
      clock: "manual",
    });
    const line = view.page.locator("header p[role=status]");
    await line.waitFor();
    assert.equal(await line.innerText(), "Portale non raggiungibile \u00b7 nuovo tentativo tra 3 min");
    await view.page.clock.runFor(29_000);
    assert.equal(await line.innerText(), "Portale non raggiungibile \u00b7 nuovo tentativo tra 3 min");
    await view.page.clock.runFor(1_000);
    assert.equal(await line.innerText(), "Portale non raggiungibile \u00b7 nuovo tentativo tra 2 min");
    await view.page.clock.runFor(90_000);
    assert.equal(await line.innerText(), "Portale non raggiungibile \u00b7 nuovo tentativo tra 30 s");
    await view.page.clock.runFor(30_000);
    assert.equal(await line.innerText(), "Portale non raggiungibile \u00b7 nuovo tentativo tra 0 s");
    await view.close();
  });
});

describe("header", () => {
  test("shows the logo, the title and the settings button that switches the views", async () => {
    const view = await harness.open({ app: appState({ settings: { manualRoots: [], trayHintShown: false } }) });
    const logo = view.page.locator("header img");
    assert.equal(await logo.getAttribute("src"), "/logo.png");
    assert.equal(await logo.getAttribute("alt"), "");
    const box = await logo.boundingBox();
    assert.deepEqual([box.width, box.height], [32, 32]);
    assert.equal(await logo.evaluate((img) => img.complete && img.naturalWidth), 512);

    const title = view.page.locator("header span", { hasText: "Mondrivak Companion" });
    const titleLook = await title.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.fontFamily, s.fontWeight, s.textTransform, s.letterSpacing, s.color];
    });
    assert.deepEqual(titleLook, ['"Barlow Condensed", sans-serif', "600", "uppercase", "2.88px", colours.primary]);

    const button = view.page.locator("header button");
    assert.equal(await button.getAttribute("type"), "button");
    assert.equal(await button.innerText(), "\u2699");
    assert.equal(await button.getAttribute("aria-label"), "Impostazioni");
    assert.equal(await view.section("Account").count(), 1);

    await button.click();
    assert.equal(await button.innerText(), "\u2190");
    assert.equal(await button.getAttribute("aria-label"), "Torna alla schermata principale");
    for (const label of ["Avvio", "Cartelle di WoW", "Account", "Versione"]) {
      assert.equal(await view.section(label).count(), 1, label);
    }
    assert.equal(await view.section("Installazioni").count(), 0);
    assert.equal(await view.section("Attività").count(), 0);
    assert.equal(await view.page.getByText("Chiudendo la finestra").count(), 1, "the tray hint stays");

    await button.click();
    assert.equal(await button.getAttribute("aria-label"), "Impostazioni");
    assert.equal(await view.section("Installazioni").count(), 1);
    assert.equal(await view.section("Avvio").count(), 0);
    await assertClean(view);
    await view.close();
  });
});

describe("tray hint", () => {
  const hintText =
    "Chiudendo la finestra l'app resta attiva nell'area di notifica e continua a sincronizzare.";

  test("is shown until the flag is set, and Ok asks to set it", async () => {
    const settings = { manualRoots: [], trayHintShown: false, autostartApplied: true };
    const view = await harness.open({ app: appState({ settings }), auto: { setFlag: { payload: null } } });
    const hint = view.page.getByText(hintText, { exact: true });
    await hint.waitFor();
    assert.equal(await view.colour(hint), colours.body);
    await view.page.getByRole("button", { name: "Ok", exact: true }).click();
    assert.deepEqual(
      (await view.waitForCalls("setFlag")).map((call) => call.args),
      [{ name: "trayHintShown" }],
    );
    await view.pushApp(appState({ settings: { ...settings, trayHintShown: true } }));
    await hint.waitFor({ state: "detached" });
    await view.close();
  });

  test("is shown only while the desktop has a notification area", async () => {
    const settings = { manualRoots: [], trayHintShown: false, autostartApplied: true };
    const view = await harness.open({ app: appState({ settings, notificationArea: false }) });
    await view.section("Account").waitFor();
    const hint = view.page.getByText(hintText, { exact: true });
    assert.equal(await hint.count(), 0);
    await view.pushApp(appState({ settings, notificationArea: true }));
    await hint.waitFor();
    await view.pushApp(appState({ settings, notificationArea: false }));
    await hint.waitFor({ state: "detached" });
    await view.close();
  });

  test("is never shown when the flag is stored", async () => {
    const view = await harness.open();
    await view.page.locator("header").waitFor();
    assert.equal(await view.page.getByText(hintText).count(), 0);
    await view.close();
  });
});

describe("failures", () => {
  const failureText = (message) =>
    `Avvio non riuscito: ${message}. Chiudi l'app dall'area di notifica e riaprila.`;

  test("a refused start shows the native side's text as the only content", async () => {
    const view = await harness.open({
      snapshots: { ok: false, payload: "Entry not found <b>no</b>" },
    });
    const paragraph = view.page.locator("#root > p");
    await paragraph.waitFor();
    assert.equal(await paragraph.innerText(), failureText("Entry not found <b>no</b>"));
    assert.equal(await view.colour(paragraph), colours.mythic);
    assert.equal(await view.page.locator("#root *").count(), 1);
    await view.screenshot("startup-failure");
    await assertClean(view);
    await view.close();
  });

  test("a page without the native channel says so", async () => {
    const view = await harness.open({ noChannel: true });
    const paragraph = view.page.locator("#root > p");
    await paragraph.waitFor();
    assert.equal(await paragraph.innerText(), failureText("canale con il programma non disponibile"));
    await view.close();
  });

  test("a channel that arrives after the page's script is still found", async () => {
    const view = await harness.open({ lateChannel: true });
    await view.section("Account").waitFor();
    await assertClean(view);
    await view.close();
  });

  test("a view that fails while rendering shows its message instead of a blank window", async () => {
    const view = await harness.open();
    await view.page.locator("header").waitFor();
    await view.pushApp({ status: "ok" });
    const paragraph = view.page.locator("#root > p");
    await paragraph.waitFor();
    const text = await paragraph.innerText();
    assert.match(text, /^Errore nella finestra: .+\. Chiudi l'app dall'area di notifica e riaprila\.$/);
    assert.equal(await view.colour(paragraph), colours.mythic);
    await view.close();
  });
});

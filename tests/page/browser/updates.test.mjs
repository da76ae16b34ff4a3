import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { appState, colours, Harness } from "./harness.mjs";

let harness;
before(async () => {
  harness = await Harness.start();
});
after(() => harness.close());

const notes = [
  { scope: "App", text: "Finestra più veloce" },
  { scope: "Addon", text: "Calendario con i nuovi raid" },
  { scope: null, text: "Correzioni varie <b>minori</b>" },
];
const checkFailed = "Controllo degli aggiornamenti non riuscito: riprova più tardi";
const installFailed = "Aggiornamento non riuscito: disco pieno";

// Each update state: what the banner shows, and the settings panel's button and text.
const states = [
  { state: { kind: "idle" }, banner: null, button: ["Cerca aggiornamenti", false], text: null },
  { state: { kind: "checking" }, banner: null, button: ["Controllo\u2026", true], text: null },
  {
    state: { kind: "available", version: "0.3.0", notes, hidden: false },
    banner: ["section", "Versione 0.3.0 disponibile"],
    button: ["Cerca aggiornamenti", false],
    text: null,
  },
  {
    state: { kind: "available", version: "0.3.0", notes, hidden: true },
    banner: null,
    button: ["Cerca aggiornamenti", false],
    text: null,
  },
  {
    state: { kind: "latest" },
    banner: null,
    button: ["Cerca aggiornamenti", false],
    text: ["Hai già l'ultima versione.", colours.ready],
  },
  {
    state: { kind: "installing", version: "0.3.0", percent: null },
    banner: ["p", "Download dell'aggiornamento 0.3.0\u2026"],
    button: ["Cerca aggiornamenti", true],
    text: null,
  },
  {
    state: { kind: "installing", version: "0.3.0", percent: 0 },
    banner: ["p", "Download dell'aggiornamento 0.3.0\u2026 0%"],
    button: ["Cerca aggiornamenti", true],
    text: null,
  },
  {
    state: { kind: "installing", version: "0.3.0", percent: 57 },
    banner: ["p", "Download dell'aggiornamento 0.3.0\u2026 57%"],
    button: ["Cerca aggiornamenti", true],
    text: null,
  },
  {
    state: { kind: "failed", message: installFailed, version: "0.3.0" },
    banner: ["section", installFailed],
    button: ["Cerca aggiornamenti", false],
    text: null,
  },
  {
    state: { kind: "failed", message: checkFailed, version: null },
    banner: null,
    button: ["Cerca aggiornamenti", false],
    text: [checkFailed, colours.mythic],
  },
  {
    state: { kind: "failed", message: checkFailed },
    banner: null,
    button: ["Cerca aggiornamenti", false],
    text: [checkFailed, colours.mythic],
  },
];

function bannerOf(view) {
  const main = view.page.locator("main");
  return main.locator(':scope > section[aria-label^="Aggiornamento"], :scope > p[role=status]');
}

test("every update state in the banner and in the settings view", async () => {
  const view = await harness.open({ auto: { app_version: { payload: "0.2.1" }, start_with_system_enabled: { payload: true } } });
  await view.page.getByRole("button", { name: "Impostazioni" }).click();
  const panel = view.section("Versione");
  await panel.waitFor();
  const banner = bannerOf(view);

  for (const { state, banner: shown, button, text } of states) {
    await view.pushUpdate(state);
    const label = JSON.stringify(state);
    const check = panel.getByRole("button");
    assert.deepEqual([await check.textContent(), await check.isDisabled()], button, label);
    const extra = panel.locator(":scope > p").nth(2);
    if (text) {
      assert.deepEqual([await extra.textContent(), await view.colour(extra)], text, label);
    } else {
      assert.equal(await extra.count(), 0, label);
    }
    if (!shown) {
      assert.equal(await banner.count(), 0, label);
      continue;
    }
    assert.equal(await banner.count(), 1, label);
    assert.equal(await banner.evaluate((el) => el.tagName.toLowerCase()), shown[0], label);
    const headline = shown[0] === "p" ? banner : banner.locator("p").first();
    assert.equal(await headline.textContent(), shown[1], label);
  }
  await view.close();
});

test("the manual check button asks for a check", async () => {
  const view = await harness.open();
  await view.page.getByRole("button", { name: "Impostazioni" }).click();
  await view.section("Versione").getByRole("button", { name: "Cerca aggiornamenti" }).click();
  assert.deepEqual((await view.waitForCalls("checkUpdate", 1)).map((c) => c.args), [{}]);
  await view.close();
});

// Where the program does not update itself the native side sends no update snapshot: the settings
// view shows the version alone, and nothing offers a check or says that it is the latest.
test("without self-update: the version alone, no check button and no banner", async () => {
  const view = await harness.open({
    snapshots: { payload: { app: { revision: 1, state: appState() } } },
    auto: { app_version: { payload: "0.2.1" }, start_with_system_enabled: { payload: true } },
  });
  await view.page.getByRole("button", { name: "Impostazioni" }).click();
  const panel = view.section("Versione");
  await panel.getByText("Mondrivak Companion 0.2.1", { exact: true }).waitFor();
  // A stray update snapshot changes nothing.
  await view.pushUpdate({ kind: "latest" });
  await view.pushUpdate({ kind: "available", version: "0.3.0", notes, hidden: false });
  // A snapshot pushed after them renders after whatever they changed.
  const settings = { manualRoots: ["E:/Dopo"], addonOverrides: {}, trayHintShown: true, autostartApplied: true };
  await view.pushApp(appState({ settings }));
  await view.section("Cartelle di WoW").getByText("E:/Dopo").waitFor();
  assert.deepEqual(await panel.locator(":scope > *").allInnerTexts(), [
    "VERSIONE",
    "Mondrivak Companion 0.2.1",
  ]);
  assert.equal(await bannerOf(view).count(), 0);
  assert.equal((await view.calls("checkUpdate")).length, 0);
  await view.close();
});

describe("update banner", () => {
  test("the available box: notes toggle, badges, install and later", async () => {
    const view = await harness.open({ update: { kind: "available", version: "0.3.0", notes, hidden: false } });
    const box = view.section("Aggiornamento disponibile");
    await box.waitFor();
    const toggle = box.getByRole("button", { name: "Novità", exact: true });
    assert.equal(await toggle.getAttribute("aria-expanded"), "false");
    assert.equal(await view.colour(toggle), colours["accent-light"]);
    assert.equal(await box.locator("li").count(), 0);

    await toggle.click();
    const hide = box.getByRole("button", { name: "Nascondi le novità" });
    assert.equal(await hide.getAttribute("aria-expanded"), "true");
    const items = box.locator("li");
    assert.deepEqual(
      await items.evaluateAll((all) => all.map((li) => [...li.children].map((el) => [el.textContent, el.innerText]))),
      [
        [["App", "APP"], ["Finestra più veloce", "Finestra più veloce"]],
        [["Addon", "ADDON"], ["Calendario con i nuovi raid", "Calendario con i nuovi raid"]],
        [["Correzioni varie <b>minori</b>", "Correzioni varie <b>minori</b>"]],
      ],
    );
    assert.equal(await view.colour(items.first().locator("span").first()), colours.secondary);

    const look = await box.evaluate((el) => [getComputedStyle(el).borderTopColor, getComputedStyle(el).backgroundColor]);
    assert.match(look[0], / \/ 0\.4\)$/);
    assert.match(look[1], / \/ 0\.1\)$/);
    await view.screenshot("update-available");

    await box.getByRole("button", { name: "Aggiorna e riavvia" }).click();
    await view.waitForCalls("installUpdate", 1);
    await box.getByRole("button", { name: "Più tardi" }).click();
    await view.waitForCalls("hideUpdate", 1);

    // Put off, then offered again: the notes are still expanded.
    await view.pushUpdate({ kind: "available", version: "0.3.0", notes, hidden: true });
    await box.waitFor({ state: "detached" });
    await view.pushUpdate({ kind: "available", version: "0.3.1", notes: notes.slice(0, 1), hidden: false });
    assert.equal(await box.locator("li").count(), 1);
    assert.equal(await box.getByRole("button", { name: "Nascondi le novità" }).count(), 1);

    await view.pushUpdate({ kind: "available", version: "0.3.1", notes: [], hidden: false });
    assert.equal(await box.locator("li").count(), 0);
    assert.equal(await box.getByRole("button").count(), 2, "no toggle without notes");
    await view.close();
  });

  test("the progress line and the failure box", async () => {
    const view = await harness.open({ update: { kind: "installing", version: "0.3.0" } });
    const line = view.page.locator("main > p[role=status]");
    await line.waitFor();
    assert.equal(await line.textContent(), "Download dell'aggiornamento 0.3.0\u2026");
    assert.equal(await view.colour(line), colours.body);

    await view.pushUpdate({ kind: "failed", message: installFailed, version: "0.3.0" });
    const box = view.section("Aggiornamento non riuscito");
    await box.waitFor();
    assert.equal(await view.colour(box.locator("p")), colours.mythic);
    const failureLook = await box.evaluate((el) => getComputedStyle(el).borderTopColor);
    assert.match(failureLook, / \/ 0\.4\)$/);
    await box.getByRole("button", { name: "Riprova" }).click();
    await view.waitForCalls("installUpdate", 1);
    await box.getByRole("button", { name: "Più tardi" }).click();
    await view.waitForCalls("hideUpdate", 1);
    await view.close();
  });
});

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { appState, colours, Harness, NOW } from "./harness.mjs";

let harness;
before(async () => {
  harness = await Harness.start();
});
after(() => harness.close());

const MIN = 60_000;

async function assertClean(view) {
  assert.deepEqual(await view.problems(), { violations: [], inlineStyles: 0, inlineScripts: 0, errors: [] });
}

function entry(path, label, addon, members = {}) {
  return { installation: { path, label, flavor: "wow" }, enabled: true, addon, ...members };
}

const retail = entry("C:/Program Files (x86)/World of Warcraft/_retail_", "Retail", {
  kind: "installed",
  version: "0.2.1",
  updated: false,
});

describe("account card", () => {
  test("not linked: invitation, link button, failure message; the revoked status asks to link again", async () => {
    const view = await harness.open({
      app: appState({ linked: false, status: "unlinked", battleTag: null, lastSyncAt: null, linkMessage: "Codice scaduto: riprova" }),
    });
    const card = view.section("Account");
    await card.waitFor();
    assert.deepEqual(await card.locator(":scope > *").allInnerTexts(), [
      "ACCOUNT",
      "Collega l'app al tuo account Mondrivak per vedere il calendario in gioco e inviare le iscrizioni che fai lì.",
      "COLLEGA IL TUO ACCOUNT",
      "Codice scaduto: riprova",
    ]);
    const button = card.getByRole("button");
    assert.equal(await button.textContent(), "Collega il tuo account");
    assert.equal(await view.fill(button), colours.accent);
    assert.equal(await view.colour(card.getByText("Codice scaduto: riprova")), colours.mythic);
    await button.click();
    await view.waitForCalls("link");

    await view.pushApp(appState({ linked: false, status: "revoked", battleTag: null, linkMessage: "" }));
    assert.equal(await card.getByRole("button").textContent(), "Ricollega il tuo account");
    assert.equal(await card.locator(":scope > *").count(), 3, "an empty message shows nothing");
    await assertClean(view);
    await view.close();
  });

  test("linking wins over linked and shows the code as received", async () => {
    const view = await harness.open({
      app: appState({ linked: true, userCode: "wdX3-k9PQ", syncing: true }),
    });
    const card = view.section("Account");
    await card.waitFor();
    assert.deepEqual(await card.locator(":scope > *").allInnerTexts(), [
      "COLLEGAMENTO",
      "wdX3-k9PQ",
      "Si è aperto il browser sul portale: controlla che il codice sia lo stesso e approva lì.",
      "ANNULLA",
    ]);
    const code = card.getByText("wdX3-k9PQ");
    const look = await code.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.fontFamily, s.fontWeight, s.fontSize, s.letterSpacing, s.textTransform];
    });
    assert.deepEqual(look, ['"Barlow Condensed", sans-serif', "700", "30px", "6px", "none"]);
    await card.getByRole("button", { name: "Annulla" }).click();
    await view.waitForCalls("cancelLink");
    await view.close();
  });

  test("linked: name, last sync and the sync button, disabled while a round runs", async () => {
    const view = await harness.open({ app: appState({ syncing: true }) });
    const card = view.section("Account");
    await card.waitFor();
    assert.deepEqual(await card.locator(":scope > *").allInnerTexts(), [
      "ACCOUNT",
      "Kaelthas#2101",
      "Ultimo sync 5 min fa",
      "SINCRONIZZA ORA",
    ]);
    const button = card.getByRole("button", { name: "Sincronizza ora" });
    assert.equal(await button.isDisabled(), true);
    assert.equal(await button.evaluate((b) => getComputedStyle(b).opacity), "0.5");

    await view.pushApp(appState({ battleTag: null, lastSyncAt: null }));
    assert.deepEqual(await card.locator(":scope > *").allInnerTexts(), [
      "ACCOUNT",
      "Collegata",
      "Nessun sync ancora",
      "SINCRONIZZA ORA",
    ]);
    await view.pushApp(appState({ lastSyncAt: NOW + 20_000 }));
    assert.equal(await card.locator(":scope > *").nth(2).innerText(), "Ultimo sync adesso");
    assert.equal(await button.isDisabled(), false);
    await button.click();
    await view.waitForCalls("syncNow");
    await view.close();
  });
});

describe("installations card", () => {
  test("while starting without installations it shows only its label", async () => {
    const view = await harness.open({ app: appState({ status: "starting" }) });
    const card = view.section("Installazioni");
    await card.waitFor();
    assert.equal(await card.innerText(), "INSTALLAZIONI DI WOW");
    assert.equal(await card.getByRole("button").count(), 0);
    await view.close();
  });

  test("the folder pick: dialog, addRoot, and its message", async () => {
    const view = await harness.open();
    const card = view.section("Installazioni");
    const hint = card.locator("p").nth(1);
    await hint.waitFor();
    assert.equal(
      await hint.innerText(),
      "Nessuna installazione di World of Warcraft trovata. Scegli la cartella che contiene _retail_ e le altre.",
    );
    assert.equal(await hint.locator("code").textContent(), "_retail_");
    const choose = card.getByRole("button", { name: "Scegli cartella\u2026" });
    const message = card.getByText("In questa cartella non c'è un'installazione di World of Warcraft.");

    // A folder without a game installation.
    await choose.click();
    let [dialog] = await view.waitForCalls("pick_folder", 1);
    assert.deepEqual(dialog.args, { title: "Cartella di World of Warcraft" });
    await view.reply(dialog.id, true, "D:/Giochi");
    let [add] = await view.waitForCalls("addRoot", 1);
    assert.deepEqual(add.args, { path: "D:/Giochi" });
    await view.reply(add.id, true, false);
    await message.waitFor();
    assert.equal(await view.colour(message), colours.mythic);

    // A cancelled dialog and a failed dialog leave the message.
    await choose.click();
    [, dialog] = await view.waitForCalls("pick_folder", 2);
    await view.reply(dialog.id, true, null);
    await choose.click();
    [, , dialog] = await view.waitForCalls("pick_folder", 3);
    await view.reply(dialog.id, false, "finestra non disponibile");

    // A good folder clears it. The page has handled the failed dialog by the time it opens the
    // next one.
    await choose.click();
    [, , , dialog] = await view.waitForCalls("pick_folder", 4);
    assert.equal((await view.calls("addRoot")).length, 1);
    assert.equal(await message.count(), 1);
    await view.reply(dialog.id, true, "D:/Giochi/World of Warcraft");
    [, add] = await view.waitForCalls("addRoot", 2);
    await view.reply(add.id, true, true);
    await message.waitFor({ state: "detached" });
    await assertClean(view);
    await view.close();
  });

  test("rows: label, path, addon text in its colour, and the box that waits for the round", async () => {
    const longPath = "C:/Users/giocatore/Documents/Una cartella con un nome molto lungo/World of Warcraft/_classic_era_";
    const installations = [
      retail,
      entry(longPath, "Classic Era", { kind: "installed", version: "0.2.1", warning: "file in uso" }, { feedError: "disco pieno" }),
      entry("D:/WoW/_classic_", "Classic (MoP)", { kind: "dev-link" }, { enabled: false }),
      entry("D:/WoW/_anniversary_", "Anniversary", { kind: "error", message: "accesso negato" }),
    ];
    const view = await harness.open({ app: appState({ installations }) });
    const rows = view.section("Installazioni").locator("li");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 4);

    const expected = [
      ["Retail", retail.installation.path, "Addon 0.2.1 installato", colours.secondary],
      ["Classic Era", longPath, "Addon 0.2.1 installato \u00b7 pulizia non riuscita: file in uso \u00b7 dati non scritti: disco pieno", colours.mythic],
      ["Classic (MoP)", "D:/WoW/_classic_", "Gestito a mano (sviluppo)", colours.secondary],
      ["Anniversary", "D:/WoW/_anniversary_", "Errore: accesso negato", colours.mythic],
    ];
    for (const [i, [label, path, status, colour]] of expected.entries()) {
      const texts = rows.nth(i).locator(":scope > div > span");
      assert.deepEqual(await texts.allInnerTexts(), [label, path, status]);
      assert.equal(await texts.nth(1).getAttribute("title"), path);
      assert.equal(await view.colour(texts.nth(2)), colour, label);
    }

    const cut = await rows.nth(1).locator(":scope > div > span").nth(1).evaluate((el) => ({
      overflowing: el.scrollWidth > el.clientWidth,
      oneLine: el.getBoundingClientRect().height <= 21,
      rowFits: el.closest("li").getBoundingClientRect().width <= el.closest("ul").getBoundingClientRect().width,
      ellipsis: getComputedStyle(el).textOverflow,
    }));
    assert.deepEqual(cut, { overflowing: true, oneLine: true, rowFits: true, ellipsis: "ellipsis" });

    const lines = await rows.evaluateAll((items) => items.map((li) => getComputedStyle(li).borderBottomWidth));
    assert.deepEqual(lines, ["1px", "1px", "1px", "0px"]);

    const boxes = view.section("Installazioni").getByRole("checkbox");
    assert.deepEqual(
      await boxes.evaluateAll((all) => all.map((box) => [box.checked, box.disabled])),
      [[true, false], [true, false], [false, true], [true, false]],
    );

    // Unticking sends false and keeps the tick until the round's snapshot arrives.
    await boxes.first().click();
    await rows.first().getByText("Installa l'addon").click();
    const changes = await view.waitForCalls("setAddonEnabled", 2);
    assert.deepEqual(changes.map((call) => call.args), [
      { path: retail.installation.path, enabled: false },
      { path: retail.installation.path, enabled: false },
    ]);
    assert.equal(await boxes.first().isChecked(), true);

    const after = [{ ...retail, enabled: false, addon: { kind: "removed" } }, ...installations.slice(1)];
    await view.pushApp(appState({ installations: after }));
    assert.equal(await boxes.first().isChecked(), false);
    assert.equal(await rows.first().locator(":scope > div > span").nth(2).innerText(), "Addon non installato");
    await assertClean(view);
    await view.close();
  });
});

describe("activity card", () => {
  test("entries newest first in their tone colours, with times and the last problem", async () => {
    const activity = [
      { key: "action:7:true", at: NOW - 2 * MIN, tone: "ok", text: "Raid del giovedì: Presente applicata" },
      { key: "action:6:false", at: NOW - 70 * MIN, tone: "error", text: "Raid del martedì: Forse rifiutata (evento chiuso)" },
      { key: "addon:x:0.2.1:1", at: NOW - 3 * 86_400_000, tone: "info", text: "Retail: addon 0.2.1 installato" },
    ];
    const view = await harness.open({
      app: appState({ activity, lastProblem: { at: NOW - 10 * MIN, text: "portale non raggiungibile" }, installations: [retail] }),
    });
    const card = view.section("Attività");
    const items = card.locator("li");
    await items.first().waitFor();
    const seen = await items.evaluateAll((all) =>
      all.map((li) => [...li.children].map((el) => [el.textContent, getComputedStyle(el).color])),
    );
    assert.deepEqual(seen, [
      [["Raid del giovedì: Presente applicata", colours.ready], ["2 min fa", colours.tertiary]],
      [["Raid del martedì: Forse rifiutata (evento chiuso)", colours.mythic], ["1 h fa", colours.tertiary]],
      [["Retail: addon 0.2.1 installato", colours["accent-light"]], ["2 marzo", colours.tertiary]],
    ]);

    const footer = card.locator(":scope > p").last();
    assert.equal(await footer.innerText(), "Ultimo problema, 10 min fa: portale non raggiungibile");
    assert.equal(await view.colour(footer), colours.tertiary);
    assert.equal(await view.colour(footer.locator("span")), colours.mythic);
    const edge = await footer.evaluate((el) => [getComputedStyle(el).borderTopWidth, getComputedStyle(el).paddingTop]);
    assert.deepEqual(edge, ["1px", "8px"]);
    await view.screenshot("main");
    await assertClean(view);
    await view.close();
  });

  test("an empty log says so, and still shows the last problem", async () => {
    const view = await harness.open({ app: appState({ lastProblem: { at: NOW, text: "troppe richieste al portale" } }) });
    const card = view.section("Attività");
    await card.waitFor();
    assert.deepEqual(await card.locator(":scope > p").allInnerTexts(), [
      "ATTIVITÀ",
      "Nessuna iscrizione dal gioco finora.",
      "Ultimo problema, adesso: troppe richieste al portale",
    ]);
    assert.equal(await view.colour(card.getByText("Nessuna iscrizione dal gioco finora.")), colours.tertiary);
    await view.close();
  });
});

test("texts from outside are shown as text, never as markup", async () => {
  const markup = '<img src="/x.png" onerror="window.__injected = 1"><b>x</b>';
  const view = await harness.open({
    app: appState({
      battleTag: markup,
      installations: [entry(`D:/${markup}`, markup, { kind: "error", message: markup }, { feedError: markup })],
      activity: [{ key: "k", at: NOW, tone: "error", text: markup }],
      lastProblem: { at: NOW, text: markup },
    }),
  });
  // The snapshot renders in one go: once its activity shows, so does every text it carries.
  await view.section("Attività").waitFor();
  assert.equal(await view.page.locator("main img, main b").count(), 0);
  assert.equal(await view.page.evaluate(() => window.__injected), undefined);
  assert.equal(await view.section("Account").getByText(markup, { exact: true }).count(), 1);
  assert.equal(await view.section("Attività").getByText(markup, { exact: true }).count(), 2);

  await view.pushApp(appState({ linked: false, status: "unlinked", userCode: markup }));
  assert.equal(await view.section("Account").getByText(markup, { exact: true }).count(), 1);
  await view.pushApp(appState({ linked: false, status: "unlinked", linkMessage: markup }));
  assert.equal(await view.section("Account").getByText(markup, { exact: true }).count(), 1);
  assert.equal(await view.page.locator("main img, main b").count(), 0);
  await view.close();
});

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { appState, colours, Harness } from "./harness.mjs";

let harness;
before(async () => {
  harness = await Harness.start();
});
after(() => harness.close());

async function openSettings(options = {}) {
  const view = await harness.open(options);
  await view.page.getByRole("button", { name: "Impostazioni" }).click();
  await view.section("Avvio").waitFor();
  return view;
}

/** The name of the change of the start entry that follows the first `seen` ones. */
async function nextChange(view, seen) {
  const next = await view.page.waitForFunction((count) => {
    const changes = window.__bridge.calls.filter((call) => /^(en|dis)able_start_with_system$/.test(call.name));
    return changes.length > count && changes[count].name;
  }, seen);
  return next.jsonValue();
}

function withRoots(manualRoots, members = {}) {
  return appState({
    settings: { manualRoots, addonOverrides: {}, trayHintShown: true, autostartApplied: true },
    ...members,
  });
}

describe("start with the system", () => {
  test("the box waits for the answer, and a click shows what the query says afterwards", async () => {
    const view = await openSettings();
    const box = view.section("Avvio").getByRole("checkbox", { name: "Avvia con il sistema" });
    const [query] = await view.waitForCalls("start_with_system_enabled", 1);
    await view.waitForCalls("app_version", 1);
    assert.deepEqual([await box.isChecked(), await box.isDisabled()], [false, true]);
    await view.reply(query.id, true, true);
    await view.page.waitForFunction(() => document.querySelector("input[type=checkbox]:checked"));
    assert.equal(await box.isDisabled(), false);

    // Untick: the box keeps showing the old state until the query after the change answers.
    await box.click();
    const [disable] = await view.waitForCalls("disable_start_with_system", 1);
    assert.equal(await box.isChecked(), true);
    assert.equal(await box.isDisabled(), false, "stays enabled while the change runs");
    await view.reply(disable.id, true, null);
    const [, after] = await view.waitForCalls("start_with_system_enabled", 2);
    assert.equal(await box.isChecked(), true);
    // The platform kept the entry: the box shows the real state, not the wish, so the next click
    // asks again to remove it.
    await view.reply(after.id, true, true);
    await box.click();
    assert.equal(await nextChange(view, 1), "disable_start_with_system");
    await view.close();
  });

  test("failures: a refused change keeps the box; a failed query after a done change shows the change", async () => {
    const view = await openSettings({ auto: { start_with_system_enabled: { payload: false } } });
    const box = view.section("Avvio").getByRole("checkbox");
    await view.page.waitForFunction(() => !document.querySelector("input[type=checkbox]").disabled);
    assert.equal(await box.isChecked(), false);

    await view.autoAnswer("enable_start_with_system", "accesso negato", false);
    await box.click();
    await view.waitForCalls("enable_start_with_system", 1);

    // The box stayed unticked, so the next click asks again to add the entry; no query came
    // between the two.
    await view.autoAnswer("enable_start_with_system", null, true);
    await view.autoAnswer("start_with_system_enabled", "errore di sistema 1", false);
    await box.click();
    await view.waitForCalls("start_with_system_enabled", 2);
    assert.deepEqual(
      (await view.calls()).map((call) => call.name).filter((name) => name.includes("start_with_system")),
      ["start_with_system_enabled", "enable_start_with_system", "enable_start_with_system", "start_with_system_enabled"],
    );
    await view.page.waitForFunction(() => document.querySelector("input[type=checkbox]").checked);
    await view.close();
  });

  test("a failed first query leaves the box unticked and disabled", async () => {
    const view = await openSettings({ auto: { start_with_system_enabled: { payload: "no", ok: false } } });
    const box = view.section("Avvio").getByRole("checkbox");
    await view.waitForCalls("start_with_system_enabled", 1);
    // A snapshot pushed after the failure renders after whatever the failure changed.
    await view.pushApp(withRoots(["E:/Dopo"]));
    await view.section("Cartelle di WoW").getByText("E:/Dopo").waitFor();
    assert.deepEqual([await box.isChecked(), await box.isDisabled()], [false, true]);
    await view.close();
  });
});

describe("game folders", () => {
  test("no folders: the empty text and the add button with its own message", async () => {
    const view = await openSettings({ auto: { pick_folder: { payload: "E:/Vuota" }, addRoot: { payload: false } } });
    const panel = view.section("Cartelle di WoW");
    assert.equal(await panel.locator(":scope > p").first().innerText(), "CARTELLE DI WOW AGGIUNTE A MANO");
    const empty = panel.getByText("Nessuna: l'app usa quelle che trova da sola.");
    assert.equal(await view.colour(empty), colours.tertiary);
    await panel.getByRole("button", { name: "Aggiungi cartella\u2026" }).click();
    const message = panel.getByText("In questa cartella non c'è un'installazione di World of Warcraft.");
    await message.waitFor();
    assert.equal(await view.colour(message), colours.mythic);
    assert.deepEqual((await view.calls("addRoot")).map((c) => c.args), [{ path: "E:/Vuota" }]);

    // The message belongs to this view: back and forth, it is gone.
    await view.page.getByRole("button", { name: "Torna alla schermata principale" }).click();
    await view.page.getByRole("button", { name: "Impostazioni" }).click();
    await view.section("Cartelle di WoW").waitFor();
    assert.equal(await message.count(), 0);
    await view.close();
  });

  test("rows in stored order; Rimuovi sends the exact text of its row", async () => {
    const long = "C:/Users/giocatore/Una cartella con un nome lunghissimo davvero/World of Warcraft";
    const roots = ["D:/Games/WoW", "d:/games/wow", long];
    const view = await openSettings({
      app: withRoots(roots),
      auto: { start_with_system_enabled: { payload: true }, app_version: { payload: "0.2.1" } },
    });
    const rows = view.section("Cartelle di WoW").locator("li");
    assert.deepEqual(await rows.locator("span").allInnerTexts(), roots);
    assert.equal(await rows.nth(2).locator("span").getAttribute("title"), long);
    const cut = await rows.nth(2).locator("span").evaluate((el) => el.scrollWidth > el.clientWidth);
    assert.equal(cut, true);

    await rows.nth(1).getByRole("button", { name: "Rimuovi" }).click();
    const [removal] = await view.waitForCalls("removeRoot", 1);
    assert.deepEqual(removal.args, { path: "d:/games/wow" });
    await view.pushApp(withRoots([roots[0], roots[2]]));
    assert.deepEqual(await rows.locator("span").allInnerTexts(), [roots[0], roots[2]]);
    await view.screenshot("settings");
    await view.close();
  });
});

describe("account", () => {
  test("unlinks only after the confirmation says yes", async () => {
    const view = await openSettings();
    const panel = view.section("Account");
    const unlink = panel.getByRole("button", { name: "Scollega" });

    await unlink.click();
    let [question] = await view.waitForCalls("ask_confirmation", 1);
    assert.deepEqual(question.args, {
      title: "Scollegare l'app?",
      message:
        "L'app smetterà di aggiornare il calendario in gioco e di inviare le iscrizioni. Potrai ricollegarla quando vuoi.",
      okLabel: "Scollega",
      cancelLabel: "Annulla",
    });
    await view.reply(question.id, true, false);
    await unlink.click();
    [, question] = await view.waitForCalls("ask_confirmation", 2);
    await view.reply(question.id, false, "finestra non disponibile");

    // By the time the page asks again it has handled both refusals.
    await unlink.click();
    [, , question] = await view.waitForCalls("ask_confirmation", 3);
    assert.equal((await view.calls("unlink")).length, 0);
    await view.reply(question.id, true, true);
    await view.waitForCalls("unlink", 1);

    await view.pushApp(appState({ linked: false, status: "unlinked", battleTag: null }));
    const notLinked = panel.getByText("L'app non è collegata.");
    await notLinked.waitFor();
    assert.equal(await view.colour(notLinked), colours.tertiary);
    assert.equal(await panel.getByRole("button").count(), 0);
    await view.close();
  });

  test("a pending link shows as not linked here", async () => {
    const view = await openSettings({ app: appState({ linked: false, status: "unlinked", userCode: "ABCD-1234" }) });
    assert.deepEqual(await view.section("Account").locator(":scope > *").allInnerTexts(), [
      "ACCOUNT",
      "L'app non è collegata.",
    ]);
    await view.close();
  });
});

test("version paragraph waits for the version", async () => {
  const view = await openSettings();
  const paragraph = view.section("Versione").locator("p").nth(1);
  const [version] = await view.waitForCalls("app_version", 1);
  assert.equal(await paragraph.textContent(), "Mondrivak Companion ");
  await view.reply(version.id, true, "0.2.1");
  await view.page.getByText("Mondrivak Companion 0.2.1", { exact: true }).waitFor();
  assert.equal(await view.colour(paragraph), colours.body);
  await view.close();
});

import type { BridgeObject } from "../../../page/src/bridge/channel";
import { BridgeClient } from "../../../page/src/bridge/client";
import { startRemote } from "../../../page/src/bridge/remote";
import { SnapshotStore } from "../../../page/src/bridge/snapshotStore";

/** A bridge object in memory that records calls and lets the test answer them. */
function fakeBridge() {
  const calls: { id: number; name: string; args: unknown }[] = [];
  const replyHandlers: ((id: number, ok: boolean, payload: string) => void)[] = [];
  const eventHandlers: ((name: string, payload: string) => void)[] = [];
  const bridge: BridgeObject = {
    invoke: (id, name, argsJson) => calls.push({ id, name, args: JSON.parse(argsJson) }),
    reply: { connect: (handler) => replyHandlers.push(handler) },
    event: { connect: (handler) => eventHandlers.push(handler) },
  };
  return {
    bridge,
    calls,
    reply: (id: number, ok: boolean, payload: unknown) =>
      replyHandlers.forEach((h) => h(id, ok, JSON.stringify(payload))),
    replyRaw: (id: number, ok: boolean, payload: string) =>
      replyHandlers.forEach((h) => h(id, ok, payload)),
    push: (name: string, payload: unknown) =>
      eventHandlers.forEach((h) => h(name, JSON.stringify(payload))),
  };
}

describe("BridgeClient", () => {
  it("matches replies to calls by id, in any order", async () => {
    const fake = fakeBridge();
    const client = new BridgeClient(fake.bridge);
    const first = client.call("addRoot", { path: "C:/Games/WoW" });
    const second = client.call("app_version");
    expect(fake.calls.map((c) => [c.name, c.args])).toEqual([
      ["addRoot", { path: "C:/Games/WoW" }],
      ["app_version", {}],
    ]);
    fake.reply(fake.calls[1].id, true, "0.2.1");
    fake.reply(fake.calls[0].id, true, false);
    await expect(second).resolves.toBe("0.2.1");
    await expect(first).resolves.toBe(false);
  });

  it("rejects with the native side's display text, and with a fixed text for a bad payload", async () => {
    const fake = fakeBridge();
    const client = new BridgeClient(fake.bridge);
    const refused = client.call("unlink");
    const garbled = client.call("snapshots");
    const unexplained = client.call("syncNow");
    fake.reply(fake.calls[0].id, false, "accesso negato");
    fake.replyRaw(fake.calls[1].id, true, "{not json");
    fake.reply(fake.calls[2].id, false, { code: 5 });
    await expect(refused).rejects.toThrow("accesso negato");
    await expect(garbled).rejects.toThrow("risposta non valida dal programma");
    await expect(unexplained).rejects.toThrow("risposta non valida dal programma");
  });

  it("ignores replies to unknown ids and events nobody listens to", () => {
    const fake = fakeBridge();
    new BridgeClient(fake.bridge);
    expect(() => fake.reply(99, true, null)).not.toThrow();
    expect(() => fake.push("appState", { revision: 1, state: {} })).not.toThrow();
  });
});

describe("SnapshotStore", () => {
  it("keeps the newest revision and never goes back", () => {
    const store = new SnapshotStore({ revision: 3, state: { n: 3 } });
    const seen: number[] = [];
    store.subscribe(() => seen.push(store.getState().n));
    const initial = store.getState();
    expect(store.getState()).toBe(initial);
    expect(store.offer({ revision: 2, state: { n: 2 } })).toBe(false);
    expect(store.offer({ revision: 3, state: { n: 33 } })).toBe(false);
    expect(store.offer({ revision: 5, state: { n: 5 } })).toBe(true);
    expect(store.offer({ revision: 4, state: { n: 4 } })).toBe(false);
    expect(store.getState()).toEqual({ n: 5 });
    expect(seen).toEqual([5]);
  });

  it("stops calling a listener once it is removed", () => {
    const store = new SnapshotStore({ revision: 0, state: 0 });
    let calls = 0;
    const remove = store.subscribe(() => calls++);
    store.offer({ revision: 1, state: 1 });
    remove();
    store.offer({ revision: 2, state: 2 });
    expect(calls).toBe(1);
  });
});

describe("startRemote", () => {
  const appState = (n: number) => ({ revision: n, state: { marker: n } });
  const updateState = (n: number, kind: string) => ({ revision: n, state: { kind } });

  afterEach(() => {
    delete (globalThis as any).window;
    delete (globalThis as any).document;
  });

  function installChannel(bridge: BridgeObject | undefined) {
    (globalThis as any).window = {
      qt: { webChannelTransport: {} },
      QWebChannel: function (_transport: unknown, ready: (channel: unknown) => void) {
        ready({ objects: { bridge } });
      },
    };
  }

  it("applies snapshots pushed while the first answer was on its way, by revision", async () => {
    const fake = fakeBridge();
    installChannel(fake.bridge);
    const started = startRemote();
    await vi.waitFor(() => expect(fake.calls.map((c) => c.name)).toEqual(["snapshots"]), { timeout: 10_000 });
    fake.push("appState", appState(7));
    fake.push("updateState", updateState(1, "checking"));
    fake.reply(fake.calls[0].id, true, { app: appState(5), update: updateState(2, "latest") });
    const { controller, updates } = await started;
    expect(controller.getState()).toEqual({ marker: 7 });
    expect(updates.getState()).toEqual({ kind: "latest" });

    fake.push("appState", appState(6));
    expect(controller.getState()).toEqual({ marker: 7 });
    fake.push("appState", appState(8));
    expect(controller.getState()).toEqual({ marker: 8 });
  });

  it("sends each operation as its command with its arguments", async () => {
    const fake = fakeBridge();
    installChannel(fake.bridge);
    const started = startRemote();
    await vi.waitFor(() => expect(fake.calls).toHaveLength(1), { timeout: 10_000 });
    fake.reply(fake.calls[0].id, true, { app: appState(1), update: updateState(1, "idle") });
    const { controller, updates, shell } = await started;

    const operations: Promise<unknown>[] = [
      controller.link(),
      controller.cancelLink(),
      controller.syncNow(),
      controller.unlink(),
      controller.setAddonEnabled("C:/WoW/_retail_", false),
      controller.addRoot("C:/WoW"),
      controller.removeRoot("C:/WoW"),
      controller.setFlag("trayHintShown"),
      updates.check(true),
      updates.install(),
      updates.hide(),
      shell.pickFolder("Cartella di World of Warcraft"),
      shell.askConfirmation({ title: "T", message: "M", okLabel: "Sì", cancelLabel: "No" }),
      shell.startWithSystemEnabled(),
      shell.enableStartWithSystem(),
      shell.disableStartWithSystem(),
      shell.appVersion(),
    ];
    expect(fake.calls.slice(1).map((c) => [c.name, c.args])).toEqual([
      ["link", {}],
      ["cancelLink", {}],
      ["syncNow", {}],
      ["unlink", {}],
      ["setAddonEnabled", { path: "C:/WoW/_retail_", enabled: false }],
      ["addRoot", { path: "C:/WoW" }],
      ["removeRoot", { path: "C:/WoW" }],
      ["setFlag", { name: "trayHintShown" }],
      ["checkUpdate", {}],
      ["installUpdate", {}],
      ["hideUpdate", {}],
      ["pick_folder", { title: "Cartella di World of Warcraft" }],
      ["ask_confirmation", { title: "T", message: "M", okLabel: "Sì", cancelLabel: "No" }],
      ["start_with_system_enabled", {}],
      ["enable_start_with_system", {}],
      ["disable_start_with_system", {}],
      ["app_version", {}],
    ]);
    const answers: unknown[] = [
      null, null, null, null, null, true, null, null, null, null, null,
      "C:/WoW", true, true, null, null, "0.2.1",
    ];
    fake.calls.slice(1).forEach((call, i) => fake.reply(call.id, true, answers[i]));
    const results = await Promise.all(operations);
    expect(results[5]).toBe(true);
    expect(results[11]).toBe("C:/WoW");
    expect(results[12]).toBe(true);
    expect(results[16]).toBe("0.2.1");
  });

  it("fails with a readable text when the channel or the bridge object is missing", async () => {
    (globalThis as any).window = {};
    (globalThis as any).document = { readyState: "complete" };
    await expect(startRemote()).rejects.toThrow("canale con il programma non disponibile");
    installChannel(undefined);
    await expect(startRemote()).rejects.toThrow("canale con il programma non disponibile");
  });

  it("fails with the native side's text when the first snapshots are refused", async () => {
    const fake = fakeBridge();
    installChannel(fake.bridge);
    const started = startRemote();
    await vi.waitFor(() => expect(fake.calls).toHaveLength(1), { timeout: 10_000 });
    fake.reply(fake.calls[0].id, false, "Entry not found");
    await expect(started).rejects.toThrow("Entry not found");
  });
});

import type {
  AppState,
  Controller,
  SettingsFlag,
  Shell,
  UpdateController,
  UpdateState,
} from "../state/types";
import { connectBridge } from "./channel";
import { BAD_REPLY, BridgeClient, BridgeError } from "./client";
import { isRevisioned, SnapshotStore, type Revisioned } from "./snapshotStore";

export interface Started {
  controller: Controller;
  /** Null where the program does not update itself. */
  updates: UpdateController | null;
  shell: Shell;
}

const done = (): void => undefined;

function makeController(client: BridgeClient, store: SnapshotStore<AppState>): Controller {
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    link: () => client.call("link").then(done),
    cancelLink: () => client.call("cancelLink").then(done),
    syncNow: () => client.call("syncNow").then(done),
    unlink: () => client.call("unlink").then(done),
    setAddonEnabled: (path: string, enabled: boolean) =>
      client.call("setAddonEnabled", { path, enabled }).then(done),
    addRoot: (path: string) => client.call("addRoot", { path }).then((added) => added === true),
    removeRoot: (path: string) => client.call("removeRoot", { path }).then(done),
    setFlag: (name: SettingsFlag) => client.call("setFlag", { name }).then(done),
  };
}

function makeUpdates(client: BridgeClient, store: SnapshotStore<UpdateState>): UpdateController {
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    // The native side keeps the silent checks to itself; the page asks only for manual ones.
    check: () => client.call("checkUpdate").then(done),
    install: () => client.call("installUpdate").then(done),
    hide: () => client.call("hideUpdate").then(done),
  };
}

function makeShell(client: BridgeClient): Shell {
  return {
    pickFolder: (title) =>
      client.call("pick_folder", { title }).then((path) => (typeof path === "string" ? path : null)),
    askConfirmation: (request) =>
      client.call("ask_confirmation", { ...request }).then((answer) => answer === true),
    startWithSystemEnabled: () =>
      client.call("start_with_system_enabled").then((enabled) => enabled === true),
    enableStartWithSystem: () => client.call("enable_start_with_system").then(done),
    disableStartWithSystem: () => client.call("disable_start_with_system").then(done),
    appVersion: () =>
      client.call("app_version").then((version) => {
        if (typeof version !== "string") throw new BridgeError(BAD_REPLY);
        return version;
      }),
  };
}

function snapshotOf<T>(value: unknown): Revisioned<T> {
  if (!isRevisioned(value)) throw new BridgeError(BAD_REPLY);
  return value as Revisioned<T>;
}

/**
 * Connects to the native side and takes the current snapshots. Snapshots pushed while the first
 * answer is on its way are kept and applied after it, by revision.
 */
export async function startRemote(): Promise<Started> {
  const client = new BridgeClient(await connectBridge());

  const early: { name: string; payload: unknown }[] = [];
  let deliver = (name: string, payload: unknown): void => {
    early.push({ name, payload });
  };
  client.onEventNamed("appState", (payload) => deliver("appState", payload));
  client.onEventNamed("updateState", (payload) => deliver("updateState", payload));

  const first = await client.call("snapshots");
  const record = (typeof first === "object" && first !== null ? first : {}) as Record<
    string,
    unknown
  >;
  const app = new SnapshotStore<AppState>(snapshotOf<AppState>(record.app));
  // The native side leaves the update snapshot out where the program does not update itself.
  const update =
    record.update === undefined
      ? null
      : new SnapshotStore<UpdateState>(snapshotOf<UpdateState>(record.update));

  deliver = (name, payload) => {
    if (!isRevisioned(payload)) return;
    if (name === "appState") app.offer(payload as Revisioned<AppState>);
    else update?.offer(payload as Revisioned<UpdateState>);
  };
  for (const { name, payload } of early) deliver(name, payload);

  return {
    controller: makeController(client, app),
    updates: update === null ? null : makeUpdates(client, update),
    shell: makeShell(client),
  };
}

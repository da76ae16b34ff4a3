import { createContext, useContext, useEffect, useState, useSyncExternalStore } from "react";
import type { AppState, Controller, Shell, UpdateController, UpdateState } from "../state/types";
import { texts } from "./texts";

export const ControllerContext = createContext<Controller | null>(null);
export const UpdatesContext = createContext<UpdateController | null>(null);
export const ShellContext = createContext<Shell | null>(null);

const NOW_REFRESH_MS = 30_000;

const idleUpdateState: UpdateState = Object.freeze({ kind: "idle" });
const noUpdates = {
  subscribe: () => () => undefined,
  getState: () => idleUpdateState,
};

export function useController(): Controller {
  const controller = useContext(ControllerContext);
  if (controller === null) throw new Error(texts.missingController);
  return controller;
}

export function useAppState(): AppState {
  const controller = useController();
  return useSyncExternalStore(controller.subscribe, controller.getState);
}

export function useUpdates(): { updates: UpdateController | null; state: UpdateState } {
  const updates = useContext(UpdatesContext);
  const source = updates ?? noUpdates;
  const state = useSyncExternalStore(source.subscribe, source.getState);
  return { updates, state };
}

export function useShell(): Shell {
  const shell = useContext(ShellContext);
  if (shell === null) throw new Error(texts.missingShell);
  return shell;
}

/** The time when the component appeared, renewed every 30 s while it is shown. */
export function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), NOW_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

/** Starts an operation whose outcome reaches the view through the next snapshot. */
export function fireAndForget(operation: Promise<unknown>): void {
  operation.catch(() => undefined);
}

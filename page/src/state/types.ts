// The snapshots as the native side sends them: member names in lower camel case, kinds and
// statuses as lower-case texts, times in milliseconds since the epoch. A member the native side
// leaves out is read as absent, so every optional member may be missing or null.

export type SyncStatus =
  | "starting"
  | "ok"
  | "unlinked"
  | "network"
  | "rate-limited"
  | "revoked"
  | "forbidden"
  | "outdated";

export interface Installation {
  path: string;
  flavor?: string;
  label: string;
  defaultEnabled?: boolean;
}

export type AddonState =
  | { kind: "dev-link" }
  | { kind: "unmanaged" }
  | { kind: "absent" }
  | { kind: "removed" }
  | { kind: "installed"; version: string; updated?: boolean; warning?: string | null }
  | { kind: "error"; message: string };

export interface InstallationEntry {
  installation: Installation;
  enabled: boolean;
  addon: AddonState;
  feedError?: string | null;
}

export type ActivityTone = "ok" | "error" | "info";

export interface ActivityEntry {
  key: string;
  at: number;
  tone: ActivityTone;
  text: string;
}

export interface LastProblem {
  at: number;
  text: string;
}

export interface Settings {
  manualRoots: string[];
  addonOverrides?: Record<string, boolean>;
  trayHintShown: boolean;
  autostartApplied?: boolean;
}

export interface AppState {
  linked: boolean;
  userCode?: string | null;
  linkMessage?: string | null;
  status: SyncStatus;
  syncing: boolean;
  lastSyncAt?: number | null;
  retryAt?: number | null;
  battleTag?: string | null;
  installations: InstallationEntry[];
  activity: ActivityEntry[];
  lastProblem?: LastProblem | null;
  settings: Settings;
  /** Whether the desktop has a notification area now; without one, closing the window ends the app. */
  notificationArea: boolean;
}

export type SettingsFlag = "trayHintShown" | "autostartApplied";

export interface ReleaseNote {
  scope?: "App" | "Addon" | null;
  text: string;
}

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "available"; version: string; notes: ReleaseNote[]; hidden: boolean }
  | { kind: "latest" }
  | { kind: "installing"; version: string; percent?: number | null }
  | { kind: "failed"; message: string; version?: string | null };

export type StatusTone = "ok" | "busy" | "alert" | "idle";

export interface HeaderStatus {
  tone: StatusTone;
  text: string;
}

/** A holder of one snapshot: the same object until the next change; listeners get no arguments. */
export interface SnapshotSource<T> {
  getState(): T;
  subscribe(listener: () => void): () => void;
}

/** The operations the views call on the synchronisation side. */
export interface Controller extends SnapshotSource<AppState> {
  link(): Promise<void>;
  cancelLink(): Promise<void>;
  syncNow(): Promise<void>;
  unlink(): Promise<void>;
  setAddonEnabled(path: string, enabled: boolean): Promise<void>;
  addRoot(path: string): Promise<boolean>;
  removeRoot(path: string): Promise<void>;
  setFlag(name: SettingsFlag): Promise<void>;
}

/** The operations the views call on the self-update side. */
export interface UpdateController extends SnapshotSource<UpdateState> {
  check(manual: boolean): Promise<void>;
  install(): Promise<void>;
  hide(): Promise<void>;
}

/** The desktop services the views use directly: dialogs, start with the system, version. */
export interface Shell {
  pickFolder(title: string): Promise<string | null>;
  askConfirmation(request: {
    title: string;
    message: string;
    okLabel: string;
    cancelLabel: string;
  }): Promise<boolean>;
  startWithSystemEnabled(): Promise<boolean>;
  enableStartWithSystem(): Promise<void>;
  disableStartWithSystem(): Promise<void>;
  appVersion(): Promise<string>;
}

import type { AppState, HeaderStatus } from "./types";

// The tray shows the same texts from the native side; both are checked against one table of
// cases (tests/fixtures/status_texts.json), so change them only together.

const MINUTE_MS = 60_000;

const dateFormat = new Intl.DateTimeFormat("it-IT", { day: "numeric", month: "long" });

/** How long ago `at` was, seen at `now` (both in milliseconds since the epoch). */
export function formatAgo(at: number, now: number): string {
  const minutes = Math.floor((now - at) / MINUTE_MS);
  if (minutes < 1) return "adesso";
  if (minutes < 60) return `${minutes} min fa`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} h fa`;
  return dateFormat.format(new Date(at));
}

/** How long until `at`, seen at `now` (both in milliseconds since the epoch). */
export function formatIn(at: number, now: number): string {
  const seconds = Math.max(0, Math.ceil((at - now) / 1000));
  if (seconds < 60) return `tra ${seconds} s`;
  return `tra ${Math.ceil(seconds / 60)} min`;
}

function isSet(value: number | null | undefined): value is number {
  return typeof value === "number";
}

type StatusFields = Pick<AppState, "userCode" | "syncing" | "status" | "lastSyncAt" | "retryAt">;

/** The window's status line for `state` at `now`; the first rule that holds wins. */
export function headerStatus(state: StatusFields, now: number): HeaderStatus {
  if (state.userCode) return { tone: "busy", text: "In attesa dell'approvazione sul portale" };
  if (state.syncing) return { tone: "busy", text: "Sincronizzazione\u2026" };
  switch (state.status) {
    case "starting":
      return { tone: "busy", text: "Avvio\u2026" };
    case "unlinked":
      return { tone: "idle", text: "Non collegata al portale" };
    case "ok":
      return isSet(state.lastSyncAt)
        ? { tone: "ok", text: `Aggiornato ${formatAgo(state.lastSyncAt, now)}` }
        : { tone: "ok", text: "Collegata" };
    case "network":
      return isSet(state.retryAt)
        ? {
            tone: "busy",
            text: `Portale non raggiungibile \u00b7 nuovo tentativo ${formatIn(state.retryAt, now)}`,
          }
        : { tone: "busy", text: "Portale non raggiungibile" };
    case "rate-limited":
      return { tone: "busy", text: "Troppe richieste \u00b7 riprovo al prossimo giro" };
    case "revoked":
      return { tone: "alert", text: "Scollegata dal portale \u00b7 ricollega l'app" };
    case "forbidden":
      return { tone: "alert", text: "Account non autorizzato a usare l'app" };
    case "outdated":
      return { tone: "alert", text: "App da aggiornare: il portale usa un formato più recente" };
  }
  // A status this page does not know (a newer native side) reads as still starting.
  return { tone: "busy", text: "Avvio\u2026" };
}

import type { AddonState } from "../state/types";
import { texts } from "./texts";

function baseText(addon: AddonState): string {
  const t = texts.addon;
  switch (addon.kind) {
    case "installed":
      return addon.warning
        ? t.installed(addon.version) + t.cleanupFailed(addon.warning)
        : t.installed(addon.version);
    case "dev-link":
      return t.devLink;
    case "removed":
    case "absent":
      return t.notInstalled;
    case "unmanaged":
      return t.unmanaged;
    case "error":
      return t.error(addon.message);
  }
}

/** One line for an installation's addon state, with the feed error when there is one. */
export function addonStatusText(addon: AddonState, feedError: string | null | undefined): string {
  const text = baseText(addon);
  return feedError ? text + texts.addon.feedNotWritten(feedError) : text;
}

/** Whether that line reports a problem. */
export function addonHasProblem(addon: AddonState, feedError: string | null | undefined): boolean {
  if (feedError) return true;
  if (addon.kind === "error") return true;
  return addon.kind === "installed" && Boolean(addon.warning);
}

import type { ActivityTone, StatusTone } from "../state/types";

// The shared looks (styles/index.css). An element takes a constant as its whole class list;
// views never write colour values of their own.

export const primaryButtonClass = "btn-primary";
export const secondaryButtonClass = "btn-secondary";
export const sectionLabelClass = "section-label";
export const panelClass = "panel";

export const activityToneClass: Record<ActivityTone, string> = {
  ok: "text-ready",
  error: "text-mythic",
  info: "text-accent-light",
};

export const statusToneClass: Record<StatusTone, string> = {
  ok: "fill-ready",
  busy: "fill-cutting-edge",
  alert: "fill-mythic",
  idle: "fill-tertiary",
};

/** Joins class names, leaving out the empty ones. */
export function cx(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(" ");
}

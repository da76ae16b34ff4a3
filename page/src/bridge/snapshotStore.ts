import type { SnapshotSource } from "../state/types";

/** One snapshot as the native side sends it: the revision rises with every new snapshot. */
export interface Revisioned<T> {
  revision: number;
  state: T;
}

export function isRevisioned(value: unknown): value is Revisioned<unknown> {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.revision === "number" &&
    typeof record.state === "object" &&
    record.state !== null
  );
}

/**
 * Keeps the newest snapshot of one kind. A snapshot with a revision not above the one held is an
 * older one that arrived late and is dropped, so the view never goes back in time.
 */
export class SnapshotStore<T> implements SnapshotSource<T> {
  private revision: number;
  private state: T;
  private readonly listeners = new Set<() => void>();

  constructor(initial: Revisioned<T>) {
    this.revision = initial.revision;
    this.state = initial.state;
  }

  getState = (): T => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Takes a pushed snapshot; true when it replaced the one held. */
  offer(snapshot: Revisioned<T>): boolean {
    if (snapshot.revision <= this.revision) return false;
    this.revision = snapshot.revision;
    this.state = snapshot.state;
    for (const listener of [...this.listeners]) listener();
    return true;
  }
}

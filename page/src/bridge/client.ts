import type { BridgeObject } from "./channel";

export const BAD_REPLY = "risposta non valida dal programma";

/** A command that the native side refused; the message is its Italian display text. */
export class BridgeError extends Error {}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

function parsePayload(payloadJson: string): unknown {
  return JSON.parse(payloadJson);
}

/** Calls commands over the bridge and hands pushed events to their listeners. */
export class BridgeClient {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly eventListeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(private readonly bridge: BridgeObject) {
    bridge.reply.connect((id, ok, payloadJson) => this.onReply(id, ok, payloadJson));
    bridge.event.connect((name, payloadJson) => this.onEvent(name, payloadJson));
  }

  call(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.bridge.invoke(id, name, JSON.stringify(args));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });
  }

  onEventNamed(name: string, listener: (payload: unknown) => void): () => void {
    let listeners = this.eventListeners.get(name);
    if (!listeners) {
      listeners = new Set();
      this.eventListeners.set(name, listeners);
    }
    listeners.add(listener);
    return () => listeners.delete(listener);
  }

  private onReply(id: number, ok: boolean, payloadJson: string): void {
    const pending = this.pending.get(id);
    if (!pending) return;
    this.pending.delete(id);
    let payload: unknown;
    try {
      payload = parsePayload(payloadJson);
    } catch {
      pending.reject(new BridgeError(BAD_REPLY));
      return;
    }
    if (ok) pending.resolve(payload);
    else pending.reject(new BridgeError(typeof payload === "string" ? payload : BAD_REPLY));
  }

  private onEvent(name: string, payloadJson: string): void {
    const listeners = this.eventListeners.get(name);
    if (!listeners || listeners.size === 0) return;
    let payload: unknown;
    try {
      payload = parsePayload(payloadJson);
    } catch {
      return;
    }
    for (const listener of [...listeners]) listener(payload);
  }
}

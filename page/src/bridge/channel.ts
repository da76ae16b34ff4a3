// The page's only way to the native side: the QWebChannel object `bridge`. The native side injects
// qwebchannel.js as a user script, so the transport and the QWebChannel constructor are globals.

export interface Signal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void;
}

export interface BridgeObject {
  invoke(id: number, name: string, argsJson: string): void;
  reply: Signal<[id: number, ok: boolean, payloadJson: string]>;
  event: Signal<[name: string, payloadJson: string]>;
}

interface WebChannel {
  objects: { bridge?: BridgeObject };
}

type WebChannelConstructor = new (
  transport: unknown,
  initialised: (channel: WebChannel) => void,
) => unknown;

declare global {
  interface Window {
    qt?: { webChannelTransport?: unknown };
    QWebChannel?: WebChannelConstructor;
  }
}

export const CHANNEL_MISSING = "canale con il programma non disponibile";

/** Resolves once the document has loaded, so that every user script has run. */
function documentLoaded(): Promise<void> {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((loaded) => window.addEventListener("load", () => loaded(), { once: true }));
}

function channelPresent(): boolean {
  return Boolean(window.qt?.webChannelTransport) && typeof window.QWebChannel === "function";
}

/** Opens the web channel and gives its `bridge` object. */
export async function connectBridge(): Promise<BridgeObject> {
  // The channel script normally runs before the page's; one injected later is waited for.
  if (!channelPresent()) await documentLoaded();
  return new Promise((resolve, reject) => {
    const transport = window.qt?.webChannelTransport;
    const WebChannel = window.QWebChannel;
    if (!transport || typeof WebChannel !== "function") {
      reject(new Error(CHANNEL_MISSING));
      return;
    }
    new WebChannel(transport, (channel) => {
      const bridge = channel.objects.bridge;
      if (bridge) resolve(bridge);
      else reject(new Error(CHANNEL_MISSING));
    });
  });
}

import { useCallback, useEffect, useRef, useState } from "react";
import { fireAndForget, useAppState, useController, useShell, useUpdates } from "./contexts";
import { texts } from "./texts";
import { panelClass, secondaryButtonClass, sectionLabelClass } from "./theme";
import { useFolderPick } from "./useFolderPick";

type StartWithSystem = "unanswered" | "on" | "off";

const toState = (enabled: boolean): StartWithSystem => (enabled ? "on" : "off");

/** Runs `action` only while the component that made it is still shown. */
function useWhileShown() {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return useCallback((action: () => void) => {
    if (shown.current) action();
  }, []);
}

function StartPanel() {
  const shell = useShell();
  const ifShown = useWhileShown();
  const [state, setState] = useState<StartWithSystem>("unanswered");
  const t = texts.settings;

  useEffect(() => {
    shell.startWithSystemEnabled().then(
      (enabled) => ifShown(() => setState(toState(enabled))),
      () => undefined,
    );
    // Asked once each time the view opens.
  }, [shell, ifShown]);

  const change = async (wanted: boolean) => {
    try {
      await (wanted ? shell.enableStartWithSystem() : shell.disableStartWithSystem());
    } catch {
      return;
    }
    let enabled: boolean;
    try {
      enabled = await shell.startWithSystemEnabled();
    } catch {
      // The change went through; only the look-up after it failed. Show what was asked for
      // rather than the opposite of the real entry.
      enabled = wanted;
    }
    ifShown(() => setState(toState(enabled)));
  };

  return (
    <section className={panelClass} aria-label={t.startAria}>
      <p className={sectionLabelClass}>{t.startLabel}</p>
      <label className="check-label text-base text-body">
        <input
          type="checkbox"
          className="checkbox"
          checked={state === "on"}
          disabled={state === "unanswered"}
          onChange={(event) => void change(event.currentTarget.checked)}
        />
        {t.startWithSystem}
      </label>
    </section>
  );
}

function FoldersPanel() {
  const controller = useController();
  const { settings } = useAppState();
  const { pick, message } = useFolderPick();
  const t = texts.settings;
  const roots = settings.manualRoots;

  return (
    <section className={panelClass} aria-label={t.foldersAria}>
      <p className={sectionLabelClass}>{t.foldersLabel}</p>
      {roots.length === 0 ? (
        <p className="text-base text-tertiary">{t.noFolders}</p>
      ) : (
        <ul className="list-gap-2">
          {roots.map((root) => (
            <li key={root} className="root-row">
              <span className="grow truncate text-base text-body" title={root}>
                {root}
              </span>
              <button
                type="button"
                className={secondaryButtonClass}
                onClick={() => fireAndForget(controller.removeRoot(root))}
              >
                {t.remove}
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className={secondaryButtonClass} onClick={() => void pick()}>
        {t.addFolder}
      </button>
      {message ? <p className="text-sm text-mythic">{message}</p> : null}
    </section>
  );
}

function AccountPanel() {
  const controller = useController();
  const shell = useShell();
  const { linked } = useAppState();
  const t = texts.settings;

  const unlinkFlow = async () => {
    try {
      const confirmed = await shell.askConfirmation({
        title: t.unlinkTitle,
        message: t.unlinkMessage,
        okLabel: t.unlinkOk,
        cancelLabel: t.unlinkCancel,
      });
      if (!confirmed) return;
      await controller.unlink();
    } catch {
      // What the controller managed to do shows through its next snapshot.
    }
  };

  return (
    <section className={panelClass} aria-label={t.accountAria}>
      <p className={sectionLabelClass}>{t.accountLabel}</p>
      {linked ? (
        <button type="button" className={secondaryButtonClass} onClick={() => void unlinkFlow()}>
          {t.unlink}
        </button>
      ) : (
        <p className="text-base text-tertiary">{t.notLinked}</p>
      )}
    </section>
  );
}

function VersionPanel() {
  const shell = useShell();
  const ifShown = useWhileShown();
  const { updates, state } = useUpdates();
  const [version, setVersion] = useState("");
  const t = texts.settings;

  useEffect(() => {
    shell.appVersion().then(
      (text) => ifShown(() => setVersion(text)),
      () => undefined,
    );
  }, [shell, ifShown]);

  return (
    <section className={panelClass} aria-label={t.versionAria}>
      <p className={sectionLabelClass}>{t.versionLabel}</p>
      <p className="text-base text-body">{t.version(version)}</p>
      {updates ? (
        <>
          <button
            type="button"
            className={secondaryButtonClass}
            disabled={state.kind === "checking" || state.kind === "installing"}
            onClick={() => fireAndForget(updates.check(true))}
          >
            {state.kind === "checking" ? t.checking : t.check}
          </button>
          {state.kind === "latest" ? <p className="text-sm text-ready">{t.latest}</p> : null}
          {state.kind === "failed" && (state.version === null || state.version === undefined) ? (
            <p className="text-sm text-mythic">{state.message}</p>
          ) : null}
        </>
      ) : null}
    </section>
  );
}

export function SettingsScreen() {
  return (
    <div className="list-gap-3">
      <StartPanel />
      <FoldersPanel />
      <AccountPanel />
      <VersionPanel />
    </div>
  );
}

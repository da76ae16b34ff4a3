import type { InstallationEntry } from "../state/types";
import { addonHasProblem, addonStatusText } from "./addonStatusText";
import { fireAndForget, useAppState, useController } from "./contexts";
import { texts } from "./texts";
import { cx, panelClass, secondaryButtonClass, sectionLabelClass } from "./theme";
import { useFolderPick } from "./useFolderPick";

function InstallationRow({ entry }: { entry: InstallationEntry }) {
  const controller = useController();
  const { installation, addon, feedError } = entry;
  return (
    <li>
      <div className="grow stack">
        <span className="text-base text-primary">{installation.label}</span>
        <span className="truncate text-sm text-tertiary" title={installation.path}>
          {installation.path}
        </span>
        <span
          className={cx(
            "text-sm",
            addonHasProblem(addon, feedError) ? "text-mythic" : "text-secondary",
          )}
        >
          {addonStatusText(addon, feedError)}
        </span>
      </div>
      <label className="check-label text-sm text-secondary">
        <input
          type="checkbox"
          className="checkbox"
          checked={entry.enabled}
          disabled={addon.kind === "dev-link"}
          // The box shows what the last finished round left; the new choice shows after the
          // round that this change starts.
          onChange={(event) =>
            fireAndForget(controller.setAddonEnabled(installation.path, event.currentTarget.checked))
          }
        />
        {texts.installations.installAddon}
      </label>
    </li>
  );
}

export function InstallationsCard() {
  const { installations, status } = useAppState();
  const { pick, message } = useFolderPick();
  const t = texts.installations;

  const showHint = installations.length === 0 && status !== "starting";
  return (
    <section className={panelClass} aria-label={t.sectionAria}>
      <p className={sectionLabelClass}>{t.sectionLabel}</p>
      {showHint ? (
        <>
          <p className="text-base text-body">
            {t.emptyBefore}
            <code>{t.emptyCode}</code>
            {t.emptyAfter}
          </p>
          <button type="button" className={secondaryButtonClass} onClick={() => void pick()}>
            {t.chooseFolder}
          </button>
          {message ? <p className="text-sm text-mythic">{message}</p> : null}
        </>
      ) : (
        <ul className="ruled-list">
          {installations.map((entry) => (
            <InstallationRow key={entry.installation.path} entry={entry} />
          ))}
        </ul>
      )}
    </section>
  );
}

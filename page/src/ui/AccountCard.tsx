import { formatAgo } from "../state/statusText";
import { fireAndForget, useAppState, useController, useNow } from "./contexts";
import { texts } from "./texts";
import { panelClass, primaryButtonClass, secondaryButtonClass, sectionLabelClass } from "./theme";

export function AccountCard() {
  const controller = useController();
  const state = useAppState();
  const now = useNow();
  const t = texts.account;

  if (state.userCode) {
    return (
      <section className={panelClass} aria-label={t.sectionLabel}>
        <p className={sectionLabelClass}>{t.linkingLabel}</p>
        <p className="device-code">{state.userCode}</p>
        <p className="text-base text-body">{t.linkingText}</p>
        <button
          type="button"
          className={secondaryButtonClass}
          onClick={() => fireAndForget(controller.cancelLink())}
        >
          {t.cancel}
        </button>
      </section>
    );
  }

  if (state.linked) {
    return (
      <section className={panelClass} aria-label={t.sectionLabel}>
        <p className={sectionLabelClass}>{t.sectionLabel}</p>
        <p className="text-base text-primary">{state.battleTag ?? t.linkedFallbackName}</p>
        <p className="text-sm text-tertiary">
          {typeof state.lastSyncAt === "number"
            ? t.lastSync(formatAgo(state.lastSyncAt, now))
            : t.noSyncYet}
        </p>
        <button
          type="button"
          className={secondaryButtonClass}
          disabled={state.syncing}
          onClick={() => fireAndForget(controller.syncNow())}
        >
          {t.syncNow}
        </button>
      </section>
    );
  }

  return (
    <section className={panelClass} aria-label={t.sectionLabel}>
      <p className={sectionLabelClass}>{t.sectionLabel}</p>
      <p className="text-base text-body">{t.notLinkedText}</p>
      <button
        type="button"
        className={primaryButtonClass}
        onClick={() => fireAndForget(controller.link())}
      >
        {state.status === "revoked" ? t.relink : t.link}
      </button>
      {state.linkMessage ? <p className="text-sm text-mythic">{state.linkMessage}</p> : null}
    </section>
  );
}

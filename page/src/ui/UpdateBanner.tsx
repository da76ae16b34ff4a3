import { useState } from "react";
import type { ReleaseNote, UpdateController } from "../state/types";
import { fireAndForget, useUpdates } from "./contexts";
import { texts } from "./texts";
import { cx, primaryButtonClass, secondaryButtonClass } from "./theme";

function Notes({ notes }: { notes: ReleaseNote[] }) {
  return (
    <ul className="list-gap-1-5">
      {notes.map((note, index) => (
        <li key={index} className="note-row text-sm text-body">
          {note.scope ? <span className="scope-badge">{note.scope}</span> : null}
          <span>{note.text}</span>
        </li>
      ))}
    </ul>
  );
}

function Buttons({
  updates,
  primaryLabel,
}: {
  updates: UpdateController;
  primaryLabel: string;
}) {
  return (
    <div className="button-row">
      <button
        type="button"
        className={primaryButtonClass}
        onClick={() => fireAndForget(updates.install())}
      >
        {primaryLabel}
      </button>
      <button
        type="button"
        className={secondaryButtonClass}
        onClick={() => fireAndForget(updates.hide())}
      >
        {texts.update.later}
      </button>
    </div>
  );
}

export function UpdateBanner() {
  const { updates, state } = useUpdates();
  // The banner lives as long as the page, so the notes stay expanded across offers.
  const [expanded, setExpanded] = useState(false);
  const t = texts.update;

  if (!updates) return null;

  if (state.kind === "available" && !state.hidden) {
    return (
      <section className="notice-info notice-box" aria-label={t.availableAria}>
        <p className="text-base text-primary">{t.available(state.version)}</p>
        {state.notes.length > 0 ? (
          <button
            type="button"
            className="text-button"
            aria-expanded={expanded}
            onClick={() => setExpanded(!expanded)}
          >
            {expanded ? t.hideNotes : t.showNotes}
          </button>
        ) : null}
        {expanded && state.notes.length > 0 ? <Notes notes={state.notes} /> : null}
        <Buttons updates={updates} primaryLabel={t.install} />
      </section>
    );
  }

  if (state.kind === "installing") {
    const percent = typeof state.percent === "number" ? ` ${state.percent}%` : "";
    return (
      <p className="notice-info text-base text-body" role="status">
        {t.downloading(state.version) + percent}
      </p>
    );
  }

  if (state.kind === "failed" && typeof state.version === "string") {
    return (
      <section className={cx("notice-failure", "notice-box")} aria-label={t.failedAria}>
        <p className="text-base text-mythic">{state.message}</p>
        <Buttons updates={updates} primaryLabel={t.retry} />
      </section>
    );
  }

  return null;
}

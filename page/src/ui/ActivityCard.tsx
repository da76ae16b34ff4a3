import { formatAgo } from "../state/statusText";
import { useAppState, useNow } from "./contexts";
import { texts } from "./texts";
import { activityToneClass, cx, panelClass, sectionLabelClass } from "./theme";

export function ActivityCard() {
  const { activity, lastProblem } = useAppState();
  const now = useNow();
  const t = texts.activity;

  return (
    <section className={panelClass} aria-label={t.sectionLabel}>
      <p className={sectionLabelClass}>{t.sectionLabel}</p>
      {activity.length === 0 ? (
        <p className="text-base text-tertiary">{t.empty}</p>
      ) : (
        <ul className="list-gap-2">
          {activity.map((entry) => (
            <li key={entry.key} className="stack">
              <span className={cx("text-base", activityToneClass[entry.tone])}>{entry.text}</span>
              <span className="text-sm text-tertiary">{formatAgo(entry.at, now)}</span>
            </li>
          ))}
        </ul>
      )}
      {lastProblem ? (
        <p className="footer-line">
          {t.lastProblem(formatAgo(lastProblem.at, now))}
          <span className="text-mythic">{lastProblem.text}</span>
        </p>
      ) : null}
    </section>
  );
}

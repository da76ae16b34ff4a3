import { headerStatus } from "../state/statusText";
import { useAppState, useNow } from "./contexts";
import { texts } from "./texts";
import { cx, statusToneClass } from "./theme";

export function Header({ inSettings, onSettings }: { inSettings: boolean; onSettings: () => void }) {
  const status = headerStatus(useAppState(), useNow());
  return (
    <header className="header">
      <div className="header-row">
        <img className="header-logo" src="/logo.png" alt="" />
        <span className="header-title">{texts.productName}</span>
        <button
          type="button"
          className="icon-button"
          aria-label={inSettings ? texts.header.backLabel : texts.header.settingsLabel}
          onClick={onSettings}
        >
          {inSettings ? texts.header.backGlyph : texts.header.settingsGlyph}
        </button>
      </div>
      <p className="status-line" role="status" aria-live="polite">
        <span
          className={cx("status-dot", statusToneClass[status.tone])}
          aria-hidden="true"
        />
        <span>{status.text}</span>
      </p>
    </header>
  );
}

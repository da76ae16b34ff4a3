import { useState } from "react";
import { AccountCard } from "./AccountCard";
import { ActivityCard } from "./ActivityCard";
import { fireAndForget, useAppState, useController } from "./contexts";
import { Header } from "./Header";
import { InstallationsCard } from "./InstallationsCard";
import { SettingsScreen } from "./SettingsScreen";
import { texts } from "./texts";
import { secondaryButtonClass } from "./theme";
import { UpdateBanner } from "./UpdateBanner";

type View = "main" | "settings";

export function App() {
  const controller = useController();
  const { settings, notificationArea } = useAppState();
  const [view, setView] = useState<View>("main");

  return (
    <div className="app">
      <Header
        inSettings={view === "settings"}
        onSettings={() => setView((current) => (current === "main" ? "settings" : "main"))}
      />
      <main className="app-main">
        <UpdateBanner />
        {notificationArea && settings.trayHintShown !== true && (
          <div className="tray-hint notice-info">
            <p className="grow text-sm text-body">{texts.trayHint.text}</p>
            <button
              type="button"
              className={secondaryButtonClass}
              onClick={() => fireAndForget(controller.setFlag("trayHintShown"))}
            >
              {texts.trayHint.ok}
            </button>
          </div>
        )}
        {view === "settings" ? (
          <SettingsScreen />
        ) : (
          <>
            <AccountCard />
            <InstallationsCard />
            <ActivityCard />
          </>
        )}
      </main>
    </div>
  );
}

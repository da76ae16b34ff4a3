import "@fontsource/barlow/400.css";
import "@fontsource/barlow/600.css";
import "@fontsource/barlow-condensed/600.css";
import "@fontsource/barlow-condensed/700.css";
import "./styles/index.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startRemote } from "./bridge/remote";
import { App } from "./ui/App";
import { ControllerContext, ShellContext, UpdatesContext } from "./ui/contexts";
import { FailureText, failureMessage, ViewFailureBoundary } from "./ui/Failure";
import { texts } from "./ui/texts";

const root = createRoot(document.getElementById("root")!);

startRemote().then(
  ({ controller, updates, shell }) => {
    root.render(
      <StrictMode>
        <ViewFailureBoundary>
          <ControllerContext.Provider value={controller}>
            <UpdatesContext.Provider value={updates}>
              <ShellContext.Provider value={shell}>
                <App />
              </ShellContext.Provider>
            </UpdatesContext.Provider>
          </ControllerContext.Provider>
        </ViewFailureBoundary>
      </StrictMode>,
    );
  },
  (failure: unknown) => {
    root.render(<FailureText text={texts.startupFailed(failureMessage(failure))} />);
  },
);

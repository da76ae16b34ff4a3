import { useCallback, useEffect, useRef, useState } from "react";
import { useController, useShell } from "./contexts";
import { texts } from "./texts";

/** Folder dialog, then addRoot, then a message when the folder holds no game installation. */
export function useFolderPick(): { pick: () => Promise<void>; message: string | null } {
  const controller = useController();
  const shell = useShell();
  const [message, setMessage] = useState<string | null>(null);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const pick = useCallback(async () => {
    try {
      const path = await shell.pickFolder(texts.folderPick.dialogTitle);
      if (typeof path !== "string") return;
      const added = await controller.addRoot(path);
      if (shown.current) setMessage(added ? null : texts.folderPick.notAGameFolder);
    } catch {
      // A failed dialog or addRoot leaves the message as it was.
    }
  }, [controller, shell]);

  return { pick, message };
}

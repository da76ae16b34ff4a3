// Every Italian text the window shows, in one place. The status line's texts live with
// headerStatus (state/statusText.ts), since the tray shares them.

export const texts = {
  productName: "Mondrivak Companion",
  startupFailed: (message: string) =>
    `Avvio non riuscito: ${message}. Chiudi l'app dall'area di notifica e riaprila.`,
  viewFailed: (message: string) =>
    `Errore nella finestra: ${message}. Chiudi l'app dall'area di notifica e riaprila.`,
  missingController: "ControllerContext mancante",
  missingShell: "ShellContext mancante",

  header: {
    settingsGlyph: "\u2699",
    settingsLabel: "Impostazioni",
    backGlyph: "\u2190",
    backLabel: "Torna alla schermata principale",
  },

  trayHint: {
    text: "Chiudendo la finestra l'app resta attiva nell'area di notifica e continua a sincronizzare.",
    ok: "Ok",
  },

  account: {
    sectionLabel: "Account",
    linkingLabel: "Collegamento",
    linkingText:
      "Si è aperto il browser sul portale: controlla che il codice sia lo stesso e approva lì.",
    cancel: "Annulla",
    linkedFallbackName: "Collegata",
    lastSync: (ago: string) => `Ultimo sync ${ago}`,
    noSyncYet: "Nessun sync ancora",
    syncNow: "Sincronizza ora",
    notLinkedText:
      "Collega l'app al tuo account Mondrivak per vedere il calendario in gioco e inviare le iscrizioni che fai lì.",
    link: "Collega il tuo account",
    relink: "Ricollega il tuo account",
  },

  installations: {
    sectionAria: "Installazioni",
    sectionLabel: "Installazioni di WoW",
    emptyBefore: "Nessuna installazione di World of Warcraft trovata. Scegli la cartella che contiene ",
    emptyCode: "_retail_",
    emptyAfter: " e le altre.",
    chooseFolder: "Scegli cartella\u2026",
    installAddon: "Installa l'addon",
  },

  addon: {
    installed: (version: string) => `Addon ${version} installato`,
    cleanupFailed: (warning: string) => ` \u00b7 pulizia non riuscita: ${warning}`,
    devLink: "Gestito a mano (sviluppo)",
    notInstalled: "Addon non installato",
    unmanaged: "Addon presente, non gestito dall'app",
    error: (message: string) => `Errore: ${message}`,
    feedNotWritten: (feedError: string) => ` \u00b7 dati non scritti: ${feedError}`,
  },

  folderPick: {
    dialogTitle: "Cartella di World of Warcraft",
    notAGameFolder: "In questa cartella non c'è un'installazione di World of Warcraft.",
  },

  activity: {
    sectionLabel: "Attività",
    empty: "Nessuna iscrizione dal gioco finora.",
    lastProblem: (ago: string) => `Ultimo problema, ${ago}: `,
  },

  settings: {
    startAria: "Avvio",
    startLabel: "Avvio",
    startWithSystem: "Avvia con il sistema",
    foldersAria: "Cartelle di WoW",
    foldersLabel: "Cartelle di WoW aggiunte a mano",
    noFolders: "Nessuna: l'app usa quelle che trova da sola.",
    remove: "Rimuovi",
    addFolder: "Aggiungi cartella\u2026",
    accountAria: "Account",
    accountLabel: "Account",
    unlink: "Scollega",
    notLinked: "L'app non è collegata.",
    unlinkTitle: "Scollegare l'app?",
    unlinkMessage:
      "L'app smetterà di aggiornare il calendario in gioco e di inviare le iscrizioni. Potrai ricollegarla quando vuoi.",
    unlinkOk: "Scollega",
    unlinkCancel: "Annulla",
    versionAria: "Versione",
    versionLabel: "Versione",
    version: (version: string) => `Mondrivak Companion ${version}`,
    checking: "Controllo\u2026",
    check: "Cerca aggiornamenti",
    latest: "Hai già l'ultima versione.",
  },

  update: {
    availableAria: "Aggiornamento disponibile",
    available: (version: string) => `Versione ${version} disponibile`,
    showNotes: "Novità",
    hideNotes: "Nascondi le novità",
    install: "Aggiorna e riavvia",
    later: "Più tardi",
    downloading: (version: string) => `Download dell'aggiornamento ${version}\u2026`,
    failedAria: "Aggiornamento non riuscito",
    retry: "Riprova",
  },
} as const;

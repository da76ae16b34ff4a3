import { addonHasProblem, addonStatusText } from "../../../page/src/ui/addonStatusText";
import type { AddonState } from "../../../page/src/state/types";

const cases: { addon: AddonState; feedError?: string | null; text: string; problem: boolean }[] = [
  { addon: { kind: "installed", version: "0.2.1", updated: true }, text: "Addon 0.2.1 installato", problem: false },
  { addon: { kind: "installed", version: "0.2.1", warning: "" }, text: "Addon 0.2.1 installato", problem: false },
  {
    addon: { kind: "installed", version: "0.2.1", warning: "file in uso" },
    feedError: "disco pieno",
    text: "Addon 0.2.1 installato \u00b7 pulizia non riuscita: file in uso \u00b7 dati non scritti: disco pieno",
    problem: true,
  },
  { addon: { kind: "dev-link" }, text: "Gestito a mano (sviluppo)", problem: false },
  { addon: { kind: "removed" }, text: "Addon non installato", problem: false },
  { addon: { kind: "absent" }, text: "Addon non installato", problem: false },
  { addon: { kind: "unmanaged" }, text: "Addon presente, non gestito dall'app", problem: false },
  { addon: { kind: "error", message: "accesso negato" }, text: "Errore: accesso negato", problem: true },
  { addon: { kind: "absent" }, feedError: "", text: "Addon non installato", problem: false },
  {
    addon: { kind: "dev-link" },
    feedError: "file non trovato",
    text: "Gestito a mano (sviluppo) \u00b7 dati non scritti: file non trovato",
    problem: true,
  },
];

describe("addonStatusText", () => {
  it.each(cases)("$text", ({ addon, feedError, text, problem }) => {
    expect(addonStatusText(addon, feedError ?? null)).toBe(text);
    expect(addonHasProblem(addon, feedError ?? null)).toBe(problem);
  });
});

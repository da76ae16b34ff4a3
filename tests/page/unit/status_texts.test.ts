import { readFileSync } from "node:fs";
import { formatAgo, formatIn, headerStatus } from "../../../page/src/state/statusText";

const table = JSON.parse(
  readFileSync(new URL("../../fixtures/status_texts.json", import.meta.url), "utf8"),
);

describe("status and time texts against the shared table", () => {
  it.each(table.formatAgo)("formatAgo: $why", ({ at, now, text }) => {
    expect(formatAgo(at, now)).toBe(text);
  });

  it.each(table.formatIn)("formatIn: $why", ({ at, now, text }) => {
    expect(formatIn(at, now)).toBe(text);
  });

  it.each(table.headerStatus)("headerStatus: $why", ({ state, now, tone, text }) => {
    expect(headerStatus(state, now)).toEqual({ tone, text });
  });

  it("covers every status and tone", () => {
    const statuses = new Set(table.headerStatus.map((row: any) => row.state.status));
    const tones = new Set(table.headerStatus.map((row: any) => row.tone));
    expect([...statuses].sort()).toEqual(
      ["forbidden", "network", "ok", "outdated", "rate-limited", "revoked", "starting", "unlinked"],
    );
    expect([...tones].sort()).toEqual(["alert", "busy", "idle", "ok"]);
  });
});

import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const repoRoot = fileURLToPath(new URL("..", import.meta.url));

export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page's policy admits fonts and scripts only as files of their own: nothing may be
    // inlined as a data URL, and one script and one style sheet are all the native side embeds.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    root: repoRoot,
    include: ["tests/page/unit/**/*.test.ts"],
    globals: true,
    environment: "node",
    // Generous: the machine may be busy with builds while the tests run.
    testTimeout: 30_000,
  },
});

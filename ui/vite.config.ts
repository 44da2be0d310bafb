import { defineConfig } from "vitest/config";

// The page is served from the program's own scheme, so every asset path is
// relative and nothing is fetched from the network at run time.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "safari16",
    chunkSizeWarningLimit: 4000,
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // Component tests render whole pages in jsdom; on a busy two-core machine
    // the default 5 s limit fails slow runs, not wrong ones.
    testTimeout: 30_000,
  },
});

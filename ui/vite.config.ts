import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { licenceCollector } from "./tooling/licences";

// WebKitGTK reads woff2; the woff fallbacks in the bundled fonts' style
// sheets would only double the font bytes stored in the program.
function woff2Only(): Plugin {
  return {
    name: "tallyleaf-woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!id.includes("@fontsource/") || !id.endsWith(".css")) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, "");
    },
  };
}

// Libraries compiled into the native program, listed beside the bundled
// packages. The build passes the version it compiled against.
const licences = licenceCollector({
  // Imported as self-contained browser builds (see lib/readers/docx.ts and
  // the document editor's export).
  prebuilt: ["mammoth", "@turbodocx/html-to-docx"],
  native: [
    {
      name: "nlohmann/json",
      version: process.env.TALLYLEAF_NLOHMANN_JSON_VERSION ?? "",
      license: "MIT",
      textFile: new URL("../packaging/licences/nlohmann-json.txt", import.meta.url).pathname,
    },
  ],
});

// The page is served from the program's own scheme, so every asset path is
// relative and nothing is fetched from the network at run time.
export default defineConfig({
  base: "./",
  plugins: [woff2Only(), licences.main()],
  worker: { plugins: () => [licences.worker()] },
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "safari16",
    chunkSizeWarningLimit: 4000,
    rollupOptions: {
      onwarn(warning, warn) {
        // Some packages mark files "use client" for server-rendering
        // frameworks; in a page bundle the line means nothing, and the
        // bundler drops it with a warning on every build.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE" && /use client/.test(warning.message)) return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // Component tests render whole pages in jsdom; on a busy two-core machine
    // the default 5 s limit fails slow runs, not wrong ones.
    testTimeout: 30_000,
    setupFiles: ["./testSetup.ts"],
  },
});

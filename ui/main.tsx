import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { SkinProvider } from "./arcade/SkinProvider";
import { askConfigEarly, ConfigProvider } from "./lib/config";
import { startContrast } from "./lib/contrast";
import { AppShell } from "./shell/AppShell";
import "./shell/fonts";
import "./shell/styles.css";
import "./kit/Button.css";

// The start-up benchmark reads these marks to trace the first frame.
performance.mark?.("tallyleaf:main");
document.fonts?.ready.then(() => performance.mark?.("tallyleaf:fonts"));
const configAnswered = askConfigEarly();
startContrast();

const start = () =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <ConfigProvider>
        <SkinProvider>
          <AppShell />
        </SkinProvider>
      </ConfigProvider>
    </StrictMode>,
  );

// With the last frame on screen (painted by public/boot.js), rendering before
// the configuration is in would swap it for the splash and back.
if (document.documentElement.dataset.boot === "frame") void configAnswered.then(start);
else start();

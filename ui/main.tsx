import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { ConfigProvider } from "./lib/config";
import { startContrast } from "./lib/contrast";
import { AppShell } from "./shell/AppShell";
import "./shell/fonts";
import "./shell/styles.css";
import "./kit/Button.css";

startContrast();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ConfigProvider>
      <AppShell />
    </ConfigProvider>
  </StrictMode>,
);

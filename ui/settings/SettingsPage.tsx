// Preferences: the workspace folder, the Terminal tab, the tour, the version.
import { useEffect, useState, type ReactNode } from "react";
import { useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { Button } from "../kit";
import { openExternal } from "../lib/open";
import { Platform } from "../lib/platform";
import { chooseContrast, useContrast } from "../lib/contrast";
import { IconEye, IconFolder, IconGear, IconHelp, IconTerminal } from "../lib/icons";
import { privacyUrl, termsUrl } from "../onboarding/links";
import { AboutDialog } from "./AboutDialog";
import "./settings.css";

function Card({ icon, title, className, children }: { icon: ReactNode; title: string; className?: string; children: ReactNode }) {
  return (
    <section className={`st-card${className ? " " + className : ""}`}>
      <h2 className="st-card-title">
        {icon}
        <span>{title}</span>
      </h2>
      {children}
    </section>
  );
}

export function SettingsPage({ onReplayTour }: { active: boolean; onReplayTour: () => void }) {
  const { config, patch, refresh } = useConfig();
  const contrast = useContrast();
  const [version, setVersion] = useState("");
  const [isDev, setIsDev] = useState(false);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [about, setAbout] = useState(false);

  useEffect(() => {
    Platform.appVersion().then(
      (v) => setVersion(typeof v === "string" ? v : ""),
      () => {},
    );
    CoreApi.isDev().then(
      (dev) => setIsDev(dev === true),
      () => {},
    );
  }, []);

  const changeFolder = async () => {
    let chosen: string | null;
    try {
      chosen = await Platform.pickFolder("Choose your Tallyleaf folder");
    } catch (e) {
      setNote(errorText(e));
      return;
    }
    if (!chosen) return;
    setBusy(true);
    setNote(null);
    try {
      await CoreApi.setWorkspace(chosen);
      await refresh();
      setNote("Folder changed. The Documents tab and terminal now point here.");
    } catch (e) {
      setNote(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const resetToFirstLaunch = async () => {
    setBusy(true);
    try {
      await CoreApi.devReset();
    } catch (e) {
      setNote(errorText(e));
      setBusy(false);
      return;
    }
    window.location.reload();
  };

  const terminalOn = config?.terminalEnabled !== false;

  return (
    <div className="st-page">
      <header className="st-header">
        <span className="st-kicker">
          <IconGear size={14} />
          Settings
        </span>
        <h1 className="st-title">Preferences</h1>
        <p className="st-subtitle">Your files stay on this device.</p>
      </header>
      <div className="st-grid">
        <Card icon={<IconFolder size={16} />} title="Your folder">
          <div className="st-path" data-testid="settings-path">
            {config?.workspaceDir || "—"}
          </div>
          <Button disabled={busy} onClick={() => void changeFolder()}>
            Change folder…
          </Button>
        </Card>
        <Card icon={<IconTerminal size={16} />} title="Terminal">
          <label className="st-check">
            <input
              type="checkbox"
              checked={terminalOn}
              onChange={(e) => {
                patch({ terminalEnabled: e.target.checked }).catch((err) =>
                  console.error("saving terminalEnabled failed:", err),
                );
              }}
            />
            <span>Show the Terminal tab</span>
          </label>
          <p className="st-hint">A real command line scoped to your folder. Turn it off if you'll never use it.</p>
        </Card>
        <Card icon={<IconEye size={16} />} title="Display">
          <label className="st-check">
            <input
              type="checkbox"
              checked={contrast.active}
              disabled={contrast.active && !contrast.chosen}
              onChange={(e) => chooseContrast(e.target.checked)}
            />
            <span>Higher contrast</span>
          </label>
          <p className="st-hint">
            {contrast.active && !contrast.chosen
              ? "On because your desktop asks for more contrast."
              : "Darker text and lines on every screen. Also turns on by itself when your desktop uses a high-contrast theme."}
          </p>
        </Card>
        <Card icon={<IconHelp size={16} />} title="Tutorial">
          <Button onClick={onReplayTour}>
            Replay the tour
          </Button>
        </Card>
        <Card icon={<IconGear size={16} />} title="About">
          <div className="st-row">
            <span className="st-row-label">Version</span>
            <span>
              Tallyleaf <b>{version}</b>
            </span>
          </div>
          <Button onClick={() => setAbout(true)}>About Tallyleaf</Button>
          <div className="st-legal">
            <a
              href={termsUrl}
              onClick={(e) => {
                e.preventDefault();
                openExternal(termsUrl);
              }}
            >
              Terms of Service
            </a>
            {" · "}
            <a
              href={privacyUrl}
              onClick={(e) => {
                e.preventDefault();
                openExternal(privacyUrl);
              }}
            >
              Privacy Policy
            </a>
          </div>
        </Card>
        {isDev ? (
          <Card icon={<IconGear size={16} />} title="Dev" className="st-card-dev">
            <p className="st-hint">
              Wipes the local configuration and relaunches Tallyleaf as a first install. Only in debug builds.
            </p>
            <Button variant="danger" disabled={busy} onClick={() => void resetToFirstLaunch()}>
              Reset to first launch
            </Button>
          </Card>
        ) : null}
        {about ? <AboutDialog version={version} onClose={() => setAbout(false)} /> : null}
        {note ? (
          <p className="st-note" role="status">
            {note}
          </p>
        ) : null}
      </div>
    </div>
  );
}

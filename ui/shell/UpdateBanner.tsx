// Offers a newer version when the updater has one. The check runs once per
// start; a failed check is not worth bothering the student with.
import { useEffect, useState } from "react";
import { IconClose } from "../lib/icons";
import { Button, IconButton } from "../kit";
import { openExternal } from "../lib/open";
import { Platform } from "../lib/platform";

export const DOWNLOAD_PAGE = "https://tallyleaf.app/download";

type Phase = "ready" | "installing" | "failed";

export function UpdateBanner() {
  const [version, setVersion] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase>("ready");
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let live = true;
    Platform.checkUpdate()
      .then((found) => {
        if (live && found && typeof found.version === "string") setVersion(found.version);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  if (!version || dismissed) return null;

  const install = async () => {
    setPhase("installing");
    try {
      await Platform.installUpdate();
      await Platform.restart();
    } catch (e) {
      console.error("update download/install failed:", e);
      setPhase("failed");
    }
  };

  return (
    <div className="update-banner" role="status">
      <span className="update-banner__text">
        Tallyleaf <b>{version}</b> is available{phase === "failed" ? " — download failed" : ""}
      </span>
      <span className="update-banner__actions">
        {phase === "failed" ? (
          <>
            <Button variant="primary" size="small" onClick={install}>
              Try again
            </Button>
            <Button variant="link" size="small" onClick={() => openExternal(DOWNLOAD_PAGE)}>
              Download from the site instead
            </Button>
          </>
        ) : (
          <Button variant="primary" size="small" disabled={phase === "installing"} onClick={install}>
            {phase === "installing" ? "installing…" : "Update & restart"}
          </Button>
        )}
        <IconButton look="bare" label="Dismiss" onClick={() => setDismissed(true)}>
          <IconClose size={14} />
        </IconButton>
      </span>
    </div>
  );
}

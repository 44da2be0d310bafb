// Offers a newer version when the updater has one. The check runs once per
// start, after the shell's first paint, and the core does it off its main
// thread; a failed check is not worth bothering the student with.
//
// Roles: the banner is a labelled region; its sentence is a polite live
// region, so "download failed" (and, unseen, "installing…") is announced.
// After a failure focus moves to "Try again", since the pressed button was
// disabled and then removed.
import { useEffect, useRef, useState } from "react";
import { IconClose } from "../lib/icons";
import { Button, IconButton } from "../kit";
import { openExternal } from "../lib/open";
import { Platform, type UpdateOffer } from "../lib/platform";

export const DOWNLOAD_PAGE = "https://tallyleaf.app/download";

type Phase = "ready" | "installing" | "failed";

export function UpdateBanner() {
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [phase, setPhase] = useState<Phase>("ready");
  const [dismissed, setDismissed] = useState(false);
  const retry = useRef<HTMLButtonElement>(null);
  const clicked = useRef(false);

  useEffect(() => {
    let live = true;
    Platform.checkUpdate()
      .then((found) => {
        if (live && found && typeof found.version === "string") setOffer(found);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (phase === "failed" && clicked.current) retry.current?.focus();
  }, [phase]);

  if (!offer || dismissed) return null;

  const install = async () => {
    clicked.current = true;
    setPhase("installing");
    try {
      await Platform.installUpdate();
      await Platform.restart();
    } catch (e) {
      console.error("update download/install failed:", e);
      setPhase("failed");
    }
  };
  const download = () => openExternal(DOWNLOAD_PAGE);
  // A copy the package manager owns cannot replace itself: the site it is.
  const installable = offer.installable !== false;

  return (
    <section className="update-banner" aria-label="Update">
      <span className="update-banner__text" role="status">
        Tallyleaf <b>{offer.version}</b> is available{phase === "failed" ? " — download failed" : ""}
        {phase === "installing" && <span className="update-banner__unseen"> — installing…</span>}
      </span>
      <span className="update-banner__actions">
        {!installable ? (
          <Button variant="primary" size="small" onClick={download}>
            Download from the site instead
          </Button>
        ) : phase === "failed" ? (
          <>
            <Button ref={retry} variant="primary" size="small" onClick={install}>
              Try again
            </Button>
            <Button variant="link" size="small" onClick={download}>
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
    </section>
  );
}

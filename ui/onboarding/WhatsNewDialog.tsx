// Release notes, once per version, after an update.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, Dialog } from "../kit";
import { useConfig } from "../lib/config";
import { Platform } from "../lib/platform";
import type { Config } from "../lib/types";
import {
  IconCalendar,
  IconCard,
  IconChecklist,
  IconLink,
  IconMortarboard,
  IconTextPage,
  IconChart,
  IconPresentation,
  IconSparkles,
  IconTerminal,
} from "../lib/icons";
import { whatsNew, type NoteIcon, type WhatsNewEntry } from "./whatsNewNotes";
import "./whatsNew.css";

export type WhatsNewDecision = { kind: "none" } | { kind: "skip" } | { kind: "show"; entry: WhatsNewEntry };

// "skip": a version without notes is marked seen without showing anything.
export function decideWhatsNew(
  config: Pick<Config, "setupComplete" | "lastSeenVersion"> | null,
  version: string | null,
  dismissed: boolean,
  notes: Record<string, WhatsNewEntry> = whatsNew,
): WhatsNewDecision {
  if (!config || !version || dismissed) return { kind: "none" };
  if (config.setupComplete !== true || config.lastSeenVersion === version) return { kind: "none" };
  const entry = Object.hasOwn(notes, version) ? notes[version] : undefined;
  return entry ? { kind: "show", entry } : { kind: "skip" };
}

const icons: Record<NoteIcon, () => ReactNode> = {
  page: () => <IconTextPage />,
  screen: () => <IconPresentation />,
  chart: () => <IconChart />,
  calendar: () => <IconCalendar />,
  checklist: () => <IconChecklist />,
  terminal: () => <IconTerminal />,
  link: () => <IconLink />,
  mortarboard: () => <IconMortarboard />,
  card: () => <IconCard />,
  sparkles: () => <IconSparkles />,
};

export function WhatsNewDialog() {
  const { config, patch } = useConfig();
  const [version, setVersion] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const skippedFor = useRef<string | null>(null);

  useEffect(() => {
    Platform.appVersion().then(
      (v) => setVersion(typeof v === "string" && v !== "" ? v : null),
      (e) => console.error("reading the version failed:", e),
    );
  }, []);

  const decision = decideWhatsNew(config, version, dismissed);

  useEffect(() => {
    if (decision.kind !== "skip" || !version || skippedFor.current === version) return;
    skippedFor.current = version;
    patch({ lastSeenVersion: version }).catch((e) => console.error("saving lastSeenVersion failed:", e));
  }, [decision.kind, version, patch]);

  if (decision.kind !== "show" || !version) return null;

  const close = () => {
    setDismissed(true);
    patch({ lastSeenVersion: version }).catch((e) => console.error("saving lastSeenVersion failed:", e));
  };

  return (
    <Dialog
      label={decision.entry.headline}
      className="wn-dialog"
      testId="whats-new"
      onClose={close}
      footer={
        <Button variant="primary" onClick={close} data-autofocus>
          Got it
        </Button>
      }
    >
      <span className="wn-badge">New in {version}</span>
      <h2 className="wn-headline">{decision.entry.headline}</h2>
      <ul className="wn-items">
        {decision.entry.items.map((item) => (
          <li key={item.title} className="wn-item">
            <span className="wn-icon">{icons[item.icon]()}</span>
            <span>
              <b>{item.title}</b>
              <span className="wn-body">{item.body}</span>
            </span>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

// The top bar of the slides and graph editors: back, the file's name, the
// save status, then whatever the editor adds.
import type { ReactNode } from "react";
import { IconChevronLeft } from "../lib/icons";
import type { SaveStatus } from "./document/autosave";
import "./editorChrome.css";

const STATUS_LABEL: Record<SaveStatus, string> = { loading: "", saving: "Saving…", dirty: "Unsaved", saved: "Saved" };

export function EditorTopBar(props: {
  name: string;
  title: string;
  status: SaveStatus;
  onBack: () => void;
  children?: ReactNode;
}) {
  return (
    <div className="ed-topbar">
      <button type="button" className="ed-back" aria-label="Back" title="Back" onClick={props.onBack}>
        <IconChevronLeft />
      </button>
      <span className="ed-name" title={props.title}>
        {props.name}
      </span>
      <span className={"ed-status ed-status--" + props.status} data-status={props.status}>
        {STATUS_LABEL[props.status]}
      </span>
      {props.children}
    </div>
  );
}

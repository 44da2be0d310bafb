// The newspaper-style head of the window: kicker, title mark, strap line and
// the two corner buttons.
import { IconButton } from "../kit";
import { IconGear, IconHelp } from "../lib/icons";
import { semesterLabel } from "./tabs";

interface MastheadProps {
  viewLabel: string;
  settingsOpen: boolean;
  onHelp: () => void;
  onGear: () => void;
}

export function Masthead({ viewLabel, settingsOpen, onHelp, onGear }: MastheadProps) {
  return (
    <header className="masthead" data-tour="masthead">
      <div className="masthead__kicker">
        <span className="kicker__brand">Tallyleaf</span>
        <span className="kicker__rule" />
        <span className="kicker__semester" data-testid="semester">
          {semesterLabel()}
        </span>
        <span className="kicker__rule" />
        <span className="kicker__view" data-testid="view-label">
          {viewLabel}
        </span>
      </div>
      <div className="masthead__row">
        <div className="masthead__titles">
          <h1 className="title-mark" aria-label="Tallyleaf">
            <span aria-hidden="true">Tally</span>
            <span className="title-mark__star" aria-hidden="true">
              ✦
            </span>
            <span className="title-mark__red" aria-hidden="true">
              leaf
            </span>
          </h1>
          <p className="masthead__strap">Everything due, on one page — and it never leaves your computer.</p>
        </div>
        <div className="masthead__buttons">
          <IconButton label="Replay the tour" tooltip data-tour="help" onClick={onHelp}>
            <IconHelp />
          </IconButton>
          <IconButton label="Settings" tooltip pressed={settingsOpen} onClick={onGear}>
            <IconGear />
          </IconButton>
        </div>
      </div>
    </header>
  );
}

// The three boxes on the left: navigation, the workspace folder and the
// Study Break cabinet.
import type { JSX, ReactNode } from "react";
import { Button } from "../kit";
import { IconCube, IconGamepad, IconTerminal, type IconProps } from "../lib/icons";
import { StudyBreakCabinet } from "./pages";
import { tabAnchor, type TabId, type TabRow } from "./tabs";

function Box({
  title,
  icon: BoxIcon,
  className,
  tour,
  children,
}: {
  title: string;
  icon: (p: IconProps) => JSX.Element;
  className?: string;
  tour?: string;
  children: ReactNode;
}) {
  return (
    <section className={"side-box" + (className ? " " + className : "")} data-tour={tour}>
      <h2 className="side-box__bar">
        <BoxIcon size={15} />
        <span>{title}</span>
      </h2>
      <div className="side-box__body">{children}</div>
    </section>
  );
}

interface SidebarProps {
  tabs: TabRow[];
  // The highlighted tab, or null while settings or the arcade panel is open.
  highlighted: TabId | null;
  workspaceDir: string | null;
  onSelectTab: (tab: TabId) => void;
  onChangeFolder: () => void;
  onToggleArcade: () => void;
}

export function Sidebar({ tabs, highlighted, workspaceDir, onSelectTab, onChangeFolder, onToggleArcade }: SidebarProps) {
  return (
    <aside className="sidebar">
      <Box title="Contents" icon={IconTerminal} className="side-box--contents">
        <nav className="nav" data-tour="nav" aria-label="Contents">
          {tabs.map((tab, i) => {
            const current = tab.id === highlighted;
            const TabIcon = tab.icon;
            return (
              <button
                key={tab.id}
                type="button"
                className={"nav__item" + (current ? " is-current" : "")}
                data-tour={tabAnchor(tab.id)}
                aria-current={current ? "page" : undefined}
                onClick={() => onSelectTab(tab.id)}
              >
                <span className="nav__num">{String(i + 1).padStart(2, "0")}</span>
                <TabIcon />
                <span className="nav__label">{tab.label}</span>
              </button>
            );
          })}
        </nav>
      </Box>
      <Box title="Workspace" icon={IconCube} className="side-box--workspace">
        <p className="workspace-path" title={workspaceDir ?? undefined}>
          {workspaceDir ?? "—"}
        </p>
        <Button variant="link" onClick={onChangeFolder}>
          Change folder
        </Button>
      </Box>
      <Box title="Study Break" icon={IconGamepad} className="side-box--arcade" tour="arcade">
        <StudyBreakCabinet onOpenPanel={onToggleArcade} />
      </Box>
    </aside>
  );
}

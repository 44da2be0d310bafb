// The guided tour's stops. Anchors are data-tour values in the shell and the
// Documents tab; a stop with a tab switches to it when it starts.
import { desktopWords } from "../lib/desktopWords";
import type { TabId } from "../shell/pageTypes";

export type TourIllustration = "spark" | "nav" | "cal" | "todo" | "folder" | "eye" | "term" | "arcade";

export interface TourStep {
  anchor: string;
  title: string;
  // May hold <b>, <i> and <code>.
  html: string;
  illus: TourIllustration;
  tab?: TabId;
}

export const tourSteps: TourStep[] = [
  {
    anchor: "masthead",
    title: "This is Tallyleaf",
    html: "Everything for your classes on one page. It all lives in a folder on your computer — nothing is uploaded anywhere.",
    illus: "spark",
    tab: "dashboard",
  },
  // Title and text follow the tabs on show (see navStep).
  { anchor: "nav", title: "", html: "", illus: "nav" },
  {
    anchor: "tab-calendar",
    title: "Calendar",
    html: "Add exams, quizzes and assignments with a date and a course. They colour-code by type and show up on the Dashboard.",
    illus: "cal",
    tab: "calendar",
  },
  {
    anchor: "tab-todo",
    title: "To-Do",
    html: "A running task list. Give something a due date and it sorts itself into Today, This Week, and so on.",
    illus: "todo",
    tab: "todo",
  },
  {
    anchor: "tab-documents",
    title: "Documents is a real folder",
    html: `Every tile here is an actual file or folder in the folder you chose. Open that folder in ${desktopWords().fileManager} and you'll see the same things.`,
    illus: "folder",
    tab: "documents",
  },
  {
    anchor: "doc-actions",
    title: "Add files & folders",
    html: "<b>Drag files straight onto the window</b> to bring them in, or use <i>+ New</i> for a folder or note. Right-click any folder to give it a custom icon.",
    illus: "folder",
  },
  {
    anchor: "doc-grid",
    title: "One viewer for everything",
    html: "Click a file to open it in-app — text and code, Markdown, PDFs, Word and Excel, images, audio and video. No other apps needed.",
    illus: "eye",
  },
  {
    anchor: "tab-study",
    title: "Study",
    html: "Pick a class and some of its files, and Claude Code writes a quiz or a deck of flashcards from them to practise with here.",
    illus: "spark",
    tab: "study",
  },
  {
    anchor: "tab-terminal",
    title: "The Terminal",
    html: "A real command line that always starts in your folder. Optional — but if you use Claude Code, type <code>claude</code> here and it can read and edit these files for you.",
    illus: "term",
    tab: "agents",
  },
  {
    anchor: "arcade",
    title: "Study Break",
    html: "Stuck on a problem? Take a lap in the arcade.",
    illus: "arcade",
  },
  {
    anchor: "help",
    title: "That's the tour",
    html: "Replay it any time from this button. Settings (the gear) is where you change your folder or turn the terminal off. Everything stays on this device.",
    illus: "spark",
  },
];

const SECTION_WORDS: Record<string, string> = {
  Dashboard: "Dashboard for the overview",
  Calendar: "Calendar",
  "To-Do": "To-Do for what's due",
  Documents: "Documents for your files",
  Study: "Study for quizzes and flashcards from your notes",
  Terminal: "Terminal for the command line",
};
const COUNT_WORDS = ["No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"];

// The sections step names what the navigation shows: the Terminal tab comes
// and goes with the settings.
export function navStep(labels: readonly string[]): { title: string; html: string } {
  const parts = labels.map((l) => SECTION_WORDS[l] ?? l);
  // "Calendar and To-Do for what's due" reads as one item.
  const i = labels.indexOf("Calendar");
  if (i >= 0 && labels[i + 1] === "To-Do") parts.splice(i, 2, "Calendar and To-Do for what's due");
  const n = labels.length;
  const title = `${COUNT_WORDS[n] ?? n} section${n === 1 ? "" : "s"}`;
  const html = parts.length > 1 ? `${parts.slice(0, -1).join(", ")}, and ${parts[parts.length - 1]}.` : `${parts[0] ?? ""}.`;
  return { title, html };
}

// The popover body: the animated bars, then the text as one paragraph.
export function tourDescription(step: TourStep): string {
  return (
    `<div class="tour-illus tour-illus-${step.illus}" aria-hidden="true"><span></span><span></span><span></span></div>` +
    `<p>${step.html}</p>`
  );
}

// The anchor element when it is on screen; null puts the popover in the
// middle of the window with nothing highlighted.
export function visibleAnchor(anchor: string): Element | null {
  const el = document.querySelector(`[data-tour="${anchor}"]`);
  if (!(el instanceof HTMLElement)) return null;
  return el.getClientRects().length > 0 ? el : null;
}

// First run: five steps in one card, creating the workspace folder on the way
// and asking how the student will use AI.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { KeyListEditor } from "../assistant/KeyListEditor";
import { useProviderKeys } from "../assistant/ProviderKeys";
import { useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { Button } from "../kit";
import { openExternal } from "../lib/open";
import { joinPath, Platform } from "../lib/platform";
import { IconCalendar, IconEye, IconFolder, IconSparkles, IconTerminal } from "../lib/icons";
import { claudeCodeUrl } from "./links";
import "./wizard.css";

export type WizardStep = "welcome" | "folder" | "terminal" | "ai" | "done";
export const wizardSteps: WizardStep[] = ["welcome", "folder", "terminal", "ai", "done"];

type Tone = "red" | "teal" | "ink";

function Illustration({ tone, children }: { tone: Tone; children: ReactNode }) {
  return (
    <div className={`wz-illus wz-illus-${tone}`} aria-hidden="true">
      <span className="wz-illus-icon">{children}</span>
    </div>
  );
}

export function SetupWizard({ onFinish }: { onFinish: () => void }) {
  const { patch, refresh } = useConfig();
  const [step, setStep] = useState<WizardStep>("welcome");
  const [free, setFree] = useState(false);
  const [path, setPath] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [finishing, setFinishing] = useState(false);
  const [finishError, setFinishError] = useState<string | null>(null);
  // Set once the folder has been made in this run, so moving back and forth
  // does not prepare it again; cleared on failure so the next visit retries.
  const folderSetUp = useRef(false);
  // Each step takes the keyboard at its heading, so a screen reader reads the
  // new step and Tab continues from there rather than from the page's top.
  const card = useRef<HTMLDivElement>(null);
  const firstStep = useRef(true);
  useEffect(() => {
    if (firstStep.current) {
      firstStep.current = false;
      return;
    }
    card.current?.querySelector<HTMLElement>(".wz-title")?.focus();
  }, [step, free]);

  const setUpFolder = async () => {
    if (folderSetUp.current) return;
    folderSetUp.current = true;
    setError(null);
    setCreating(true);
    try {
      const home = await Platform.homeDir();
      const target = joinPath(home, "Documents", "Tallyleaf");
      await CoreApi.setWorkspace(target);
      await refresh();
      setPath(target);
    } catch (e) {
      folderSetUp.current = false;
      setError(errorText(e));
    } finally {
      setCreating(false);
    }
  };

  const go = (next: WizardStep) => {
    setStep(next);
    if (next === "folder") void setUpFolder();
  };

  const choose = async (aiChoice: "claude" | "free") => {
    try {
      await patch({ aiChoice });
    } catch (e) {
      // The user can simply choose again.
      console.error("saving the AI choice failed:", e);
      return;
    }
    go("done");
  };

  const finish = async () => {
    if (finishing) return;
    setFinishing(true);
    setFinishError(null);
    let version: string | null = null;
    try {
      version = await Platform.appVersion();
    } catch {
      version = null;
    }
    try {
      await CoreApi.patchConfig(version ? { setupComplete: true, lastSeenVersion: version } : { setupComplete: true });
      await refresh();
    } catch (e) {
      setFinishError(errorText(e));
      setFinishing(false);
      return;
    }
    onFinish();
  };

  let body: ReactNode;
  switch (step) {
    case "welcome":
      body = (
        <>
          <Illustration tone="red">
            <IconSparkles size={30} />
          </Illustration>
          <h1 className="wz-title" tabIndex={-1}>Welcome to Tallyleaf</h1>
          <p className="wz-text">
            One page for everything a class throws at you — a calendar, a to-do list, and a document library that opens
            almost any file without leaving the app. Everything lives in a folder on <em>your</em> computer. No account,
            no cloud.
          </p>
          <div className="wz-features">
            <span className="wz-feature">
              <IconCalendar size={16} />
              {" Calendar & to-dos"}
            </span>
            <span className="wz-feature">
              <IconEye size={16} />
              {" Document viewer"}
            </span>
            <span className="wz-feature">
              <IconTerminal size={16} />
              {" Built-in terminal"}
            </span>
          </div>
          <Button variant="primary" size="large" onClick={() => go("folder")}>
            Get started
          </Button>
        </>
      );
      break;
    case "folder":
      body = (
        <>
          <Illustration tone="teal">
            <IconFolder size={30} />
          </Illustration>
          <h1 className="wz-title" tabIndex={-1}>Your folder is ready</h1>
          <p className="wz-text">Tallyleaf works out of one folder — we just made it for you here:</p>
          <div className="wz-path" data-testid="wizard-path">
            {creating ? "creating…" : (path ?? "…")}
          </div>
          <p className="wz-hint">
            It holds your calendar, to-do and dashboard data, plus notes for Claude Code if you use it. Drop class
            folders and PDFs in any time. You can move it later from Settings.
          </p>
          {error ? (
            <p className="wz-error" role="alert">
              {error}
            </p>
          ) : null}
          <div className="wz-nav">
            <Button onClick={() => go("welcome")}>
              Back
            </Button>
            <Button variant="primary"
              disabled={creating || path === null}
              onClick={() => go("terminal")}
            >
              {creating ? "Setting up…" : "Continue"}
            </Button>
          </div>
        </>
      );
      break;
    case "terminal":
      body = (
        <>
          <Illustration tone="ink">
            <IconTerminal size={30} />
          </Illustration>
          <h1 className="wz-title" tabIndex={-1}>Your terminal</h1>
          <p className="wz-text">
            The Terminal tab is a real command line that always opens in your folder. Most people won't need it — but if
            you use{" "}
            <a
              href={claudeCodeUrl}
              className="wz-inline-link"
              onClick={(e) => {
                e.preventDefault();
                openExternal(claudeCodeUrl);
              }}
            >
              Claude Code
            </a>{" "}
            or another CLI, just type <code>claude</code> and it runs right here, pointed at your files. Nothing to
            install in Tallyleaf.
          </p>
          <p className="wz-hint">
            Commands you type there run on your computer, like any terminal. You can turn the tab off in Settings.
          </p>
          <div className="wz-nav">
            <Button onClick={() => go("folder")}>
              Back
            </Button>
            <Button variant="primary" onClick={() => go("ai")}>
              Next
            </Button>
          </div>
        </>
      );
      break;
    case "ai":
      body = free ? (
        <FreeModels onChosen={() => void choose("free")} onChangeAnswer={() => setFree(false)} />
      ) : (
        <>
          <Illustration tone="ink">
            <IconSparkles size={30} />
          </Illustration>
          <h1 className="wz-title" tabIndex={-1}>How will you use AI?</h1>
          <p className="wz-text">
            Tallyleaf works with an AI assistant for your coursework. Pick what you have. You can change this any time.
          </p>
          <div className="wz-choices">
            <button type="button" className="wz-choice" onClick={() => void choose("claude")}>
              <span className="wz-choice-title">I have a Claude subscription</span>
              <span className="wz-choice-text">
                Full power in the Terminal tab with Claude Code: it can read and edit your files, fill your calendar from
                a syllabus, and use your browser.
              </span>
            </button>
            <button type="button" className="wz-choice" onClick={() => setFree(true)}>
              <span className="wz-choice-title">Use free AI models</span>
              <span className="wz-choice-text">
                No subscription needed. You add free API keys (Gemini, Groq, OpenRouter and more), about 2 minutes each.
              </span>
              <ul className="wz-choice-points">
                <li>Chat only: it can't edit files or use the browser.</li>
                <li>It can tell you what's due, help with assignments, and read the class you pick.</li>
              </ul>
            </button>
          </div>
          <div className="wz-nav">
            <Button onClick={() => go("terminal")}>
              Back
            </Button>
          </div>
        </>
      );
      break;
    case "done":
      body = (
        <>
          <Illustration tone="red">
            <IconSparkles size={30} />
          </Illustration>
          <h1 className="wz-title" tabIndex={-1}>You're set</h1>
          <p className="wz-text">
            Here's a 60-second tour of how everything fits together. You can replay it any time from the <b>?</b> button
            up top.
          </p>
          {finishError ? (
            <p className="wz-error" role="alert">
              {finishError}
            </p>
          ) : null}
          <Button variant="primary" size="large"
            disabled={finishing}
            onClick={() => void finish()}
          >
            Start the tour
          </Button>
        </>
      );
      break;
  }

  const current = wizardSteps.indexOf(step);
  return (
    <main className="wz-backdrop">
      <div
        ref={card}
        className={`wz-card${step === "ai" ? " wz-card-wide" : ""}`}
        key={`${step}-${free}`}
        data-step={step}
      >
        {body}
        <div className="wz-dots" aria-hidden="true">
          {wizardSteps.map((s, i) => (
            <span key={s} className={`wz-dot${i <= current ? " wz-dot-on" : ""}`} />
          ))}
        </div>
      </div>
    </main>
  );
}

// The free-models branch: its own key holder, so statuses load only here.
function FreeModels({ onChosen, onChangeAnswer }: { onChosen: () => void; onChangeAnswer: () => void }) {
  const keys = useProviderKeys();
  return (
    <div className="wz-free">
      <KeyListEditor
        keys={keys}
        onDone={onChosen}
        doneLabel="Continue"
        onSkip={onChosen}
        skipLabel="Set this up later"
      />
      <button type="button" className="wz-link" onClick={onChangeAnswer}>
        ← Change my answer
      </button>
    </div>
  );
}

// The free AI chat in the Terminal tab: keys first, then what the assistant
// may read, then the conversation.
import { useCallback, useEffect, useState } from "react";
import { Button } from "../kit";
import { CoreApi } from "../lib/coreApi";
import { IconSparkles } from "../lib/icons";
import type { WorkspaceEntry } from "../lib/types";
import { useCoreEvent } from "../lib/useCoreEvent";
import { ChatView } from "./ChatView";
import type { ChatScope } from "./context";
import { KeyListEditor } from "./KeyListEditor";
import { useProviderKeys } from "./ProviderKeys";
import { ScopePicker } from "./ScopePicker";
import "./chat.css";

export function FreeAiPanel({ onBack }: { onBack: () => void }) {
  const keys = useProviderKeys();
  const [tree, setTree] = useState<WorkspaceEntry[]>([]);
  const [managing, setManaging] = useState(false);
  const [scope, setScope] = useState<ChatScope | null>(null);

  const readTree = useCallback(() => {
    CoreApi.listFiles().then(
      (t) => setTree(Array.isArray(t) ? t : []),
      () => setTree([]),
    );
  }, []);
  useEffect(readTree, [readTree]);
  useCoreEvent("fs-changed", readTree);

  const classes = tree.filter((e) => e.is_dir);

  let body = null;
  if (keys.loading) {
    body = null;
  } else if (keys.order.length === 0 || managing) {
    body = (
      <div className="ai-panel__keys">
        <KeyListEditor keys={keys} doneLabel={managing ? "Done" : "Continue"} onDone={() => setManaging(false)} />
        {keys.order.length === 0 && (
          <Button variant="link" className="ai-panel__back" onClick={onBack}>
            ← Back to terminal
          </Button>
        )}
      </div>
    );
  } else if (!scope) {
    body = (
      <ScopePicker
        order={keys.order}
        classes={classes}
        onPick={setScope}
        onManage={() => {
          setManaging(true);
          setScope(null);
        }}
      />
    );
  } else {
    body = <ChatView order={keys.order} scope={scope} tree={tree} onChangeScope={() => setScope(null)} />;
  }

  return (
    <div className="ai-panel">
      <header className="tt-header ai-panel__header">
        <span className="tt-avatar" aria-hidden="true">
          <IconSparkles size={19} />
        </span>
        <div className="tt-header__titles">
          <h2 className="tt-header__title">Free AI</h2>
          <span className="tt-status">chat only · can't edit files or use the browser</span>
        </div>
        <div className="tt-chips">
          <button type="button" className="tt-chip" onClick={onBack}>
            ← Back to terminal
          </button>
        </div>
      </header>
      <div className="ai-panel__body">{body}</div>
    </div>
  );
}

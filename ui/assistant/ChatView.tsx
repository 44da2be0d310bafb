// The conversation: every message goes out with a freshly built context and
// the reply streams into its bubble while the model writes it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../kit";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { IconFolder, IconSend, IconSparkles, IconStop } from "../lib/icons";
import type { WorkspaceEntry } from "../lib/types";
import { useCoreEvent } from "../lib/useCoreEvent";
import {
  contextBudget,
  fallbackStatus,
  messagesToSend,
  newRequestId,
  scopeLabel,
  waitStatus,
  withChunk,
  type ChatEntry,
  type ChunkEvent,
  type FallbackEvent,
  type WaitEvent,
} from "./chatModel";
import { buildAssistantContext, type ChatScope } from "./context";
import { MarkdownReply } from "./MarkdownReply";
import { providerGuides, type ProviderId } from "./providerGuides";

export function ChatView({
  order,
  scope,
  tree,
  onChangeScope,
}: {
  order: ProviderId[];
  scope: ChatScope;
  tree: WorkspaceEntry[];
  onChangeScope: () => void;
}) {
  const [conversation, setConversation] = useState<ChatEntry[]>([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  // The running request; events of any other request are ignored.
  const running = useRef<string | null>(null);
  const conversationRef = useRef(conversation);
  conversationRef.current = conversation;
  const endRef = useRef<HTMLDivElement>(null);
  const label = scopeLabel(scope);

  useCoreEvent<ChunkEvent>("ai-chunk", (e) => {
    if (!running.current || e?.id !== running.current) return;
    setStatus(null);
    setConversation((c) => withChunk(c, e));
  });
  useCoreEvent<WaitEvent>("ai-wait", (e) => {
    if (running.current && e?.id === running.current) setStatus(waitStatus(e));
  });
  useCoreEvent<FallbackEvent>("ai-fallback", (e) => {
    if (running.current && e?.id === running.current) setStatus(fallbackStatus(e));
  });

  // At most one scroll per frame while chunks pour in, a frame late so the
  // reply's Markdown (drawn on the next frame) is already in place.
  const scrollFrame = useRef(0);
  useEffect(() => {
    if (scrollFrame.current) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = requestAnimationFrame(() => {
        scrollFrame.current = 0;
        endRef.current?.scrollIntoView?.({ block: "end" });
      });
    });
  }, [conversation, status]);
  useEffect(() => () => cancelAnimationFrame(scrollFrame.current), []);

  const send = async () => {
    const text = input.trim();
    if (!text || running.current) return;
    const messages = messagesToSend(conversationRef.current, text);
    setConversation((c) => [...c, { role: "user", content: text }]);
    setInput("");
    setBusy(true);
    const id = newRequestId();
    running.current = id;
    setStatus(scope.kind === "none" ? "Thinking…" : "Reading your class…");
    try {
      const context = await buildAssistantContext(scope, tree, contextBudget(order), (s) => {
        if (running.current === id) setStatus(s);
      });
      if (running.current !== id) return;
      setStatus(`Asking ${order.length ? providerGuides[order[0]].name : "your free AI"}…`);
      await CoreApi.aiChat(order, id, messages, context);
    } catch (e) {
      setConversation((c) => [...c, { role: "assistant", content: errorText(e), error: true }]);
    } finally {
      if (running.current === id) running.current = null;
      setBusy(false);
      setStatus(null);
    }
  };

  const stop = () => {
    const id = running.current;
    if (id) CoreApi.aiCancel(id).catch(() => {});
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <div className="ai-chat">
      <div className="ai-chat__bar">
        <span className="ai-scope">
          <IconFolder size={14} />
          {label}
        </span>
        <button type="button" className="tt-chip" disabled={busy} onClick={onChangeScope}>
          Change
        </button>
        {conversation.length > 0 && (
          <button type="button" className="tt-chip" disabled={busy} onClick={() => setConversation([])}>
            New chat
          </button>
        )}
      </div>

      <div className="ai-chat__list" aria-live="polite">
        {conversation.length === 0 ? (
          <div className="ai-chat__empty">
            <IconSparkles size={26} />
            <p>
              {scope.kind === "none"
                ? "Ask anything."
                : `Ask about ${label}: "what's due this week?", "explain chapter 3", "help me start problem 2".`}
            </p>
          </div>
        ) : (
          conversation.map((entry, i) => (
            <div
              key={i}
              className={
                "ai-bubble ai-bubble--" + entry.role + (entry.error ? " ai-bubble--error" : "")
              }
              role={entry.error ? "alert" : undefined}
            >
              {entry.role === "assistant" && !entry.error ? (
                <MarkdownReply text={entry.content} />
              ) : (
                <div className="ai-bubble__text">{entry.content}</div>
              )}
              {entry.via && <div className="ai-bubble__via">via {entry.via}</div>}
            </div>
          ))
        )}
        {status && <div className="ai-chat__status">{status}</div>}
        <div ref={endRef} />
      </div>

      <div className="ai-composer">
        <input
          className="ai-composer__input"
          type="text"
          value={input}
          placeholder="Message your free AI…"
          aria-label="Message your free AI"
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKey}
          autoComplete="off"
        />
        {busy ? (
          <Button className="ai-composer__stop" icon={<IconStop size={14} />} onClick={stop}>
            Stop
          </Button>
        ) : (
          <button type="button" className="ai-composer__send" aria-label="Send" onClick={() => void send()}>
            <IconSend size={17} />
          </button>
        )}
      </div>
    </div>
  );
}

// The conversation of the chat panel and the small rules around it.
import type { ChatScope } from "./context";
import { providerGuides, type ProviderId } from "./providerGuides";

export interface ChatEntry {
  role: "user" | "assistant";
  content: string;
  // On replies: the provider that sent the first chunk.
  via?: string;
  // A bubble showing a failure; never sent back to the assistant.
  error?: boolean;
}

export interface ChunkEvent {
  id: string;
  delta: string;
  provider: string;
}
export interface WaitEvent {
  id: string;
  seconds: number;
  provider: string;
}
export interface FallbackEvent {
  id: string;
  from: string;
  to: string;
  reason: string;
}

// Random base-36 digits, then the time in base 36.
export function newRequestId(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

export function scopeLabel(scope: ChatScope): string {
  return scope.kind === "all" ? "All classes" : scope.kind === "class" ? scope.cls.name : "Just chat";
}

// The largest context budget among the user's providers.
export function contextBudget(order: readonly ProviderId[]): number {
  return order.reduce((max, id) => Math.max(max, providerGuides[id].budgetChars), 0);
}

// A chunk grows the reply being written, or starts one.
export function withChunk(conversation: readonly ChatEntry[], chunk: ChunkEvent): ChatEntry[] {
  const last = conversation[conversation.length - 1];
  if (last && last.role === "assistant" && !last.error) {
    return [...conversation.slice(0, -1), { ...last, content: last.content + chunk.delta }];
  }
  return [...conversation, { role: "assistant", content: chunk.delta, via: chunk.provider }];
}

// What goes to the core: everything but error bubbles, then the new question.
export function messagesToSend(conversation: readonly ChatEntry[], text: string): ChatEntry[] {
  return [...conversation.filter((e) => !e.error), { role: "user", content: text }];
}

export function waitStatus(e: WaitEvent): string {
  return `${e.provider} is busy, retrying in ${e.seconds}s…`;
}

export function fallbackStatus(e: FallbackEvent): string {
  return `${e.from} didn't work, trying ${e.to}…`;
}

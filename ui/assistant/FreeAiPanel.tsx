// Stands in for the free AI chat panel until it lands; keeps its props.
export function FreeAiPanel({ onBack }: { onBack: () => void }) {
  return (
    <div className="placeholder tt-ai-placeholder" data-placeholder="Free AI chat">
      <button type="button" className="tt-link tt-ai-placeholder__back" onClick={onBack}>
        ← Back to terminal
      </button>
      <p>Free AI chat — coming soon</p>
    </div>
  );
}

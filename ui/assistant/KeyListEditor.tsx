// The user's keyed providers in the order they are tried, and buttons for
// adding the rest.
import { useState } from "react";
import { Button } from "../kit";
import { AddKeyView } from "./AddKeyView";
import { IconTrash } from "../lib/icons";
import { defaultProviderOrder, providerGuides, type ProviderId } from "./providerGuides";
import type { ProviderKeys } from "./ProviderKeys";
import "./keys.css";

export function KeyListEditor({
  keys,
  onDone,
  doneLabel = "Done",
  onSkip,
  skipLabel = "Skip for now",
}: {
  keys: ProviderKeys;
  onDone: () => void;
  doneLabel?: string;
  onSkip?: () => void;
  skipLabel?: string;
}) {
  const [adding, setAdding] = useState<ProviderId | null>(null);

  if (adding) {
    return (
      <AddKeyView
        provider={adding}
        onSaved={async () => {
          await keys.added(adding);
          setAdding(null);
        }}
        onCancel={() => setAdding(null)}
      />
    );
  }

  const { order, loading } = keys;
  const keyless = loading ? [] : defaultProviderOrder.filter((id) => keys.hasKey[id] !== true);

  return (
    <div className="ky-keys ky-keylist">
      <h2 className="ky-keys-heading">Your free AI models</h2>
      <p className="ky-keys-lead">
        Add as many free keys as you can, then put them in the order you prefer. Tallyleaf tries the top one first, and
        if it's busy, rate-limited or errors, it moves down to the next until one answers. More keys means fewer "try
        again later" moments.
      </p>
      <div className="ky-keys-caption">Your order (top is tried first)</div>
      {loading ? (
        <div className="ky-keylist-pending" aria-busy="true" />
      ) : order.length === 0 ? (
        <p className="ky-keylist-empty">No keys yet. Add your first one below.</p>
      ) : (
        <ol className="ky-keylist-rows">
          {order.map((id, i) => {
            const g = providerGuides[id];
            return (
              <li key={`${id}-${i}`} className="ky-keylist-row">
                <span className="ky-keylist-pos">{i + 1}</span>
                <span className="ky-keylist-name">
                  <strong>{g.name}</strong>
                  <span className="ky-keylist-blurb">{g.blurb}</span>
                </span>
                <span className="ky-keylist-actions">
                  <button
                    type="button"
                    className="ky-iconbtn"
                    title="Move up"
                    aria-label={`Move ${g.name} up`}
                    disabled={i === 0}
                    onClick={() => void keys.move(id, -1)}
                  >
                    ↑
                  </button>
                  <button
                    type="button"
                    className="ky-iconbtn"
                    title="Move down"
                    aria-label={`Move ${g.name} down`}
                    disabled={i === order.length - 1}
                    onClick={() => void keys.move(id, 1)}
                  >
                    ↓
                  </button>
                  <button
                    type="button"
                    className="ky-iconbtn"
                    title="Remove this key"
                    aria-label={`Remove ${g.name} key`}
                    onClick={() => void keys.remove(id)}
                  >
                    <IconTrash size={16} />
                  </button>
                </span>
              </li>
            );
          })}
        </ol>
      )}
      {keyless.length > 0 ? (
        <>
          <div className="ky-keys-caption">{order.length === 0 ? "Pick one to start" : "Add another"}</div>
          <div className="ky-keylist-grid">
            {keyless.map((id) => {
              const g = providerGuides[id];
              return (
                <button key={id} type="button" className="ky-keylist-add" onClick={() => setAdding(id)}>
                  <span className="ky-keylist-addname">
                    + {g.name}
                    {g.recommended ? <span className="ky-badge">Recommended</span> : null}
                  </span>
                  <span className="ky-keylist-blurb">{g.blurb}</span>
                </button>
              );
            })}
          </div>
        </>
      ) : null}
      <div className="ky-keys-footer">
        <span>
          {onSkip ? (
            <button type="button" className="ky-link" onClick={onSkip}>
              {skipLabel}
            </button>
          ) : null}
        </span>
        <Button variant="primary" disabled={order.length === 0} onClick={onDone}>
          {doneLabel}
        </Button>
      </div>
    </div>
  );
}

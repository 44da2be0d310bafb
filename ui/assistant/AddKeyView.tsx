// One provider's sign-up walkthrough ending in the key field. The core checks
// the key with the provider before it stores anything.
import { useRef, useState } from "react";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { Button } from "../kit";
import { openExternal } from "../lib/open";
import { IconExternal } from "../lib/icons";
import { providerGuides, type ProviderId } from "./providerGuides";
import "./keys.css";

export function AddKeyView({
  provider,
  onSaved,
  onCancel,
}: {
  provider: ProviderId;
  onSaved: () => void;
  onCancel: () => void;
}) {
  const guide = providerGuides[provider];
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  // Guards against a second press landing before the first re-render.
  const busyRef = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const canSave = !busy && key.trim() !== "";

  const save = async () => {
    if (busyRef.current || key.trim() === "") return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      await CoreApi.aiSetKey(provider, key);
    } catch (e) {
      setError(errorText(e));
      busyRef.current = false;
      setBusy(false);
      return;
    }
    // Stays busy: the view closes.
    onSaved();
  };

  const open = (which: "signup" | "keys") => {
    openExternal(which === "signup" ? guide.signupUrl : guide.keysUrl);
  };

  return (
    <div className="ky-keys ky-addkey">
      <h2 className="ky-keys-heading">Add your {guide.name} key: about 2 minutes</h2>
      <p className="ky-keys-lead">
        {guide.name} is a free AI. You use <strong>your own</strong> free API key, so it's private to you and costs
        nothing.
      </p>
      <ol className="ky-addkey-steps">
        {guide.steps.map((step, i) => (
          <li key={step.title} className="ky-addkey-step">
            <span className="ky-addkey-num">{i + 1}</span>
            <div className="ky-addkey-body">
              <div className="ky-addkey-title">{step.title}</div>
              <p>{step.body}</p>
              {step.button ? (
                <Button size="small" onClick={() => open(step.button!.url)}>
                  <IconExternal size={14} />
                  <span>{step.button.label}</span>
                </Button>
              ) : null}
            </div>
          </li>
        ))}
        <li className="ky-addkey-step">
          <span className="ky-addkey-num">{guide.steps.length + 1}</span>
          <div className="ky-addkey-body">
            <div className="ky-addkey-title">Paste it here</div>
            <div className="ky-addkey-row">
              <input
                type="password"
                className="ky-input"
                placeholder={guide.keyPlaceholder}
                autoComplete="off"
                spellCheck={false}
                autoFocus
                value={key}
                onChange={(e) => setKey(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    void save();
                  }
                }}
              />
              <Button variant="primary" disabled={!canSave} onClick={() => void save()}>
                {busy ? "Checking…" : "Save key"}
              </Button>
            </div>
            {error ? (
              <p className="ky-keys-error" role="alert">
                {error}
              </p>
            ) : null}
            <p className="ky-keys-fineprint">{guide.fineprint}</p>
          </div>
        </li>
      </ol>
      <button type="button" className="ky-link" onClick={onCancel}>
        ← Back to my list
      </button>
    </div>
  );
}

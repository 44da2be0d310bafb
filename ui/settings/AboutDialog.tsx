// "About Tallyleaf": the version, its release notes and the open-source
// licences of everything built into the program. The licence list is the
// build's licences.json, fetched only when asked for.
import { useEffect, useMemo, useState } from "react";
import { Button, Dialog, Field } from "../kit";
import { errorText } from "../lib/errorText";
import { whatsNew } from "../onboarding/whatsNewNotes";

export interface LicenceEntry {
  name: string;
  version: string;
  license: string;
  text: string;
  kind: "npm" | "native";
}

export async function loadLicences(): Promise<LicenceEntry[]> {
  const res = await fetch(new URL("licences.json", document.baseURI));
  if (!res.ok) throw new Error(`the licence list could not be read (${res.status})`);
  const list = (await res.json()) as unknown;
  if (!Array.isArray(list)) throw new Error("the licence list is damaged");
  return list as LicenceEntry[];
}

export function matchesLicence(e: LicenceEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [e.name, e.version, e.license].some((f) => f.toLowerCase().includes(q));
}

function ReleaseNotes({ version }: { version: string }) {
  const entry = whatsNew[version];
  if (!entry) return <p className="st-hint">No release notes for this version.</p>;
  return (
    <section className="st-about-notes" aria-label={`What's new in ${version}`}>
      <h3>What's new in {version}</h3>
      <p className="st-about-headline">{entry.headline}</p>
      <ul>
        {entry.items.map((i) => (
          <li key={i.title}>
            <b>{i.title}.</b> {i.body}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Licences({ onBack }: { onBack: () => void }) {
  const [list, setList] = useState<LicenceEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState<LicenceEntry | null>(null);

  useEffect(() => {
    let live = true;
    loadLicences().then(
      (l) => live && setList(l),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const shown = useMemo(() => (list ?? []).filter((e) => matchesLicence(e, query)), [list, query]);

  if (open) {
    return (
      <div className="st-licence-text">
        <Button onClick={() => setOpen(null)}>← All licences</Button>
        <h3>
          {open.name} {open.version}
        </h3>
        <p className="st-hint">{open.license}</p>
        <pre tabIndex={0} aria-label={`Licence of ${open.name}`}>
          {open.text}
        </pre>
      </div>
    );
  }
  return (
    <div className="st-licences">
      <Button onClick={onBack}>← About</Button>
      <Field label="Search licences">
        <input type="search" value={query} onChange={(e) => setQuery(e.target.value)} data-autofocus />
      </Field>
      {error ? (
        <p role="alert">{error}</p>
      ) : list === null ? (
        <p className="st-hint">Loading…</p>
      ) : (
        <>
          <p className="st-hint" role="status">
            {shown.length === list.length
              ? `${list.length} components`
              : `${shown.length} of ${list.length} components`}
          </p>
          <ul className="st-licence-list" aria-label="Open-source components">
            {shown.map((e) => (
              <li key={`${e.name}@${e.version}`}>
                <button type="button" onClick={() => setOpen(e)}>
                  <span className="st-licence-name">{e.name}</span>
                  <span className="st-licence-meta">
                    {e.version ? `${e.version} · ` : ""}
                    {e.license}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

export function AboutDialog({ version, onClose }: { version: string; onClose: () => void }) {
  const [view, setView] = useState<"about" | "licences">("about");
  return (
    <Dialog title="About Tallyleaf" onClose={onClose} closeButton className="st-about" testId="about-dialog">
      {view === "about" ? (
        <div className="st-about-body">
          <p>
            Tallyleaf <b>{version}</b>
          </p>
          <ReleaseNotes version={version} />
          <Button onClick={() => setView("licences")}>Open-source licences</Button>
        </div>
      ) : (
        <Licences onBack={() => setView("about")} />
      )}
    </Dialog>
  );
}

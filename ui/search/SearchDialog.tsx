// The search box: results while the student types (debounced; an answer to
// older text is dropped), grouped by file with its type icon, the page or
// slide, and the snippet with the matched words marked. Up and Down move
// through the results, Enter opens the one chosen.
//
// Roles: a dialog holding a combobox-style text field and a listbox of
// options (aria-activedescendant follows the chosen one).
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { FileGlyphIcon } from "../documents/icons";
import { fileType } from "../documents/model";
import { Dialog } from "../kit";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import type { SearchHit, SearchProgress } from "../lib/types";
import { useCoreEvent } from "../lib/useCoreEvent";
import { markSegments } from "./marks";
import { extOf, groupHits, placeLabel } from "./results";
import "./search.css";

export const SEARCH_DEBOUNCE_MS = 120;
const LIMIT = 60;

export interface SearchDialogProps {
  initialText?: string;
  onClose: () => void;
  onOpen: (hit: SearchHit) => void;
}

export function SearchDialog({ initialText = "", onClose, onOpen }: SearchDialogProps) {
  const [text, setText] = useState(initialText);
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [answeredFor, setAnsweredFor] = useState<string | null>(null);
  const [chosen, setChosen] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<SearchProgress | null>(null);
  const [indexRound, setIndexRound] = useState(0);
  const asked = useRef(0);
  const listId = useId();

  useEffect(() => {
    const mine = ++asked.current;
    if (!text.trim()) {
      setHits([]);
      setAnsweredFor(null);
      setError(null);
      return;
    }
    const t = setTimeout(() => {
      CoreApi.searchWorkspace(text, LIMIT).then(
        (r) => {
          if (mine !== asked.current) return;
          setHits(Array.isArray(r?.hits) ? r.hits : []);
          setAnsweredFor(text);
          setChosen(0);
          setError(null);
        },
        (e) => mine === asked.current && setError(errorText(e)),
      );
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [text, indexRound]);

  useEffect(() => {
    CoreApi.searchStatus()
      .then((s) => setProgress(s.state === "indexing" ? { indexed: s.indexed, total: s.total } : null))
      .catch(() => {});
  }, []);
  useCoreEvent<SearchProgress>("search-progress", (p) => {
    if (!p || typeof p.indexed !== "number") return;
    const done = p.indexed >= p.total;
    setProgress(done ? null : p);
    // Files just indexed may answer the text on screen.
    if (done) setIndexRound((n) => n + 1);
  });

  const groups = useMemo(() => groupHits(hits), [hits]);
  const flat = useMemo(() => groups.flatMap((g) => g.hits), [groups]);
  const optionId = (i: number) => `${listId}-hit-${i}`;

  useEffect(() => {
    document.getElementById(optionId(chosen))?.scrollIntoView?.({ block: "nearest" });
  }, [chosen]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (!flat.length) return;
      const step = e.key === "ArrowDown" ? 1 : -1;
      setChosen((c) => (c + step + flat.length) % flat.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const hit = flat[chosen];
      if (hit) onOpen(hit);
    }
  };

  let index = 0;
  return (
    <Dialog label="Search the workspace" onClose={onClose} className="search-dialog" testId="search-dialog">
      <input
        className="search-input"
        type="search"
        data-autofocus
        placeholder="Search notes, documents, PDFs and slides"
        aria-label="Search the workspace"
        role="combobox"
        aria-expanded={flat.length > 0}
        aria-controls={listId}
        aria-activedescendant={flat.length ? optionId(chosen) : undefined}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        spellCheck={false}
        autoComplete="off"
      />
      {progress && (
        <p className="search-progress" role="status">
          Indexing {progress.indexed} of {progress.total} files…
        </p>
      )}
      {error !== null && (
        <p className="search-error" role="alert">
          {error}
        </p>
      )}
      <div className="search-results" id={listId} role="listbox" aria-label="Results">
        {groups.map((g) => {
          const t = fileType(extOf(g.relPath));
          return (
            <div className="search-group" key={g.relPath} role="group" aria-label={g.relPath}>
              <div className="search-file">
                <span className="search-file-icon" style={{ color: t.colour }}>
                  <FileGlyphIcon glyph={t.glyph} size={18} />
                </span>
                <span className="search-path">{g.relPath}</span>
              </div>
              {g.hits.map((h) => {
                const i = index++;
                const place = placeLabel(h);
                return (
                  <div
                    key={i}
                    id={optionId(i)}
                    role="option"
                    aria-selected={i === chosen}
                    className={"search-hit" + (i === chosen ? " is-chosen" : "")}
                    onMouseMove={() => i !== chosen && setChosen(i)}
                    onClick={() => onOpen(h)}
                  >
                    {place && <span className="search-place">{place}</span>}
                    <span className="search-snippet">
                      {markSegments(h.snippet, answeredFor ?? text).map((s, k) =>
                        s.marked ? <mark key={k}>{s.text}</mark> : <span key={k}>{s.text}</span>,
                      )}
                    </span>
                  </div>
                );
              })}
            </div>
          );
        })}
        {answeredFor !== null && answeredFor === text && flat.length === 0 && error === null && (
          <p className="search-none">Nothing found for “{text.trim()}”.</p>
        )}
      </div>
    </Dialog>
  );
}

import { useRef, useState } from "react";
import { finishLinks, visibleLinks } from "./dashboard";
import { useDataDocument } from "./dataDocuments";
import { IconExternal, IconLink, IconPencil, IconPlus, IconTrash } from "../lib/icons";
import { Button, Card, IconButton } from "../kit";
import { isEnter } from "../lib/keys";
import { openExternal } from "../lib/open";
import { Problem } from "./PageHeader";
import { newId, type QuickLink } from "./shapes";

export function QuickLinksCard({ active }: { active: boolean }) {
  // While editing, re-reads are skipped so nothing overwrites what is typed.
  const editingRef = useRef(false);
  const doc = useDataDocument("quicklinks", active, () => editingRef.current);
  const [rows, setRows] = useState<QuickLink[] | null>(null);
  const links = visibleLinks(doc.list);

  const startEditing = () => {
    editingRef.current = true;
    doc.setProblem(null);
    setRows(links.map((l) => ({ ...l })));
  };
  const stopEditing = () => {
    editingRef.current = false;
    setRows(null);
  };
  const done = async () => {
    if (!rows) return;
    const result = finishLinks(rows);
    if (await doc.change(() => result)) stopEditing();
  };
  const cancel = () => {
    stopEditing();
    void doc.reload();
  };
  const setRow = (id: string, patch: Partial<QuickLink>) =>
    setRows((rs) => rs && rs.map((r) => (r.id === id ? { ...r, ...patch } : r)));

  const right = rows ? (
    <>
      <Button size="small" onClick={cancel}>
        Cancel
      </Button>
      <Button variant="primary" size="small" onClick={() => void done()}>
        Done
      </Button>
    </>
  ) : (
    <IconButton look="bare" label="Edit quick links" onClick={startEditing}>
      <IconPencil size={15} />
    </IconButton>
  );

  return (
    <Card title="Quick links" className="pl-span-2" icon={<IconLink size={16} />} actions={right}>
      <Problem text={doc.problem} />
      {rows ? (
        <div className="pl-link-edit">
          {rows.length === 0 ? <p className="pl-empty">No links yet — add one below.</p> : null}
          {rows.map((r) => (
            <div key={r.id} className="pl-link-row">
              <input
                className="pl-input pl-narrow"
                placeholder="Label"
                value={r.label}
                onChange={(e) => setRow(r.id, { label: e.target.value })}
              />
              <input
                className="pl-input pl-grow"
                placeholder="example.com/portal"
                value={r.url}
                onChange={(e) => setRow(r.id, { url: e.target.value })}
                onKeyDown={(e) => {
                  if (isEnter(e)) void done();
                }}
              />
              <IconButton
                look="bare"
                label="Remove link"
                onClick={() => setRows((rs) => rs && rs.filter((x) => x.id !== r.id))}
              >
                <IconTrash size={15} />
              </IconButton>
            </div>
          ))}
          <Button
            size="small"
            icon={<IconPlus size={14} />}
            onClick={() => setRows((rs) => [...(rs ?? []), { id: newId(), label: "", url: "" }])}
          >
            Add link
          </Button>
        </div>
      ) : links.length === 0 ? (
        <p className="pl-empty">
          No quick links yet. Hit the pencil to add a shortcut to a portal, LMS, or any site you open a lot — or ask
          Claude in the terminal to add them.
        </p>
      ) : (
        <div className="pl-links">
          {links.map((l, i) => (
            <button key={`${l.id}#${i}`} type="button" className="pl-link" title={l.url} onClick={() => openExternal(l.url)}>
              <span className="pl-link-label">{l.label}</span>
              <IconExternal size={12} />
            </button>
          ))}
        </div>
      )}
    </Card>
  );
}

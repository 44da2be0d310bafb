// "Import or subscribe…": an .ics file or a feed address, the feeds kept so
// far (name, last refresh, last error, Refresh, Remove) and the export.
import { useCallback, useEffect, useState } from "react";
import { Button, ConfirmDialog, Dialog, Field } from "../kit";
import type { CalendarFeed } from "../lib/calendarFeeds";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { Platform } from "../lib/platform";
import { countsText, feedSource, lastRefreshText, looksLikeAddress } from "./feeds";
import "./feeds.css";

const DEFAULT_TYPES = [
  { value: "assignment", label: "assignment (a course site)" },
  { value: "other", label: "other (anything else)" },
];

export function FeedsDialog(props: { onClose: () => void; feedsChanged: number }) {
  const [feeds, setFeeds] = useState<CalendarFeed[]>([]);
  const [address, setAddress] = useState("");
  const [type, setType] = useState("assignment");
  const [addTodos, setAddTodos] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [removing, setRemoving] = useState<CalendarFeed | null>(null);
  const [removeEvents, setRemoveEvents] = useState(false);
  const [exportPath, setExportPath] = useState("calendar.ics");

  const load = useCallback(() => {
    CoreApi.calendarFeeds()
      .then(setFeeds)
      .catch((e) => setProblem(errorText(e)));
  }, []);
  useEffect(load, [load, props.feedsChanged]);

  const run = async (what: string, work: () => Promise<string>) => {
    setBusy(what);
    setProblem(null);
    setStatus(null);
    try {
      setStatus(await work());
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(null);
      load();
    }
  };

  const subscribe = () =>
    run("subscribe", async () => {
      const c = await CoreApi.calendarSubscribe(address.trim(), { type, addTodos });
      setAddress("");
      return `Subscribed: ${countsText(c)}.`;
    });

  const importFile = async () => {
    const picked = await Platform.pickFiles("Import an iCalendar file");
    if (!picked || picked.length === 0) return;
    await run("import", async () => {
      const lines: string[] = [];
      for (const path of picked) {
        const c = await CoreApi.calendarImport(path, { type, addTodos });
        lines.push(`${path.split("/").pop()}: ${countsText(c)}`);
      }
      return `Imported ${lines.join("; ")}.`;
    });
  };

  const refresh = (feed: CalendarFeed) =>
    run(`refresh:${feed.id}`, async () => {
      const c = await CoreApi.calendarRefresh(feed.id);
      return `${feed.name}: ${countsText(Array.isArray(c) ? c[0] ?? {} : c)}.`;
    });

  const toggleTodos = (feed: CalendarFeed, on: boolean) =>
    run(`todos:${feed.id}`, async () => {
      await CoreApi.calendarFeedUpdate(feed.id, { addTodos: on });
      return on ? `New items of ${feed.name} will also go on the To-Do list.` : `${feed.name} no longer adds to-dos.`;
    });

  const exportAll = () =>
    run("export", async () => {
      const r = await CoreApi.calendarExport(exportPath.trim());
      return `Exported ${r.events} events and ${r.todos} open to-dos to ${r.path}.`;
    });

  const now = new Date();
  return (
    <Dialog
      label="Calendar feeds"
      className="pl-dialog pl-feeds-dialog"
      badge={<span className="pl-feeds-title">Import or subscribe</span>}
      closeButton
      onClose={props.onClose}
      footer={
        <>
          <span className="pl-spacer" />
          <Button onClick={props.onClose}>Close</Button>
        </>
      }
    >
      <div className="pl-feed-add">
        <Field label="Feed address" grow>
          <input
            className="pl-input"
            data-autofocus
            placeholder="https://… or webcal://…"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && looksLikeAddress(address)) void subscribe();
            }}
          />
        </Field>
        <Button variant="primary" disabled={!looksLikeAddress(address) || busy !== null} onClick={() => void subscribe()}>
          Subscribe
        </Button>
        <Button disabled={busy !== null} onClick={() => void importFile()}>
          Import a file…
        </Button>
      </div>
      <div className="pl-feed-options">
        <Field label="Items without a type of their own">
          <select className="pl-input" value={type} onChange={(e) => setType(e.target.value)}>
            {DEFAULT_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
        </Field>
        <label className="pl-tick" title="Create a to-do for each imported assignment, exam and quiz">
          <input type="checkbox" checked={addTodos} onChange={(e) => setAddTodos(e.target.checked)} />
          Also add to To-Do
        </label>
      </div>
      {busy ? <p className="pl-feed-status">Working…</p> : null}
      {status ? <p className="pl-feed-status" role="status">{status}</p> : null}
      {problem ? (
        <p className="pl-problem" role="alert">
          {problem}
        </p>
      ) : null}

      <h3 className="pl-feed-heading">Feeds</h3>
      {feeds.length === 0 ? <p className="pl-feed-empty">No feeds yet.</p> : null}
      <ul className="pl-feed-list">
        {feeds.map((f) => (
          <li key={f.id} className="pl-feed" data-feed={f.id}>
            <div className="pl-feed-main">
              <span className="pl-feed-name">{f.name}</span>
              <span className="pl-feed-source" title={feedSource(f)}>
                {feedSource(f)}
              </span>
              <span className="pl-feed-when">Last refresh: {lastRefreshText(f.lastFetched, now)}</span>
              {f.lastError ? (
                <span className="pl-feed-error" role="alert">
                  {f.lastError}
                </span>
              ) : null}
            </div>
            <label className="pl-tick" title="Create a to-do for each new assignment, exam and quiz of this feed">
              <input type="checkbox" checked={f.addTodos === true} onChange={(e) => void toggleTodos(f, e.target.checked)} />
              Also add to To-Do
            </label>
            <Button disabled={busy !== null} onClick={() => void refresh(f)}>
              Refresh
            </Button>
            <Button variant="danger" disabled={busy !== null} onClick={() => {
                setRemoveEvents(false);
                setRemoving(f);
              }}>
              Remove
            </Button>
          </li>
        ))}
      </ul>

      <h3 className="pl-feed-heading">Export</h3>
      <div className="pl-feed-add">
        <Field label="File in the workspace" grow>
          <input className="pl-input" value={exportPath} onChange={(e) => setExportPath(e.target.value)} />
        </Field>
        <Button disabled={busy !== null || exportPath.trim() === ""} onClick={() => void exportAll()}>
          Export
        </Button>
      </div>

      {removing ? (
        <ConfirmDialog
          title={`Remove ${removing.name}?`}
          confirmLabel="Remove"
          tone="danger"
          onConfirm={() => {
            const f = removing;
            const withEvents = removeEvents;
            setRemoving(null);
            void run("remove", async () => {
              await CoreApi.calendarUnsubscribe(f.id, withEvents);
              return withEvents ? `Removed ${f.name} and its events.` : `Removed ${f.name}; its events stay as your own.`;
            });
          }}
          onCancel={() => setRemoving(null)}
        >
          <label className="pl-tick">
            <input type="checkbox" checked={removeEvents} onChange={(e) => setRemoveEvents(e.target.checked)} />
            Also remove its events from the calendar
          </label>
        </ConfirmDialog>
      ) : null}
    </Dialog>
  );
}

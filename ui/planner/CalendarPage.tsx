import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { PageProps } from "../shell/pageTypes";
import {
  badgeWord,
  colourType,
  EVENT_TYPES,
  eventsByDate,
  isLinkedTo,
  makeEvent,
  syncLinkedTodos,
  typeColour,
  visibleEvents,
  type EventForm,
  type EventType,
} from "./calendar";
import { formatDate, monthCells, shiftMonth } from "./dates";
import { readForChange, Unreadable, useDataDocument, writeQuietly } from "./dataDocuments";
import { IconCalendar, IconPlus, IconTrash } from "../lib/icons";
import { Button, Dialog, Field } from "../kit";
import { isEnter } from "../lib/keys";
import { PageHeader, Problem } from "./PageHeader";
import { indexOfItem, newId, putBack, replaceItem, takeOut, text, type CalendarEvent, type Removed } from "./shapes";
import { useToday } from "./useToday";
import { useUndoToast } from "./UndoToast";
import { eventTime, isFromFeed, isRemovedFromFeed } from "./feeds";
import { FeedsDialog } from "./FeedsDialog";
import { useFeedRefresh } from "./useFeedRefresh";
import "./planner.css";
import "./feeds.css";

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

interface Editing {
  stored: CalendarEvent;
  copy: CalendarEvent;
}

export function CalendarPage({ active }: PageProps) {
  const doc = useDataDocument("calendar", active);
  const today = useToday();
  const events = visibleEvents(doc.list);
  const [shown, setShown] = useState(() => ({ year: today.getFullYear(), month: today.getMonth() }));
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<EventForm>(() => ({
    title: "",
    date: formatDate(today),
    course: "",
    type: "assignment",
    notes: "",
    alsoTodo: true,
  }));
  const [editing, setEditing] = useState<Editing | null>(null);
  const [feedsOpen, setFeedsOpen] = useState(false);
  const [feedsRefreshed, setFeedsRefreshed] = useState(0);
  useFeedRefresh(() => setFeedsRefreshed((n) => n + 1));
  const formRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);

  // A linked change reads and writes the stored to-do document first, then
  // the calendar. Either document being unreadable stops the whole change, so
  // an event never points at a to-do that was not written.
  const linkedChange = async (
    calendar: (list: unknown[]) => unknown[],
    todos?: (list: unknown[]) => unknown[],
  ): Promise<boolean> => {
    try {
      await readForChange("calendar");
      if (todos) await writeQuietly("todos", todos(await readForChange("todos")));
    } catch (e) {
      if (!(e instanceof Unreadable)) throw e;
      doc.setProblem(e.message);
      return false;
    }
    doc.replace(calendar);
    doc.setProblem(null);
    return true;
  };

  const add = async () => {
    const made = makeEvent(form, newId);
    if (!made) return;
    const { event, todo } = made;
    const ok = await linkedChange((list) => [...list, event], todo ? (list) => [...list, todo] : undefined);
    if (!ok) return;
    setForm((f) => ({ ...f, title: "", notes: "" }));
    setFormOpen(false);
  };

  const saveEdit = async () => {
    if (!editing || text(editing.copy.title).trim() === "") return;
    const { stored, copy } = editing;
    const linked = stored.todoId !== undefined;
    const ok = await linkedChange(
      (list) => replaceItem(list, stored, () => copy),
      linked ? (list) => syncLinkedTodos(list, stored, copy) : undefined,
    );
    if (ok) setEditing(null);
  };

  const notice = useUndoToast();
  const deleteEdited = async () => {
    if (!editing) return;
    const { stored } = editing;
    const linked = stored.todoId !== undefined;
    let events: Removed[] = [];
    let todos: Removed[] = [];
    const ok = await linkedChange(
      (list) => {
        const i = indexOfItem(list, stored);
        const out = takeOut(list, (x) => x === list[i]);
        events = out.removed;
        return out.list;
      },
      linked
        ? (list) => {
            const out = takeOut(list, (t) => isLinkedTo(t, stored));
            todos = out.removed;
            return out.list;
          }
        : undefined,
    );
    if (!ok) return;
    setEditing(null);
    if (events.length > 0)
      notice.offer(`Deleted “${text(stored.title)}”`, () => {
        void linkedChange(
          (list) => putBack(list, events),
          todos.length > 0 ? (list) => putBack(list, todos) : undefined,
        );
      });
  };

  const pickDay = (date: string) => {
    setForm((f) => ({ ...f, date }));
    setFormOpen(true);
    requestAnimationFrame(() => {
      formRef.current?.scrollIntoView({ behavior: "smooth", block: "nearest" });
      titleRef.current?.focus();
    });
  };

  const closeEdit = useCallback(() => setEditing(null), []);

  // The day that holds the grid's one Tab stop; arrow keys move it (Left and
  // Right by a day, Up and Down by a week), crossing into other months.
  const [focusDate, setFocusDate] = useState(() => formatDate(today));
  const moved = useRef(false);
  const grid = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    grid.current?.querySelector<HTMLElement>(`[data-date="${focusDate}"] .pl-daybtn`)?.focus();
  }, [focusDate, shown]);
  const onGridKey = (e: KeyboardEvent, date: string) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 }[e.key];
    if (step === undefined) return;
    e.preventDefault();
    const [y, m, d] = date.split("-").map(Number);
    const next = new Date(y, m - 1, d + step);
    moved.current = true;
    setFocusDate(formatDate(next));
    if (next.getFullYear() !== shown.year || next.getMonth() !== shown.month) {
      setShown({ year: next.getFullYear(), month: next.getMonth() });
    }
  };

  const cells = monthCells(shown.year, shown.month);
  const byDate = eventsByDate(events);
  const todayText = formatDate(today);
  // The Tab stop stays in the shown month: the focused day, else today, else the 1st.
  const inMonth = (date: string) => date.startsWith(formatDate(new Date(shown.year, shown.month, 1)).slice(0, 8));
  const rovingDate = inMonth(focusDate)
    ? focusDate
    : inMonth(todayText)
      ? todayText
      : formatDate(new Date(shown.year, shown.month, 1));
  const monthName = new Date(shown.year, shown.month, 1).toLocaleDateString(undefined, { month: "long" });
  const setF = <K extends keyof EventForm>(k: K, v: EventForm[K]) => setForm((f) => ({ ...f, [k]: v }));

  return (
    <div className="pl-page pl-calendar">
      <PageHeader
        kicker="Calendar"
        icon={<IconCalendar size={14} />}
        title={
          <>
            {monthName} <span className="pl-title-year">{shown.year}</span>
          </>
        }
        subtitle="Assignments, exams, and everything due"
      >
        <Button aria-label="Previous month" onClick={() => setShown(shiftMonth(shown.year, shown.month, -1))}>
          ←
        </Button>
        <Button onClick={() => setShown({ year: today.getFullYear(), month: today.getMonth() })}>Today</Button>
        <Button aria-label="Next month" onClick={() => setShown(shiftMonth(shown.year, shown.month, 1))}>
          →
        </Button>
        <Button data-feeds onClick={() => setFeedsOpen(true)}>
          Import or subscribe…
        </Button>
        <Button variant="primary" icon={<IconPlus size={15} />} aria-expanded={formOpen} onClick={() => setFormOpen((o) => !o)}>
          Add event
        </Button>
      </PageHeader>
      <Problem text={editing ? null : doc.problem} />
      <div className="pl-scroll">
        {formOpen ? (
          <div className="pl-event-form" ref={formRef}>
            <input
              ref={titleRef}
              className="pl-input pl-grow"
              placeholder="Title"
              aria-label="Title"
              value={form.title}
              onChange={(e) => setF("title", e.target.value)}
              onKeyDown={(e: KeyboardEvent) => {
                if (isEnter(e)) void add();
              }}
            />
            <input className="pl-input" type="date" aria-label="Date" value={form.date} onChange={(e) => setF("date", e.target.value)} />
            <input
              className="pl-input pl-narrow"
              placeholder="Course"
              aria-label="Course"
              value={form.course}
              onChange={(e) => setF("course", e.target.value)}
            />
            <select className="pl-input" aria-label="Type" value={form.type} onChange={(e) => setF("type", e.target.value as EventType)}>
              {EVENT_TYPES.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
            <input
              className="pl-input pl-grow"
              placeholder="Notes"
              aria-label="Notes"
              value={form.notes}
              onChange={(e) => setF("notes", e.target.value)}
            />
            <label className="pl-tick" title="Create a matching to-do with this date as its due date">
              <input type="checkbox" checked={form.alsoTodo} onChange={(e) => setF("alsoTodo", e.target.checked)} />
              Also add to To-Do
            </label>
            <Button variant="primary" onClick={() => void add()}>
              Save
            </Button>
          </div>
        ) : null}
        <div className="pl-month" ref={grid} role="group" aria-label={`${monthName} ${shown.year}`}>
          {WEEKDAYS.map((w) => (
            <div key={w} className="pl-weekday">
              {w}
            </div>
          ))}
          {cells.map((day, i) => {
            const style = { animationDelay: `${i * 6}ms` };
            if (day === null) return <div key={`b${i}`} className="pl-cell pl-blank" style={style} aria-hidden="true" />;
            const date = formatDate(new Date(shown.year, shown.month, day));
            const isToday = date === todayText;
            return (
              <div
                key={date}
                className={`pl-cell${isToday ? " pl-today" : ""}`}
                style={style}
                title="Add an event on this day"
                data-date={date}
                onClick={() => pickDay(date)}
              >
                <div className="pl-cell-top">
                  <button
                    type="button"
                    className="pl-daybtn"
                    tabIndex={date === rovingDate ? 0 : -1}
                    aria-label={`Add an event on ${new Date(shown.year, shown.month, day).toLocaleDateString(undefined, {
                      weekday: "long",
                      month: "long",
                      day: "numeric",
                    })}`}
                    aria-current={isToday ? "date" : undefined}
                    onFocus={() => setFocusDate(date)}
                    onKeyDown={(e) => onGridKey(e, date)}
                    onClick={(e) => {
                      e.stopPropagation();
                      pickDay(date);
                    }}
                  >
                    <span className="pl-daynum">{day}</span>
                  </button>
                  <span className="pl-cell-plus" aria-hidden="true">
                    +
                  </span>
                </div>
                {(byDate.get(date) ?? []).map((ev, j) => (
                  <button
                    type="button"
                    key={typeof ev.id === "string" ? ev.id : `#${j}`}
                    className={`pl-chip${isRemovedFromFeed(ev) ? " pl-chip-removed" : ""}`}
                    style={{ borderLeftColor: typeColour(ev.type) }}
                    title={text(ev.notes)}
                    data-event={text(ev.id)}
                    onClick={(e) => {
                      e.stopPropagation();
                      setEditing({ stored: ev, copy: { ...ev } });
                    }}
                  >
                    {isFromFeed(ev) ? <span className="pl-feed-mark" aria-label="From a feed" title="From a calendar feed" /> : null}
                    {eventTime(ev) ? <span className="pl-chip-time">{eventTime(ev)}</span> : null}
                    {text(ev.title)}
                  </button>
                ))}
              </div>
            );
          })}
        </div>
      </div>
      {feedsOpen ? <FeedsDialog onClose={() => setFeedsOpen(false)} feedsChanged={feedsRefreshed} /> : null}
      {editing ? (
        <EventDialog
          editing={editing}
          problem={doc.problem}
          onChange={(copy) => setEditing((e) => (e ? { ...e, copy } : e))}
          onSave={() => void saveEdit()}
          onDelete={() => void deleteEdited()}
          onClose={closeEdit}
        />
      ) : null}
      {notice.element}
    </div>
  );
}

function EventDialog(props: {
  editing: Editing;
  problem: string | null;
  onChange: (copy: CalendarEvent) => void;
  onSave: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const { stored, copy } = props.editing;
  const set = (k: keyof CalendarEvent, v: string) => props.onChange({ ...copy, [k]: v });
  return (
    <Dialog
      label="Edit event"
      className="pl-dialog"
      badge={
        <span className="pl-badge" style={{ background: typeColour(copy.type) }}>
          {badgeWord(copy.type)}
        </span>
      }
      closeButton
      onClose={props.onClose}
      footer={
        <>
          <Button variant="danger" icon={<IconTrash size={15} />} onClick={props.onDelete}>
            Delete
          </Button>
          <span className="pl-spacer" />
          <Button onClick={props.onClose}>Cancel</Button>
          <Button variant="primary" onClick={props.onSave}>
            Save
          </Button>
        </>
      }
    >
      <Field label="Title">
        <input className="pl-input" data-autofocus value={text(copy.title)} onChange={(e) => set("title", e.target.value)} />
      </Field>
      <div className="pl-pair">
        <Field label="Date">
          <input className="pl-input" type="date" value={text(copy.date)} onChange={(e) => set("date", e.target.value)} />
        </Field>
        <Field label="Type">
          {/* A type outside the five shows as "other" and stays as stored
              unless the menu is changed. */}
          <select
            className="pl-input"
            value={colourType(copy.type)}
            onChange={(e) => set("type", e.target.value)}
          >
            {EVENT_TYPES.map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
          </select>
        </Field>
      </div>
      {isFromFeed(stored) && eventTime(stored) ? (
        <Field label="Time">
          <input className="pl-input" type="time" value={text(copy.time)} onChange={(e) => set("time", e.target.value)} />
        </Field>
      ) : null}
      <Field label="Course">
        <input className="pl-input" value={text(copy.course)} onChange={(e) => set("course", e.target.value)} />
      </Field>
      <Field label="Notes">
        <textarea className="pl-input pl-notes" rows={3} value={text(copy.notes)} onChange={(e) => set("notes", e.target.value)} />
      </Field>
      {isRemovedFromFeed(stored) ? <p className="pl-removed-note">Removed from the feed</p> : null}
      {stored.todoId !== undefined ? (
        <p className="pl-linked-note">Linked to a To-Do — changes to the title, date, and course sync across.</p>
      ) : null}
      <Problem text={props.problem} />
    </Dialog>
  );
}

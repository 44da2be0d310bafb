import { useCallback, useRef, useState, type KeyboardEvent } from "react";
import type { PageProps } from "../shell/pageTypes";
import {
  badgeWord,
  colourType,
  EVENT_TYPES,
  eventsByDate,
  makeEvent,
  removeLinkedTodos,
  syncLinkedTodos,
  typeColour,
  visibleEvents,
  type EventForm,
  type EventType,
} from "./calendar";
import { formatDate, monthCells, shiftMonth } from "./dates";
import { readForChange, Unreadable, useDataDocument, writeQuietly } from "./documents";
import { IconCalendar, IconPlus, IconTrash } from "../lib/icons";
import { CloseButton, Dialog, Field, PageHeader, Problem, isEnter } from "./parts";
import { newId, removeItem, replaceItem, text, type CalendarEvent } from "./records";
import { useToday } from "./useToday";
import "./planner.css";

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

  const deleteEdited = async () => {
    if (!editing) return;
    const { stored } = editing;
    const linked = stored.todoId !== undefined;
    const ok = await linkedChange(
      (list) => removeItem(list, stored),
      linked ? (list) => removeLinkedTodos(list, stored) : undefined,
    );
    if (ok) setEditing(null);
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

  const cells = monthCells(shown.year, shown.month);
  const byDate = eventsByDate(events);
  const todayText = formatDate(today);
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
        <button type="button" className="btn" aria-label="Previous month" onClick={() => setShown(shiftMonth(shown.year, shown.month, -1))}>
          ←
        </button>
        <button
          type="button"
          className="btn"
          onClick={() => setShown({ year: today.getFullYear(), month: today.getMonth() })}
        >
          Today
        </button>
        <button type="button" className="btn" aria-label="Next month" onClick={() => setShown(shiftMonth(shown.year, shown.month, 1))}>
          →
        </button>
        <button type="button" className="btn btn--primary" onClick={() => setFormOpen((o) => !o)}>
          <IconPlus size={15} /> Add event
        </button>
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
            <button type="button" className="btn btn--primary" onClick={() => void add()}>
              Save
            </button>
          </div>
        ) : null}
        <div className="pl-month">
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
                  <span className="pl-daynum">{day}</span>
                  <span className="pl-cell-plus" aria-hidden="true">
                    +
                  </span>
                </div>
                {(byDate.get(date) ?? []).map((ev, j) => (
                  <button
                    type="button"
                    key={typeof ev.id === "string" ? ev.id : `#${j}`}
                    className="pl-chip"
                    style={{ borderLeftColor: typeColour(ev.type) }}
                    title={text(ev.notes)}
                    data-event={text(ev.id)}
                    onClick={(e) => {
                      e.stopPropagation();
                      setEditing({ stored: ev, copy: { ...ev } });
                    }}
                  >
                    {text(ev.title)}
                  </button>
                ))}
              </div>
            );
          })}
        </div>
      </div>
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
    <Dialog label="Edit event" onClose={props.onClose}>
      <div className="pl-dialog-head">
        <span className="pl-badge" style={{ background: typeColour(copy.type) }}>
          {badgeWord(copy.type)}
        </span>
        <CloseButton onClose={props.onClose} />
      </div>
      <div className="pl-dialog-body">
        <Field label="Title">
          <input className="pl-input" value={text(copy.title)} onChange={(e) => set("title", e.target.value)} />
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
        <Field label="Course">
          <input className="pl-input" value={text(copy.course)} onChange={(e) => set("course", e.target.value)} />
        </Field>
        <Field label="Notes">
          <textarea className="pl-input pl-notes" rows={3} value={text(copy.notes)} onChange={(e) => set("notes", e.target.value)} />
        </Field>
        {stored.todoId !== undefined ? (
          <p className="pl-linked-note">Linked to a To-Do — changes to the title, date, and course sync across.</p>
        ) : null}
        <Problem text={props.problem} />
      </div>
      <div className="pl-dialog-foot">
        <button type="button" className="btn pl-danger" onClick={props.onDelete}>
          <IconTrash size={15} /> Delete
        </button>
        <span className="pl-spacer" />
        <button type="button" className="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn--primary" onClick={props.onSave}>
          Save
        </button>
      </div>
    </Dialog>
  );
}

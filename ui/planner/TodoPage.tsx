import { useCallback, useState, type KeyboardEvent, type SyntheticEvent } from "react";
import type { PageProps } from "../shell/pageTypes";
import { useDataDocument } from "./dataDocuments";
import { IconCheck, IconChecklist, IconExternal, IconPencil, IconPlus, IconTrash } from "../lib/icons";
import { Button, Dialog, Field, IconButton } from "../kit";
import { isEnter } from "../lib/keys";
import { openExternal } from "../lib/open";
import { PageHeader, Problem } from "./PageHeader";
import { normaliseAddress } from "./addresses";
import { indexOfItem, newId, putBack, replaceItem, takeOut, text, type Removed, type TodoItem } from "./shapes";
import {
  applyEdit,
  EMPTY_FIELDS,
  fieldsOf,
  groupTodos,
  leftText,
  makeTodo,
  visibleTodos,
  type TodoFields,
} from "./todos";
import { useToday } from "./useToday";
import { useUndoToast } from "./UndoToast";
import "./planner.css";

// Keeps a press on a control inside a linked row from also opening the link.
const own = (e: SyntheticEvent) => e.stopPropagation();

export function TodoPage({ active }: PageProps) {
  const doc = useDataDocument("todos", active);
  const today = useToday();
  const todos = visibleTodos(doc.list);
  const [fields, setFields] = useState<TodoFields>(EMPTY_FIELDS);
  const [editing, setEditing] = useState<{ stored: TodoItem; fields: TodoFields } | null>(null);

  const add = async () => {
    const t = makeTodo(fields, newId());
    if (!t) return;
    if (await doc.change((list) => [...list, t])) setFields(EMPTY_FIELDS);
  };
  const toggle = (t: TodoItem) => doc.change((list) => replaceItem(list, t, (s) => ({ ...s, done: s.done !== true })));
  const notice = useUndoToast();
  const remove = async (t: TodoItem) => {
    let removed: Removed[] = [];
    const ok = await doc.change((list) => {
      const i = indexOfItem(list, t);
      const out = takeOut(list, (x) => x === list[i]);
      removed = out.removed;
      return out.list;
    });
    if (ok && removed.length > 0)
      notice.offer(`Deleted “${text(t.text)}”`, () => void doc.change((list) => putBack(list, removed)));
    return ok;
  };

  const closeEdit = useCallback(() => setEditing(null), []);
  const saveEdit = async () => {
    if (!editing || editing.fields.text.trim() === "") return;
    const { stored, fields: f } = editing;
    if (await doc.change((list) => replaceItem(list, stored, (s) => applyEdit(s as TodoItem, f)))) setEditing(null);
  };
  const deleteEdited = async () => {
    if (editing && (await remove(editing.stored))) setEditing(null);
  };

  const onAddKey = (e: KeyboardEvent) => {
    if (isEnter(e)) void add();
  };
  const set = (k: keyof TodoFields) => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [k]: e.target.value }));

  const groups = groupTodos(todos, today);

  return (
    <div className="pl-page pl-todo">
      <PageHeader kicker="All Tasks" icon={<IconChecklist size={14} />} title="To-Do" subtitle={leftText(todos)} />
      <Problem text={editing ? null : doc.problem} />
      <div className="pl-addrow">
        <input
          className="pl-input pl-grow"
          placeholder="Add something to do…"
          value={fields.text}
          onChange={set("text")}
          onKeyDown={onAddKey}
        />
        <DateField aria-label="Due date" value={fields.dueDate} onChange={set("dueDate")} />
        <input className="pl-input pl-narrow" placeholder="Course" value={fields.course} onChange={set("course")} />
        <input
          className="pl-input"
          placeholder="Link (optional)"
          value={fields.link}
          onChange={set("link")}
          onKeyDown={onAddKey}
        />
        <Button variant="primary" icon={<IconPlus size={15} />} onClick={() => void add()}>
          Add
        </Button>
      </div>
      <div className="pl-todo-grid pl-colheads" aria-hidden="true">
        <span />
        <span>Aa Task</span>
        <span>Due Date</span>
        <span>Course</span>
        <span />
      </div>
      <div className="pl-scroll">
        {todos.length === 0 ? <p className="pl-empty">Nothing here yet.</p> : null}
        {groups.map((g) => (
          <section key={g.key} className={`pl-group pl-group-${g.key}`} data-group={g.key}>
            <h2 className="pl-group-head">
              {g.heading} <span className="pl-group-count">{g.items.length}</span>
            </h2>
            {g.items.map((t, i) => (
              <TodoRow
                key={typeof t.id === "string" ? t.id : `#${i}`}
                todo={t}
                onToggle={() => void toggle(t)}
                onEdit={() => setEditing({ stored: t, fields: fieldsOf(t) })}
                onDelete={() => void remove(t)}
                onOpenFailed={notice.tell}
              />
            ))}
          </section>
        ))}
      </div>
      {editing ? (
        <TodoDialog
          fields={editing.fields}
          problem={doc.problem}
          onChange={(f) => setEditing((e) => (e ? { ...e, fields: f } : e))}
          onSave={() => void saveEdit()}
          onDelete={() => void deleteEdited()}
          onClose={closeEdit}
        />
      ) : null}
      {notice.element}
    </div>
  );
}

function TodoRow(props: {
  todo: TodoItem;
  onToggle: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onOpenFailed: (message: string) => void;
}) {
  const t = props.todo;
  const done = t.done === true;
  // Another tool may have stored an address without its scheme.
  const link = normaliseAddress(text(t.link));
  const linkProps = link
    ? {
        tabIndex: 0,
        title: link,
        role: "link",
        onClick: () => openExternal(link, props.onOpenFailed),
        onKeyDown: (e: KeyboardEvent) => {
          if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
            e.preventDefault();
            openExternal(link, props.onOpenFailed);
          }
        },
      }
    : {};
  const due = text(t.dueDate);
  const course = text(t.course);
  return (
    <div className={`pl-todo-grid pl-row${done ? " pl-done" : ""}${link ? " pl-linked" : ""}`} data-todo={text(t.id)} {...linkProps}>
      <span>
        <button
          type="button"
          className="pl-check"
          role="checkbox"
          aria-checked={done}
          aria-label="toggle done"
          onClick={(e) => {
            own(e);
            props.onToggle();
          }}
          onKeyDown={own}
        >
          {done ? <IconCheck size={13} /> : null}
        </button>
      </span>
      <span className="pl-task-text">
        <span className="pl-task-words">{text(t.text)}</span>
        {link ? <IconExternal size={12} /> : null}
      </span>
      <span className="pl-mono">{due || "—"}</span>
      <span>{course ? <span className="pl-tag">{course}</span> : "—"}</span>
      <span className="pl-row-buttons">
        <IconButton
          look="bare"
          label="edit"
          onClick={(e) => {
            own(e);
            props.onEdit();
          }}
          onKeyDown={own}
        >
          <IconPencil size={15} />
        </IconButton>
        <IconButton
          look="bare"
          label="delete"
          onClick={(e) => {
            own(e);
            props.onDelete();
          }}
          onKeyDown={own}
        >
          <IconTrash size={15} />
        </IconButton>
      </span>
    </div>
  );
}

function TodoDialog(props: {
  fields: TodoFields;
  problem: string | null;
  onChange: (f: TodoFields) => void;
  onSave: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const f = props.fields;
  const set = (k: keyof TodoFields) => (e: { target: { value: string } }) => props.onChange({ ...f, [k]: e.target.value });
  const onKey = (e: KeyboardEvent) => {
    if (isEnter(e)) props.onSave();
  };
  return (
    <Dialog
      label="Edit task"
      className="pl-dialog"
      badge={<span className="pl-badge">Edit task</span>}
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
      <Field label="Task">
        <input className="pl-input" autoFocus value={f.text} onChange={set("text")} onKeyDown={onKey} />
      </Field>
      <div className="pl-pair">
        <Field label="Due date">
          <DateField value={f.dueDate} onChange={set("dueDate")} />
        </Field>
        <Field label="Course">
          <input className="pl-input" value={f.course} onChange={set("course")} />
        </Field>
      </div>
      <Field label="Link">
        <input className="pl-input" placeholder="https://…" value={f.link} onChange={set("link")} onKeyDown={onKey} />
      </Field>
      <Problem text={props.problem} />
    </Dialog>
  );
}

// An empty date field says so: the browser's grey placeholder date looks
// like a date that is set.
function DateField(props: { value: string; onChange: (e: { target: { value: string } }) => void; "aria-label"?: string }) {
  return (
    <span className="pl-date" data-empty={props.value === "" ? "" : undefined}>
      <input className="pl-input" type="date" aria-label={props["aria-label"]} value={props.value} onChange={props.onChange} />
    </span>
  );
}

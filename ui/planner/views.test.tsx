import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { CalendarPage } from "./CalendarPage";
import { DashboardPage } from "./DashboardPage";
import { formatDate } from "./dates";
import { installDataCore } from "../lib/fakeCore";
import { TodoPage } from "./TodoPage";

afterEach(cleanup);
const navigate = () => {};
const today = formatDate(new Date());
const badge = () => screen.getByRole("dialog").querySelector(".pl-badge")!.textContent;
const input = (el: HTMLElement) => (el as HTMLInputElement).value;

describe("a document that cannot be read is never written over", () => {
  it.each([
    ["malformed JSON", '[{"id": "a", "text": "half-written'],
    ["not an array", '{"id": "a", "text": "one task"}'],
  ])("To-Do with %s", async (_, stored) => {
    const core = installDataCore({ todos: stored });
    render(<TodoPage active navigate={navigate} />);
    fireEvent.change(screen.getByPlaceholderText("Add something to do…"), { target: { value: "Read ch. 4" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect((await screen.findByRole("alert")).textContent).toContain(".tallyleaf/todos.json could not be read");
    expect(core.writes()).toEqual([]);
    expect(core.files.todos).toBe(stored);
    // What was typed is kept for another try.
    expect(input(screen.getByPlaceholderText("Add something to do…"))).toBe("Read ch. 4");
  });

  it("Calendar: a linked add writes neither document when the to-dos cannot be read", async () => {
    const stored = "[ oops";
    const core = installDataCore({ todos: stored, calendar: "[]" });
    render(<CalendarPage active navigate={navigate} />);
    fireEvent.click(screen.getByRole("button", { name: "Add event" }));
    fireEvent.change(screen.getByPlaceholderText("Title"), { target: { value: "Essay" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByRole("alert")).textContent).toContain(".tallyleaf/todos.json could not be read");
    expect(core.writes()).toEqual([]);
    expect(core.files.todos).toBe(stored);
    expect(core.files.calendar).toBe("[]");
  });

  it("Calendar: an unlinked add is refused while the calendar cannot be read", async () => {
    const stored = '{"events": []}';
    const core = installDataCore({ calendar: stored });
    render(<CalendarPage active navigate={navigate} />);
    fireEvent.click(screen.getByRole("button", { name: "Add event" }));
    fireEvent.click(screen.getByLabelText("Also add to To-Do"));
    fireEvent.change(screen.getByPlaceholderText("Title"), { target: { value: "Lecture" } });
    fireEvent.keyDown(screen.getByPlaceholderText("Title"), { key: "Enter" });
    expect((await screen.findByRole("alert")).textContent).toContain(".tallyleaf/calendar.json could not be read");
    expect(core.writes()).toEqual([]);
    expect(core.files.calendar).toBe(stored);
  });

  it("Quick links: Done is refused and the edited rows stay", async () => {
    const stored = "[{]";
    const core = installDataCore({ quicklinks: stored });
    render(<DashboardPage active navigate={navigate} />);
    fireEvent.click(screen.getByRole("button", { name: "Edit quick links" }));
    fireEvent.click(screen.getByRole("button", { name: "Add link" }));
    fireEvent.change(screen.getByPlaceholderText("Label"), { target: { value: "Portal" } });
    fireEvent.change(screen.getByPlaceholderText("example.com/portal"), { target: { value: "portal.example" } });
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect((await screen.findByRole("alert")).textContent).toContain(".tallyleaf/quicklinks.json could not be read");
    expect(core.writes()).toEqual([]);
    expect(core.files.quicklinks).toBe(stored);
    expect(input(screen.getByPlaceholderText("Label"))).toBe("Portal");
  });
});

const groupSection = (key: string) => waitFor(() => document.querySelector(`[data-group="${key}"]`) as HTMLElement);

describe("To-Do rows with a link", () => {
  const todos = JSON.stringify([{ id: "t1", text: "Problem set", done: false, link: "https://lms.example/ps1" }]);

  it("open the stored link from the row, but not from the check box or buttons", async () => {
    const core = installDataCore({ todos });
    render(<TodoPage active navigate={navigate} />);
    const row0 = (await screen.findByText("Problem set")).closest("[data-todo]") as HTMLElement;
    fireEvent.click(within(row0).getByRole("checkbox", { name: "toggle done" }));
    await waitFor(() => expect(core.doc("todos")[0].done).toBe(true));
    // The ticked row now sits under "Done".
    const row = (await within(await groupSection("done")).findByText("Problem set")).closest("[data-todo]") as HTMLElement;
    fireEvent.keyDown(within(row).getByRole("checkbox"), { key: "Enter" });
    fireEvent.click(within(row).getByRole("button", { name: "edit" }));
    expect(core.opened).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

    fireEvent.click(row);
    fireEvent.keyDown(row, { key: " " });
    await waitFor(() => expect(core.opened).toEqual(["https://lms.example/ps1", "https://lms.example/ps1"]));
    expect(row.title).toBe("https://lms.example/ps1");
  });
});

describe("To-Do links", () => {
  it("open one stored without a scheme over https, and show a failure to open", async () => {
    const todos = JSON.stringify([
      { id: "t1", text: "Register", done: false, link: "registrar.example.edu" },
    ]);
    const core = installDataCore({ todos }, { "plugin:open_url": () => Promise.reject("no browser is set up") });
    render(<TodoPage active navigate={navigate} />);
    const row = (await screen.findByText("Register")).closest("[data-todo]") as HTMLElement;
    expect(row.title).toBe("https://registrar.example.edu");
    fireEvent.click(row);
    // The toast's region may be on screen a moment before its words.
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Couldn't open https://registrar.example.edu: no browser is set up"));
    expect(core.callsOf("plugin:open_url")).toEqual([{ url: "https://registrar.example.edu" }]);
  });
});

describe("Deleting with Undo", () => {
  const undo = async () => {
    const status = await screen.findByRole("status");
    await waitFor(() => expect(within(status).queryByRole("button", { name: "Undo" })).not.toBeNull());
    return status;
  };

  it("a to-do comes back in its place with every stored field", async () => {
    const stored = [
      { id: "a", text: "First", done: false },
      { id: "b", text: "Lab report", done: true, dueDate: "2030-01-02", sourceEventId: "e9", colour: "teal" },
      { id: "c", text: "Last", done: false },
    ];
    const core = installDataCore({ todos: JSON.stringify(stored) });
    render(<TodoPage active navigate={navigate} />);
    const row = (await screen.findByText("Lab report")).closest("[data-todo]") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "delete" }));
    await waitFor(() => expect(core.doc("todos").map((t: { id: string }) => t.id)).toEqual(["a", "c"]));
    const status = await undo();
    expect(within(status).getByText("Deleted “Lab report”")).toBeTruthy();
    fireEvent.click(within(status).getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(core.doc("todos")).toStrictEqual(stored));
    expect(await screen.findByText("Lab report")).toBeTruthy();
  });

  it("an event comes back with the to-do it made", async () => {
    const calendar = [
      { id: "e0", title: "Lecture", date: today },
      { id: "e1", title: "Essay", date: today, type: "assignment", todoId: "t1" },
    ];
    const todos = [
      { id: "t0", text: "Other", done: false },
      { id: "t1", text: "Essay", done: true, dueDate: today, sourceEventId: "e1" },
    ];
    const core = installDataCore({ calendar: JSON.stringify(calendar), todos: JSON.stringify(todos) });
    render(<CalendarPage active navigate={navigate} />);
    fireEvent.click(await screen.findByRole("button", { name: "Essay" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(core.doc("calendar")).toStrictEqual([calendar[0]]));
    expect(core.doc("todos")).toStrictEqual([todos[0]]);
    const status = await undo();
    fireEvent.click(within(status).getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(core.doc("calendar")).toStrictEqual(calendar));
    expect(core.doc("todos")).toStrictEqual(todos);
  });
});

describe("Calendar edits", () => {
  it("keep a foreign type word and other tools' fields unless changed", async () => {
    const calendar = JSON.stringify([
      { id: "e1", title: "Titration", date: today, type: "lab", room: "B12" },
      { id: "e2", title: "Reading", date: today },
    ]);
    const core = installDataCore({ calendar });
    render(<CalendarPage active navigate={navigate} />);

    fireEvent.click(await screen.findByRole("button", { name: "Titration" }));
    const dialog = screen.getByRole("dialog");
    expect(badge()).toBe("lab");
    expect(input(within(dialog).getByRole("combobox"))).toBe("other");
    fireEvent.change(within(dialog).getByDisplayValue("Titration"), { target: { value: "Titration II" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() =>
      expect(core.doc("calendar")[0]).toStrictEqual({ id: "e1", title: "Titration II", date: today, type: "lab", room: "B12" }),
    );

    fireEvent.click(await screen.findByRole("button", { name: "Reading" }));
    expect(badge()).toBe("other");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(core.writes()).toHaveLength(2));
    expect(core.doc("calendar")[1]).toStrictEqual({ id: "e2", title: "Reading", date: today });
  });

  it("a day cell opens the add form on that day and focuses its title; a chip does not", async () => {
    Element.prototype.scrollIntoView = function () {}; // not in jsdom
    installDataCore({ calendar: JSON.stringify([{ id: "e1", title: "Quiz 3", date: today, type: "quiz" }]) });
    const { container } = render(<CalendarPage active navigate={navigate} />);
    fireEvent.click(await screen.findByRole("button", { name: "Quiz 3" }));
    expect(screen.queryByPlaceholderText("Title")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));

    const cell = container.querySelector(`[data-date="${today}"]`)!;
    expect(cell.classList).toContain("pl-today");
    fireEvent.click(cell);
    const title = await screen.findByPlaceholderText("Title");
    expect(input(screen.getByLabelText("Date"))).toBe(today);
    await waitFor(() => expect(document.activeElement).toBe(title));
  });

  it("arrow keys move the grid's one Tab stop by days and weeks, into the next and previous months", async () => {
    installDataCore({ calendar: "[]" });
    const { container } = render(<CalendarPage active navigate={navigate} />);
    const heading = () => container.querySelector(".pl-title")!.textContent;
    const focusedDate = () => document.activeElement?.closest("[data-date]")?.getAttribute("data-date");
    const stops = () => container.querySelectorAll(".pl-daybtn[tabindex='0']");
    const start = await waitFor(() => {
      const b = container.querySelector<HTMLElement>(`[data-date="${today}"] .pl-daybtn`)!;
      expect(b.tabIndex).toBe(0);
      return b;
    });
    start.focus();
    const t = new Date();
    const lastDay = new Date(t.getFullYear(), t.getMonth() + 1, 0).getDate();
    // From today to the month's last day, then one more: the next month's 1st.
    for (let d = t.getDate(); d < lastDay; d++) fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    expect(focusedDate()).toBe(formatDate(new Date(t.getFullYear(), t.getMonth(), lastDay)));
    const thisMonth = heading();
    fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    await waitFor(() => expect(focusedDate()).toBe(formatDate(new Date(t.getFullYear(), t.getMonth() + 1, 1))));
    expect(heading()).not.toBe(thisMonth);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    await waitFor(() => expect(focusedDate()).toBe(formatDate(new Date(t.getFullYear(), t.getMonth() + 1, -6))));
    expect(heading()).toBe(thisMonth);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement!, { key: "ArrowLeft" });
    await waitFor(() => expect(focusedDate()).toBe(formatDate(new Date(t.getFullYear(), t.getMonth(), lastDay))));
    expect(stops()).toHaveLength(1);
  });
});

describe("Quick links while editing", () => {
  it("ignore outside changes until Done, then write the edited list", async () => {
    const core = installDataCore({ quicklinks: JSON.stringify([{ id: "q1", label: "Mail", url: "https://mail.example" }]) });
    render(<DashboardPage active navigate={navigate} />);
    fireEvent.click(await screen.findByRole("button", { name: "Mail" }));
    expect(core.opened).toEqual(["https://mail.example"]);

    fireEvent.click(screen.getByRole("button", { name: "Edit quick links" }));
    fireEvent.change(screen.getByDisplayValue("https://mail.example"), { target: { value: "webmail.example" } });
    await act(async () => core.outsideWrite("quicklinks", JSON.stringify([{ id: "x", label: "From a tool", url: "https://t" }])));
    screen.getByDisplayValue("webmail.example");
    expect(screen.queryByDisplayValue("From a tool")).toBeNull();

    fireEvent.keyDown(screen.getByDisplayValue("webmail.example"), { key: "Enter" });
    await waitFor(() => expect(core.doc("quicklinks")).toEqual([{ id: "q1", label: "Mail", url: "https://webmail.example" }]));
    expect((await screen.findByRole("button", { name: "Mail" })).title).toBe("https://webmail.example");
  });
});

describe("re-reading", () => {
  it("looks once more after a failed read, so a half-written file that was finished silently shows up", async () => {
    const core = installDataCore({ todos: '[{"id": "t1", "te' });
    render(<TodoPage active navigate={navigate} />);
    await waitFor(() => expect(core.reads("todos")).toBe(1));
    // The rest of the write lands inside the watcher's quiet interval: no event.
    core.files.todos = JSON.stringify([{ id: "t1", text: "Outline essay", done: false }]);
    await screen.findByText("Outline essay", {}, { timeout: 3000 });
  });
});

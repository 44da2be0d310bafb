import type { ReactNode } from "react";
import type { PageProps } from "../shell/pageTypes";
import { typeColour, visibleEvents } from "./calendar";
import {
  agenda,
  barPercent,
  byCourse,
  eventsByType,
  monthEvents,
  todoCounts,
  week,
  whenText,
  type BarRow,
} from "./dashboard";
import { useDataDocument } from "./dataDocuments";
import { IconCalendar, IconChart, IconChecklist, IconHouse } from "../lib/icons";
import { GaugeIcon } from "./icons";
import { Card, Meter } from "../kit";
import { PageHeader } from "./PageHeader";
import { QuickLinksCard } from "./QuickLinksCard";
import { text } from "./shapes";
import { isOpen, visibleTodos } from "./todos";
import { useToday } from "./useToday";
import "./planner.css";

export function DashboardPage({ active }: PageProps) {
  const calendar = useDataDocument("calendar", active);
  const todoDoc = useDataDocument("todos", active);
  const today = useToday();
  const events = visibleEvents(calendar.list);
  const todos = visibleTodos(todoDoc.list);

  const counts = todoCounts(todos, today);
  const month = monthEvents(events, today);
  const byType = eventsByType(month);
  const coming = agenda(events, todos, today);
  const days = week(events, todos, today);
  const workload = byCourse(todos.filter(isOpen).map((t) => t.course));
  const monthCourses = byCourse(month.map((e) => e.course));

  return (
    <div className="pl-page pl-dashboard">
      <PageHeader kicker="Overview" icon={<IconHouse size={14} />} title="Dashboard" subtitle="Everything due, at a glance" />
      <div className="pl-scroll">
        <div className="pl-dash-grid">
          <Tile label="Remaining" icon={<IconChecklist size={16} />} value={counts.open}>
            {counts.open === 0 ? "all caught up" : `of ${counts.total} tasks`}
          </Tile>
          <Tile label="Due this week" icon={<IconCalendar size={16} />} value={counts.dueThisWeek}>
            tasks due in 7 days
          </Tile>
          <Tile label="This month" icon={<IconChart size={16} />} value={month.length}>
            calendar events
          </Tile>
          <Tile label="Completion" icon={<GaugeIcon size={16} />} value={`${counts.completion}%`}>
            <Meter className="pl-meter" label="Tasks completed" value={counts.completion} valueText={`${counts.completion}%`} />
          </Tile>

          <QuickLinksCard active={active} />

          <Card title="Events by type — this month" className="pl-span-2">
            {byType.length === 0 ? (
              <p className="pl-empty">Nothing on the calendar this month.</p>
            ) : (
              <Bars rows={byType} />
            )}
          </Card>

          <Card title="Coming up" className="pl-span-2">
            {coming.length === 0 ? (
              <p className="pl-empty">Nothing coming up.</p>
            ) : (
              <ul className="pl-agenda">
                {coming.map((item, i) => (
                  <li key={i} className={`pl-agenda-row${item.done ? " pl-agenda-done" : ""}`} data-kind={item.kind}>
                    <span
                      className="pl-diamond"
                      style={{ background: item.kind === "event" ? typeColour(item.event.type) : undefined }}
                    />
                    <span className="pl-agenda-title">{item.title}</span>
                    {item.course ? <span className="pl-tag">{item.course}</span> : null}
                    <span className="pl-when">{item.done ? "✓ done" : whenText(item.date, today)}</span>
                  </li>
                ))}
              </ul>
            )}
          </Card>

          <Card title="This week" className="pl-span-4">
            <div className="pl-week">
              {days.map((d) => {
                const due = d.due;
                return (
                  <div key={d.date} className={`pl-week-day${d.isToday ? " pl-today" : ""}`} data-date={d.date}>
                    <div className="pl-week-name">{d.isToday ? "Today" : d.weekday}</div>
                    <div className="pl-week-num">{d.day}</div>
                    <div className="pl-dots">
                      {d.events.slice(0, 3).map((e, i) => (
                        <span key={i} className="pl-dot" style={{ background: typeColour(e.type) }} title={text(e.title)} />
                      ))}
                      {d.todosDue > 0 ? <span className="pl-dot pl-dot-faint" title={`${d.todosDue} task(s) due`} /> : null}
                    </div>
                    <div className="pl-week-due">{due === 0 ? "—" : `${due} due`}</div>
                  </div>
                );
              })}
            </div>
          </Card>

          <Card title="Workload by course" className="pl-span-2">
            {counts.open === 0 ? <p className="pl-empty">No open tasks assigned to a course.</p> : <Bars rows={workload} />}
          </Card>

          <Card title="This month by course" className="pl-span-2">
            {month.length === 0 ? <p className="pl-empty">No events this month.</p> : <Bars rows={monthCourses} />}
          </Card>
        </div>
      </div>
    </div>
  );
}

function Tile(props: { label: string; icon: ReactNode; value: ReactNode; children: ReactNode }) {
  return (
    <Card title={props.label} icon={props.icon} className="pl-tile">
      <div className="pl-stat">{props.value}</div>
      <div className="pl-stat-note">{props.children}</div>
    </Card>
  );
}

function Bars({ rows }: { rows: BarRow[] }) {
  return (
    <div className="pl-bars">
      {rows.map((r) => (
        <div key={r.label} className="pl-bar-row">
          <span className="pl-bar-label">{r.label}</span>
          <span className="pl-bar-track">
            <span
              className="pl-bar"
              style={{ width: `${barPercent(r.count, rows)}%`, background: r.colour ? typeColour(r.colour) : undefined }}
            />
          </span>
          <span className="pl-bar-count">{r.count}</span>
        </div>
      ))}
    </div>
  );
}

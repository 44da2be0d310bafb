import { useConfig } from "../lib/config";

export function AppShell() {
  const { config } = useConfig();
  if (!config) return <div className="boot-splash">Tallyleaf</div>;
  return <div className="app-shell">Tallyleaf</div>;
}

import type { PageProps } from "../shell/pageTypes";
import { TerminalTab } from "./TerminalTab";

export function TerminalPage({ active }: PageProps) {
  return <TerminalTab active={active} />;
}

import type { PageProps } from "../shell/slots";
import { TerminalTab } from "./TerminalTab";

export function TerminalPage({ active }: PageProps) {
  return <TerminalTab active={active} />;
}

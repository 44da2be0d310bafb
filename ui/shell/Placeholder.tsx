// Stand-ins for the areas that are not built yet, each named so a test or a
// user can tell which one is showing.
import { useConfig } from "../lib/config";
import type { PageProps } from "./pageTypes";

// A page's stand-in carries the page's heading; the cabinet's is plain text.
function Placeholder({ label, detail, page = true }: { label: string; detail?: string; page?: boolean }) {
  const Title = page ? "h1" : "p";
  return (
    <div className="placeholder" data-placeholder={label}>
      <Title className="placeholder__title">{label} — coming soon</Title>
      {detail && <p className="placeholder__detail">{detail}</p>}
    </div>
  );
}

// Names the folder it will list, so a folder change shows here already.
export function DocumentsPlaceholder(_: PageProps) {
  const { config } = useConfig();
  return <Placeholder label="Documents" detail={config?.workspaceDir ?? undefined} />;
}

export function StudyPlaceholder(_: PageProps) {
  return <Placeholder label="Study" />;
}

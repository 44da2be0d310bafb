// Ctrl+K from any tab opens the search box (so does the Documents header's
// field); a result opens the file in the Documents tab, at its page or slide.
import { useEffect, useState } from "react";
import type { TabId } from "../shell/pageTypes";
import { SearchDialog } from "./SearchDialog";
import { onOpenSearch, requestOpenFile } from "./searchBus";

export function isSearchShortcut(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "k";
}

export function SearchLauncher({ navigate }: { navigate: (tab: TabId) => void }) {
  const [open, setOpen] = useState<{ text: string; n: number } | null>(null);

  useEffect(() => {
    // Capture: the terminal and the editors would take the keys first.
    const onKey = (e: KeyboardEvent) => {
      if (!isSearchShortcut(e)) return;
      e.preventDefault();
      e.stopPropagation();
      setOpen((o) => o ?? { text: "", n: 0 });
    };
    window.addEventListener("keydown", onKey, true);
    const off = onOpenSearch((text) => setOpen((o) => ({ text, n: (o?.n ?? 0) + 1 })));
    return () => {
      window.removeEventListener("keydown", onKey, true);
      off();
    };
  }, []);

  if (!open) return null;
  return (
    <SearchDialog
      key={open.n}
      initialText={open.text}
      onClose={() => setOpen(null)}
      onOpen={(hit) => {
        setOpen(null);
        requestOpenFile(hit.rel_path, hit.page ?? null);
        navigate("documents");
      }}
    />
  );
}

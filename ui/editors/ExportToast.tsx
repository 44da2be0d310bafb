// The editors' toast. After an export ("Exported <name>") it offers to open
// the new file, which lies beside the source file in `folder`.
import { Toast } from "../kit";
import { IconExternal } from "../lib/icons";
import { openPath } from "../lib/open";
import { joinWorkspacePath } from "../lib/paths";

export function ExportToast({
  toast,
  workspaceDir,
  folder,
}: {
  toast: { message: string | null; clear: () => void };
  workspaceDir: string;
  folder: string;
}) {
  const exported = toast.message?.startsWith("Exported ") ? toast.message.slice("Exported ".length) : null;
  return (
    <Toast
      message={toast.message}
      onDismiss={toast.clear}
      action={
        exported
          ? {
              label: "Open",
              icon: <IconExternal size={14} />,
              onClick: () => openPath(joinWorkspacePath(workspaceDir, folder ? `${folder}/${exported}` : exported)),
            }
          : null
      }
    />
  );
}

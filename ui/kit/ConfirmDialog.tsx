// A question with two answers, built on Dialog (same roles, keys and focus).
// Focus starts on the safe answer; Escape and the backdrop count as "cancel".
import type { ReactNode } from "react";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

export interface ConfirmDialogProps {
  title: ReactNode;
  children?: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  // "danger" paints the confirm button red for actions that lose something.
  tone?: "primary" | "danger";
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  className?: string;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  return (
    <Dialog
      title={props.title}
      onClose={props.onCancel}
      className={props.className}
      footer={
        <>
          <Button onClick={props.onCancel} data-autofocus>
            {props.cancelLabel ?? "Cancel"}
          </Button>
          <Button variant={props.tone ?? "primary"} onClick={props.onConfirm} disabled={props.busy}>
            {props.confirmLabel}
          </Button>
        </>
      }
    >
      {props.children}
    </Dialog>
  );
}

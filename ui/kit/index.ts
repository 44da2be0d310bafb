// The shared interface kit. Every component documents its roles and keys at
// the top of its file.
export { Button, IconButton, buttonClass, type ButtonProps, type ButtonVariant, type IconButtonProps } from "./Button";
export { Card, type CardProps } from "./Card";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { Dialog, type DialogProps } from "./Dialog";
export { Field, type FieldProps } from "./Field";
export { Menu, MenuButton, type MenuEntry, type MenuItem, type MenuProps } from "./Menu";
export { Meter, type MeterProps } from "./Meter";
export { Tabs, type TabItem, type TabsProps } from "./Tabs";
export { Toast, useToast, type ToastAction, type ToastProps } from "./Toast";
export { openExternal, openPath } from "../lib/open";

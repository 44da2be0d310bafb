// Keeps a failure inside one page, editor or viewer: what failed is shown in
// its place with a way back, and the rest of the window keeps working.
// Without it React unmounts the whole root and the window goes blank.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "../kit/Button";
import { errorText } from "../lib/errorText";
import "./ErrorBoundary.css";

export interface ErrorBoundaryProps {
  // What is shown, as the message names it: "Essay.tlslides", "Calendar".
  what: string;
  // A new key (another file, the page shown again) tries once more.
  resetKey?: unknown;
  onBack?: () => void;
  onOpenExternally?: () => void;
  children: ReactNode;
}

interface State {
  error: unknown;
  failed: boolean;
  key: unknown;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { error: null, failed: false, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: State): Partial<State> | null {
    if (props.resetKey === state.key) return null;
    return { key: props.resetKey, error: null, failed: false };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`Couldn't show ${this.props.what}:`, error, info.componentStack);
  }

  private back = () => {
    this.setState({ error: null, failed: false });
    this.props.onBack?.();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    const { what, onBack, onOpenExternally } = this.props;
    return (
      <div className="failed-view" role="alert">
        <p className="failed-view__text">
          Couldn't show {what}: {errorText(this.state.error)}
        </p>
        <div className="failed-view__actions">
          {onBack && <Button onClick={this.back}>Back</Button>}
          {onOpenExternally && <Button onClick={onOpenExternally}>Open externally</Button>}
        </div>
      </div>
    );
  }
}

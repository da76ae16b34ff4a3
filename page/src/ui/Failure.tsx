import { Component, type ReactNode } from "react";
import { texts } from "./texts";

/** The message of a failure: an error's own message, anything else as text. */
export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export function FailureText({ text }: { text: string }) {
  return <p className="failure-text">{text}</p>;
}

/** Shows a failure while rendering the views as text, instead of leaving the window blank. */
export class ViewFailureBoundary extends Component<{ children: ReactNode }, { failure: unknown }> {
  state: { failure: unknown } = { failure: undefined };

  static getDerivedStateFromError(failure: unknown) {
    return { failure: failure ?? new Error("") };
  }

  render() {
    if (this.state.failure !== undefined) {
      return <FailureText text={texts.viewFailed(failureMessage(this.state.failure))} />;
    }
    return this.props.children;
  }
}

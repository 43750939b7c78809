import { Button, Result } from 'antd';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { appTexts } from './texts';

export interface AppErrorBoundaryProps {
  children: ReactNode;
  reload?: () => void;
}

interface BoundaryState {
  error: unknown;
  failed: boolean;
}

const messageOf = (error: unknown) =>
  error instanceof Error && error.message !== '' ? error.message : String(error);

export class AppErrorBoundary extends Component<AppErrorBoundaryProps, BoundaryState> {
  override state: BoundaryState = { error: undefined, failed: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[toolbar] render error', error, info.componentStack);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <Result
        status="error"
        title={appTexts.renderErrorTitle}
        subTitle={messageOf(this.state.error)}
        extra={
          <Button type="primary" onClick={reload}>
            {appTexts.reload}
          </Button>
        }
      />
    );
  }
}

import { AppErrorBoundary } from './AppErrorBoundary';
import { RootView } from './RootView';

// What the page mounts: the root view under the error boundary.
export function App() {
  return (
    <AppErrorBoundary>
      <RootView />
    </AppErrorBoundary>
  );
}

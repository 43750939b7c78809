import type { OrderCard } from '../api/orderRows';
import type { AssistantRootProps } from '../assistant/root/assistantProps';
import { AlertPane } from '../assistant/views/AlertPane';
import { AssetsPane } from '../assistant/views/AssetsPane';
import { MemoryPane } from '../assistant/views/MemoryPane';
import { ProgressPane } from '../assistant/views/ProgressPane';
import { TodoListPane, type TodoListPaneProps } from '../followups/TodoListPane';
import { OrderDetailPane } from '../orders/OrderDetailPane';
import type { PaneEntry } from '../panes/paneNavigation';
import { SearchResults } from '../search/SearchResults';
import type { SearchState } from '../search/searchStore';
import type { CustomerRecord } from '../session/customerTypes';
import { ComingView } from './ComingView';

export interface PaneContentProps {
  entry: PaneEntry;
  search: SearchState;
  customer: CustomerRecord | null;
  assistant: AssistantRootProps;
  followUps: TodoListPaneProps;
  onChooseCustomer(record: CustomerRecord): void;
  onAuthError(error: unknown): void;
}

// What each pane shows.
export function PaneContent(props: PaneContentProps) {
  const { entry, customer } = props;
  switch (entry.key) {
    case 'search':
      return (
        <SearchResults
          results={props.search.results}
          searching={props.search.searching}
          searched={props.search.searched}
          boundCustomer={customer}
          onChoose={props.onChooseCustomer}
        />
      );
    case 'order-detail':
      return <OrderDetailPane card={entry.item as OrderCard} onAuthError={props.onAuthError} />;
    case 'todo-list':
      return <TodoListPane {...props.followUps} />;
    case 'assistant-alert':
      return <AlertPane {...props.assistant.alertPane} />;
    case 'assistant-memory':
      return <MemoryPane {...props.assistant.memoryPane} />;
    case 'assistant-progress':
      return <ProgressPane {...props.assistant.progressPane} />;
    case 'assistant-assets':
      return <AssetsPane {...props.assistant.assetsPane} />;
    default:
      return <ComingView />;
  }
}

import { ReloadOutlined, RightOutlined } from '@ant-design/icons';
import { Button, Empty, Spin, Typography } from 'antd';
import { joinClasses } from '../shared/joinClasses';
import { WholeRuns } from '../shared/WholeRuns';
import { todoIdentity, type FollowTodo } from './followTodo';
import { followupTexts as texts } from './texts';
import styles from './TodoListPane.module.css';
import {
  todoAccessibleName,
  todoCustomer,
  todoHeadText,
  todoSecondLine,
  todoTone,
  type TodoTone,
} from './todoLine';

export interface TodoListPaneProps {
  items: FollowTodo[];
  // A list that has not loaded yet is not an empty one.
  loaded: boolean;
  loading: boolean;
  error: string | null;
  onRefresh: () => void;
  onRetry: () => void;
  onLocate: (item: FollowTodo) => void;
  now?: () => number;
}

const barClass: Record<TodoTone, string> = {
  error: styles.barError,
  info: styles.barInfo,
  warn: styles.barWarn,
  gray: styles.barGray,
};
const pillClass: Record<TodoTone, string> = {
  error: styles.pillError,
  info: styles.pillInfo,
  warn: styles.pillWarn,
  gray: styles.pillGray,
};

function TodoBody({ items, loaded, loading, error, onRetry, onLocate, now }: TodoListPaneProps) {
  if (error) {
    return (
      <div className={styles.stateBox}>
        <Typography.Text type="danger">{error}</Typography.Text>
        <Button autoInsertSpace={false} size="small" onClick={onRetry}>
          {texts.retry}
        </Button>
      </div>
    );
  }
  if (items.length === 0 && (loading || !loaded)) {
    return (
      <div className={styles.stateBox}>
        <Spin />
      </div>
    );
  }
  if (items.length === 0) {
    return (
      <div className={styles.stateBox}>
        <Empty
          image={Empty.PRESENTED_IMAGE_SIMPLE}
          description={
            <>
              <div>{texts.emptyTitle}</div>
              <div className={styles.emptySub}>
                {texts.emptySub}
                <br />
                {texts.emptySubManual}
              </div>
            </>
          }
        />
      </div>
    );
  }
  const at = (now ?? Date.now)();
  return (
    <>
      {items.map((item) => {
        const tone = todoTone(item);
        const parts = todoSecondLine(item, at);
        return (
          <button
            key={todoIdentity(item)}
            type="button"
            className={styles.row}
            data-todo-row=""
            data-payment-overdue={item.paymentOverdue ? '' : undefined}
            aria-label={todoAccessibleName(item)}
            onClick={() => onLocate(item)}
          >
            <span className={joinClasses(styles.bar, barClass[tone])} aria-hidden />
            <span className={styles.main}>
              <span className={styles.l1}>
                <span className={styles.name}>{todoCustomer(item)}</span>
                <span className={joinClasses(styles.pill, pillClass[tone])}>{item.label}</span>
              </span>
              {parts.length > 0 && (
                <span className={styles.l2}>
                  {/* A separator wraps with the part it leads into; the line hides it where
                      that part opens a line. */}
                  {parts.map((part, index) => (
                    <span key={index}>
                      {index > 0 && (
                        <span className={styles.dot} data-separator="">
                          ·
                        </span>
                      )}
                      <WholeRuns text={part} />
                    </span>
                  ))}
                </span>
              )}
            </span>
            <RightOutlined className={styles.chev} aria-hidden />
          </button>
        );
      })}
    </>
  );
}

export function TodoListPane(props: TodoListPaneProps) {
  return (
    <div className={styles.pane}>
      <div className={styles.headRow}>
        <span>{todoHeadText(props.items.length)}</span>
        <Button
          type="text"
          size="small"
          icon={<ReloadOutlined />}
          aria-label={texts.refresh}
          onClick={props.onRefresh}
        />
      </div>
      <div className={styles.listBody}>
        <TodoBody {...props} />
      </div>
    </div>
  );
}

import { ClockCircleOutlined } from '@ant-design/icons';
import { Alert, Button, List, Popconfirm, Tag } from 'antd';
import { Tooltip } from '../../shared/Tooltip';
import type { PregenDraft } from './pregenDraft';
import { pregenExpiringSoon, pregenRemainingText, pregenTimeText } from './pregenTimeTexts';
import { pregenTexts as texts } from './texts';

export interface PregenDraftListProps {
  drafts: PregenDraft[];
  loading: boolean;
  error: string | null;
  onRefresh: () => void;
  onEnter: (draft: PregenDraft) => void;
  onIgnore: (draft: PregenDraft) => void;
  ignoringId?: string | null;
  now: number;
}

export function PregenDraftList(props: PregenDraftListProps) {
  if (props.error) {
    return (
      <Alert
        type="error"
        showIcon
        title={texts.listError}
        description={props.error}
        action={
          <Button autoInsertSpace={false} size="small" onClick={props.onRefresh}>
            {texts.retry}
          </Button>
        }
      />
    );
  }
  return (
    <List
      loading={props.loading}
      dataSource={props.drafts}
      locale={{ emptyText: texts.listEmpty }}
      rowKey={(draft) => draft.registryId}
      renderItem={(draft) => {
        const title = draft.sessionTitle || draft.customerWxId || texts.unknownCustomer;
        const tooltip = draft.customerWxId || draft.sessionTitle || texts.unknownCustomer;
        const remaining = pregenRemainingText(draft.expiresAt, props.now);
        const generatedAt = pregenTimeText(draft.createdAt);
        return (
          <List.Item
            data-pregen-draft={draft.registryId}
            actions={[
              <Button
                key="enter"
                autoInsertSpace={false}
                type="primary"
                size="small"
                onClick={() => props.onEnter(draft)}
              >
                {texts.enter}
              </Button>,
              <Popconfirm
                key="ignore"
                title={texts.ignoreConfirmTitle}
                description={texts.ignoreConfirmBody}
                okText={texts.ignore}
                cancelText={texts.cancel}
                okButtonProps={{ autoInsertSpace: false }}
                cancelButtonProps={{ autoInsertSpace: false }}
                onConfirm={() => props.onIgnore(draft)}
              >
                <Button
                  autoInsertSpace={false}
                  type="text"
                  danger
                  size="small"
                  loading={props.ignoringId === draft.registryId}
                >
                  {texts.ignore}
                </Button>
              </Popconfirm>,
            ]}
          >
            <List.Item.Meta
              title={
                <>
                  <Tooltip title={tooltip}>
                    <span>{title}</span>
                  </Tooltip>
                  {draft.signalRule && <Tag>{draft.signalRule}</Tag>}
                  {draft.erpCustomerId && <span>{texts.erpCustomer(draft.erpCustomerId)}</span>}
                </>
              }
              description={
                <>
                  {draft.signalSummary && <div>{draft.signalSummary}</div>}
                  {generatedAt && <span>{texts.generatedAt(generatedAt)}</span>}
                  {remaining && (
                    <Tag
                      icon={<ClockCircleOutlined />}
                      color={pregenExpiringSoon(draft.expiresAt, props.now) ? 'orange' : undefined}
                    >
                      {remaining}
                    </Tag>
                  )}
                </>
              }
            />
          </List.Item>
        );
      }}
    />
  );
}

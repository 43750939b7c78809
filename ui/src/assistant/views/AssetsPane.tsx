import { Tag } from 'antd';
import { useState } from 'react';
import styles from '../../app/index.module.css';
import { ProfileSection } from '../../profile/ProfileSection';
import { ProfileSummary } from '../../profile/ProfileSummary';
import { profileSections, type ProfileSectionKey } from '../../profile/texts';
import type { ProfileWorkbenchTarget } from '../../profile/WorkbenchLinks';
import { joinClasses } from '../../shared/joinClasses';
import type { CustomerData, CustomerRecord, CustomerStatus } from '../../session/customerTypes';
import type { CoverageItem, CoverageView } from '../coverage/coverageView';
import { assetsTexts, cannotJudgeTexts, coverageTexts } from '../texts';
import { CutOffLine } from './CutOffLine';

export interface AssetsPaneProps {
  linked: boolean;
  coverage: CoverageView;
  customer: CustomerRecord | null;
  customerData: CustomerData | null;
  customerStatus: CustomerStatus;
  levelText: string;
  onRetry(): void;
  onOpenWorkbench(target: ProfileWorkbenchTarget): void;
  onContinueAsk(): void;
}

const t = assetsTexts;

function countText(item: CoverageItem): string {
  if (item.count === null) return '';
  return t.count(item.countAtLeast ? coverageTexts.atLeast(item.count) : String(item.count));
}

// "资料与资产": every source with its cut-off and limits, stored value apart from spending, and
// the customer's profile cards.
export function AssetsPane(props: AssetsPaneProps) {
  const { linked, coverage, customer, customerData } = props;
  const [section, setSection] = useState<ProfileSectionKey | null>(null);
  if (section !== null && customer !== null) {
    const title = profileSections.find((entry) => entry.key === section)?.title;
    return (
      <div className={styles.assistantWrap}>
        <div className={joinClasses(styles.assistantNoteCard, styles.assistantConsultHeader)}>
          <strong>{title || t.sectionFallback}</strong>
          <button
            type="button"
            className={styles.assistantTextBtn}
            onClick={() => setSection(null)}
          >
            {t.back}
          </button>
        </div>
        <ProfileSection
          section={section}
          customer={customer}
          data={customerData ?? {}}
          status={props.customerStatus}
        />
      </div>
    );
  }
  const systemNote = (item: CoverageItem) =>
    coverage.systemNotes.find((note) => note.key === item.key)?.text ?? '';
  const { recharge } = coverage;
  return (
    <div className={styles.assistantWrap}>
      <div className={styles.assistantNoteCard}>
        <strong>{t.coverageTitle}</strong>
        <CutOffLine coverage={coverage} linked={linked} />
        {coverage.items.map((item) => {
          const lines = [
            item.note,
            item.asOf && t.asOf + item.asOf,
            countText(item),
            item.truncated ? cannotJudgeTexts.detail_truncated : '',
            systemNote(item),
          ].filter((line) => line !== '');
          return (
            <div key={item.key} data-coverage-key={item.key}>
              <strong>{item.label}</strong> <Tag>{item.statusLabel}</Tag>
              {lines.map((line) => (
                <div key={line}>{line}</div>
              ))}
              {item.duplicateText !== '' && (
                <span className={styles.assistantDuplicateTag}>{item.duplicateText}</span>
              )}
            </div>
          );
        })}
        {coverage.truncationNotice !== '' && <div>{coverage.truncationNotice}</div>}
        {coverage.exclusionNotes.map((note) => (
          <div key={note}>{note}</div>
        ))}
        <button type="button" className={styles.assistantTextBtn} onClick={props.onContinueAsk}>
          {t.continueAsk}
        </button>
      </div>
      {linked ? (
        <div className={styles.assistantNoteCard}>
          <strong>{t.storedTitle}</strong>
          <div>{t.storedText}</div>
          {recharge !== null && (
            <div>
              {t.recharge + recharge.amountText}
              {recharge.count !== null && t.rechargeCount(recharge.count)}
              <div>{recharge.note}</div>
            </div>
          )}
        </div>
      ) : (
        <div className={styles.assistantNoteCard}>
          <strong>{t.unlinkedTitle}</strong>
          <div>{t.unlinked}</div>
          <div>{t.unlinkedText}</div>
        </div>
      )}
      {linked && customer !== null && customerData !== null && (
        <ProfileSummary
          customer={customer}
          data={customerData}
          status={props.customerStatus}
          levelText={props.levelText}
          onRetry={props.onRetry}
          onOpenWorkbench={props.onOpenWorkbench}
          onOpenSection={setSection}
        />
      )}
    </div>
  );
}

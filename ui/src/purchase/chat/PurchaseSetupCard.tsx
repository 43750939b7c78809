import { Radio, Select, Switch } from 'antd';
import { DownOutlined, ExclamationCircleOutlined, WarningOutlined } from '@ant-design/icons';
import type { ReactNode } from 'react';
import { idOf } from '../../fields/readers';
import { joinClasses } from '../../shared/joinClasses';
import { missingSetupFields, setupSummaryText, type PurchaseSetup } from '../setup/setupModel';
import { setupTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface PurchaseSetupCardProps {
  setup: PurchaseSetup | null;
  loading: boolean;
  saving: boolean;
  saveFailed: boolean;
  onChange(change: Partial<PurchaseSetup>): void;
  expanded: boolean;
  onToggle(): void;
}

const byLabel = (input: string, option?: { label?: unknown }) =>
  idOf(option?.label).includes(input);

// The label and the field's grid items: a control, a value or a body of several controls.
function Field({
  label,
  required,
  children,
}: {
  label: string;
  required?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={styles.setupField}>
      <span className={styles.setupLabel}>
        {required && <span className={styles.setupRequired}>*</span>}
        {label}
      </span>
      {children}
    </div>
  );
}

export function PurchaseSetupCard(props: PurchaseSetupCardProps) {
  const { setup, loading, saving, saveFailed, onChange, expanded, onToggle } = props;
  const missing =
    setup && !loading
      ? missingSetupFields(setup, { isTempExchangeOrder: setup.tempOrderId !== null })
      : [];
  const switchTexts = { checkedChildren: setupTexts.yes, unCheckedChildren: setupTexts.no };
  return (
    <div className={styles.setupCardWrap}>
      <div className={styles.setupCard}>
        <button
          type="button"
          className={styles.setupSummary}
          aria-label={setupTexts.title}
          aria-expanded={expanded}
          onClick={onToggle}
        >
          <span className={styles.setupSummaryTitle}>{setupTexts.title}</span>
          {!saving && saveFailed && (
            <span className={styles.setupSummaryError}>
              <ExclamationCircleOutlined />
              {setupTexts.saveFailedMark}
            </span>
          )}
          {missing.length > 0 && (
            <span className={styles.setupSummaryMissing}>
              <WarningOutlined />
              {setupTexts.missing(missing.length)}
            </span>
          )}
          <span className={styles.setupSummaryValues}>{setup ? setupSummaryText(setup) : ''}</span>
          {saving && <span className={styles.setupSummarySaving}>{setupTexts.saving}</span>}
          <DownOutlined
            className={joinClasses(
              styles.setupSummaryChevron,
              expanded && styles.setupSummaryChevronOpen,
            )}
          />
        </button>
        {loading && !setup && <div className={styles.setupFieldsScroll}>{setupTexts.loading}</div>}
        {expanded && setup && (
          <div className={styles.setupFieldsScroll}>
            <div className={styles.setupFields}>
              <Field label={setupTexts.orderType} required>
                <div className={styles.setupFieldBody}>
                  <Radio.Group
                    disabled={saving}
                    value={setup.orderType}
                    options={setup.orderTypes}
                    onChange={(event) => onChange({ orderType: event.target.value })}
                  />
                  <div className={styles.setupSwitches}>
                    {(setup.orderType === 700 || setup.orderType === 800) && (
                      <label>
                        {setupTexts.invoice}{' '}
                        <Switch
                          size="small"
                          {...switchTexts}
                          disabled={saving}
                          checked={setup.invoiceFlag}
                          onChange={(invoiceFlag) => onChange({ invoiceFlag })}
                        />
                      </label>
                    )}
                    <label>
                      {setupTexts.tempSave}{' '}
                      <Switch
                        size="small"
                        {...switchTexts}
                        disabled={saving}
                        checked={setup.tempSaveFlag}
                        onChange={(tempSaveFlag) => onChange({ tempSaveFlag })}
                      />
                    </label>
                    {setup.orderType === 700 && (
                      <label>
                        {setupTexts.sf}{' '}
                        <Switch
                          size="small"
                          {...switchTexts}
                          disabled={saving}
                          checked={setup.sfFlag}
                          onChange={(sfFlag) => onChange({ sfFlag })}
                        />
                      </label>
                    )}
                  </div>
                </div>
              </Field>
              <Field label={setupTexts.payType}>
                <Select
                  className={styles.setupControl}
                  placeholder={setupTexts.payTypePlaceholder}
                  disabled={saving || setup.payTypes.length === 0}
                  value={setup.payType}
                  options={setup.payTypes.map(({ value, label, disabled }) => ({
                    value,
                    label,
                    disabled,
                  }))}
                  onChange={(payType) => onChange({ payType })}
                />
              </Field>
              <Field label={setupTexts.coupon}>
                <Select
                  mode="multiple"
                  maxTagCount="responsive"
                  className={styles.setupControl}
                  placeholder={setupTexts.couponPlaceholder}
                  disabled={saving || setup.couponOptions.length === 0}
                  value={setup.customerCoupons}
                  options={setup.couponOptions.map(({ value, label }) => ({ value, label }))}
                  filterOption={byLabel}
                  onChange={(customerCoupons) => onChange({ customerCoupons })}
                />
              </Field>
              <Field label={setupTexts.forward}>
                <Select
                  allowClear
                  showSearch={{ filterOption: byLabel }}
                  className={styles.setupControl}
                  placeholder={setupTexts.forwardPlaceholder}
                  disabled={saving || setup.forwardCompanies.length === 0}
                  value={setup.forwardCompany ?? undefined}
                  options={setup.forwardCompanies.map(({ value, label, disabled }) => ({
                    value,
                    label,
                    disabled,
                  }))}
                  onChange={(forwardCompany) => onChange({ forwardCompany: forwardCompany ?? null })}
                />
              </Field>
              {setup.tempOrderOptions.length > 0 && (
                <Field label={setupTexts.tempOrder}>
                  <Select
                    allowClear
                    showSearch={{ filterOption: byLabel }}
                    className={styles.setupControl}
                    placeholder={setupTexts.tempOrderPlaceholder}
                    disabled={saving}
                    value={setup.tempOrderId ?? undefined}
                    options={setup.tempOrderOptions.map(({ value, label }) => ({ value, label }))}
                    onChange={(tempOrderId) => onChange({ tempOrderId: tempOrderId ?? null })}
                  />
                </Field>
              )}
              <Field label={setupTexts.chainLabel}>
                <span className={styles.setupValue}>{setup.chainName || setupTexts.notChain}</span>
              </Field>
              <Field label={setupTexts.address}>
                <Select
                  showSearch={{ filterOption: byLabel }}
                  className={styles.setupControl}
                  placeholder={setupTexts.addressPlaceholder}
                  disabled={saving || setup.addresses.length === 0}
                  value={setup.addressId ?? undefined}
                  options={setup.addresses.map(({ value, label }) => ({ value, label }))}
                  onChange={(addressId) => onChange({ addressId })}
                />
              </Field>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

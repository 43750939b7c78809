import {
  isFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  listOf,
  type Fields,
} from '../../fields/readers';
import { previewOf, type ConfirmPayload } from './confirmPayload';
import { confirmationTexts as texts } from './texts';

export interface QuickSwitchOption {
  key: string;
  label: string;
  value: string;
  selected: boolean;
  prompt: string;
}

interface OptionKind {
  keyPrefix: string;
  listNames: string[];
  selectedNames: string[];
  labelNames: string[];
  valueNames: string[];
  keyNames: string[];
  noneLabels: readonly string[];
  nonePrompt: string;
  pickPrompt: (label: string) => string;
  countNames: string[];
}

const activityKind: OptionKind = {
  keyPrefix: 'activity',
  listNames: ['activity_alternatives', 'activityAlternatives'],
  selectedNames: ['selected_activity', 'selectedActivity'],
  labelNames: ['label', 'name', 'activity_name', 'activityName', 'title', 'value'],
  valueNames: ['value', 'activity_id', 'activityId', 'id', 'key'],
  keyNames: ['key', 'id', 'activity_id'],
  noneLabels: texts.activityNoneLabels,
  nonePrompt: texts.activityNone,
  pickPrompt: texts.activityPick,
  countNames: [],
};

const giftKind: OptionKind = {
  keyPrefix: 'gift',
  listNames: ['gift_candidates', 'giftCandidates'],
  selectedNames: ['selected_gift', 'selectedGift'],
  labelNames: ['label', 'name', 'product_name', 'productName', 'title', 'value'],
  valueNames: ['value', 'product_id', 'productId', 'id', 'key'],
  keyNames: ['key', 'id', 'product_id'],
  noneLabels: texts.giftNoneLabels,
  nonePrompt: texts.giftNone,
  pickPrompt: texts.giftPick,
  countNames: ['count', 'give_count', 'giveCount'],
};

// The chosen entry as texts to compare with: a text, or an object's value and label.
function selectedTexts(payload: ConfirmPayload, kind: OptionKind): string[] {
  const chosen =
    firstGiven(payload, kind.selectedNames) ?? firstGiven(previewOf(payload), kind.selectedNames);
  if (isFields(chosen)) {
    return [
      firstOf(chosen, kind.valueNames, idOf),
      firstOf(chosen, kind.labelNames, idOf),
    ].filter(Boolean);
  }
  const text = idOf(chosen);
  return text === '' ? [] : [text];
}

function promptOf(entry: Fields, label: string, value: string, kind: OptionKind): string {
  const own = firstOf(entry, ['prompt', 'message'], idOf);
  if (own) return own;
  const none =
    entry.is_none === true ||
    entry.isNone === true ||
    value === 'none' ||
    kind.noneLabels.includes(label);
  return none ? kind.nonePrompt : kind.pickPrompt(label);
}

function options(payload: ConfirmPayload, kind: OptionKind): QuickSwitchOption[] {
  const list = firstOf(payload, kind.listNames, listOf).length
    ? firstOf(payload, kind.listNames, listOf)
    : firstOf(previewOf(payload), kind.listNames, listOf);
  const chosen = selectedTexts(payload, kind);
  return list.flatMap((entry, position): QuickSwitchOption[] => {
    if (!isFields(entry)) {
      const text = idOf(entry);
      if (text === '') return [];
      return [
        {
          key: `${kind.keyPrefix}-${position}-${text}`,
          label: text,
          value: text,
          selected: chosen.includes(text),
          prompt: promptOf({}, text, text, kind),
        },
      ];
    }
    const baseLabel = firstOf(entry, kind.labelNames, idOf);
    if (baseLabel === '') return [];
    const value = firstOf(entry, kind.valueNames, idOf) || baseLabel;
    const count = firstOf(entry, kind.countNames, amountOf);
    const counted = count !== null && count > 1 && !/[×*]/.test(baseLabel);
    const label = counted ? `${baseLabel} × ${count}` : baseLabel;
    const flagged = entry.selected === true || entry.active === true || entry.current === true;
    return [
      {
        key: firstOf(entry, kind.keyNames, idOf) || value || String(position),
        label,
        value,
        selected: flagged || [value, baseLabel, label].some((text) => chosen.includes(text)),
        prompt: promptOf(entry, label, value, kind),
      },
    ];
  });
}

export function activityOptions(payload: ConfirmPayload): QuickSwitchOption[] {
  return options(payload, activityKind);
}

export function giftOptions(payload: ConfirmPayload): QuickSwitchOption[] {
  return options(payload, giftKind);
}

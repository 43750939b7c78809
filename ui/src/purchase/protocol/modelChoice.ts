// The model catalogue and the automatic choice of the model a turn names.
import { isFields, wordedText } from '../../fields/readers';

export interface ModelVariant {
  value: string;
  label: string;
  supports_images: boolean;
  is_default: boolean;
}

export interface ModelProvider {
  key: string;
  label: string;
  variants: ModelVariant[];
}

export interface ModelCatalogue {
  providers: ModelProvider[];
  defaultValue: string;
}

export const preferredModel = 'opencode:deepseek-v4.1-flash';

export const defaultPurchaseModel: ModelCatalogue = {
  providers: [
    {
      key: 'opencode',
      label: 'OpenCode Go',
      variants: [
        {
          value: preferredModel,
          label: 'DeepSeek V4.1 Flash',
          supports_images: true,
          is_default: false,
        },
      ],
    },
  ],
  defaultValue: '',
};

// The catalogue of an answer, or none when it names no provider with a variant.
export function readModelCatalogue(answer: unknown): ModelCatalogue | null {
  if (!isFields(answer) || !Array.isArray(answer.providers)) return null;
  const providers = answer.providers.filter(isFields).flatMap((provider) => {
    const variants = (Array.isArray(provider.variants) ? provider.variants : [])
      .filter(isFields)
      .filter((variant) => wordedText(variant.key) !== '')
      .map((variant) => ({
        value: wordedText(variant.key),
        label: wordedText(variant.label) || wordedText(variant.key),
        supports_images: variant.supports_images === true,
        is_default: variant.is_default === true,
      }));
    if (variants.length === 0) return [];
    const key = wordedText(provider.key);
    return [{ key, label: wordedText(provider.label) || key, variants }];
  });
  if (providers.length === 0) return null;
  return { providers, defaultValue: wordedText(answer.default) };
}

const variantsOf = (catalogue: ModelCatalogue) =>
  catalogue.providers.flatMap((provider) => provider.variants);

// Without the answer's own default: the preferred model, else the first one listed.
export function fallbackModelChoice(catalogue: ModelCatalogue): string {
  const variants = variantsOf(catalogue);
  return (
    variants.find((variant) => variant.value === preferredModel)?.value ?? variants[0]?.value ?? ''
  );
}

export function chooseModel(catalogue: ModelCatalogue): string {
  if (catalogue.defaultValue) return catalogue.defaultValue;
  const marked = variantsOf(catalogue).find((variant) => variant.is_default);
  return marked ? marked.value : fallbackModelChoice(catalogue);
}

export function modelTakesImages(catalogue: ModelCatalogue, value: string): boolean {
  return variantsOf(catalogue).some(
    (variant) => variant.value === value && variant.supports_images,
  );
}

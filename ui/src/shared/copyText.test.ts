import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyText, setCopyAnnouncer } from './copyText';

type Clipboard = { writeText: (text: string) => Promise<void> } | undefined;

function useClipboard(clipboard: Clipboard) {
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
}

function useCopyCommand(works: boolean) {
  const copied: string[] = [];
  document.execCommand = vi.fn(() => {
    copied.push(document.querySelector('textarea')?.value ?? '');
    return works;
  });
  return copied;
}

describe('copyText', () => {
  let announced: string[];
  let unregister: () => void;
  beforeEach(() => {
    announced = [];
    unregister = setCopyAnnouncer((text) => announced.push(text));
  });
  afterEach(() => unregister());

  const takes = { writeText: () => Promise.resolve() };
  const refuses = { writeText: () => Promise.reject(new Error('denied')) };
  it.each([
    ['the clipboard takes it', takes, false, true, ['手机号已复制']],
    ['no clipboard, the command copies', undefined, true, true, ['手机号已复制']],
    ['the clipboard refuses, the command copies', refuses, true, true, ['手机号已复制']],
    ['the clipboard refuses and the command fails', refuses, false, false, ['复制失败']],
    ['no clipboard and the command fails', undefined, false, false, ['复制失败']],
  ])('%s', async (_case, clipboard, commandWorks, result, texts) => {
    useClipboard(clipboard);
    useCopyCommand(commandWorks);
    await expect(copyText('13800000000', '手机号')).resolves.toBe(result);
    expect(announced).toEqual(texts);
  });

  it('copies the value through a temporary text area that it removes again', async () => {
    useClipboard(undefined);
    const copied = useCopyCommand(true);
    await copyText('SF123');
    expect(copied).toEqual(['SF123']);
    expect(document.querySelector('textarea')).toBeNull();
    expect(announced).toEqual(['已复制']);
  });

  it('does nothing for an empty value', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    useClipboard({ writeText });
    await expect(copyText('', '地址')).resolves.toBe(false);
    expect(writeText).not.toHaveBeenCalled();
    expect(announced).toEqual([]);
  });

  it('stops announcing once the announcer is unregistered', async () => {
    useClipboard({ writeText: () => Promise.resolve() });
    unregister();
    await copyText('x');
    expect(announced).toEqual([]);
  });
});

import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { PrepayScreenshotUploader } from './PrepayScreenshotUploader';

const settle = { timeout: 30_000 };
const picture = (name: string, size = 100, type = 'image/png') =>
  Object.defineProperty(new File(['x'], name, { type }), 'size', { value: size });

describe('the transfer-screenshot uploader', { timeout: 60_000 }, () => {
  it('holds five pictures, refuses oversized ones and reports the upload', async () => {
    const notices: string[] = [];
    const upload = vi.fn(async (files: File[]) => files.length);
    render(
      <PrepayScreenshotUploader
        note=""
        upload={upload}
        notify={(_kind, text) => notices.push(text)}
      />,
    );
    expect(screen.getByText('请上传转账截图作为审核凭证')).toBeTruthy();
    const picker = screen.getByTestId('screenshot-picker');
    const files = ['1', '2', '3', '4', '5', '6'].map((name) => picture(`${name}.png`));
    fireEvent.change(picker, {
      target: { files: [picture('big.png', 11 * 1024 * 1024), ...files] },
    });
    expect(notices).toEqual(['图片 big.png 超过 10MB 限制']);
    const send = await screen.findByRole('button', { name: '上传（5张）' }, settle);
    fireEvent.click(send);
    await waitFor(
      () => expect(screen.getByText('转账截图已上传 5 张，已写入充值表单')).toBeTruthy(),
      settle,
    );
    expect(upload.mock.calls[0][0].map((file: File) => file.name)).toEqual([
      '1.png',
      '2.png',
      '3.png',
      '4.png',
      '5.png',
    ]);
    expect(notices).toContain('转账截图已上传 5 张');
  });

  it('shows the upload’s failure and keeps the pictures', async () => {
    const notices: string[] = [];
    render(
      <PrepayScreenshotUploader
        note="请上传付款截图"
        upload={() => Promise.reject(new Error('上传失败（413）'))}
        notify={(_kind, text) => notices.push(text)}
      />,
    );
    fireEvent.change(screen.getByTestId('screenshot-picker'), {
      target: { files: [picture('a.bmp', 10, 'image/bmp'), picture('a.png')] },
    });
    fireEvent.click(await screen.findByRole('button', { name: '上传（1张）' }, settle));
    await waitFor(() => expect(notices).toContain('上传失败（413）'), settle);
    expect(notices[0]).toBe('不支持的图片格式（image/bmp）');
    // The held picture stays for another try.
    expect(screen.getByText('上传（1张）')).toBeTruthy();
  });

  it('removes one of two pictures of the same name and keeps the other’s tag', async () => {
    const upload = vi.fn(async (files: File[]) => files.length);
    render(<PrepayScreenshotUploader note="" upload={upload} notify={() => {}} />);
    const first = picture('转账.png', 100);
    const second = picture('转账.png', 200);
    fireEvent.change(screen.getByTestId('screenshot-picker'), {
      target: { files: [first, second] },
    });
    await screen.findByRole('button', { name: '上传（2张）' }, settle);
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    await screen.findByRole('button', { name: '上传（1张）' }, settle);
    const tags = screen.getAllByText('转账.png').map((text) => text.closest('.ant-tag')!);
    expect(tags.map((tag) => tag.classList.contains('ant-tag-hidden'))).toEqual([false]);
    fireEvent.click(screen.getByRole('button', { name: '上传（1张）' }));
    await waitFor(() => expect(upload).toHaveBeenCalledWith([second]), settle);
  });
});

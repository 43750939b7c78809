import { fireEvent, render, screen } from '@testing-library/react';
import type { InputRef } from 'antd';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { LoginScreen } from './LoginScreen';

// The form validates asynchronously.
const settle = { timeout: 30_000 };

function fill(username: string, password: string) {
  fireEvent.change(screen.getByPlaceholderText('工作台账号'), { target: { value: username } });
  fireEvent.change(screen.getByPlaceholderText('密码'), { target: { value: password } });
}

// Rendering is slow on a busy machine; the limit only guards against a hang.
describe('LoginScreen', { timeout: 60_000 }, () => {
  it.each([
    ['an empty password', '小王', '', '请输入密码'],
    ['an empty account', '', 'pw', '请输入工作台账号'],
  ])('refuses %s with its message and sends nothing', async (_case, username, password, error) => {
    const onSubmit = vi.fn();
    render(<LoginScreen onSubmit={onSubmit} loggingIn={false} message="" />);
    fill(username, password);
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByText(error, {}, settle)).toBeTruthy();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('hands both fields to the login', async () => {
    const onSubmit = vi.fn();
    render(<LoginScreen onSubmit={onSubmit} loggingIn={false} message="" />);
    fill('小王', 'secret');
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    await vi.waitFor(
      () => expect(onSubmit).toHaveBeenCalledWith({ username: '小王', password: 'secret' }),
      settle,
    );
  });

  it('shows the message and disables the form while logging in', () => {
    render(<LoginScreen onSubmit={() => {}} loggingIn message="账号或密码错误" />);
    expect(screen.getByRole('alert').textContent).toBe('账号或密码错误');
    const account = screen.getByPlaceholderText('工作台账号') as HTMLInputElement;
    expect(account.disabled).toBe(true);
    expect((screen.getByPlaceholderText('密码') as HTMLInputElement).disabled).toBe(true);
    expect(account.autocomplete).toBe('username');
  });

  it('lets the header focus the account field', () => {
    const field = createRef<InputRef>();
    render(
      <LoginScreen onSubmit={() => {}} loggingIn={false} message="" accountFieldRef={field} />,
    );
    field.current?.focus();
    expect(document.activeElement).toBe(screen.getByPlaceholderText('工作台账号'));
  });
});

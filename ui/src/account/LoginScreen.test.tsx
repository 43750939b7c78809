import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { InputRef } from 'antd';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { LoginScreen } from './LoginScreen';

// The first render of the component library's styles is slow on a busy machine.
describe('LoginScreen', { timeout: 20_000 }, () => {
  it.each([
    ['an empty password', '小王', '', '请输入密码'],
    ['an empty account', '', 'pw', '请输入工作台账号'],
  ])('refuses %s with its message and sends nothing', async (_case, username, password, error) => {
    const onSubmit = vi.fn();
    render(<LoginScreen onSubmit={onSubmit} loggingIn={false} message="" />);
    if (username !== '') await userEvent.type(screen.getByPlaceholderText('工作台账号'), username);
    if (password !== '') await userEvent.type(screen.getByPlaceholderText('密码'), password);
    await userEvent.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByText(error)).toBeTruthy();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('hands both fields to the login', async () => {
    const onSubmit = vi.fn();
    render(<LoginScreen onSubmit={onSubmit} loggingIn={false} message="" />);
    await userEvent.type(screen.getByPlaceholderText('工作台账号'), '小王');
    await userEvent.type(screen.getByPlaceholderText('密码'), 'secret{Enter}');
    await vi.waitFor(() =>
      expect(onSubmit).toHaveBeenCalledWith({ username: '小王', password: 'secret' }),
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

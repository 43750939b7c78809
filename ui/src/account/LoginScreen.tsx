import { LockOutlined, UserOutlined } from '@ant-design/icons';
import { Button, Form, Input, type InputRef } from 'antd';
import type { Ref } from 'react';
import styles from '../app/index.module.css';
import { loginTexts as texts } from './texts';

export interface LoginCredentials {
  username: string;
  password: string;
}

export interface LoginScreenProps {
  onSubmit: (credentials: LoginCredentials) => void;
  loggingIn: boolean;
  // The login's own failure or an expired login; empty for none.
  message: string;
  // The header's "登录" focuses the account field through this.
  accountFieldRef?: Ref<InputRef>;
}

export function LoginScreen({ onSubmit, loggingIn, message, accountFieldRef }: LoginScreenProps) {
  return (
    <div className={styles.loginBody}>
      <div className={styles.loginCard}>
        <div className={styles.loginLogo} aria-hidden>
          {texts.brand.charAt(0)}
        </div>
        <div className={styles.loginTitle}>{texts.title}</div>
        <div className={styles.loginSub}>{texts.intro}</div>
        {message !== '' && (
          <div className={styles.loginError} role="alert">
            {message}
          </div>
        )}
        <Form<LoginCredentials>
          layout="vertical"
          disabled={loggingIn}
          requiredMark={false}
          onFinish={({ username, password }) => onSubmit({ username, password })}
        >
          <Form.Item name="username" rules={[{ required: true, message: texts.usernameRequired }]}>
            <Input
              ref={accountFieldRef}
              prefix={<UserOutlined aria-hidden />}
              placeholder={texts.usernamePlaceholder}
              autoComplete="username"
              aria-label={texts.usernamePlaceholder}
            />
          </Form.Item>
          <Form.Item name="password" rules={[{ required: true, message: texts.passwordRequired }]}>
            <Input.Password
              prefix={<LockOutlined aria-hidden />}
              placeholder={texts.passwordPlaceholder}
              autoComplete="current-password"
              aria-label={texts.passwordPlaceholder}
            />
          </Form.Item>
          <Button
            type="primary"
            htmlType="submit"
            block
            loading={loggingIn}
            autoInsertSpace={false}
          >
            {texts.submit}
          </Button>
        </Form>
        <div className={styles.loginHint}>{texts.hint}</div>
      </div>
    </div>
  );
}

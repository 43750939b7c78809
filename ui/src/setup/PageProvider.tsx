import { ConfigProvider } from 'antd';
import zhCN from 'antd/es/locale/zh_CN';
import type { ReactNode } from 'react';
import { designTokens } from '../theme/designTokens';

const theme = { token: { colorPrimary: designTokens['--color-text-brand'] } };

// Gives every component of the library its Chinese texts and the brand colour; nothing else.
export function PageProvider({ children }: { children: ReactNode }) {
  return (
    <ConfigProvider locale={zhCN} theme={theme}>
      {children}
    </ConfigProvider>
  );
}

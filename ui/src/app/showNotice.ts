// The component library's global messages, for outcomes of the root's own actions.
import { message } from 'antd';
import type { Notice } from './upgradeRequests';

export function showNotice(notice: Notice): void {
  void message[notice.kind](notice.text);
}

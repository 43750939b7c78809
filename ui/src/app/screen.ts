// Which of the four screens the page shows; the first match wins.
export type Screen = 'collapsed' | 'incompatible' | 'loggedOut' | 'working';

export interface ScreenInput {
  capabilities: readonly string[];
  collapsed: boolean;
  protocolBlocked: boolean;
  authed: boolean;
}

export function chooseScreen(input: ScreenInput): Screen {
  if (input.capabilities.includes('collapse') && input.collapsed) return 'collapsed';
  if (input.protocolBlocked) return 'incompatible';
  return input.authed ? 'working' : 'loggedOut';
}

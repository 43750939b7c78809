// Checks the shell's command list against the page's copy of the host contract.
import contract from '../contract.json';
import type { FrameworkApi } from './frameworkApi';

export const hostContract = contract;

export interface HostProbe {
  checked: boolean;
  missing: string[];
  crateVersion: string;
  hostEvent: string;
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

export async function probeHost(api: FrameworkApi | undefined): Promise<HostProbe> {
  if (api === undefined) return { checked: false, missing: [], crateVersion: '', hostEvent: '' };
  const answer = (await api.invoke(hostContract.probe.command)) as Record<string, unknown> | null;
  const commands = Array.isArray(answer?.commands) ? (answer.commands as unknown[]) : [];
  return {
    checked: true,
    missing: hostContract.commands
      .map((command) => command.name)
      .filter((name) => !commands.includes(name)),
    crateVersion: textOf(answer?.crateVersion),
    hostEvent: textOf(answer?.hostEvent),
  };
}

// The framework API of a shell that honours the page's contract; rejects otherwise.
export async function loadCheckedFrameworkApi(
  load: () => Promise<FrameworkApi | undefined>,
): Promise<FrameworkApi | undefined> {
  const api = await load();
  const { missing } = await probeHost(api);
  if (missing.length > 0) throw new Error(`host contract mismatch: ${missing.join(', ')}`);
  return api;
}

// Checks the shell's command list against the page's copy of the host contract.
import contract from '../contract.json';
import type { FrameworkApi } from './frameworkApi';
import { member, wordedText, listOf } from '../../fields/readers';

export const hostContract = contract;

export interface HostProbe {
  checked: boolean;
  missing: string[];
  crateVersion: string;
  hostEvent: string;
}

export async function probeHost(api: FrameworkApi | undefined): Promise<HostProbe> {
  if (api === undefined) return { checked: false, missing: [], crateVersion: '', hostEvent: '' };
  const answer: unknown = await api.invoke(hostContract.probe.command);
  const commands = listOf(member(answer, 'commands'));
  return {
    checked: true,
    missing: hostContract.commands
      .map((command) => command.name)
      .filter((name) => !commands.includes(name)),
    crateVersion: wordedText(member(answer, 'crateVersion')),
    hostEvent: wordedText(member(answer, 'hostEvent')),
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

// Whether the upgrade status bar stands at the foot of the sidebar. On windows 480 to 559 px high
// only a running download or install earns the room.
import { barUpgradeStates, type UpgradeState } from '../upgrade/upgradeState';

export function upgradeBarShown(
  capabilities: readonly string[],
  upgrade: UpgradeState,
  windowHeight: number,
): boolean {
  if (!capabilities.includes('selfUpgrade') || !barUpgradeStates.includes(upgrade.state)) {
    return false;
  }
  const running = upgrade.state === 'downloading' || upgrade.state === 'installing';
  return running || windowHeight < 480 || windowHeight > 559;
}

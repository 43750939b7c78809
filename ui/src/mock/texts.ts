export const mockTexts = {
  upgradeCheckFailed: '检查更新失败（mock）',
  upgradeInstallFailed: '下载安装包失败（mock）',
} as const;

// Texts of the shared copy and press primitives.
export const sharedTexts = {
  copied: '已复制',
  copyFailed: '复制失败',
  copy: '复制',
} as const;

import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { pageChunks } from './build/chunks';
import { designTokensPlugin } from './build/designTokensPlugin';

const nodeModules = fileURLToPath(new URL('./node_modules', import.meta.url));
const tokensPath = fileURLToPath(new URL('./src/theme/tokens.json', import.meta.url));

export default defineConfig({
  // The document loads its scripts relative to itself: "./assets/...".
  base: './',
  plugins: [react(), designTokensPlugin(tokensPath)],
  css: {
    // "X.module.css" classes appear as "X-module__local".
    modules: { generateScopedName: '[name]__[local]' },
  },
  build: {
    // Token values stay exactly as written (a minifier would rewrite "0.45" as ".45").
    cssMinify: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        manualChunks: pageChunks(nodeModules),
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Rendering antd views is slow on a loaded two-core machine; a slow run is not a failure.
    testTimeout: 60_000,
    // Beside the other suites of a full run, a worker per core starved each other past the
    // runner's fixed one-minute wait for a worker to start.
    maxWorkers: '50%',
    css: { include: [/\.module\.css$/], modules: { classNameStrategy: 'scoped' } },
  },
});

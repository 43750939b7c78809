// The webview's own context menu never opens over the sidebar.
window.addEventListener(
  'contextmenu',
  (event) => {
    event.preventDefault();
  },
  true,
);

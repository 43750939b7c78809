// Runs in a window whose label does not match the sidebar capability.
(() => {
  const ipc = window.__HOST_IPC__;
  const report = (name, value) => ipc.invoke("e2e_report", { name, value });
  window.addEventListener("load", async () => {
    const win = await import(new URL(@WINDOW@, location.href).href);
    await win.listen("toolbar:host", () => {}).then(
      () => report("panel-listen", "allowed"),
      (error) => report("panel-listen", error),
    );
    await report("panel-host-info", JSON.stringify(await ipc.invoke("host_info")));
  });
})();

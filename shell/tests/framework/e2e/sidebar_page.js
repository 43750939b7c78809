// Runs in the sidebar window's page, after the host's IPC script, and reports what it saw through
// the test command "e2e_report". @CORE@ and @WINDOW@ are the page API modules' paths.
(() => {
  const order = (window.__e2eOrder || []).concat(typeof window.__HOST_IPC__ === "object" ? "page" : "no-ipc");
  const ipc = window.__HOST_IPC__;
  const report = (name, value) => ipc.invoke("e2e_report", { name, value });
  const until = async (test, ms) => {
    const end = Date.now() + ms;
    while (!test() && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
    return test();
  };

  const firstLoad = async () => {
    localStorage.setItem("e2e", "kept");
    await report("init-order", order);
    await report("label", ipc.label);
    const coreModule = await import(new URL(@CORE@, location.href).href);
    const core = Object.values(coreModule).find((v) => v && typeof v.invoke === "function" && v.Channel);
    const win = await import(new URL(@WINDOW@, location.href).href);

    await report("host_info", JSON.stringify(await core.invoke("host_info")));

    const channel = new core.Channel();
    const bytes = [];
    channel.onmessage = (buffer) => bytes.push(...new Uint8Array(buffer));
    const streamed = await core.invoke("e2e_stream", { onChunk: channel });
    await report("stream", { answer: streamed, bytes });

    // Each send is one message: an empty one alone, and messages of one channel in a row.
    const sendEach = async (texts) => {
      const channel = new core.Channel();
      const got = [];
      channel.onmessage = (buffer) => got.push(new TextDecoder().decode(buffer));
      const answered = core.invoke("e2e_messages", { onChunk: channel, texts });
      const answer = await Promise.race([answered, until(() => false, 5000).then(() => "no answer")]);
      return { answer, got };
    };
    await report("whole-messages", { alone: await sendEach([""]), row: await sendEach(["ab", "", "cd", ""]) });

    const long = new core.Channel();
    let hash = 0x811c9dc5;
    let length = 0;
    long.onmessage = (buffer) => {
      for (const byte of new Uint8Array(buffer)) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
      length += buffer.byteLength;
    };
    const longAnswer = await core.invoke("e2e_long_stream", { onChunk: long });
    await report("long-stream", { answer: longAnswer, length, hash });

    // After the first piece the page's thread stays busy for a while, as a page at heavy work.
    const patient = new core.Channel();
    let sampleHash = 0x811c9dc5;
    let patientLength = 0;
    let busy = false;
    patient.onmessage = (buffer) => {
      const view = new Uint8Array(buffer);
      for (let at = (4096 - (patientLength % 4096)) % 4096; at < view.length; at += 4096)
        sampleHash = Math.imul(sampleHash ^ view[at], 16777619) >>> 0;
      patientLength += view.length;
      if (!busy) {
        busy = true;
        const until = performance.now() + 2000;
        while (performance.now() < until) {}
      }
    };
    const patientAnswer = await core.invoke("e2e_patient_stream", { onChunk: patient });
    await report("busy-page", { answer: patientAnswer, length: patientLength, hash: sampleHash });

    const throwing = new core.Channel();
    let thrown = 0;
    throwing.onmessage = () => {
      thrown += 1;
      throw new Error("a faulty handler");
    };
    const answered = await core.invoke("e2e_stream", { onChunk: throwing });
    await report("throwing-handler", { answer: answered, thrown: thrown > 0 });

    const events = [];
    const unlisten = await win.listen("toolbar:host", (event) => events.push(event));
    await core.invoke("e2e_emit");
    await report("event", events);
    await unlisten();
    await core.invoke("e2e_emit");
    await report("after-unlisten", events.length);

    await core.invoke("no_such_command").then(
      () => report("not-found", null),
      (error) => report("not-found", error),
    );

    // A frame of another origin posts to the handler directly.
    // The page's own bridge may post to this window too; only the frame's report counts.
    const framed = new Promise((resolve) => {
      const take = (event) => {
        if (event.source !== frame.contentWindow) return;
        window.removeEventListener("message", take);
        resolve(event.data);
      };
      window.addEventListener("message", take);
    });
    const frame = document.createElement("iframe");
    frame.src = "data:text/html," + encodeURIComponent(`<script>
      const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hostipc;
      if (port) {
        port.postMessage(JSON.stringify({ token: "", id: 1, cmd: "e2e_probe", args: {} }));
        port.postMessage(JSON.stringify({ id: 2, cmd: "e2e_probe", args: {} }));
      }
      parent.postMessage({ ipc: typeof window.__HOST_IPC__, posted: !!port }, "*");
    <\/script>`);
    document.body.appendChild(frame);
    await report("frame", await framed);

    // A click on a link to a document made inside the page is refused, and the page keeps its
    // link: the answer it waits for still arrives, and so does the one to a later call.
    window.__e2eMarker = "still here";
    const held = core.invoke("e2e_hold");
    const away = document.createElement("a");
    away.href = "data:text/html,<p>away</p>";
    document.body.append(away);
    away.click();
    away.remove();
    // A frame does not load while the window's own load is pending: once one has loaded, the
    // webview has decided on the click.
    const frameLoads = async () => {
      const after = document.createElement("iframe");
      const loaded = new Promise((resolve) => after.addEventListener("load", () => resolve(true)));
      after.src = "data:text/html,<p>after</p>";
      document.body.append(after);
      const outcome = await Promise.race([loaded, until(() => false, 250)]);
      after.remove();
      return outcome;
    };
    while (!(await frameLoads()));
    const released = await core.invoke("e2e_release");
    await report("kept-link", {
      held: await held,
      released,
      page: `${window.__e2eMarker} ${location.href}`,
    });

    const css = document.querySelector('link[rel="stylesheet"]').getAttribute("href");
    const served = await fetch(css);
    await report("css", {
      type: served.headers.get("content-type"),
      policy: served.headers.get("content-security-policy"),
    });
    const fallback = await fetch("/orders/7");
    await report("fallback", fallback.headers.get("content-type"));

    // A message with this page's secret is taken; the same text after a reload is not.
    const port = window.webkit.messageHandlers.hostipc;
    const post = port.postMessage;
    let captured;
    port.postMessage = function (text) {
      captured = captured ?? text;
      return post.call(this, text);
    };
    await report("captured", true);
    port.postMessage = post;
    const [head, body] = captured.split("\n");
    const stale =
      JSON.stringify({ ...JSON.parse(head), id: 999999 }) + "\n" +
      JSON.stringify({ ...JSON.parse(body), cmd: "e2e_probe" });
    post.call(port, stale);

    await report("rendered", await until(() => document.getElementById("root")?.childElementCount > 0, 15000));

    core.invoke("e2e_endless", { onChunk: new core.Channel() });
    await until(() => false, 100);
    sessionStorage.setItem("e2e.stale", stale);
    location.reload();
  };

  const secondLoad = async () => {
    window.webkit.messageHandlers.hostipc.postMessage(sessionStorage.getItem("e2e.stale"));
    await report("reloaded", JSON.stringify(await ipc.invoke("host_info")));
  };

  window.addEventListener("load", () => {
    (sessionStorage.getItem("e2e.stale") === null ? firstLoad() : secondLoad()).catch((error) =>
      report("error", `${error} ${error && error.stack}`),
    );
  });
})();

// Outside the shell the page sends its "/api/" and "/ai-api/" calls to its own origin; in the
// browser suite they go on to a loopback backend instead. `answer(request)` may answer a call
// itself (return {status, json}) and leave the others to the backend (return undefined).
export async function routeBackend(page, backendOrigin, answer = () => undefined) {
  const calls = [];
  const backendPath = (url) => /^\/(ai-)?api\//.test(url.pathname);
  await page.route(backendPath, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    const query = Object.fromEntries(url.searchParams);
    calls.push({ method: request.method(), path: url.pathname, query });
    const own = answer({ method: request.method(), path: url.pathname, query: url.searchParams });
    if (own !== undefined) {
      const body = JSON.stringify(own.json);
      await route.fulfill({ status: own.status, contentType: 'application/json', body });
      return;
    }
    const response = await route.fetch({ url: `${backendOrigin}${url.pathname}${url.search}` });
    await route.fulfill({ response });
  });
  return calls;
}

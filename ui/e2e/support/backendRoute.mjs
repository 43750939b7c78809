// Outside the shell the page sends its "/api/" calls to its own origin; in the browser suite they
// go on to a loopback backend instead. `answer(request)` may answer a call itself (return
// {status, json}) and leave the others to the backend (return undefined).
export async function routeBackend(page, backendOrigin, answer = () => undefined) {
  const calls = [];
  await page.route('**/api/**', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    calls.push({ method: request.method(), path: url.pathname, query: Object.fromEntries(url.searchParams) });
    const own = answer({ method: request.method(), path: url.pathname, query: url.searchParams });
    if (own !== undefined) {
      await route.fulfill({ status: own.status, contentType: 'application/json', body: JSON.stringify(own.json) });
      return;
    }
    const response = await route.fetch({ url: `${backendOrigin}${url.pathname}${url.search}` });
    await route.fulfill({ response });
  });
  return calls;
}

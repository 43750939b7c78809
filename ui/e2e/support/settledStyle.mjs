// Computed styles and sizes read once the element's transitions have run out, so a hover or a
// class change is measured at its end state rather than half-way.
async function settled(locator) {
  await locator.evaluate((element) => Promise.all(element.getAnimations({ subtree: true }).map((animation) => animation.finished)));
}

export async function styleOf(locator, ...properties) {
  await settled(locator);
  return locator.evaluate(
    (element, names) => Object.fromEntries(names.map((name) => [name, getComputedStyle(element)[name]])),
    properties,
  );
}

export async function sizeOf(locator) {
  await settled(locator);
  const box = await locator.boundingBox();
  return [Math.round(box.width), Math.round(box.height)];
}

// What `read` measures in the page once it holds for two frames: after a viewport change, resize
// observers and the re-renders they start lay the page out again a frame or more later.
export async function settledLayout(page, read) {
  const nextFrames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  let last = JSON.stringify(await page.evaluate(read));
  for (;;) {
    await page.evaluate(nextFrames);
    const next = JSON.stringify(await page.evaluate(read));
    if (next === last) return JSON.parse(next);
    last = next;
  }
}

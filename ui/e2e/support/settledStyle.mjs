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

// The palettes as the browser computes them, and screenshots of the main screen and the sheet
// (tests/ui/artifacts/) for a person to look at.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useStack, openPage, loggedIn, waitText, artifactsDir } from './harness.mjs';

const stack = useStack();
before(() => fs.mkdirSync(artifactsDir, { recursive: true }));

function styles(page) {
  return page.evaluate(() => {
    const of = (selector) => getComputedStyle(document.querySelector(selector));
    return {
      page: of('body').backgroundColor,
      text: of('body').color,
      card: of('#hero').backgroundColor,
      toggle: of('#toggle').backgroundColor,
      icon: of('#toggle').color,
      ring: of('#toggle .ring').borderTopColor,
      pill: of('.status').backgroundColor,
      pillText: of('.status').color,
      scheme: of(':root').colorScheme,
    };
  });
}

const palettes = [
  {
    scheme: 'light',
    off: { page: 'rgb(244, 247, 245)', text: 'rgb(14, 26, 21)', card: 'rgb(255, 255, 255)', toggle: 'rgb(244, 247, 245)',
      icon: 'rgb(154, 167, 161)', ring: 'rgb(219, 227, 223)', pill: 'rgb(244, 247, 245)', pillText: 'rgb(91, 106, 99)' },
    on: { toggle: 'rgb(31, 157, 107)', icon: 'rgb(255, 255, 255)', pill: 'rgb(220, 243, 232)', pillText: 'rgb(13, 107, 71)' },
    failed: { icon: 'rgb(194, 65, 45)', pill: 'rgb(251, 233, 229)' },
  },
  {
    scheme: 'dark',
    off: { page: 'rgb(12, 19, 17)', text: 'rgb(231, 239, 235)', card: 'rgb(21, 31, 27)', toggle: 'rgb(12, 19, 17)',
      icon: 'rgb(93, 107, 101)', ring: 'rgb(38, 51, 46)', scheme: 'dark' },
    on: { toggle: 'rgb(54, 196, 138)', icon: 'rgb(6, 18, 13)', pill: 'rgb(18, 50, 38)', pillText: 'rgb(127, 224, 180)' },
    failed: { icon: 'rgb(240, 138, 117)', pill: 'rgb(58, 31, 25)' },
  },
];

for (const palette of palettes) {
  test(`the ${palette.scheme} palette in the off, on and failed states`, async () => {
    const page = await openPage(stack, { colorScheme: palette.scheme });
    await page.evaluate(() => { document.querySelector('#main').hidden = false; });
    for (const state of ['off', 'on', 'failed']) {
      await page.evaluate((s) => {
        document.querySelector('#toggle').style.transition = 'none';
        document.querySelector('#toggle .ring').style.transition = 'none';
        drawState(s, '#1 Frankfurt');
      }, state);
      const drawn = await styles(page);
      for (const [name, value] of Object.entries(palette[state])) assert.equal(drawn[name], value, `${state} ${name}`);
    }
    await page.context().close();
  });
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`), animations: 'disabled' });
}

for (const scheme of ['light', 'dark']) {
  test(`screenshots of the main screen and the sheet, ${scheme}`, async () => {
    const page = await loggedIn(stack, { colorScheme: scheme });
    await waitText(page, '#action-hint', 'Click to connect');
    await shot(page, `main-${scheme}-off`);
    await page.click('#toggle');
    await page.locator('#notice').waitFor({ state: 'visible' });
    await shot(page, `main-${scheme}-on`);
    await page.click('#picker-btn');
    await page.locator('#sheet').waitFor({ state: 'visible' });
    await shot(page, `sheet-${scheme}`);
    await page.keyboard.press('Escape');
    await page.evaluate(() => { drawState('switching', '#2 Amsterdam'); showError('Could not switch to #2: db down You are still on #1.'); });
    await shot(page, `main-${scheme}-busy-error`);
    await page.evaluate(() => drawState('on', '#1 Frankfurt : Main'));
    await page.click('#logout');
    await page.locator('#login').waitFor({ state: 'visible' });
    await shot(page, `login-${scheme}`);
    await page.context().close();
  });
}

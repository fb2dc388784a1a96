// The server sheet: groups, search, and picking while disconnected.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, loggedIn, calls, plan, text, visible, until, waitText, DEMO } from './harness.mjs';
import { SERVERS, sheetLines, pick } from './servers.mjs';

const stack = useStack({ users: [DEMO], servers: SERVERS });

test('the sheet lists the groups in order and searches city, label and country', async () => {
  const page = await loggedIn(stack);
  await page.click('#picker-btn');
  assert.equal(await visible(page, '#sheet'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sheet-search');
  assert.equal(await text(page, '#sheet-count'), '6 servers');
  assert.deepEqual(await sheetLines(page), [
    '[Default]', '#1 Frankfurt : Main ✓', '#6 Madrid',
    '[My proxies]', '#2 Amsterdam', '#3 Paris',
    '[Given to you]', '#4 Given',
    '[Public]', '#3 Paris', 'Tokyo public',
  ]);
  const searches = [
    ['  PARIS ', ['[My proxies]', '#3 Paris', '[Public]', '#3 Paris']],
    ['jp', ['[Public]', 'Tokyo public']],
    ['tokyo', ['[Public]', 'Tokyo public']],
    ['undefined', ['No server matches “undefined”.']],
    [' NoWhere ', ['No server matches “nowhere”.']],
    ['', null],
  ];
  for (const [query, expected] of searches) {
    await page.fill('#sheet-search', query);
    if (expected) assert.deepEqual(await sheetLines(page), expected, query);
    else assert.equal((await sheetLines(page)).length, 11);
    assert.equal(await text(page, '#sheet-count'), '6 servers');
  }
  assert.equal(await text(page, '#picker-list .opt[data-id="e"] .place'), 'JP');
  assert.equal(await text(page, '#picker-list .opt[data-id="a"] .place'), 'Frankfurt ★');
  assert.equal(await page.getAttribute('#picker-list .opt[data-id="a"] .star', 'title'), 'Your default');

  await page.fill('#sheet-search', 'tok');
  await page.keyboard.press('Escape');
  assert.equal(await visible(page, '#sheet'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'picker-btn');
  await page.click('#picker-btn');
  assert.equal(await page.inputValue('#sheet-search'), '', 'opened afresh');
  await page.click('#sheet-close');
  assert.equal(await visible(page, '#sheet'), false);
  await page.context().close();
});

test('picking while disconnected stores the choice and connects nothing', async () => {
  const page = await loggedIn(stack);
  await pick(page, 'b');
  assert.equal(await visible(page, '#sheet'), false);
  await waitText(page, '#notice', '#2 selected. Click the button to connect.');
  assert.equal(await text(page, '#picker-current .sub'), '#2 Amsterdam');
  assert.equal(await page.evaluate(() => localStorage.getItem('selectedProxyId')), '"b"');
  assert.deepEqual(await calls(page, 'connect'), []);
  await page.click('#picker-btn');
  assert.deepEqual((await sheetLines(page)).filter((l) => l.endsWith('✓')), ['#2 Amsterdam ✓']);
  await page.context().close();
});

test('picking the current server, or one no longer listed, only closes the sheet', async () => {
  const page = await loggedIn(stack);
  const before = (await calls(page)).length;
  await pick(page, 'a');
  await page.click('#picker-btn');
  await page.evaluate(() => { servers = servers.filter((s) => s.id !== 'b'); });
  await page.click('#picker-list .opt[data-id="b"]');
  assert.equal(await visible(page, '#sheet'), false);
  assert.equal((await calls(page)).length, before, 'not even is_connected');
  assert.equal(await page.evaluate(() => currentId), null);
  await page.context().close();
});

test('a pick whose is_connected fails keeps the choice and ends there', async () => {
  const page = await loggedIn(stack);
  await plan(page, 'is_connected', { error: 'bridge gone' });
  await pick(page, 'c');
  await until(async () => (await page.evaluate(() => localStorage.getItem('selectedProxyId'))) === '"c"');
  assert.equal(await visible(page, '#notice'), false);
  assert.equal(await text(page, '#status-text'), 'Not connected');
  await page.context().close();
});

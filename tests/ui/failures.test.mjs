// After a failure the page draws what is true.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, loggedIn, calls, plan, visible, waitText, until, DEMO } from './harness.mjs';
import { SERVERS } from './servers.mjs';

const stack = useStack({ users: [DEMO], servers: SERVERS });

const CONNECTED_NOTICE = 'Connected to #1 in Frankfurt. Your IP is now 203.0.113.7.';

function drawn(page) {
  return page.evaluate(() => ({
    hero: document.querySelector('#hero').className,
    status: document.querySelector('#status-text').textContent,
    hint: document.querySelector('#action-hint').textContent,
    pressed: document.querySelector('#toggle').getAttribute('aria-pressed'),
  }));
}

test('a disconnect whose switch-off fails after the relay stopped draws off, and the next click connects', async () => {
  const page = await loggedIn(stack, { bridge: { connected: true } });
  await waitText(page, '#status-text', 'Connected · #1');
  const fullDisk = 'open settings: No space left on device (os error 28)';
  await plan(page, 'disconnect', { error: fullDisk, connected: false });
  const ipChecks = (await stack.ipLog()).length;

  await page.click('#toggle');
  await waitText(page, '#error', `Could not disconnect: ${fullDisk}`);
  assert.deepEqual(await drawn(page), { hero: 'hero', status: 'Not connected', hint: 'Click to connect', pressed: 'false' });
  assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: false, label: '' });
  await until(async () => (await stack.ipLog()).length > ipChecks);

  const before = (await calls(page)).length;
  await page.click('#toggle');
  await waitText(page, '#notice', CONNECTED_NOTICE);
  const commands = (await calls(page)).slice(before).map((c) => c.command).filter((c) => c !== 'set_status');
  assert.deepEqual(commands, ['is_connected', 'connect']);
  assert.equal(await visible(page, '#error'), false);
  await page.context().close();
});

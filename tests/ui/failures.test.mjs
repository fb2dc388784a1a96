// After a failure the page draws what is true, and keeps a login that is still good.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, openPage, loggedIn, keptLogin, calls, plan, visible, waitText, until, DEMO } from './harness.mjs';
import { SERVERS } from './servers.mjs';

// A named user, so that the badge shows when the profile has come live.
const stack = useStack({ users: [{ ...DEMO, name: 'Demo User' }], servers: SERVERS });

const CONNECTED_NOTICE = 'Connected to #1 in Frankfurt. Your IP is now 203.0.113.7.';
const EXPIRED = 'Your login expired. Please log in again.';

function drawn(page) {
  return page.evaluate(() => ({
    hero: document.querySelector('#hero').className,
    status: document.querySelector('#status-text').textContent,
    hint: document.querySelector('#action-hint').textContent,
    pressed: document.querySelector('#toggle').getAttribute('aria-pressed'),
  }));
}

const refreshes = async () => (await stack.backendLog()).filter((r) => r.route === 'refresh');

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

// A start whose token refresh fails, then the next start with the backend answering again.
const refreshFailures = [
  { name: 'no answer', rule: { drop: true }, kept: true, error: 'Failed to fetch' },
  { name: '503', rule: { status: 503, raw: 'Service Unavailable' }, kept: true, error: 'Login failed (503).' },
  { name: '400', rule: { status: 400, body: { msg: 'Invalid Refresh Token: Already Used' } }, kept: false },
  { name: '401', rule: { status: 401, body: { msg: 'Token revoked' } }, kept: false },
];

for (const c of refreshFailures) {
  test(`a refresh that fails with ${c.name} ${c.kept ? 'keeps the login for the next start' : 'forgets the login'}`, async () => {
    const kept = await keptLogin(stack);
    // The browser retries a request whose reused connection closed, so the rule stays until cleared.
    await stack.backend({ rules: { refresh: c.rule } });
    const page = await openPage(stack, kept);
    if (c.kept) {
      await waitText(page, '#error', c.error);
      assert.equal(await visible(page, '#main'), true);
    } else {
      await waitText(page, '#login-error', EXPIRED);
      assert.equal(await visible(page, '#login'), true);
    }
    const token = await page.evaluate(() => window.__bridge.refreshToken);
    assert.equal(token, c.kept ? kept.bridge.refreshToken : null);
    assert.equal((await calls(page, 'delete_refresh_token')).length, c.kept ? 0 : 1);
    await page.context().close();

    await stack.backend({ rules: { refresh: null } });
    const next = await openPage(stack, { ...kept, bridge: { refreshToken: token } });
    if (!c.kept) {
      await waitText(next, '#login-error', 'Please log in.');
    } else {
      await next.locator('#who').waitFor({ state: 'visible' });
      assert.equal(await visible(next, '#error'), false);
      const answered = (await refreshes()).filter((r) => r.status === 200);
      assert.deepEqual(answered.map((r) => r.body.refresh_token), [token]);
    }
    await next.context().close();
  });
}

test('after a start offline, a connect once online refreshes with the kept token', async () => {
  const kept = await keptLogin(stack);
  await stack.backend({ rules: { refresh: { drop: true } } });
  const page = await openPage(stack, kept);
  await waitText(page, '#error', 'Failed to fetch');

  await stack.backend({ rules: { refresh: null } });
  await page.click('#toggle');
  await waitText(page, '#notice', CONNECTED_NOTICE);
  const answered = (await refreshes()).filter((r) => r.status === 200);
  assert.deepEqual(answered.map((r) => r.body.refresh_token), [kept.bridge.refreshToken]);
  assert.equal(await page.evaluate(() => window.__bridge.refreshToken), (await calls(page, 'keep_refresh_token'))[0].token);
  await page.context().close();
});

// The backend client: token renewal, database function errors and activity events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, loggedIn, calls, visible, until } from './harness.mjs';

const stack = useStack();

const byRoute = async (route) => (await stack.backendLog()).filter((r) => r.route === route);

function rpcOutcome(page, name, args) {
  return page.evaluate(([n, a]) => rpc(n, a).then((v) => ({ ok: v }), (e) => ({ error: e.message })), [name, args]);
}

test('the access token is renewed when 60,000 ms or less are left, not before', async () => {
  const page = await loggedIn(stack, { beforeLoad: (p) => p.clock.install() });
  const expiry = await page.evaluate(() => accessExp);
  await page.clock.pauseAt(expiry - 60001);
  const refreshesBefore = (await byRoute('refresh')).length;

  assert.ok((await rpcOutcome(page, 'my_profile')).ok);
  assert.equal((await byRoute('refresh')).length, refreshesBefore, '60,001 ms left: reused');

  await page.clock.fastForward(1);
  assert.ok((await rpcOutcome(page, 'my_profile')).ok);
  assert.equal((await byRoute('refresh')).length, refreshesBefore + 1, 'exactly 60,000 ms left: renewed');
  const renewed = await page.evaluate(() => [accessToken, accessExp]);
  assert.equal(renewed[1], expiry - 60000 + 3600 * 1000);
  assert.equal((await byRoute('my_profile')).at(-1).token, renewed[0]);
  await page.context().close();
});

test('two calls with a stale token share one refresh and both use its token', async () => {
  const page = await loggedIn(stack);
  await stack.backend({ rules: { refresh: { delay: 300, times: 1 } } });
  const before = (await byRoute('refresh')).length;
  const results = await page.evaluate(async () => {
    accessExp = 0;
    return Promise.all([rpc('my_profile'), rpc('list_my_servers')]).then((r) => r.map((x) => x.length));
  });
  assert.deepEqual(results, [1, 3]);
  assert.equal((await byRoute('refresh')).length, before + 1);
  const token = await page.evaluate(() => accessToken);
  assert.equal((await byRoute('my_profile')).at(-1).token, token);
  assert.equal((await byRoute('list_my_servers')).at(-1).token, token);
  assert.equal((await calls(page, 'keep_refresh_token')).length, 2, 'the login and the refresh');
  assert.equal(await page.evaluate(() => refreshing), null);
  await page.context().close();
});

test('a refused refresh deletes the kept token; later calls ask for a login', async () => {
  const page = await loggedIn(stack);
  await stack.backend({ revokeRefreshTokens: true });
  await page.evaluate(() => { accessExp = 0; });
  assert.deepEqual(await rpcOutcome(page, 'my_profile'), { error: 'Your login expired. Please log in again.' });
  assert.equal((await calls(page, 'delete_refresh_token')).length, 1);
  assert.deepEqual(await rpcOutcome(page, 'my_profile'), { error: 'Please log in.' });
  assert.equal((await calls(page, 'delete_refresh_token')).length, 1, 'nothing more to delete');
  await page.context().close();
});

const rpcFailures = [
  { name: 'insufficient privilege', rule: { status: 403, body: { code: '42501', message: 'permission denied' } }, expected: 'Your account is turned off. Ask your admin.' },
  { name: 'a message', rule: { status: 400, body: { code: '22023', message: 'bad argument' } }, expected: 'bad argument' },
  { name: 'an empty message', rule: { status: 500, body: { code: 'XX000', message: '' } }, expected: 'Server error (500). Try again in a minute.' },
  { name: '503 without JSON', rule: { status: 503, raw: 'Service Unavailable' }, expected: 'Server error (503). Try again in a minute.' },
  { name: 'no answer at all', rule: { drop: true }, expected: 'Failed to fetch' },
];

test('database function failures carry the texts the user sees', async () => {
  const page = await loggedIn(stack);
  for (const c of rpcFailures) {
    // The browser retries a request whose reused connection closed, so a rule stays until cleared.
    await stack.backend({ rules: { list_my_servers: c.rule } });
    assert.deepEqual(await rpcOutcome(page, 'list_my_servers'), { error: c.expected }, c.name);
    await stack.backend({ rules: { list_my_servers: null } });
  }
  await stack.backend({ expireAccessTokens: true });
  assert.deepEqual(await rpcOutcome(page, 'list_my_servers'), { error: 'JWT expired' }, 'the backend\'s own message');
  await page.context().close();
});

test('activity events send null for empty ids and details, and their failures change nothing', async () => {
  const page = await loggedIn(stack);
  await page.evaluate(() => { logActivity('switch', '', ''); logActivity('connect', 'srv-ams', '#2 Amsterdam 127.0.0.1'); });
  await until(async () => (await byRoute('log_activity')).length === 3);   // with the login's
  await stack.backend({ rules: { log_activity: { status: 500, body: { message: 'log full' } } } });
  await page.evaluate(() => logActivity('disconnect'));
  await until(async () => (await byRoute('log_activity')).length === 4);
  const events = (await byRoute('log_activity')).map((r) => [r.body, r.status]);
  assert.deepEqual(events.slice(-3), [
    [{ p_event: 'switch', p_proxy_id: null, p_detail: null }, 204],
    [{ p_event: 'connect', p_proxy_id: 'srv-ams', p_detail: '#2 Amsterdam 127.0.0.1' }, 204],
    [{ p_event: 'disconnect', p_proxy_id: null, p_detail: null }, 500],
  ]);
  assert.equal(await visible(page, '#error'), false);
  assert.equal(await visible(page, '#notice'), false);
  await page.context().close();
});

test('every backend request carries the key, and the preflight passes from another origin', async () => {
  const page = await loggedIn(stack);
  const log = await stack.backendLog();
  assert.ok(log.length >= 4);
  for (const r of log) {
    assert.equal(r.apikey, 'brivane-demo-key', r.route);
    assert.equal(r.origin, stack.uiUrl, r.route);
  }
  await page.context().close();
});

// Start, login, kept login and log-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, openPage, loggedIn, logIn, calls, text, visible, waitText, DEMO, until } from './harness.mjs';

const stack = useStack();

async function pageStorage(page) {
  return page.evaluate(() => ({
    local: JSON.stringify({ ...localStorage }),
    session: JSON.stringify({ ...sessionStorage }),
    cookies: document.cookie,
  }));
}

test('first start without a kept login shows the login screen with "Please log in."', async () => {
  const page = await openPage(stack);
  await waitText(page, '#login-error', 'Please log in.');
  assert.equal(await visible(page, '#login'), true);
  assert.equal(await visible(page, '#main'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'email');
  assert.deepEqual(await stack.backendLog(), [], 'no request without a token');
  await page.context().close();
});

test('a login keeps its refresh token through the program only, never in page storage', async () => {
  const page = await loggedIn(stack);
  assert.equal(await visible(page, '#main'), true);
  assert.equal(await text(page, '#who'), 'D');
  assert.equal(await page.getAttribute('#who', 'title'), 'Demo User');
  assert.equal(await page.inputValue('#password'), '');

  const log = await stack.backendLog();
  const grant = log.find((r) => r.route === 'password');
  assert.deepEqual(grant.body, { email: DEMO.email, password: '(hidden)' });
  assert.equal(grant.apikey, 'brivane-demo-key');
  const kept = await calls(page, 'keep_refresh_token');
  assert.equal(kept.length, 1);
  assert.match(kept[0].token, /^rt-/);
  assert.deepEqual(log.filter((r) => r.route === 'log_activity').map((r) => r.body),
    [{ p_event: 'login', p_proxy_id: null, p_detail: null }]);

  const stored = await pageStorage(page);
  const accessToken = await page.evaluate(() => accessToken);
  for (const where of Object.values(stored)) {
    assert.ok(!where.includes(kept[0].token), 'refresh token in page storage');
    assert.ok(!where.includes(accessToken), 'access token in page storage');
  }
  assert.deepEqual(Object.keys(JSON.parse(stored.local)), ['servers']);
  await page.context().close();
});

test('the e-mail address is trimmed and the password sent as typed', async () => {
  const page = await openPage(stack);
  await page.locator('#login-error').waitFor({ state: 'visible' });
  await logIn(page, `  ${DEMO.email} `, ` ${DEMO.password}`);
  await waitText(page, '#login-error', 'Wrong email or password.');
  const grant = (await stack.backendLog()).find((r) => r.route === 'password');
  assert.equal(grant.body.email, DEMO.email);
  await page.context().close();
});

const loginFailures = [
  { name: 'wrong password', password: 'nope', expected: 'Wrong email or password.' },
  { name: '400 with INVALID in capitals', rule: { status: 400, body: { error_description: 'INVALID GRANT' } }, expected: 'Wrong email or password.' },
  { name: '400 with another description', rule: { status: 400, body: { error_description: 'Email not confirmed' } }, expected: 'Email not confirmed' },
  { name: '429 with msg only', rule: { status: 429, body: { msg: 'Too many requests' } }, expected: 'Too many requests' },
  { name: '500 with message only', rule: { status: 500, body: { message: 'Database down' } }, expected: 'Database down' },
  { name: '503 without JSON', rule: { status: 503, raw: '<html>busy</html>' }, expected: 'Login failed (503).' },
  { name: 'no answer at all', rule: { drop: true }, expected: 'Failed to fetch' },
  { name: 'no profile', data: 'noProfile', expected: 'This login is not linked to Brivane. Ask your admin.' },
];

for (const c of loginFailures) {
  test(`login failure: ${c.name}`, async () => {
    if (c.rule) await stack.backend({ rules: { password: c.rule } });
    if (c.data) {
      await stack.backend({ data: { users: [{ ...DEMO, name: 'X', profile: false }], servers: [] } });
    }
    const page = await openPage(stack);
    await page.locator('#login-error').waitFor({ state: 'visible' });
    await logIn(page, DEMO.email, c.password ?? DEMO.password);
    await waitText(page, '#login-error', c.expected);
    assert.equal(await visible(page, '#main'), false);
    assert.equal(await page.isEnabled('#login-btn'), true);
    if (c.data) assert.equal((await calls(page, 'delete_refresh_token')).length, 1);
    await page.context().close();
  });
}

test('a kept login draws at once from the cache, then goes live', async () => {
  const first = await loggedIn(stack);
  const token = (await calls(first, 'keep_refresh_token'))[0].token;
  const cached = await first.evaluate(() => localStorage.getItem('servers'));
  await first.context().close();

  await stack.backend({ rules: { my_profile: { delay: 1500, times: 1 } } });
  const page = await openPage(stack, { bridge: { refreshToken: token }, storage: { servers: JSON.parse(cached) } });
  await page.locator('#main').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#picker-current .place'), 'Frankfurt ★', 'drawn from the cache');
  assert.equal(await text(page, '#action-hint'), 'Click to connect');
  await page.locator('#who').waitFor({ state: 'visible' });
  const kept = await calls(page, 'keep_refresh_token');
  assert.equal(kept.length, 1, 'the refresh brings a new refresh token');
  assert.notEqual(kept[0].token, token);
  await page.context().close();
});

test('a kept login that the backend refuses ends on the login screen', async () => {
  const page = await openPage(stack, { bridge: { refreshToken: 'rt-old' } });
  await waitText(page, '#login-error', 'Your login expired. Please log in again.');
  assert.equal(await visible(page, '#login'), true);
  assert.equal((await calls(page, 'delete_refresh_token')).length, 1);
  assert.equal(await page.evaluate(() => window.__bridge.refreshToken), null);
  await page.context().close();
});

test('a profile failure with the refresh token still kept shows on the main screen', async () => {
  const first = await loggedIn(stack);
  const token = (await calls(first, 'keep_refresh_token'))[0].token;
  await first.context().close();
  await stack.backend({ rules: { my_profile: { status: 500, body: { message: 'Database down' } } } });
  const page = await openPage(stack, { bridge: { refreshToken: token } });
  await waitText(page, '#error', 'Database down');
  assert.equal(await visible(page, '#main'), true);
  await page.context().close();
});

test('an inactive account is told so and the toggle stays usable', async () => {
  await stack.backend({ data: { users: [{ ...DEMO, name: 'Ina', is_active: false }], servers: [] } });
  const page = await loggedIn(stack);
  await waitText(page, '#error', 'Your account is turned off. Ask your admin.');
  assert.equal(await page.isEnabled('#toggle'), true);
  await page.click('#toggle');
  await waitText(page, '#status-text', "Couldn't connect");
  assert.equal(await text(page, '#error'), 'Your account is turned off. Ask your admin.');
  await page.context().close();
});

test('log-out while connected disconnects, forgets the login and checks the IP again', async () => {
  const page = await loggedIn(stack);
  await page.click('#toggle');
  await waitText(page, '#status-text', 'Connected · #1');
  const accessToken = await page.evaluate(() => accessToken);
  const ipChecks = (await stack.ipLog()).length;

  await page.click('#logout');
  await page.locator('#login').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#status-text'), 'Not connected');
  assert.equal(await visible(page, '#who'), false);
  await page.waitForFunction(() => document.querySelector('#ip').textContent !== 'Checking…');
  assert.ok((await stack.ipLog()).length > ipChecks, 'a fresh IP check');
  assert.deepEqual(await page.evaluate(() => ({ ...localStorage })), {});
  const commands = (await calls(page)).map((c) => c.command);
  const tail = commands.slice(commands.lastIndexOf('disconnect'));
  assert.deepEqual(tail, ['disconnect', 'delete_refresh_token', 'set_status']);
  assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: false, label: '' });
  await until(async () => (await stack.backendLog()).some((r) => r.route === 'logout' && r.token === accessToken));
  assert.equal(await page.evaluate(() => accessToken), null);
  await page.context().close();
});

test('the dashboard button opens the site through the URL opener', async () => {
  const page = await loggedIn(stack);
  await page.click('#open-dashboard');
  assert.deepEqual(await calls(page, 'plugin:opener|open_url'), [{ url: 'http://127.0.0.1:9/site/app/', with: null }]);
  await page.context().close();
});

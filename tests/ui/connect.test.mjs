// Connecting, switching, disconnecting and the IP check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, loggedIn, calls, plan, release, text, visible, waitText, until, DEMO } from './harness.mjs';
import { SERVERS, pick } from './servers.mjs';

const stack = useStack({ users: [DEMO], servers: SERVERS });

const events = async () => (await stack.backendLog()).filter((r) => r.route === 'log_activity').map((r) => r.body);

test('connect: busy while the command runs, then connected with the IP shown', async () => {
  const page = await loggedIn(stack);
  await plan(page, 'connect', { hold: true });
  const statusCalls = (await calls(page, 'set_status')).length;
  await page.click('#toggle');
  await waitText(page, '#status-text', 'Connecting to #1…');
  assert.equal(await page.isDisabled('#toggle'), true);
  assert.equal(await page.isDisabled('#picker-btn'), true);
  assert.equal(await page.isEnabled('#open-dashboard'), true);
  assert.equal((await calls(page, 'set_status')).length, statusCalls, 'busy states report nothing');

  await release(page, 'connect');
  await waitText(page, '#notice', 'Connected to #1 in Frankfurt. Your IP is now 203.0.113.7.');
  assert.equal(await text(page, '#status-text'), 'Connected · #1');
  assert.equal(await text(page, '#action-hint'), 'Click to disconnect');
  assert.equal(await text(page, '#ip'), '203.0.113.7');
  assert.equal(await text(page, '#location'), 'Frankfurt, DE');
  assert.equal(await page.getAttribute('#location img', 'class'), 'flag sm');
  assert.deepEqual(await calls(page, 'connect'), [{
    host: '127.0.0.1', port: 3101, username: 'user-a', password: 'pw-a',
    bypassHost: new URL(stack.backendUrl).host,
  }]);
  assert.deepEqual((await calls(page, 'set_status')).slice(statusCalls),
    [{ connected: true, label: '#1 Frankfurt : Main' }, { connected: true, label: '#1 Frankfurt : Main' }]);
  const proxyAsk = (await stack.backendLog()).find((r) => r.route === 'get_my_proxy');
  assert.deepEqual(proxyAsk.body, { p_proxy_id: 'a' });
  await until(async () => (await events()).some((e) => e.p_event === 'connect'));
  assert.deepEqual((await events()).find((e) => e.p_event === 'connect'),
    { p_event: 'connect', p_proxy_id: 'a', p_detail: '#1 Frankfurt : Main 127.0.0.1' });
  await page.context().close();
});

const failedConnects = [
  { name: 'no proxy row', rule: { status: 200, body: [] }, expected: 'No server for you yet, or your account is off. Ask your admin.' },
  { name: 'account off', rule: { status: 403, body: { code: '42501', message: 'permission denied' } }, expected: 'Your account is turned off. Ask your admin.' },
  { name: 'the command fails', connect: { error: 'Could not open a local port: Address already in use (os error 98)' }, expected: 'Could not open a local port: Address already in use (os error 98)' },
];

for (const c of failedConnects) {
  test(`a failed connect switches the proxy off and shows why: ${c.name}`, async () => {
    if (c.rule) await stack.backend({ rules: { get_my_proxy: c.rule } });
    const page = await loggedIn(stack);
    if (c.connect) await plan(page, 'connect', c.connect);
    await page.click('#toggle');
    await waitText(page, '#status-text', "Couldn't connect");
    assert.equal(await text(page, '#action-hint'), 'Click to try again');
    assert.equal(await text(page, '#error'), c.expected);
    const commands = (await calls(page)).map((x) => x.command);
    assert.deepEqual(commands.slice(commands.lastIndexOf('is_connected') + 1),
      [...(c.connect ? ['connect'] : []), 'disconnect', 'set_status']);
    assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: false, label: '' });
    assert.equal(await page.isEnabled('#toggle'), true);
    await page.context().close();
  });
}

const ipChecks = [
  { name: 'both lookups answer nothing', geo: { drop: true }, echo: { status: 500, raw: 'oops' },
    status: '#1 · no internet', ip: '—', location: '—',
    error: 'Connected to #1, but no website loads through it. Pick another server, or tell your admin.' },
  { name: 'the echo answers without ip', geo: { status: 502, raw: '' }, echo: { answer: { address: '1.2.3.4' } },
    status: '#1 · no internet', ip: '—', location: '—',
    error: 'Connected to #1, but no website loads through it. Pick another server, or tell your admin.' },
  { name: 'only the echo answers', geo: { answer: { ip: '' } }, echo: { answer: { ip: '198.51.100.9' } },
    status: 'Connected · #1', ip: '198.51.100.9', location: '—', notice: 'Connected to #1. Your IP is now 198.51.100.9.' },
  { name: 'a city without a country', geo: { answer: { ip: '198.51.100.2', city: 'Nowhere' } },
    status: 'Connected · #1', ip: '198.51.100.2', location: 'Nowhere', flagAlt: '',
    notice: 'Connected to #1 in Nowhere. Your IP is now 198.51.100.2.' },
];

for (const c of ipChecks) {
  test(`the IP check after a connect: ${c.name}`, async () => {
    await stack.ip({ geo: c.geo ?? null, echo: c.echo ?? null });
    const page = await loggedIn(stack);
    await page.click('#toggle');
    await page.waitForFunction(() => !document.querySelector('#hero').classList.contains('busy') &&
      document.querySelector('#ip').textContent !== 'Checking…' && document.querySelector('#ip').textContent !== '—' ||
      document.querySelector('#hero').classList.contains('warn'));
    assert.equal(await text(page, '#status-text'), c.status);
    assert.equal(await text(page, '#ip'), c.ip);
    assert.equal(await text(page, '#location'), c.location);
    if ('flagAlt' in c) assert.equal(await page.getAttribute('#location img', 'alt'), c.flagAlt);
    if (c.error) {
      assert.equal(await text(page, '#error'), c.error);
      assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: true, label: '#1 Frankfurt : Main' });
    }
    if (c.notice) assert.equal(await text(page, '#notice'), c.notice);
    await page.context().close();
  });
}

const failedSwitches = [
  { name: 'before the command (backend error): the old proxy still runs',
    rule: { status: 500, body: { message: 'db down' } }, connect: [],
    message: 'Could not switch to #2: db down You are still on #1.', connects: [] },
  { name: 'inside the command: the previous server is connected again',
    connect: [{ error: 'open settings: Access denied. (os error 5)', connected: false }],
    message: 'Could not switch to #2: open settings: Access denied. (os error 5) You are still on #1.', connects: [3102, 3101] },
];

for (const c of failedSwitches) {
  test(`a switch that fails ${c.name}`, async () => {
    if (c.rule) await stack.backend({ rules: { get_my_proxy: c.rule } });
    const page = await loggedIn(stack, { bridge: { connected: true } });
    await waitText(page, '#status-text', 'Connected · #1');
    for (const step of c.connect) await plan(page, 'connect', step);
    await pick(page, 'b');
    await waitText(page, '#error', c.message);
    assert.equal(await text(page, '#status-text'), 'Connected · #1');
    assert.equal(await text(page, '#picker-current .sub'), '#1 Frankfurt : Main');
    assert.equal(await page.evaluate(() => localStorage.getItem('selectedProxyId')), '"a"');
    assert.deepEqual((await calls(page, 'connect')).map((a) => a.port), c.connects);
    assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: true, label: '#1 Frankfurt : Main' });
    assert.equal(await page.evaluate(() => window.__bridge.connected), true);
    await page.context().close();
  });
}

test('a switch whose way back fails too ends as a failed connect', async () => {
  const page = await loggedIn(stack, { bridge: { connected: true } });
  await waitText(page, '#status-text', 'Connected · #1');
  await plan(page, 'connect', { error: 'first failure', connected: false }, { error: 'second failure' });
  await pick(page, 'b');
  await waitText(page, '#status-text', "Couldn't connect");
  assert.equal(await text(page, '#error'), 'second failure');
  assert.deepEqual((await calls(page)).slice(-2).map((x) => x.command), ['disconnect', 'set_status']);
  await page.context().close();
});

test('a switch connects the picked server and logs connect and switch', async () => {
  const page = await loggedIn(stack, { bridge: { connected: true } });
  await waitText(page, '#status-text', 'Connected · #1');
  await plan(page, 'connect', { hold: true });
  await pick(page, 'c');
  await waitText(page, '#status-text', 'Switching to #3…');
  assert.equal(await page.getAttribute('#hero', 'class'), 'hero on busy');
  await release(page, 'connect');
  await waitText(page, '#notice', 'Connected to #3 in Frankfurt. Your IP is now 203.0.113.7.');
  assert.equal(await text(page, '#status-text'), 'Connected · #3');
  assert.deepEqual((await calls(page, 'connect')).map((a) => a.port), [3103]);
  await until(async () => (await events()).filter((e) => e.p_event !== 'login').length === 2);
  const logged = (await events()).filter((e) => e.p_event !== 'login');
  assert.deepEqual(new Set(logged.map((e) => JSON.stringify(e))), new Set([
    JSON.stringify({ p_event: 'connect', p_proxy_id: 'c', p_detail: '#3 Paris 127.0.0.1' }),
    JSON.stringify({ p_event: 'switch', p_proxy_id: 'c', p_detail: '#3 Paris' }),
  ]));
  await page.context().close();
});

test('disconnect: back to normal internet, or told why not', async () => {
  const page = await loggedIn(stack, { bridge: { connected: true } });
  await waitText(page, '#status-text', 'Connected · #1');
  await plan(page, 'disconnect', { error: 'open settings: Access denied. (os error 5)' });
  await page.click('#toggle');
  await waitText(page, '#error', 'Could not disconnect: open settings: Access denied. (os error 5)');
  assert.equal(await text(page, '#status-text'), 'Connected · #1');

  const ipBefore = (await stack.ipLog()).length;
  await page.click('#toggle');
  await waitText(page, '#notice', 'Disconnected. You are back on your normal internet.');
  assert.equal(await visible(page, '#error'), false);
  assert.equal(await text(page, '#status-text'), 'Not connected');
  assert.equal(await text(page, '#action-hint'), 'Click to connect');
  assert.deepEqual((await calls(page, 'set_status')).at(-1), { connected: false, label: '' });
  await until(async () => (await events()).some((e) => e.p_event === 'disconnect'));
  assert.deepEqual((await events()).find((e) => e.p_event === 'disconnect'),
    { p_event: 'disconnect', p_proxy_id: 'a', p_detail: null });
  await until(async () => (await stack.ipLog()).length > ipBefore);
  await page.context().close();
});

test('the notice hides after 5,000 ms and keeps its text', async () => {
  const page = await loggedIn(stack, { beforeLoad: (p) => p.clock.install() });
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await pick(page, 'b');
  await waitText(page, '#notice', '#2 selected. Click the button to connect.');
  await page.clock.runFor(4999);
  assert.equal(await visible(page, '#notice'), true);
  await page.clock.runFor(1);
  assert.equal(await visible(page, '#notice'), false);
  assert.equal(await page.evaluate(() => document.querySelector('#notice').textContent), '#2 selected. Click the button to connect.');
  await page.context().close();
});

test('each IP lookup gives up after 8,000 ms', async () => {
  const page = await loggedIn(stack, { beforeLoad: (p) => p.clock.install() });
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await stack.ip({ geo: { delay: 10000 }, echo: { delay: 10000 } });
  await page.evaluate(() => { loadIp(); });
  await until(async () => (await stack.ipLog()).some((r) => r.service === 'geo'));
  await page.clock.runFor(7999);
  assert.equal(await text(page, '#ip'), 'Checking…');
  assert.equal((await stack.ipLog()).filter((r) => r.service === 'echo').length, 0);
  await page.clock.runFor(1);
  await until(async () => (await stack.ipLog()).some((r) => r.service === 'echo'));
  await page.clock.runFor(7999);
  assert.equal(await text(page, '#ip'), 'Checking…');
  await page.clock.runFor(1);
  await waitText(page, '#ip', '—');
  assert.equal(await text(page, '#location'), '—');
  await page.context().close();
});

// The server sheet, connecting, switching, disconnecting and the IP check.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, loggedIn, calls, plan, text, visible, waitText, until, DEMO } from './harness.mjs';

let stack;
before(async () => { stack = await startStack(); });
after(async () => { await stack?.close(); });
beforeEach(async () => {
  await stack.reset();
  await stack.backend({ data: { users: [DEMO], servers: SERVERS } });
});

const server = (id, label, city, country, flags, port) => ({
  id, label, city, country, is_default: false, is_mine: false, is_public: false, ...flags,
  host: '127.0.0.1', port, username: `user-${id}`, password: `pw-${id}`,
});
const SERVERS = [
  server('a', '#1 Frankfurt : Main', 'Frankfurt', 'DE', { is_default: true }, 3101),
  server('b', '#2 Amsterdam', 'Amsterdam', 'NL', { is_mine: true }, 3102),
  server('c', '#3 Paris', 'Paris', 'FR', { is_mine: true, is_public: true }, 3103),
  server('d', '#4 Given', 'Warsaw', 'PL', {}, 3104),
  server('e', 'Tokyo public', undefined, 'JP', { is_public: true }, 3105),
  server('f', '#6 Madrid', 'Madrid', 'ES', { is_default: true, is_public: true }, 3106),
];
delete SERVERS[4].city;

function sheetLines(page) {
  return page.evaluate(() => [...document.querySelector('#picker-list').children].map((el) => {
    if (el.classList.contains('group')) return `[${el.textContent}]`;
    if (el.classList.contains('empty')) return el.textContent;
    return el.querySelector('.sub').textContent + (el.getAttribute('aria-selected') === 'true' ? ' ✓' : '');
  }));
}

async function pick(page, id) {
  await page.click('#picker-btn');
  await page.click(`#picker-list .opt[data-id="${id}"] .place`);
}

const events = async () => (await stack.backendLog()).filter((r) => r.route === 'log_activity').map((r) => r.body);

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

  await page.evaluate(() => window.__bridge.release('connect'));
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
  await page.evaluate(() => window.__bridge.release('connect'));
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

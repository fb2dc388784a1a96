// Answers that arrive after the user has moved on change nothing on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, openPage, loggedIn, keptLogin, logIn, calls, plan, release, text, visible, waitText, until, DEMO } from './harness.mjs';
import { SERVERS, pick } from './servers.mjs';

const stack = useStack({ users: [DEMO], servers: SERVERS });

// Time for the page to act on an answer that it has received.
const SETTLE_MS = 500;

function sent(page, matches) {
  return page.waitForEvent('request', { predicate: matches, timeout: 20000 });
}

function answered(page, request) {
  return page.waitForEvent('requestfinished', { predicate: (r) => r === request, timeout: 20000 });
}

// Holds the page's first backend call to path on its way until released: an answer as late as the
// test needs, whatever the machine's speed. Installed before the page loads.
async function holdBackendCall(page, path) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let hold;
  const seen = new Promise((resolve) => { hold = resolve; });
  await page.route((url) => url.pathname + url.search === path, async (route) => {
    if (route.request().method() !== 'POST' || !hold) return route.fallback();
    hold(route.request());
    hold = null;
    await released;
    await route.fallback();
  });
  return { seen, release };
}

// What the user sees, in one look.
function shown(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const seen = (id) => !document.getElementById(id).hidden;
    return {
      main: seen('main'), login: seen('login'), hero: document.getElementById('hero').className,
      status: text('status-text'), hint: text('action-hint'), error: seen('error') && text('error'),
      // The notice hides by itself after a while and keeps its text.
      notice: text('notice'), ip: text('ip'), location: text('location'),
    };
  });
}

// The first lookup after the connect answers late, and with an address that no other one gives.
const LATE_GEO = { delay: 2500, answer: { ip: '198.51.100.66', city: 'Lateville', country: 'IS' } };

const movesDuringTheCheck = [
  { name: 'a disconnect', move: (page) => page.click('#toggle'),
    settled: (page) => waitText(page, '#notice', 'Disconnected. You are back on your normal internet.') },
  { name: 'a switch', move: (page) => pick(page, 'b'),
    settled: (page) => waitText(page, '#notice', 'Connected to #2 in Frankfurt. Your IP is now 203.0.113.7.') },
  { name: 'a log-out', move: (page) => page.click('#logout'),
    settled: (page) => page.locator('#login').waitFor({ state: 'visible' }) },
];

for (const c of movesDuringTheCheck) {
  test(`${c.name} while the IP check is pending: its late answer redraws nothing and reports no connection`, async () => {
    const page = await loggedIn(stack);
    await stack.ip({ geo: LATE_GEO });
    const lookup = sent(page, (r) => r.url().startsWith('https://ipinfo.io/'));
    await page.click('#toggle');
    await waitText(page, '#status-text', 'Connected · #1');
    const lateAnswer = answered(page, await lookup);
    await until(async () => (await stack.ipLog()).some((r) => r.service === 'geo'));
    await stack.ip({ geo: null });

    await c.move(page);
    await c.settled(page);
    await page.waitForFunction(() => document.querySelector('#ip').textContent !== 'Checking…');
    const before = await shown(page);
    const reports = (await calls(page, 'set_status')).length;
    await lateAnswer;
    await page.waitForTimeout(SETTLE_MS);
    assert.deepEqual(await shown(page), before);
    assert.deepEqual((await calls(page, 'set_status')).slice(reports), []);
    await page.context().close();
  });
}

const pendingAtLogOut = [
  { name: 'a token refresh', path: '/auth/v1/token?grant_type=refresh_token' },
  { name: 'the server list', path: '/rest/v1/rpc/list_my_servers' },
];

for (const c of pendingAtLogOut) {
  test(`a log-out while ${c.name} is pending: the login screen stays, nothing is kept or stored`, async () => {
    const kept = await keptLogin(stack);
    let call;
    const page = await openPage(stack, { ...kept, beforeLoad: async (p) => { call = await holdBackendCall(p, c.path); } });
    await waitText(page, '#action-hint', 'Click to connect');
    const lateAnswer = answered(page, await call.seen);
    const keptBefore = (await calls(page, 'keep_refresh_token')).length;

    await page.click('#logout');
    await page.locator('#login').waitFor({ state: 'visible' });
    call.release();
    await lateAnswer;
    await page.waitForTimeout(SETTLE_MS);
    assert.equal(await visible(page, '#login'), true);
    assert.equal(await visible(page, '#main'), false);
    assert.equal((await calls(page, 'keep_refresh_token')).length, keptBefore);
    assert.equal(await page.evaluate(() => window.__bridge.refreshToken), null);
    assert.equal(await page.evaluate(() => accessToken), null);
    assert.deepEqual(await page.evaluate(() => ({ ...localStorage })), {});
    await page.context().close();
  });
}

test('a server-list refresh that ends during a connect leaves the toggle and Log out disabled', async () => {
  const kept = await keptLogin(stack);
  let list;
  const page = await openPage(stack, { ...kept, beforeLoad: async (p) => { list = await holdBackendCall(p, '/rest/v1/rpc/list_my_servers'); } });
  await waitText(page, '#action-hint', 'Click to connect');
  const listAnswer = answered(page, await list.seen);
  await plan(page, 'connect', { hold: true });
  await page.click('#toggle');
  await waitText(page, '#status-text', 'Connecting to #1…');

  list.release();
  await listAnswer;
  await page.waitForTimeout(SETTLE_MS);
  assert.equal(await text(page, '#status-text'), 'Connecting to #1…');
  for (const button of ['#toggle', '#logout', '#picker-btn']) {
    assert.equal(await page.isDisabled(button), true, button);
  }
  await release(page, 'connect');
  await waitText(page, '#notice', 'Connected to #1 in Frankfurt. Your IP is now 203.0.113.7.');
  for (const button of ['#toggle', '#logout', '#picker-btn']) {
    assert.equal(await page.isEnabled(button), true, button);
  }
  await page.context().close();
});

test('an error shown before a log-out is gone after the next login', async () => {
  const page = await loggedIn(stack);
  await plan(page, 'connect', { error: 'Could not open a local port: Address already in use (os error 98)' });
  await page.click('#toggle');
  await waitText(page, '#error', 'Could not open a local port: Address already in use (os error 98)');
  await page.click('#logout');
  await page.locator('#login').waitFor({ state: 'visible' });
  await logIn(page);
  await page.locator('#main').waitFor({ state: 'visible' });
  await waitText(page, '#action-hint', 'Click to connect');
  assert.equal(await visible(page, '#error'), false);
  assert.equal(await visible(page, '#notice'), false);
  await page.context().close();
});

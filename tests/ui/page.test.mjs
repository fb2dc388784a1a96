// The page's own pieces: short forms, escaping, flags, UI states, page storage, and outside texts
// that try to change the markup.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useStack, openPage, loggedIn, calls, text, visible, waitText, DEMO } from './harness.mjs';

const stack = useStack();
let page;   // one page for the cases that only call the page's functions
before(async () => {
  await stack.ready;
  page = await openPage(stack);
  await page.locator('#login-error').waitFor({ state: 'visible' });
});

test('short forms of server labels', async () => {
  const cases = [
    ['#12 Frankfurt', '#12'],
    ['#7', '#7'],
    ['#12x', '#12'],
    ['Tokyo public', 'Tokyo public'],
    ['#', '#'],
    ['#a1', '#a1'],
    [' #1', ' #1'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ];
  for (const [label, expected] of cases) {
    assert.equal(await page.evaluate((l) => short(l), label), expected, `short(${label})`);
  }
});

test('esc replaces the five markup characters', async () => {
  const cases = [
    [`a&b<c>d"e'f`, 'a&amp;b&lt;c&gt;d&quot;e&#39;f'],
    ['&amp;', '&amp;amp;'],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ];
  for (const [value, expected] of cases) {
    assert.equal(await page.evaluate((v) => esc(v), value), expected);
  }
});

test('before the first state the status area invites a tap', async () => {
  assert.equal(await text(page, '#status-text'), 'Not connected');
  assert.equal(await text(page, '#action-hint'), 'Tap to connect');
});

const LABEL = '#12 Frankfurt : Main';
const stateCases = [
  { state: 'off', label: LABEL, text: 'Not connected', hint: 'Click to connect', classes: '', pressed: false, status: { connected: false, label: '' } },
  { state: 'connecting', label: LABEL, text: 'Connecting to #12…', hint: 'Please wait…', classes: 'busy', pressed: false, status: null },
  { state: 'connecting', label: undefined, text: 'Connecting…', hint: 'Please wait…', classes: 'busy', pressed: false, status: null },
  { state: 'on', label: LABEL, text: 'Connected · #12', hint: 'Click to disconnect', classes: 'on', pressed: true, status: { connected: true, label: LABEL } },
  { state: 'on', label: undefined, text: 'Connected', hint: 'Click to disconnect', classes: 'on', pressed: true, status: { connected: true, label: '' } },
  { state: 'switching', label: 'Tokyo public', text: 'Switching to Tokyo public…', hint: 'Please wait…', classes: 'on busy', pressed: true, status: null },
  { state: 'switching', label: undefined, text: 'Switching to …', hint: 'Please wait…', classes: 'on busy', pressed: true, status: null },
  { state: 'disconnecting', label: LABEL, text: 'Disconnecting…', hint: 'Please wait…', classes: 'on busy', pressed: true, status: null },
  { state: 'failed', label: LABEL, text: "Couldn't connect", hint: 'Click to try again', classes: 'err', pressed: false, status: { connected: false, label: '' } },
  { state: 'noNet', label: LABEL, text: '#12 · no internet', hint: 'Pick another server below', classes: 'on warn', pressed: true, status: { connected: true, label: LABEL } },
  { state: 'noNet', label: undefined, text: 'Connected · no internet', hint: 'Pick another server below', classes: 'on warn', pressed: true, status: { connected: true, label: '' } },
];

test('drawState draws each state and reports only settled ones to the program', async () => {
  await page.evaluate(() => drawState('failed'));   // a settled state with other classes first
  for (const c of stateCases) {
    const before = (await calls(page, 'set_status')).length;
    await page.evaluate(([s, l]) => drawState(s, l), [c.state, c.label]);
    const drawn = await page.evaluate(() => ({
      classes: [...document.querySelector('#hero').classList].filter((n) => n !== 'hero').join(' '),
      pressed: document.querySelector('#toggle').getAttribute('aria-pressed'),
      aria: document.querySelector('#toggle').getAttribute('aria-label'),
      busy: document.querySelector('#toggle').classList.contains('busy'),
      disabled: document.querySelector('#toggle').disabled,
    }));
    const what = `${c.state} ${c.label}`;
    assert.equal(await text(page, '#status-text'), c.text, what);
    assert.equal(await text(page, '#action-hint'), c.hint, what);
    assert.equal(drawn.classes, c.classes, what);
    assert.equal(drawn.pressed, String(c.pressed), what);
    assert.equal(drawn.aria, c.pressed ? 'Disconnect' : 'Connect', what);
    const busy = c.classes.includes('busy');
    assert.equal(drawn.busy, busy, what);
    assert.equal(drawn.disabled, busy, what);
    assert.equal(await page.isDisabled('#login-btn'), busy, what);
    const sent = (await calls(page, 'set_status')).slice(before);
    assert.deepEqual(sent, c.status ? [c.status] : [], what);
  }
});

test('flags: known drawings, the grey tile, and codes that hold markup', async () => {
  const drawn = await page.evaluate(() => {
    const holder = document.createElement('div');
    const read = (code, extra) => {
      holder.innerHTML = flag(code, extra);
      const img = holder.firstElementChild;
      const src = img.getAttribute('src');
      return {
        count: holder.childNodes.length,
        tag: img.tagName,
        className: img.className,
        alt: img.getAttribute('alt'),
        encodedOnly: /^data:image\/svg\+xml,[A-Za-z0-9\-_.!~*'()%]*$/.test(src),
        svg: decodeURIComponent(src.slice('data:image/svg+xml,'.length)),
      };
    };
    const codes = ['US', 'GB', 'CA', 'DE', 'ES', 'PL', 'FR', 'NL', 'IT', 'IN', 'JP', 'BD', 'SG'];
    return {
      gb: read('gb'),
      xyz: read('xyz', 'sm'),
      missing: read(undefined),
      hostile: read('"><b>x</b>'),
      known: codes.map((c) => read(c).svg),
    };
  });
  assert.equal(drawn.gb.alt, 'GB');
  assert.equal(drawn.gb.className, 'flag ');
  assert.match(drawn.gb.svg, /fill="#012169"/);
  assert.match(drawn.gb.svg, /<path d="M15 0V20M0 10H30" fill="none" stroke="#c8102e" stroke-width="3.6"\/>/);
  assert.match(drawn.gb.svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 30 20">/);
  assert.equal(drawn.xyz.alt, 'XYZ');
  assert.equal(drawn.xyz.className, 'flag sm');
  assert.match(drawn.xyz.svg, /fill="#c9d3ce".*>XY<\/text>/);
  assert.equal(drawn.missing.alt, '');
  assert.match(drawn.missing.svg, />\?<\/text>/);
  assert.equal(drawn.hostile.count, 1);
  assert.equal(drawn.hostile.tag, 'IMG');
  assert.equal(drawn.hostile.alt, '"><B>X</B>');
  assert.match(drawn.hostile.svg, />&quot;&gt;<\/text>/);
  for (const d of [drawn.gb, drawn.xyz, drawn.missing, drawn.hostile]) assert.ok(d.encodedOnly);
  assert.equal(new Set(drawn.known).size, 13);
  for (const svg of drawn.known) assert.doesNotMatch(svg, /<text/);
});

test('flag drawings follow their stripes and discs', async () => {
  const svgs = await page.evaluate(() => ({ de: svgFor('de'), ca: svgFor('CA'), sg: svgFor('SG'), us: svgFor('US') }));
  assert.match(svgs.de, /<rect x="0" y="0" width="30" height="6.866666666666667" fill="#000"\/>/);
  assert.match(svgs.de, /<rect x="0" y="13.333333333333334" width="30" height="6.866666666666667" fill="#ffce00"\/>/);
  assert.match(svgs.ca, /<rect x="7.5" y="0" width="7.7" height="20" fill="#fff"\/>/);
  assert.match(svgs.sg, /<circle cx="6" cy="5" r="3" fill="#fff"\/><circle cx="7.2" cy="5" r="3" fill="#ef3340"\/>/);
  assert.equal((svgs.us.match(/r="0.55"/g) || []).length, 12);
  assert.equal((svgs.us.match(/fill="#b22234"/g) || []).length, 7);
});

test('page storage reads broken or missing values as null', async () => {
  const result = await page.evaluate(() => {
    localStorage.setItem('broken', '{not json');
    store.set('value', { a: [1, 'two'] });
    const read = { broken: store.get('broken'), missing: store.get('missing'), value: store.get('value') };
    store.del('value');
    read.deleted = store.get('value');
    localStorage.clear();
    return read;
  });
  assert.deepEqual(result, { broken: null, missing: null, value: { a: [1, 'two'] }, deleted: null });
});

test('outside the program the page draws without calling any command', async () => {
  const errors = [];
  const outside = await openPage(stack, { bridge: false });
  outside.on('pageerror', (e) => errors.push(e));
  await waitText(outside, '#login-error', 'Please log in.');
  await outside.evaluate(() => { drawState('on', '#3 Paris'); drawState('off'); });
  assert.equal(await text(outside, '#status-text'), 'Not connected');
  assert.equal(await outside.evaluate(() => typeof window.__BRIVANE__), 'undefined');
  assert.deepEqual(errors, []);
  await outside.context().close();
});

test('without its configuration the page shows only its header', async () => {
  const context = await stack.browser.newContext();
  await context.route('**/config.js', (route) => route.fulfill({ status: 404, body: '' }));
  const bare = await context.newPage();
  await bare.goto(`${stack.uiUrl}/index.html`);
  await bare.waitForLoadState('load');
  assert.equal(await visible(bare, '.top'), true);
  assert.equal(await visible(bare, '#login'), false);
  assert.equal(await visible(bare, '#main'), false);
  await context.close();
});

const nasty = {
  id: `x"><img src=x onerror="window.__owned=1">`,
  label: `#5 <b>bold</b> & "quoted" 'single'`,
  city: '<i>Lyon</i>',
  country: `"><svg onload="window.__owned=1">`,
};

test('backend texts never change the markup, in ids, labels, cities and country codes', async () => {
  await stack.backend({ data: { users: [{ ...DEMO, name: '<b>Eve</b>' }], servers: [
    { id: 'plain', label: '#1 Plain', city: 'Oslo', country: 'NO', is_default: true, is_mine: false, is_public: false, host: '127.0.0.1', port: 1 },
    { ...nasty, is_default: false, is_mine: true, is_public: true, host: '127.0.0.1', port: 2 },
  ] } });
  await stack.ip({ geo: { answer: { ip: '198.51.100.1', city: '<b>City</b>', country: '"><b>' } } });
  const p = await loggedIn(stack, { bridge: { connected: true } });
  await p.click('#picker-btn');
  const rows = p.locator(`#picker-list .opt[data-id="${nasty.id.replace(/"/g, '\\"')}"]`);
  assert.equal(await rows.count(), 2, 'listed under My proxies and Public');
  assert.equal(await rows.first().locator('.sub').textContent(), nasty.label);
  assert.equal(await rows.first().locator('.place').textContent(), nasty.city);
  assert.equal(await rows.first().locator('img').getAttribute('alt'), nasty.country.toUpperCase());
  assert.equal(await p.locator('#picker-list b, #picker-list i, #picker-list svg:not(.x)').count(), 0);
  assert.equal(await text(p, '#who'), '<');

  await rows.first().click();
  await waitText(p, '#status-text', `Connected · #5`);
  assert.equal(await p.evaluate(() => currentId), nasty.id);
  assert.equal(await p.evaluate(() => localStorage.getItem('selectedProxyId')), JSON.stringify(nasty.id));
  assert.equal(await text(p, '#picker-current .sub'), nasty.label);
  await waitText(p, '#location', '<b>City</b>, "><b>');
  assert.equal(await p.locator('#location img').count(), 1);
  assert.equal(await p.locator('#location b').count(), 0);
  assert.equal(await p.evaluate(() => window.__owned), undefined);
  await p.context().close();
});

test('the server button: no servers, one server, and after a busy state', async () => {
  const one = { id: 'a', label: '#1 Solo', city: 'Rome', country: 'IT', is_default: false, is_mine: true, is_public: false, host: '127.0.0.1', port: 1 };
  const cases = [
    { servers: [], current: 'No servers yet. Ask your admin.', disabled: true },
    { servers: [one], current: 'Rome#1 Solo', disabled: true },
    { servers: [one, { ...one, id: 'b', label: '#2 Duo' }], current: 'Rome#1 Solo', disabled: false },
  ];
  for (const c of cases) {
    await stack.backend({ data: { users: [DEMO], servers: c.servers } });
    const p = await loggedIn(stack);
    await p.waitForFunction(() => !document.querySelector('#picker-current').textContent.includes('Loading'));
    assert.equal(await text(p, '#picker-current'), c.current);
    assert.equal(await p.isDisabled('#picker-btn'), c.disabled);
    const changeVisibility = await p.evaluate(() => getComputedStyle(document.querySelector('.change')).visibility);
    assert.equal(changeVisibility, c.disabled ? 'hidden' : 'visible');
    await p.evaluate(() => { drawState('connecting', 'x'); drawState('off'); });
    assert.equal(await p.isDisabled('#picker-btn'), c.disabled, 'after a busy state');
    await p.context().close();
  }
});

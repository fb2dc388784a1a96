'use strict';
// The page's main script: UI states and shared helpers, the backend client, and the flows.

// Read once; a page without its configuration stops here and shows only its header.
const { supabaseUrl, supabaseKey, siteUrl } = BRIVANE_CONFIG;

// The public IP lookups; their answers are read as JSON with an `ip`.
const GEO_URL = 'https://ipinfo.io';
const ECHO_URL = 'https://api.ipify.org';
const IP_TIMEOUT_MS = 8000;
const NOTICE_MS = 5000;
const TOKEN_MARGIN_MS = 60000;

const $ = (id) => document.getElementById(id);
const hero = $('hero');
const toggleBtn = $('toggle');
const statusText = $('status-text');
const actionHint = $('action-hint');
const loginBtn = $('login-btn');
const pickerBtn = $('picker-btn');
const pickerCurrent = $('picker-current');
const noticeLine = $('notice');
const errorLine = $('error');
const loginError = $('login-error');
const emailInput = $('email');
const passwordInput = $('password');
const sheet = $('sheet');
const sheetSearch = $('sheet-search');
const sheetList = $('picker-list');
const sheetCount = $('sheet-count');
const logoutBtn = $('logout');

// ---------------------------------------------------------------------------------------------
// Shared helpers

function esc(value) {
  return String(value ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function short(label) {
  if (!label) return '';
  const text = String(label);
  const number = /^#[0-9]+/.exec(text);
  return number ? number[0] : text;
}

function textOf(value) {
  return value == null ? '' : String(value);
}

function isObject(value) {
  return value !== null && typeof value === 'object';
}

function rowsOf(value) {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

// Native commands reject with their bare error text; the page's own failures are Errors.
function errorText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure.message === 'string') return failure.message;
  return textOf(failure);
}

function hasShell() {
  return Boolean(window.__BRIVANE__);
}

function invoke(command, args) {
  return new Promise((resolve, reject) => {
    const shell = window.__BRIVANE__;
    if (!shell) throw 'Brivane is not running this page.';
    shell.invoke(command, args ?? {}).then(resolve, reject);
  });
}

// Whether a local proxy runs, or null when the program could not say.
async function connectionOrNull() {
  try {
    return (await invoke('is_connected')) === true;
  } catch {
    return null;
  }
}

// A failed check counts as not connected.
async function isConnected() {
  return (await connectionOrNull()) === true;
}

// ---------------------------------------------------------------------------------------------
// UI states

const STATES = {
  off: {
    classes: [],
    text: () => 'Not connected',
    hint: 'Click to connect',
  },
  connecting: {
    classes: ['busy'],
    text: (label) => 'Connecting' + (label ? ' to ' + short(label) : '') + '…',
    hint: 'Please wait…',
  },
  on: {
    classes: ['on'],
    text: (label) => 'Connected' + (label ? ' · ' + short(label) : ''),
    hint: 'Click to disconnect',
  },
  switching: {
    classes: ['on', 'busy'],
    text: (label) => 'Switching to ' + short(label) + '…',
    hint: 'Please wait…',
  },
  disconnecting: {
    classes: ['on', 'busy'],
    text: () => 'Disconnecting…',
    hint: 'Please wait…',
  },
  failed: {
    classes: ['err'],
    text: () => "Couldn't connect",
    hint: 'Click to try again',
  },
  noNet: {
    classes: ['on', 'warn'],
    text: (label) => (short(label) || 'Connected') + ' · no internet',
    hint: 'Pick another server below',
  },
};

function drawState(state, label) {
  const entry = STATES[state];
  hero.classList.remove('on', 'busy', 'err', 'warn');
  hero.classList.add(...entry.classes);
  const pressed = entry.classes.includes('on');
  toggleBtn.setAttribute('aria-pressed', String(pressed));
  toggleBtn.setAttribute('aria-label', pressed ? 'Disconnect' : 'Connect');
  statusText.textContent = entry.text(label);
  actionHint.textContent = entry.hint;
  setBusy(entry.classes.includes('busy'));
  reportStatus(state, label);
}

// Keeps the window title, tray tooltip and badge in step; busy states leave them as they are.
function reportStatus(state, label) {
  if (!hasShell()) return;
  let args;
  if (state === 'on' || state === 'noNet') args = { connected: true, label: textOf(label) };
  else if (state === 'off' || state === 'failed') args = { connected: false, label: '' };
  else return;
  invoke('set_status', args).catch(() => {});
}

// Log-out waits for nothing, so it is held back while a command runs.
function setBusy(value) {
  busy = value;
  toggleBtn.disabled = value;
  loginBtn.disabled = value;
  logoutBtn.disabled = value;
  toggleBtn.classList.toggle('busy', value);
  pickerBtn.disabled = value || servers.length < 2;
}

// ---------------------------------------------------------------------------------------------
// Moments: asynchronous work has effect only while the moment that started it is still current.

let actions = 0;   // connects, switches, disconnects and log-outs so far
let signIns = 0;   // log-ins and log-outs so far

function beginAction() {
  return ++actions;
}

function isCurrentAction(action) {
  return action === actions;
}

// A new sign-in shares no token refresh with the one before it.
function beginSignIn() {
  refreshing = null;
  return ++signIns;
}

function isCurrentSignIn(signIn) {
  return signIn === signIns;
}

// ---------------------------------------------------------------------------------------------
// Page storage and the kept login

const store = {
  get(key) {
    try {
      const text = localStorage.getItem(key);
      return text === null ? null : JSON.parse(text);
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(key, JSON.stringify(value));
    } catch {
      // Storage full or refused: the page works on without it.
    }
  },
  del(key) {
    try {
      localStorage.removeItem(key);
    } catch {
      // As above.
    }
  },
};

// The refresh token lives in the user's protected store on the native side, never in page
// storage; outside the program there is no kept login. The native side runs each operation as a
// task of its own, so the page sends them one after the other: a log-out's delete then never
// overtakes an earlier keep.
let tokenStoreQueue = Promise.resolve();

function inTokenStoreOrder(operation) {
  const done = tokenStoreQueue.then(operation);
  tokenStoreQueue = done;
  return done;
}

function readRefreshToken() {
  return inTokenStoreOrder(async () => {
    if (!hasShell()) return null;
    try {
      const token = await invoke('read_refresh_token');
      return typeof token === 'string' && token ? token : null;
    } catch {
      return null;
    }
  });
}

// Kept only while the sign-in that brought it is current when its turn comes.
function keepRefreshToken(token, signIn) {
  return inTokenStoreOrder(async () => {
    if (!hasShell() || typeof token !== 'string' || !token || !isCurrentSignIn(signIn)) return;
    try {
      await invoke('keep_refresh_token', { token });
    } catch {
      // A store that cannot be reached keeps nothing.
    }
  });
}

function deleteRefreshToken() {
  return inTokenStoreOrder(async () => {
    if (!hasShell()) return;
    try {
      await invoke('delete_refresh_token');
    } catch {
      // Nothing kept that could be removed.
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Backend client

let accessToken = null;
let accessExp = 0;
let refreshing = null;

async function readJson(response, fallback) {
  try {
    return JSON.parse(await response.text());
  } catch {
    return fallback;
  }
}

function stringField(value) {
  return typeof value === 'string' ? value : '';
}

function authFailure(status, answer) {
  const description = stringField(answer.error_description) || stringField(answer.msg);
  if (status === 400 && /invalid/i.test(description)) return 'Wrong email or password.';
  return stringField(answer.error_description) || stringField(answer.msg) ||
    stringField(answer.message) || `Login failed (${status}).`;
}

async function authRequest(path, body, token) {
  const headers = { apikey: supabaseKey, 'Content-Type': 'application/json' };
  if (token) headers.Authorization = 'Bearer ' + token;
  const response = await fetch(`${supabaseUrl}/auth/v1/${path}`, {
    method: 'POST',
    headers,
    body: JSON.stringify(body ?? {}),
  });
  let answer = await readJson(response, {});
  if (!isObject(answer)) answer = {};
  if (!response.ok) {
    const failure = new Error(authFailure(response.status, answer));
    failure.status = response.status;
    throw failure;
  }
  return answer;
}

// Only a 4xx answer says that the token itself is no good. No answer, or a failure of the
// backend's own, leaves the kept token as good as it was, to be tried again.
function refusesToken(failure) {
  return failure?.status >= 400 && failure.status < 500;
}

function holdLogin(answer) {
  accessToken = answer.access_token ?? null;
  accessExp = Date.now() + answer.expires_in * 1000;
}

function pleaseLogIn() {
  return new Error('Please log in.');
}

// A refresh that ends after its sign-in has ended keeps, holds and deletes nothing.
async function refreshLogin(signIn) {
  const kept = await readRefreshToken();
  if (!kept || !isCurrentSignIn(signIn)) throw pleaseLogIn();
  let answer;
  try {
    answer = await authRequest('token?grant_type=refresh_token', { refresh_token: kept });
  } catch (failure) {
    if (!isCurrentSignIn(signIn)) throw pleaseLogIn();
    if (!refusesToken(failure)) throw failure;
    await deleteRefreshToken();
    throw new Error('Your login expired. Please log in again.');
  }
  if (!isCurrentSignIn(signIn)) throw pleaseLogIn();
  holdLogin(answer);
  const token = accessToken;
  await keepRefreshToken(answer.refresh_token, signIn);
  return token;
}

function getToken() {
  if (accessToken && accessExp - Date.now() > TOKEN_MARGIN_MS) return Promise.resolve(accessToken);
  if (!refreshing) {
    const refresh = refreshLogin(signIns).finally(() => {
      if (refreshing === refresh) refreshing = null;
    });
    refreshing = refresh;
  }
  return refreshing;
}

async function rpc(name, args) {
  const token = await getToken();
  const response = await fetch(`${supabaseUrl}/rest/v1/rpc/${name}`, {
    method: 'POST',
    headers: { apikey: supabaseKey, Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
    body: JSON.stringify(args ?? {}),
  });
  const answer = await readJson(response, null);
  if (!response.ok) {
    if (isObject(answer) && answer.code === '42501') throw new Error('Your account is turned off. Ask your admin.');
    const message = isObject(answer) ? stringField(answer.message) : '';
    throw new Error(message || `Server error (${response.status}). Try again in a minute.`);
  }
  return answer;
}

async function getProfile() {
  const rows = await rpc('my_profile');
  return Array.isArray(rows) && rows.length ? rows[0] : null;
}

function logActivity(event, proxyId, detail) {
  rpc('log_activity', {
    p_event: event,
    p_proxy_id: proxyId == null || proxyId === '' ? null : proxyId,
    p_detail: detail == null || detail === '' ? null : detail,
  }).catch(() => {});
}

// ---------------------------------------------------------------------------------------------
// Page state

let servers = rowsOf(store.get('servers'));
let currentId = store.get('selectedProxyId') ?? null;
let noticeTimer = null;
let busy = false;

function sameId(a, b) {
  return a != null && b != null && String(a) === String(b);
}

function currentServer() {
  return servers.find((s) => sameId(s.id, currentId)) ||
    servers.find((s) => s.is_default === true) ||
    servers[0] ||
    null;
}

const GROUPS = [
  { title: 'Default', has: (s) => s.is_default === true },
  { title: 'My proxies', has: (s) => s.is_mine === true && s.is_default !== true },
  { title: 'Given to you', has: (s) => s.is_mine !== true && s.is_public !== true && s.is_default !== true },
  { title: 'Public', has: (s) => s.is_public === true && s.is_default !== true },
];

function serverRow(server, selected) {
  const star = server.is_default === true ? ' <span class="star" title="Your default">★</span>' : '';
  return flag(server.country) +
    '<span class="opt-text">' +
    `<span class="place">${esc(server.city || server.country)}${star}</span>` +
    `<span class="sub">${esc(server.label)}</span>` +
    '</span>' +
    (selected ? '<span class="check" aria-hidden="true">✓</span>' : '');
}

// The host the system proxy leaves direct, so that the backend stays reachable.
function hostOf(url) {
  try {
    return new URL(url).host;
  } catch {
    return '';
  }
}
const backendHost = hostOf(supabaseUrl);

// ---------------------------------------------------------------------------------------------
// Messages and screens

function showError(text, line) {
  const element = line === 'login-error' ? loginError : errorLine;
  element.textContent = text || '';
  element.hidden = !text;
  if (text && element === errorLine) showNotice('');
}

function showNotice(text) {
  clearTimeout(noticeTimer);
  noticeTimer = null;
  noticeLine.textContent = text || '';
  noticeLine.hidden = !text;
  if (!text) return;
  showError('');
  noticeTimer = setTimeout(() => {
    noticeLine.hidden = true;
  }, NOTICE_MS);
}

function showScreen(loggedIn) {
  $('main').hidden = !loggedIn;
  $('login').hidden = loggedIn;
  if (loggedIn) return;
  drawProfile(null);
  emailInput.focus();
}

function drawProfile(profile) {
  const name = isObject(profile) ? textOf(profile.name) : '';
  const badge = $('who');
  badge.hidden = !name;
  badge.textContent = (Array.from(name.trim())[0] || '').toUpperCase();
  badge.title = name;
}

// ---------------------------------------------------------------------------------------------
// Live refresh and login

// Belongs to the sign-in it started in; its connection state only to the action it started in,
// so that it never ends a connect, switch or disconnect that began meanwhile.
async function refreshLive() {
  const signIn = signIns;
  const action = actions;
  let profile;
  try {
    profile = await getProfile();
  } catch (failure) {
    const kept = await readRefreshToken();
    if (!isCurrentSignIn(signIn)) return;
    if (kept) {
      showError(errorText(failure));
    } else {
      showScreen(false);
      showError(errorText(failure), 'login-error');
    }
    return;
  }
  if (!isCurrentSignIn(signIn)) return;
  if (!profile) {
    showScreen(false);
    return;
  }
  showScreen(true);
  drawProfile(profile);
  const list = await rpc('list_my_servers').catch(() => null);
  if (!isCurrentSignIn(signIn)) return;
  // When the request failed the old list stays.
  if (Array.isArray(list)) servers = rowsOf(list);
  store.set('servers', servers);
  drawCurrent();
  if (!sheet.hidden) drawSheet();
  if (profile.is_active === false) showError('Your account is turned off. Ask your admin.');
  const connected = await isConnected();
  if (!isCurrentSignIn(signIn) || !isCurrentAction(action)) return;
  drawState(connected ? 'on' : 'off', currentServer()?.label);
  if (connected) loadIp();
}

function clearMessages() {
  showError('');
  showNotice('');
}

async function logIn(event) {
  event.preventDefault();
  const signIn = beginSignIn();
  showError('', 'login-error');
  clearMessages();
  setBusy(true);
  try {
    const answer = await authRequest('token?grant_type=password', {
      email: emailInput.value.trim(),
      password: passwordInput.value,
    });
    holdLogin(answer);
    await keepRefreshToken(answer.refresh_token, signIn);
    const profile = await getProfile();
    if (!profile) {
      await deleteRefreshToken();
      throw new Error('This login is not linked to Brivane. Ask your admin.');
    }
    logActivity('login');
    passwordInput.value = '';
    setBusy(false);
    await refreshLive();
  } catch (failure) {
    setBusy(false);
    showError(errorText(failure) || 'Could not log in.', 'login-error');
  }
}

// ---------------------------------------------------------------------------------------------
// Server button and sheet

function drawCurrent() {
  const server = currentServer();
  pickerCurrent.innerHTML = server
    ? serverRow(server, false)
    : '<span class="sub">No servers yet. Ask your admin.</span>';
  pickerBtn.disabled = busy || servers.length < 2;
}

function matchesQuery(server, query) {
  if (!query) return true;
  return [server.city, server.label, server.country].map(textOf).join(' ').toLowerCase().includes(query);
}

function drawSheet() {
  const query = sheetSearch.value.trim().toLowerCase();
  const current = currentServer();
  const matching = servers.filter((s) => matchesQuery(s, query));
  let html = '';
  for (const group of GROUPS) {
    const members = matching.filter(group.has);
    if (!members.length) continue;
    html += `<div class="group">${group.title}</div>`;
    for (const server of members) {
      const selected = server === current;
      html += `<button type="button" class="opt" role="option" data-id="${esc(server.id)}" ` +
        `aria-selected="${selected}">${serverRow(server, selected)}</button>`;
    }
  }
  sheetList.innerHTML = html || `<div class="empty">No server matches “${esc(query)}”.</div>`;
  sheetCount.textContent = `${servers.length} servers`;
}

function openSheet(open) {
  if (!open) {
    sheet.hidden = true;
    pickerBtn.focus();
    return;
  }
  sheet.hidden = false;
  sheetSearch.value = '';
  drawSheet();
  sheetList.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'center' });
  sheetSearch.focus();
}

// ---------------------------------------------------------------------------------------------
// Connecting, switching and disconnecting

async function startProxy(server) {
  const rows = await rpc('get_my_proxy', { p_proxy_id: server?.id || currentId || null });
  const row = Array.isArray(rows) ? rows[0] : null;
  if (!isObject(row)) throw new Error('No server for you yet, or your account is off. Ask your admin.');
  await invoke('connect', {
    host: row.host,
    port: row.port,
    username: row.username ?? '',
    password: row.password ?? '',
    bypassHost: backendHost,
  });
  logActivity('connect', row.proxy_id, `${row.label} ${row.host}`);
  return row;
}

// A failed connect leaves the system proxy switched off, whatever ran before.
async function endFailedConnect(error, action) {
  try {
    await invoke('disconnect');
  } catch {
    // The failure shown is the connect's.
  }
  if (!isCurrentAction(action)) return;
  drawState('failed');
  showError(error);
}

// Gives whether the server is now connected and the action still current; a failure has been
// shown as a failed connect.
async function connectOrFail(server, action) {
  try {
    await startProxy(server);
  } catch (failure) {
    if (isCurrentAction(action)) await endFailedConnect(errorText(failure), action);
    return false;
  }
  return isCurrentAction(action);
}

async function pickServer(row) {
  openSheet(false);
  const picked = servers.find((s) => sameId(s.id, row.dataset.id));
  const previous = currentServer();
  if (!picked || (previous && sameId(picked.id, previous.id))) return;
  const seen = actions;
  currentId = picked.id;
  store.set('selectedProxyId', currentId);
  drawCurrent();
  showError('');
  const connected = await connectionOrNull();
  if (!isCurrentAction(seen) || connected === null) return;
  if (!connected) {
    showNotice(`${short(picked.label)} selected. Click the button to connect.`);
    return;
  }
  // Only a switch is an action: a choice made while not connected leaves the rest as it is.
  const action = beginAction();
  drawState('switching', picked.label);
  try {
    await startProxy(picked);
  } catch (failure) {
    if (isCurrentAction(action)) await undoSwitch(picked, previous, errorText(failure), action);
    return;
  }
  if (!isCurrentAction(action)) return;
  logActivity('switch', picked.id, picked.label);
  drawState('on', picked.label);
  await verify(picked.label, action);
}

async function undoSwitch(picked, previous, error, action) {
  currentId = previous ? previous.id : null;
  store.set('selectedProxyId', currentId);
  drawCurrent();
  // `connect` stops the running proxy before its own work can fail: then nothing runs any more.
  const stillConnected = await isConnected();
  if (!isCurrentAction(action)) return;
  if (!stillConnected && !(await connectOrFail(previous, action))) return;
  drawState('on', previous?.label);
  showError(`Could not switch to ${short(picked.label)}: ${error} You are still on ${short(previous?.label)}.`);
}

async function toggleConnection() {
  const action = beginAction();
  clearMessages();
  const connected = await connectionOrNull();
  if (!isCurrentAction(action) || connected === null) return;
  if (connected) await disconnectNow(action);
  else await connectNow(action);
}

async function disconnectNow(action) {
  drawState('disconnecting');
  try {
    await invoke('disconnect');
  } catch (failure) {
    if (isCurrentAction(action)) await drawFailedDisconnect(errorText(failure), action);
    return;
  }
  if (!isCurrentAction(action)) return;
  logActivity('disconnect', currentServer()?.id);
  drawState('off');
  showNotice('Disconnected. You are back on your normal internet.');
  loadIp();
}

// The relay may have stopped before the failing step (a switch-off that could not be written):
// then the page shows it off, with the facts of the way the traffic goes now.
async function drawFailedDisconnect(error, action) {
  const connected = await isConnected();
  if (!isCurrentAction(action)) return;
  if (connected) {
    drawState('on', currentServer()?.label);
  } else {
    drawState('off');
    loadIp();
  }
  showError(`Could not disconnect: ${error}`);
}

async function connectNow(action) {
  const server = currentServer();
  drawState('connecting', server?.label);
  if (!(await connectOrFail(server, action))) return;
  drawState('on', server?.label);
  await verify(server?.label, action);
}

// ---------------------------------------------------------------------------------------------
// Public IP check

async function askIpService(url) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), IP_TIMEOUT_MS);
  try {
    const response = await fetch(url, { cache: 'no-store', signal: abort.signal });
    const answer = JSON.parse(await response.text());
    return isObject(answer) && typeof answer.ip === 'string' && answer.ip ? answer : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

let ipChecks = 0;

// Lookups overlap; the facts are those of the check started last, the way the traffic now goes.
async function loadIp() {
  const check = ++ipChecks;
  $('ip').textContent = 'Checking…';
  let result = null;
  const geo = await askIpService(GEO_URL + '/json');
  if (geo) {
    result = { ip: geo.ip, city: stringField(geo.city), country: stringField(geo.country) };
  } else {
    const echo = await askIpService(ECHO_URL + '?format=json');
    if (echo) result = { ip: echo.ip };
  }
  if (check === ipChecks) drawIp(result);
  return result;
}

function drawIp(result) {
  $('ip').textContent = result?.ip || '—';
  const place = [result?.city, result?.country].filter(Boolean).join(', ');
  $('location').innerHTML = place ? flag(result.country, 'sm') + esc(place) : '—';
}

async function verify(label, action) {
  const result = await loadIp();
  if (!isCurrentAction(action)) return;
  if (!result) {
    drawState('noNet', label);
    showError(`Connected to ${short(label)}, but no website loads through it. Pick another server, or tell your admin.`);
    return;
  }
  drawState('on', label);
  const place = result.city ? ` in ${result.city}` : '';
  showNotice(`Connected to ${short(label)}${place}. Your IP is now ${result.ip}.`);
}

// ---------------------------------------------------------------------------------------------
// Log-out and dashboard

// Log-out wins over everything in flight: what ends after it keeps, writes and draws nothing.
// Its buttons stay disabled until it has ended, so that no connect starts behind it.
async function logOut() {
  beginAction();
  beginSignIn();
  setBusy(true);
  try {
    await invoke('disconnect');
  } catch {
    // Logging out goes on regardless.
  }
  if (accessToken) authRequest('logout', {}, accessToken).catch(() => {});
  accessToken = null;
  accessExp = 0;
  await deleteRefreshToken();
  store.del('servers');
  store.del('selectedProxyId');
  drawState('off');
  loadIp();
  clearMessages();
  showScreen(false);
}

function openDashboard() {
  const opener = window.__BRIVANE__?.opener;
  if (!opener) return;
  try {
    Promise.resolve(opener.openUrl(siteUrl + '/app/')).catch(() => {});
  } catch {
    // A refusal shows nothing.
  }
}

// ---------------------------------------------------------------------------------------------
// Start

async function start() {
  const action = actions;
  servers = rowsOf(store.get('servers'));
  const kept = await readRefreshToken();
  showScreen(Boolean(kept));
  if (kept) {
    drawCurrent();
    const connected = await isConnected();
    if (isCurrentAction(action)) drawState(connected ? 'on' : 'off', currentServer()?.label);
  }
  refreshLive();
}

$('login-form').addEventListener('submit', logIn);
toggleBtn.addEventListener('click', toggleConnection);
pickerBtn.addEventListener('click', () => openSheet(true));
$('sheet-close').addEventListener('click', () => openSheet(false));
sheetSearch.addEventListener('input', drawSheet);
sheetList.addEventListener('click', (event) => {
  const row = event.target.closest('.opt');
  if (row && sheetList.contains(row)) pickServer(row);
});
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || sheet.hidden) return;
  event.preventDefault();
  openSheet(false);
});
$('open-dashboard').addEventListener('click', openDashboard);
logoutBtn.addEventListener('click', logOut);

start();

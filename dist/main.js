// Vantrel page script: sign-in, printer settings, orders and new-order handling.
// Everything that comes from the backend or the platform is inserted as text.
'use strict';

// ---------------------------------------------------------------------------
// Page state
// ---------------------------------------------------------------------------

const appState = {
  isLoggedIn: false,
  isConnected: false,
  userId: null,
  username: null,
  token: null,
  rdId: null,
  printers: [],
  orders: [],
  orderCount: 0,
  globalFontSize: 0,
};

// Order ids whose new-order notice is being handled or has been handled.
const processedOrders = new Set();
let currentModalOrder = null;

// Notices taken up whose order is not yet handed over for printing: order id -> {id, tries,
// error, timer, nextAt, fetching, epoch}. A notice ends (leaves this map) when its order is handed
// over, arrives by the pushed road, is dismissed or given up, or at sign-out; a fetch answered
// after its notice ended neither lists nor prints anything.
const liveNotices = new Map();
// Raised at sign-out, so that a fetch answered after it starts no retry for the account gone.
let signInEpoch = 0;
// Notices the page gave up fetching: order id -> the last error. Shown until fetched or dismissed.
const unfetchedNotices = new Map();
// Orders that did not print on some enabled printer, or nowhere because no printer was switched
// on: order id -> {printers: Map(printer -> error), noPrinter: error or null, order}. Kept by id
// because the backend prints a pushed order before the page lists it (the order is null until
// then); the order is kept so that the mark can always be shown.
const unprintedOrders = new Map();
// The user those marks and entries belong to: they outlive a sign-out, but not the sign-in of
// another user.
let lastUserId = null;
// The arrival number at the last sign-out: what was listed after it (an order fetched for a
// notice that came before the sign-out, or one taken up before any sign-in) is kept through the
// load of the same user's next sign-in, so that it cannot drop out of sight unseen.
let signedOutAt = 0;
// The page's own prints waiting for their answer: order id -> {active, failed, order}. Their
// printer events come before the answer, so the answer can tell whether every printer printed.
const printsInFlight = new Map();

// While a resumed session loads its printer list, notices that arrived meanwhile wait for it
// before deciding whether to print.
let printersLoading = null;
let printersLoaded = null;

// Orders listed by events carry an arrival number, so that a load of the list answered after
// them keeps them instead of replacing them.
const arrivalOf = new WeakMap();
let arrivals = 0;

let eventListenersSet = false;
let eventUnlisteners = [];
// Registration passes run one after the other, so overlapping sign-ins can
// never leave an event with two handlers.
let listenerPass = Promise.resolve();

let invoke = null;
let listen = null;

let fontSizeChoicesLive = false;
let toastTimer = null;
let modalFlashTimer = null;

const BRIDGE_ATTEMPTS = 100;
const BRIDGE_INTERVAL_MS = 100;
const START_DELAY_MS = 100;
const MAIN_SECTION_DELAY_MS = 1000;
const TOAST_MS = 3000;
const MODAL_FLASH_MS = 2000;
const ORDER_LIST_LIMIT = 10;
const ANNOUNCEMENT = 'You have received a new Quorvia order';

const STORED_KEYS = ['userId', 'username', 'rdId'];

// Kept only for this run of the program, so that a page that comes back after its web process
// died can resume: whether someone is signed in, the notices whose order was not yet handed to
// the backend for printing (with the failed fetches each has had), the notices the page gave up
// fetching, and the orders that did not print on some printer. An ordinary start forgets them.
const SESSION_KEY = 'sessionActive';
const PENDING_KEY = 'pendingNotices';
const UNFETCHED_KEY = 'unfetchedNotices';
const UNPRINTED_KEY = 'unprintedOrders';
const LAST_USER_KEY = 'lastUserId';
const RUN_KEYS = [SESSION_KEY, PENDING_KEY, UNFETCHED_KEY, UNPRINTED_KEY, LAST_USER_KEY];
const PENDING_LIMIT = 100;
const MARK_LIMIT = 100;

// Waits before each new fetch of a notified order whose fetch failed in a way that can pass:
// two minutes together, besides the fetches' own time, enough for a dropped connection or a
// restarting server to come back.
const FETCH_RETRY_WAITS_S = [1, 2, 4, 8, 15, 30, 30, 30];

// The order-error payload and the errors kept in sight are cut to this many characters: a
// payload can carry a whole message from the platform.
const EXCERPT_CHARS = 200;
const INVALID_ORDER = '订单数据无效';
const NOT_SIGNED_IN = '用户未登录，无法获取订单详情';
// The backend's word for a print run that found no printer switched on.
const NO_ENABLED_PRINTERS = 'No enabled printers';
const NO_PRINTER_MARK = 'no printer switched on';

const EVENT_NAMES = [
  'websocket-status',
  'new-order-notification',
  'new-order',
  'order-error',
  'print-success',
  'printer-print-success',
  'print-error',
  'printer-print-error',
];

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

function $(id) {
  return document.getElementById(id);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function show(el) {
  el.classList.remove('hidden');
}

function hide(el) {
  el.classList.add('hidden');
}

// The text of a rejection or of an event payload, as the user should see it.
function errorText(e) {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e === undefined || e === null) return String(e);
  try {
    return JSON.stringify(e);
  } catch (_) {
    return String(e);
  }
}

function asText(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return errorText(value);
  return String(value);
}

function isBlank(value) {
  return value === undefined || value === null || asText(value) === '';
}

// The first EXCERPT_CHARS characters of a text and "…" when there is more; only the excerpt is
// copied, however long the text, and a character is never cut in half.
function excerpt(text) {
  if (text.length <= EXCERPT_CHARS) return text;
  let end = EXCERPT_CHARS;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}

function nowText() {
  return new Date().toLocaleString('zh-CN');
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// ---------------------------------------------------------------------------
// Persistent values: local storage and the protected store
// ---------------------------------------------------------------------------

function localGet(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (e) {
    console.error('[STORAGE] local storage unavailable:', errorText(e));
    return null;
  }
}

function localSet(key, value) {
  try {
    if (value === undefined || value === null) {
      window.localStorage.removeItem(key);
    } else {
      window.localStorage.setItem(key, String(value));
    }
  } catch (e) {
    console.error('[STORAGE] cannot write', key, errorText(e));
  }
}

function localRemove(key) {
  try {
    window.localStorage.removeItem(key);
  } catch (e) {
    console.error('[STORAGE] cannot remove', key, errorText(e));
  }
}

function localList(key) {
  try {
    const list = JSON.parse(localGet(key) || '[]');
    return Array.isArray(list) ? list : [];
  } catch (_) {
    return [];
  }
}

function localSetList(key, list, limit) {
  if (list.length > 0) localSet(key, JSON.stringify(list.slice(-limit)));
  else localRemove(key);
}

function secretStore() {
  const bridge = window.__VANTREL__;
  const store = bridge && bridge.store;
  if (store && typeof store.get === 'function') return store;
  return null;
}

async function secretGet(key) {
  const store = secretStore();
  if (!store) {
    console.error('[STORAGE] protected store unavailable, cannot read', key);
    return null;
  }
  try {
    const value = await store.get(key);
    return typeof value === 'string' ? value : null;
  } catch (e) {
    console.error('[STORAGE] protected store read failed for', key, errorText(e));
    return null;
  }
}

async function secretSet(key, value) {
  const store = secretStore();
  if (!store) {
    console.error('[STORAGE] protected store unavailable, cannot keep', key);
    return;
  }
  try {
    if (value === undefined || value === null) {
      await store.remove(key);
    } else {
      await store.set(key, String(value));
    }
  } catch (e) {
    console.error('[STORAGE] protected store write failed for', key, errorText(e));
  }
}

async function secretRemove(key) {
  const store = secretStore();
  if (!store) {
    console.error('[STORAGE] protected store unavailable, cannot remove', key);
    return;
  }
  try {
    await store.remove(key);
  } catch (e) {
    console.error('[STORAGE] protected store remove failed for', key, errorText(e));
  }
}

// ---------------------------------------------------------------------------
// Bridge probe
// ---------------------------------------------------------------------------

function noopListen() {
  return Promise.resolve(() => {});
}

function bridgeEventListen(bridge) {
  const events = bridge && bridge.event;
  if (events && typeof events.listen === 'function') {
    return (name, handler) => events.listen(name, handler);
  }
  return null;
}

function boundInvoke(owner) {
  return (cmd, args) => owner.invoke(cmd, args);
}

function boundListen(owner) {
  if (owner && typeof owner.listen === 'function') {
    return (name, handler) => owner.listen(name, handler);
  }
  return null;
}

// One look for the bridge; answers {invoke, listen} or null.
function findBridge() {
  const bridge = window.__VANTREL__;

  if (typeof window.invoke === 'function') {
    return {
      invoke: boundInvoke(window),
      listen: boundListen(window) || bridgeEventListen(bridge) || noopListen,
    };
  }

  const ipc = window.__VANTREL_IPC__;
  if (ipc && typeof ipc.invoke === 'function') {
    return {
      invoke: boundInvoke(ipc),
      listen: boundListen(ipc) || bridgeEventListen(bridge) || noopListen,
    };
  }

  if (bridge) {
    for (const key of Object.keys(bridge)) {
      const member = bridge[key];
      if (member !== null && typeof member === 'object' && 'invoke' in member) {
        if (typeof member.invoke !== 'function') continue;
        return {
          invoke: boundInvoke(member),
          listen: boundListen(member) || bridgeEventListen(bridge) || noopListen,
        };
      }
    }
    const eventListen = bridgeEventListen(bridge) || noopListen;
    if (typeof bridge.invoke === 'function') {
      return { invoke: boundInvoke(bridge), listen: eventListen };
    }
    if (bridge.core && typeof bridge.core.invoke === 'function') {
      return { invoke: boundInvoke(bridge.core), listen: eventListen };
    }
    if (bridge.vantrel && typeof bridge.vantrel.invoke === 'function') {
      return { invoke: boundInvoke(bridge.vantrel), listen: eventListen };
    }
    console.error('[BRIDGE] bridge object present but it offers no invoke function');
  }
  return null;
}

async function initBridge() {
  for (let attempt = 1; attempt <= BRIDGE_ATTEMPTS; attempt++) {
    const found = findBridge();
    if (found) {
      invoke = found.invoke;
      listen = found.listen;
      console.log(`[BRIDGE] bridge found after ${attempt} attempt(s)`);
      return;
    }
    await sleep(BRIDGE_INTERVAL_MS);
    if (attempt % 10 === 0) {
      console.log(`[BRIDGE] still waiting for the bridge: ${(attempt * BRIDGE_INTERVAL_MS) / 1000} s`);
    }
  }
  throw new Error('桥接接口未能在规定时间内加载，请在 Vantrel 应用程序中运行此页面');
}

// ---------------------------------------------------------------------------
// Event registration
// ---------------------------------------------------------------------------

function eventHandlers() {
  return {
    'websocket-status': (payload) => updateConnectionStatus(payload),
    'new-order-notification': onNewOrderNotification,
    'new-order': onNewOrder,
    'order-error': (payload) => showToast(`Order processing error: ${excerpt(asText(payload))}`, 'error'),
    'print-success': () => showToast('Print successful', 'success'),
    'printer-print-success': onPrinterPrintSuccess,
    'print-error': onPrintError,
    'printer-print-error': onPrinterPrintError,
  };
}

function listenToBackendEvents(replace) {
  const pass = listenerPass.then(() => registerEvents(Boolean(replace)));
  listenerPass = pass.catch(() => {});
  return pass;
}

async function registerEvents(replace) {
  if (eventListenersSet && !replace) return;

  if (replace) {
    const old = eventUnlisteners;
    eventUnlisteners = [];
    for (const unlisten of old) {
      try {
        await unlisten();
      } catch (e) {
        console.error('[EVENT] removing a listener failed:', errorText(e));
      }
    }
  }

  if (typeof listen !== 'function') {
    console.error('[EVENT] no listen function available, events are not received');
    return;
  }

  const handlers = eventHandlers();
  for (const name of EVENT_NAMES) {
    const handler = handlers[name];
    try {
      const unlisten = await listen(name, (event) => {
        try {
          handler(event ? event.payload : undefined);
        } catch (e) {
          console.error(`[EVENT] handling ${name} failed:`, errorText(e));
        }
      });
      if (typeof unlisten === 'function') eventUnlisteners.push(unlisten);
    } catch (e) {
      console.error(`[EVENT] registering ${name} failed:`, errorText(e));
    }
  }
  eventListenersSet = true;
  console.log('[EVENT] backend event listeners registered');
}

// ---------------------------------------------------------------------------
// Notices, sign-in message, connection badge
// ---------------------------------------------------------------------------

const TOAST_KINDS = ['info', 'success', 'error', 'warning'];

function showToast(message, kind) {
  const type = TOAST_KINDS.includes(kind) ? kind : 'info';
  const toast = $('toast');
  $('toast-message').textContent = asText(message);
  toast.classList.remove(...TOAST_KINDS);
  toast.classList.add(type);
  // Restart the slide-in for a notice that replaces a shown one.
  toast.classList.remove('toast-in');
  void toast.offsetWidth;
  toast.classList.add('toast-in');
  show(toast);
  if (toastTimer !== null) clearTimeout(toastTimer);
  toastTimer = setTimeout(hideToast, TOAST_MS);
}

function hideToast() {
  if (toastTimer !== null) {
    clearTimeout(toastTimer);
    toastTimer = null;
  }
  hide($('toast'));
}

function showLoginMessage(message, kind) {
  const area = $('login-message');
  area.textContent = asText(message);
  area.classList.remove('success', 'error');
  if (kind === 'success' || kind === 'error') area.classList.add(kind);
}

function clearLoginMessage() {
  const area = $('login-message');
  area.textContent = '';
  area.classList.remove('success', 'error');
}

function updateConnectionStatus(status) {
  const badge = $('connection-status');
  let text;
  switch (status) {
    case 'connected':
      text = 'Connected';
      break;
    case 'disconnected':
      text = 'Disconnected';
      break;
    case 'failed':
      text = 'Connection Failed';
      break;
    default:
      text = 'Error';
  }
  appState.isConnected = status === 'connected';
  badge.textContent = text;
  badge.classList.remove('connected', 'disconnected');
  badge.classList.add(appState.isConnected ? 'connected' : 'disconnected');
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

function showLoginSection() {
  clearLoginMessage();
  hide($('main-section'));
  show($('login-section'));
}

function showMainSection() {
  hide($('login-section'));
  show($('main-section'));
}

// ---------------------------------------------------------------------------
// Sign-in and sign-out
// ---------------------------------------------------------------------------

// Base64 over the characters taken as single bytes; null when a character
// lies above U+00FF and so has no single byte.
function encodePassword(password) {
  if (/[^\u0000-\u00ff]/.test(password)) return null;
  return btoa(password);
}

function setLoginButton(busy) {
  const button = $('login-btn');
  button.disabled = busy;
  button.textContent = busy ? '登录中...' : '登录';
}

// Without the token: a secret never reaches the console.
function describeLoginAnswer(answer) {
  if (!isObject(answer)) return asText(answer);
  return JSON.stringify({
    success: answer.success,
    message: answer.message,
    user_id: answer.user_id,
    username: answer.username,
    rd_id: answer.rd_id,
    token: answer.token ? '(set)' : '(none)',
  });
}

async function handleLogin(event) {
  if (event) event.preventDefault();

  const typedPassword = $('password').value;
  const username = $('username').value.trim();
  const password = typedPassword.trim();
  if (!username || !password) {
    showLoginMessage('请填写完整的登录信息', 'error');
    return;
  }

  const encoded = encodePassword(password);
  if (encoded === null) {
    showLoginMessage('登录失败: 密码含有无法编码的字符', 'error');
    return;
  }

  setLoginButton(true);
  let answer;
  try {
    answer = await invoke('login', {
      loginData: {
        username,
        password: encoded,
        login_method: 'password',
        login_type: 'platform',
        terminal: 1,
      },
    });
  } catch (e) {
    setLoginButton(false);
    console.error('[LOGIN] sign-in request rejected:', errorText(e));
    showLoginMessage(`登录失败: ${errorText(e)}`, 'error');
    return;
  }
  setLoginButton(false);
  console.log('[LOGIN] sign-in answer:', describeLoginAnswer(answer));

  if (!isObject(answer) || answer.success !== true) {
    const message = isObject(answer) ? asText(answer.message) : '';
    showLoginMessage(message || '登录失败', 'error');
    return;
  }

  appState.isLoggedIn = true;
  appState.userId = answer.user_id ?? null;
  appState.username = answer.username ?? null;
  appState.token = answer.token ?? null;
  appState.rdId = answer.rd_id ?? null;

  // What the page kept in sight for one user is no business of another.
  const userId = asText(appState.userId);
  const sameUser = lastUserId === null || userId === '' || lastUserId === userId;
  if (!sameUser) forgetLastingMarks();
  if (userId !== '') lastUserId = userId;
  // While signed in, `userId` says whose they are.
  localRemove(LAST_USER_KEY);
  const since = sameUser ? signedOutAt : arrivals;

  localSet('userId', appState.userId);
  localSet('username', appState.username);
  localSet('rdId', appState.rdId);
  localSet(SESSION_KEY, '1');
  await secretSet('token', appState.token);

  if ($('remember-password').checked) {
    localSet('loginUsername', username);
    await secretSet('loginPassword', typedPassword);
  } else {
    localRemove('loginUsername');
    await secretRemove('loginPassword');
  }

  showLoginMessage('登录成功', 'success');
  await sleep(MAIN_SECTION_DELAY_MS);
  await runMainSectionSteps(false, since);
}

// A resumed session keeps the listeners its load registered just before: replacing them would
// open a gap in which an event the window delivers finds no handler.
// `since`: the arrival number after which listed orders stay on top of the first load.
async function runMainSectionSteps(resumed = false, since = resumed ? 0 : arrivals) {
  showMainSection();
  await loadGlobalFontSize();
  makeFontSizeChoicesLive();
  await loadPrinters();
  printerListKnown();
  // Whatever a resumed page lists before its first load came from events of this load.
  await loadOrderList(since);
  if (!resumed) await listenToBackendEvents(true);
  try {
    const connected = await invoke('get_connection_status', {});
    updateConnectionStatus(connected === true ? 'connected' : 'disconnected');
  } catch (e) {
    console.error('[CONNECTION] status query failed:', errorText(e));
    updateConnectionStatus('disconnected');
  }
}

async function handleLogout() {
  appState.isLoggedIn = false;
  appState.isConnected = false;
  appState.userId = null;
  appState.username = null;
  appState.token = null;
  appState.rdId = null;
  // An order that did not print stays with its mark until it is printed or dismissed.
  appState.orders = appState.orders.filter((o) => unprintedOrders.has(orderIdOf(o)));
  appState.orderCount = appState.orders.length;
  $('order-count').textContent = String(appState.orderCount);
  renderOrderList();

  for (const key of STORED_KEYS) localRemove(key);
  localRemove(SESSION_KEY);
  // Whose the kept marks are, for a page that comes back after a crash before the next sign-in.
  localSet(LAST_USER_KEY, lastUserId);
  signedOutAt = arrivals;
  stopFetchRetries();
  await secretRemove('token');

  if (!$('remember-password').checked) {
    $('username').value = '';
    $('password').value = '';
  }
  showLoginSection();
  showToast('Logged out successfully', 'success');
}

// ---------------------------------------------------------------------------
// Printer settings
// ---------------------------------------------------------------------------

function getFontSizeText(value) {
  switch (value) {
    case 0:
      return 'Small';
    case 1:
      return 'Medium';
    case 2:
      return 'Large';
    default:
      return 'Unknown';
  }
}

function fontSizeInputs() {
  return Array.from(document.querySelectorAll('input[name="font-size"]'));
}

function updateFontSizeUI(value) {
  for (const input of fontSizeInputs()) {
    input.checked = Number(input.value) === value;
  }
}

async function loadGlobalFontSize() {
  try {
    const size = await invoke('get_global_font_size', {});
    appState.globalFontSize = size;
    updateFontSizeUI(size);
  } catch (e) {
    console.error('[FONT] reading the font size failed:', errorText(e));
    appState.globalFontSize = 0;
    updateFontSizeUI(0);
  }
}

function makeFontSizeChoicesLive() {
  if (fontSizeChoicesLive) return;
  fontSizeChoicesLive = true;
  for (const input of fontSizeInputs()) {
    input.addEventListener('change', () => {
      if (input.checked) setGlobalFontSize(Number(input.value));
    });
  }
}

async function setGlobalFontSize(value) {
  try {
    await invoke('set_global_font_size', { fontSize: value });
    appState.globalFontSize = value;
    updateFontSizeUI(value);
    showToast(`字体大小已设置为: ${getFontSizeText(value)}`, 'success');
  } catch (e) {
    showToast(`字体大小设置失败: ${errorText(e)}`, 'error');
  }
}

function enabledPrinters() {
  return appState.printers.filter((p) => isObject(p) && p.is_enabled === true);
}

async function loadPrinters() {
  try {
    const printers = await invoke('get_printers', {});
    if (!Array.isArray(printers)) {
      // Clearing the list on a malformed answer would switch off auto-print.
      console.error('[PRINTER] get_printers answered no list; printer list kept:', asText(printers));
      return true;
    }
    appState.printers = printers.filter(isObject);
    renderPrinterList();
    return true;
  } catch (e) {
    showToast(`Failed to load printers: ${errorText(e)}`, 'error');
    return false;
  }
}

function renderPrinterList() {
  const list = $('printer-list');
  const summary = $('printer-summary');
  list.replaceChildren();

  if (appState.printers.length === 0) {
    summary.replaceChildren();
    list.appendChild(el('p', 'empty-line', '暂无可用打印机'));
    return;
  }

  summary.replaceChildren(
    el('span', 'summary-item', `总打印机数: ${appState.printers.length}`),
    el('span', 'summary-item', `已启用: ${enabledPrinters().length}`),
  );

  for (const printer of appState.printers) {
    list.appendChild(renderPrinterRow(printer));
  }
}

function renderPrinterRow(printer) {
  const name = asText(printer.name);
  const enabled = printer.is_enabled === true;

  const row = el('div', `printer-item ${enabled ? 'enabled' : 'disabled'}`);
  const info = el('div', 'printer-info');
  info.appendChild(el('div', 'printer-name', name));

  const details = el('div', 'printer-details');
  details.appendChild(el('span', 'printer-width', `宽度: ${asText(printer.width)}mm`));
  if (printer.is_default === true) details.appendChild(el('span', 'printer-default', '(默认)'));
  details.appendChild(
    el('span', `printer-state ${enabled ? 'on' : 'off'}`, enabled ? '已启用' : '已禁用'),
  );
  info.appendChild(details);

  const controls = el('div', 'printer-controls');
  const switchLabel = el('label', 'switch');
  const checkbox = document.createElement('input');
  checkbox.type = 'checkbox';
  checkbox.className = 'printer-toggle';
  checkbox.checked = enabled;
  checkbox.addEventListener('change', () => togglePrinter(name, checkbox.checked));
  switchLabel.appendChild(checkbox);
  switchLabel.appendChild(el('span', 'slider'));

  const testButton = el('button', 'btn btn-small btn-secondary printer-test', '测试打印');
  testButton.type = 'button';
  testButton.addEventListener('click', () => testPrinter(name));

  controls.appendChild(switchLabel);
  controls.appendChild(testButton);
  row.appendChild(info);
  row.appendChild(controls);
  return row;
}

function setPrinterEnabled(name, enabled) {
  const entry = appState.printers.find((p) => p.name === name);
  if (entry) entry.is_enabled = enabled;
}

async function togglePrinter(name, enabled) {
  try {
    await invoke('toggle_printer', { printerName: name, enabled });
  } catch (e) {
    showToast(`Operation failed: ${errorText(e)}`, 'error');
    // Show the backend's switches; if even that fails, at least undo the
    // switch the user moved so it matches what the page last knew.
    if (!(await loadPrinters())) renderPrinterList();
    return;
  }
  setPrinterEnabled(name, enabled);
  renderPrinterList();
  showToast(`${name} ${enabled ? 'enabled' : 'disabled'}`, 'success');
}

async function testPrinter(name) {
  try {
    await invoke('test_print', { printerName: name });
    showToast(`${name} test print successful`, 'success');
  } catch (e) {
    showToast(`${name} test print failed: ${errorText(e)}`, 'error');
  }
}

async function handleTestPrint() {
  if (appState.printers.length === 0) {
    showToast('No available printers', 'warning');
    return;
  }
  const enabled = enabledPrinters();
  if (enabled.length === 0) {
    showToast('No enabled printers, please select printers to use first', 'warning');
    return;
  }
  for (const printer of enabled) {
    await testPrinter(asText(printer.name));
  }
}

async function setAllPrinters(enabled) {
  const printers = appState.printers.slice();
  for (const printer of printers) {
    try {
      await invoke('toggle_printer', { printerName: asText(printer.name), enabled });
    } catch (e) {
      showToast(`Operation failed: ${errorText(e)}`, 'error');
      if (!(await loadPrinters())) renderPrinterList();
      return;
    }
    printer.is_enabled = enabled;
  }
  renderPrinterList();
  showToast(enabled ? 'All printers enabled' : 'All printers disabled', 'success');
}

function enableAllPrinters() {
  return setAllPrinters(true);
}

function disableAllPrinters() {
  return setAllPrinters(false);
}

// ---------------------------------------------------------------------------
// Orders card
// ---------------------------------------------------------------------------

function deliveryTexts(order) {
  const style = order.delivery_style;
  const type = order.delivery_type;
  if (style === 0) return { list: 'Pickup', dialog: '自取 Pickup' };
  if (style === 1 && type === 2) return { list: 'DoorDash', dialog: 'DoorDash' };
  if (style === 1) return { list: 'Delivery', dialog: '外送 Delivery' };
  return { list: 'Unknown', dialog: 'Unknown' };
}

function orderIdOf(order) {
  return isObject(order) ? asText(order.order_id) : '';
}

function dishLine(dish) {
  const d = isObject(dish) ? dish : {};
  const amount = isBlank(d.amount) || d.amount === 0 || d.amount === '0' ? 1 : asText(d.amount);
  const name = isBlank(d.dishes_name) ? 'Unknown Item' : asText(d.dishes_name);
  const describe = isBlank(d.dishes_describe) ? '' : ` (${asText(d.dishes_describe)})`;
  const price = isBlank(d.price) ? '0.00' : asText(d.price);
  const remark = isBlank(d.remark) ? '' : ` - Note: ${asText(d.remark)}`;
  return `${amount}x ${name}${describe} - $${price}${remark}`;
}

function detailLine(label, value) {
  const line = el('div', 'order-detail');
  line.appendChild(el('span', 'detail-label', label));
  line.appendChild(document.createTextNode(' '));
  line.appendChild(el('span', 'detail-value', value));
  return line;
}

function renderOrderBlock(order) {
  const block = el('div', 'order-item');
  const orderId = orderIdOf(order);

  const header = el('div', 'order-header');
  header.appendChild(el('span', 'order-id', `Order #${orderId}`));
  const total = isBlank(order.total) ? '0.00' : asText(order.total);
  header.appendChild(el('span', 'order-amount', `$${total}`));
  block.appendChild(header);

  const deliveryTime = isBlank(order.delivery_time) ? 'Not specified' : asText(order.delivery_time);
  block.appendChild(el('div', 'order-delivery', `${deliveryTexts(order).list} - ${deliveryTime}`));

  block.appendChild(detailLine('Customer:', asText(order.recipient_name)));
  block.appendChild(
    detailLine('Phone:', isBlank(order.recipient_phone) ? 'Not provided' : asText(order.recipient_phone)),
  );
  if (!isBlank(order.recipient_address)) {
    block.appendChild(detailLine('Address:', asText(order.recipient_address)));
  }
  block.appendChild(
    detailLine('Order Time:', isBlank(order.create_time) ? 'Unknown' : asText(order.create_time)),
  );

  const items = el('div', 'order-items');
  items.appendChild(el('div', 'detail-label', 'Items:'));
  const dishes = Array.isArray(order.dishes_array) ? order.dishes_array : [];
  if (dishes.length === 0) {
    items.appendChild(el('div', 'order-dish', 'No items'));
  } else {
    for (const dish of dishes) items.appendChild(el('div', 'order-dish', dishLine(dish)));
  }
  block.appendChild(items);

  const mark = unprintedOrders.get(orderId);
  if (mark) block.appendChild(renderUnprintedLine(orderId, mark));

  const actions = el('div', 'order-actions');
  const printButton = el('button', 'btn btn-small btn-primary order-print', 'Print Order');
  printButton.type = 'button';
  printButton.addEventListener('click', () => handleManualPrint(orderId));
  actions.appendChild(printButton);
  block.appendChild(actions);
  return block;
}

// The line that keeps an order that did not print in sight; the printers' errors are its tip.
function renderUnprintedLine(orderId, mark) {
  const line = el('div', 'order-unprinted');
  const where = Array.from(mark.printers.keys());
  const why = Array.from(mark.printers.values());
  if (mark.noPrinter !== null) {
    where.unshift(NO_PRINTER_MARK);
    why.unshift(mark.noPrinter);
  }
  const text = el('span', 'unprinted-text', `⚠️ Not printed: ${where.join(', ')}`);
  text.title = why.join('\n');
  const dismiss = el('button', 'btn btn-small btn-secondary unprinted-dismiss', 'Dismiss');
  dismiss.type = 'button';
  dismiss.addEventListener('click', () => forgetUnprinted(orderId));
  line.appendChild(text);
  line.appendChild(dismiss);
  return line;
}

function renderOrderList() {
  const list = $('recent-orders');
  list.replaceChildren();
  // The newest ones, and any older one that did not print, so that it stays in sight.
  const shown = appState.orders
    .filter(isObject)
    .filter((order, index) => index < ORDER_LIST_LIMIT || unprintedOrders.has(orderIdOf(order)));
  if (shown.length === 0) {
    list.appendChild(el('p', 'empty-line', 'No orders'));
    return;
  }
  for (const order of shown) list.appendChild(renderOrderBlock(order));
}

function updateOrderDisplay() {
  $('order-count').textContent = String(appState.orderCount);
  renderOrderList();
  $('last-refresh').textContent = `(最后更新: ${nowText()})`;
}

function addOrderOnTop(order) {
  arrivals += 1;
  arrivalOf.set(order, arrivals);
  appState.orders.unshift(order);
  appState.orderCount = appState.orders.length;
  keepMarkedOrder(order);
  updateOrderDisplay();
}

function listedOrder(orderId) {
  return appState.orders.find((o) => orderIdOf(o) === orderId) || null;
}

// Answers {failed: false} or {failed: true, error}. Orders that events listed after arrival
// number `since` are newer than the answer can know and stay on top of it; an order that did
// not print and is missing from the answer stays below it.
async function loadOrderList(since = arrivals) {
  const { userId, rdId, token } = appState;
  if (isBlank(userId) || isBlank(rdId) || rdId === 0 || isBlank(token)) {
    console.log('[ORDER_LIST] not signed in completely (user, restaurant or token missing); nothing loaded');
    return { failed: false };
  }
  try {
    const orders = await invoke('get_order_list', { userId, rdId, token, page: 1, perPage: 10 });
    if (!Array.isArray(orders)) {
      console.error('[ORDER_LIST] get_order_list answered no list; order list kept:', asText(orders));
      return { failed: false };
    }
    const answered = new Set(orders.map(orderIdOf));
    for (const order of orders) keepMarkedOrder(order);
    const kept = appState.orders.filter((o) => isObject(o) && !answered.has(orderIdOf(o)));
    const newer = kept.filter((o) => (arrivalOf.get(o) || 0) > since);
    const unprinted = kept.filter((o) => !newer.includes(o) && unprintedOrders.has(orderIdOf(o)));
    appState.orders = newer.concat(orders, unprinted);
    appState.orderCount = appState.orders.length;
    updateOrderDisplay();
    return { failed: false };
  } catch (e) {
    const error = errorText(e);
    showToast(`Failed to load orders: ${error}`, 'error');
    return { failed: true, error };
  }
}

async function refreshOrderList() {
  const button = $('refresh-orders');
  button.disabled = true;
  button.textContent = '🔄 刷新中...';
  try {
    const result = await loadOrderList();
    if (result.failed) {
      showToast(`刷新失败: ${result.error}`, 'error');
    } else {
      showToast('订单列表已刷新', 'success');
      $('last-refresh').textContent = `(最后刷新: ${nowText()})`;
    }
  } finally {
    button.disabled = false;
    button.textContent = '🔄 Refresh';
  }
}

function clearOrderHistory() {
  if (appState.orders.length === 0) {
    showToast('No order records to clear', 'warning');
    return;
  }
  // Clearing is no print: an order that did not print stays with its mark, and the notice says so,
  // or a list that still shows orders would look as if nothing happened.
  const kept = appState.orders.filter((o) => unprintedOrders.has(orderIdOf(o)));
  appState.orders = kept;
  appState.orderCount = kept.length;
  updateOrderDisplay();
  if (kept.length === 0) showToast('Order history cleared', 'success');
  else showToast(`Order history cleared; ${countText(kept.length, 'unprinted order')} kept`, 'success');
}

function countText(n, noun) {
  return `${n} ${noun}${n === 1 ? '' : 's'}`;
}

async function handleManualPrint(orderId) {
  const order = appState.orders.find((o) => orderIdOf(o) === orderId);
  if (!order) {
    showToast('Order not found', 'error');
    return;
  }
  if (enabledPrinters().length === 0) {
    showToast('No enabled printers. Please enable at least one printer first.', 'warning');
    return;
  }
  try {
    const result = await printOrder(order);
    showToast(`Print successful: ${asText(result)}`, 'success');
  } catch (e) {
    showToast(`Print failed: ${errorText(e)}`, 'error');
  }
}

// ---------------------------------------------------------------------------
// Orders that did not print
// ---------------------------------------------------------------------------

// manual_print_order answers success whatever became of single printers; only their events
// tell. A print whose events name no failed printer clears the order's whole mark, so printers
// switched off since the failure do not hold it. A refusal (no printer enabled in the backend,
// an order it cannot read) marks nothing here: no enabled printer failed, and the caller decides
// what the refusal means for its order. A print on which an enabled printer failed is answered as
// a failure naming the printers, so the notice and the dialog never call it printed.
async function printOrder(order) {
  const orderId = orderIdOf(order);
  const run = printsInFlight.get(orderId) || { active: 0, failed: new Set(), order };
  run.active += 1;
  printsInFlight.set(orderId, run);
  try {
    const result = await invoke('manual_print_order', { orderData: order });
    if (run.failed.size > 0) throw `Not printed: ${Array.from(run.failed).join(', ')}`;
    forgetUnprinted(orderId);
    return result;
  } finally {
    run.active -= 1;
    if (run.active === 0) printsInFlight.delete(orderId);
  }
}

function isNoPrinterRefusal(error) {
  return errorText(error).endsWith(NO_ENABLED_PRINTERS);
}

// A printer event is tied to an order only by its `order_id`: any other guess could pin the
// failure of one print on another.
function onPrinterPrintSuccess(payload) {
  const p = isObject(payload) ? payload : {};
  const orderId = asText(p.order_id);
  console.log(`Printer ${asText(p.printer)} printed order ${orderId} successfully`);
  const mark = unprintedOrders.get(orderId);
  if (!mark) return;
  // Printed somewhere: "no printer switched on" no longer holds; failures of this run mark anew.
  const changed = mark.printers.delete(asText(p.printer)) || mark.noPrinter !== null;
  mark.noPrinter = null;
  if (!changed) return;
  if (mark.printers.size === 0) unprintedOrders.delete(orderId);
  saveUnprinted();
  renderOrderList();
}

function onPrinterPrintError(payload) {
  const p = isObject(payload) ? payload : {};
  console.log(`Printer ${asText(p.printer)} print failed: ${asText(p.error)}`);
  const orderId = asText(p.order_id);
  if (!orderId) {
    console.error('[PRINTER] print failure names no order; it cannot be marked');
    return;
  }
  const run = printsInFlight.get(orderId);
  if (run) run.failed.add(asText(p.printer));
  markUnprinted(orderId, run ? run.order : null, (mark) => {
    mark.printers.set(asText(p.printer), excerpt(asText(p.error)));
  });
}

// The backend prints a pushed order before it lists it; a run that found no printer switched on
// names its order, which then waits for its mark. The page's own prints are judged by their
// callers, from the answer.
function onPrintError(payload) {
  const error = isObject(payload) ? asText(payload.error) : asText(payload);
  showToast(`Print failed: ${error}`, 'error');
  const orderId = isObject(payload) ? asText(payload.order_id) : '';
  if (orderId && error === NO_ENABLED_PRINTERS && !printsInFlight.has(orderId)) {
    markPrintedNowhere(orderId, null);
  }
}

function markPrintedNowhere(orderId, order) {
  console.log(`[PRINTER] order ${orderId} printed nowhere: no printer is switched on`);
  markUnprinted(orderId, order, (mark) => {
    mark.noPrinter = NO_ENABLED_PRINTERS;
  });
}

function markUnprinted(orderId, order, change) {
  const mark = unprintedOrders.get(orderId) || { printers: new Map(), noPrinter: null, order: null };
  change(mark);
  mark.order = listedOrder(orderId) || order || mark.order;
  // Re-entered, so the newest mark is the last one kept when the list is cut.
  unprintedOrders.delete(orderId);
  unprintedOrders.set(orderId, mark);
  while (unprintedOrders.size > MARK_LIMIT) unprintedOrders.delete(unprintedOrders.keys().next().value);
  // An order printed from outside the list (the dialog, after the history was cleared) joins it,
  // or its mark could not be seen.
  if (mark.order && !listedOrder(orderId)) addOrderOnTop(mark.order);
  saveUnprinted();
  renderOrderList();
}

// Keeps the order with its mark, for a mark set before the order was listed.
function keepMarkedOrder(order) {
  const mark = unprintedOrders.get(orderIdOf(order));
  if (!mark || !isObject(order)) return;
  mark.order = order;
  saveUnprinted();
}

function forgetUnprinted(orderId) {
  if (!unprintedOrders.delete(orderId)) return;
  saveUnprinted();
  renderOrderList();
}

function saveUnprinted() {
  const list = Array.from(unprintedOrders, ([id, mark]) => ({
    id,
    printers: Object.fromEntries(mark.printers),
    noPrinter: mark.noPrinter,
    order: mark.order,
  }));
  localSetList(UNPRINTED_KEY, list, MARK_LIMIT);
}

// The marked orders go back into the list, newest mark on top, whether or not a load answers them.
function restoreUnprinted() {
  for (const entry of localList(UNPRINTED_KEY)) {
    if (!isObject(entry) || typeof entry.id !== 'string' || !isObject(entry.printers)) continue;
    const printers = new Map(Object.entries(entry.printers).map(([name, error]) => [name, asText(error)]));
    const noPrinter = isBlank(entry.noPrinter) ? null : asText(entry.noPrinter);
    const order = isObject(entry.order) && orderIdOf(entry.order) === entry.id ? entry.order : null;
    if (printers.size > 0 || noPrinter !== null) unprintedOrders.set(entry.id, { printers, noPrinter, order });
  }
  appState.orders = Array.from(unprintedOrders.values(), (mark) => mark.order).filter(Boolean).reverse();
  appState.orderCount = appState.orders.length;
  $('order-count').textContent = String(appState.orderCount);
  renderOrderList();
}

// ---------------------------------------------------------------------------
// New orders
// ---------------------------------------------------------------------------

function onNewOrderNotification(payload) {
  const raw = isObject(payload) ? payload.order_id : undefined;
  const orderId = typeof raw === 'string' || typeof raw === 'number' ? String(raw) : '';
  if (!orderId) {
    console.log('[ORDER] new-order notice without an order id; ignored');
    return;
  }
  // The flow hands its fetch to the backend before its first wait; speaking comes after, so the
  // speech engine never holds up the order.
  handleNewOrderNotification(orderId).catch((e) => {
    showToast(`新订单处理失败: ${errorText(e)}`, 'error');
  });
  playNewOrderAudio();
}

function onNewOrder(payload) {
  if (!isObject(payload)) {
    console.error('[ORDER] new-order event without an order object; ignored');
    return;
  }
  const orderId = orderIdOf(payload);
  showToast(`New order received: ${orderId}`, 'success');
  playNewOrderAudio();
  // The backend printed it: a notice for it still being fetched or waiting to be tried again is
  // settled, or its fetch would list and print it a second time.
  settleNotice(orderId);
  addOrderOnTop(payload);
  forgetUnfetched(orderId);
}

function buildTestOrder(orderId) {
  const now = nowText();
  return {
    order_id: orderId,
    recipient_name: '测试客户',
    delivery_style: 0,
    delivery_type: 0,
    total: '12.99',
    create_time: now,
    delivery_time: now,
    dishes_array: [{ dishes_name: '测试商品', amount: 1, price: '12.99' }],
  };
}

// Writes the dialog's status line unless the dialog shows another order by now.
function setModalStatus(order, text) {
  if (currentModalOrder !== null && currentModalOrder !== order) return;
  $('modal-order-status').textContent = text;
}

// `resumed`: what a lost page kept of this notice, {tries, error}: the failed fetches it had made
// and the last error.
async function handleNewOrderNotification(orderId, resumed = { tries: 0, error: null }) {
  if (processedOrders.has(orderId)) {
    console.log(`[ORDER] order ${orderId} already taken up; notice ignored`);
    return;
  }
  // Claimed before the first wait, so one id is never fetched twice at once; it stays claimed
  // while its fetch waits to be tried again.
  processedOrders.add(orderId);

  if (orderId.startsWith('TEST')) {
    const order = buildTestOrder(orderId);
    addOrderOnTop(order);
    showNewOrderAlert(order);
    showToast(`测试订单已接收: #${orderId}`, 'success');
    playNewOrderAudio();
    return;
  }

  if (isBlank(appState.userId) || isBlank(appState.token)) {
    console.log(`[ORDER] order ${orderId} announced while nobody is signed in`);
    console.log('[ORDER] user id set:', !isBlank(appState.userId), 'token set:', !isBlank(appState.token));
    // Released so that the same order is taken up again once someone signs in; meanwhile it is
    // kept in sight for the next sign-in of the same user, with a Retry.
    processedOrders.delete(orderId);
    showToast(NOT_SIGNED_IN, 'error');
    rememberUnfetched(orderId, NOT_SIGNED_IN);
    return;
  }

  forgetUnfetched(orderId);
  const notice = {
    id: orderId,
    tries: resumed.tries,
    error: resumed.error,
    timer: null,
    nextAt: null,
    fetching: false,
    fetched: false,
    epoch: signInEpoch,
  };
  liveNotices.set(orderId, notice);
  notePending(notice);
  await fetchNotifiedOrder(notice);
}

function isLive(notice) {
  return liveNotices.get(notice.id) === notice;
}

// Ends a notice: no timer, no stored record, no entry; a fetch still on its way is dropped.
function endNotice(notice) {
  if (!isLive(notice)) return;
  if (notice.timer !== null) clearTimeout(notice.timer);
  notice.timer = null;
  liveNotices.delete(notice.id);
  clearPending(notice.id);
  renderNoticeEntries();
}

// The order arrived by the pushed road. Its stored record goes too, also when no notice for it
// is live yet: a page that came back after a crash must not take it up again.
function settleNotice(orderId) {
  const notice = liveNotices.get(orderId);
  if (notice) {
    console.log(`[ORDER] order ${orderId} arrived complete; its notice is settled and not fetched again`);
    endNotice(notice);
    // A notice that comes after the pushed order is taken up as any other.
    processedOrders.delete(orderId);
  }
  clearPending(orderId);
}

// How a failed get_order_detail is judged, first match wins, from the texts the backend writes:
// a failed request names its step ("resolve", "connect to", "TLS handshake with", "send
// request", "read response"), a refused one its HTTP status and reason phrase. True: the failure
// can pass, so the fetch is tried again. A text not in the table is not tried again by itself;
// the notice is then kept in sight with its own "Retry".
const FETCH_FAILURES = [
  // The request cannot be made as it stands: a host setting or a token value that is not
  // valid, no trusted certificates to check the server with.
  [/^请求订单详情失败: (invalid host|invalid value for header|load trusted certificates|the client has already sent)/, false],
  // A server whose certificate is refused is refused again.
  [/^请求订单详情失败: TLS handshake with .*(certificate|cannot set the server name)/, false],
  // No connection, no answer within the time limit, an answer cut off.
  [/^请求订单详情失败: /, true],
  // The server is failing, busy or out of time.
  [/^订单详情API请求失败: (5\d\d|429|408) /, true],
  // A refused token (401, 403), an unknown address or order (404), any other refusal.
  [/^订单详情API请求失败: /, false],
  [/^读取订单响应失败: read response body: the body is larger than the limit/, false],
  // The body cut off or not in within the time limit.
  [/^读取订单响应失败: /, true],
  // The platform's own refusal, an unknown order, an answer that is not an order.
  [/^(获取订单详情失败 \(|订单数据为空$|解析订单数据失败: |解析订单JSON失败: |订单数据无效$)/, false],
];

function fetchFailureMayPass(error) {
  const entry = FETCH_FAILURES.find(([pattern]) => pattern.test(error));
  return entry ? entry[1] : false;
}

// One fetch of a notified order; on success the order is listed, shown and printed.
async function fetchNotifiedOrder(notice) {
  const orderId = notice.id;
  notice.fetching = true;
  notice.nextAt = null;
  if (notice.tries > 0) renderNoticeEntries();
  let order;
  try {
    order = await invoke('get_order_detail', {
      userId: appState.userId,
      orderId,
      token: appState.token,
    });
    if (!isObject(order)) throw new Error(INVALID_ORDER);
  } catch (e) {
    notice.fetching = false;
    if (!isLive(notice)) return;
    const error = errorText(e);
    // Signed out meanwhile: no retry under an account gone, but the notice stays in sight.
    if (notice.epoch === signInEpoch && notice.tries < FETCH_RETRY_WAITS_S.length && fetchFailureMayPass(error)) {
      scheduleFetchRetry(notice, error);
    } else {
      giveUpFetch(notice, error);
    }
    return;
  }
  notice.fetching = false;
  if (!isLive(notice)) {
    console.log(`[ORDER] order ${orderId} answered after its notice ended; not listed or printed again`);
    return;
  }
  notice.fetched = true;

  try {
    showToast(`New order received: #${orderId}`, 'success');
    addOrderOnTop(order);
    forgetUnfetched(orderId);
    showNewOrderAlert(order);
  } catch (e) {
    giveUpFetch(notice, errorText(e));
    return;
  }
  renderNoticeEntries();

  // A resumed session decides on printing with its printer switches, not before they are known.
  if (printersLoading) await printersLoading;
  // Pushed meanwhile: the backend printed it.
  if (!isLive(notice)) return;
  if (enabledPrinters().length > 0) {
    // Handed over before anything else: the backend prints it whatever becomes of the page.
    const printing = printOrder(order);
    endNotice(notice);
    playNewOrderAudio();
    try {
      const result = await printing;
      showToast(`Auto print successful: ${asText(result)}`, 'success');
      setModalStatus(order, '✅ 已自动打印完成');
    } catch (e) {
      // The backend had no printer switched on: printed nowhere, so it keeps a mark.
      if (isNoPrinterRefusal(e)) markPrintedNowhere(orderId, order);
      showToast(`Auto print failed: ${errorText(e)}`, 'error');
      setModalStatus(order, '❌ 自动打印失败');
    }
  } else {
    endNotice(notice);
    playNewOrderAudio();
    markPrintedNowhere(orderId, order);
    showToast('New order received, but no printers enabled for auto-print', 'warning');
    setModalStatus(order, '⚠️ 未启用打印机，需手动打印');
  }
}

function scheduleFetchRetry(notice, error) {
  const orderId = notice.id;
  const seconds = FETCH_RETRY_WAITS_S[notice.tries];
  const first = notice.tries === 0;
  notice.tries += 1;
  notice.error = excerpt(error);
  console.log(`[ORDER] retry ${notice.tries} for order ${orderId} in ${seconds} s: ${error}`);
  // Kept with its count, so that a page that comes back after a crash goes on where this left.
  notePending(notice);
  notice.nextAt = Date.now() + seconds * 1000;
  notice.timer = setTimeout(() => {
    notice.timer = null;
    fetchNotifiedOrder(notice).catch((e) => {
      showToast(`新订单处理失败: ${errorText(e)}`, 'error');
    });
  }, seconds * 1000);
  renderNoticeEntries();
  // In sight from the first failure: the counter learns at once that the order was announced
  // and is being fetched again, not only when the page gives up.
  if (first) showDetailFailure(orderId, error);
}

// The entry's Retry while the notice waits: its next fetch now, the count going on.
function retryNow(notice) {
  if (!isLive(notice) || notice.fetching) return;
  if (notice.timer !== null) clearTimeout(notice.timer);
  notice.timer = null;
  fetchNotifiedOrder(notice).catch((e) => {
    showToast(`新订单处理失败: ${errorText(e)}`, 'error');
  });
}

// The entry's Dismiss while the notice waits: no more fetches; a later notice takes it up again.
function dismissNotice(notice) {
  if (!isLive(notice)) return;
  console.log(`[ORDER] order ${notice.id} dismissed; not fetched again`);
  endNotice(notice);
  processedOrders.delete(notice.id);
}

function giveUpFetch(notice, error) {
  endNotice(notice);
  // Released so that a later notice for this order is fetched again.
  processedOrders.delete(notice.id);
  rememberUnfetched(notice.id, error);
  console.error(`[ORDER] order ${notice.id} could not be fetched:`, error);
  showDetailFailure(notice.id, error);
}

// At sign-out nothing is fetched any more for the account gone; a notice waiting to be fetched
// again is kept in sight with its last error, for a Retry. A fetch on its way finishes, but is not
// tried again. The sign-out's own notice stays shown.
function stopFetchRetries() {
  signInEpoch += 1;
  for (const notice of Array.from(liveNotices.values())) {
    if (notice.fetching) continue;
    endNotice(notice);
    processedOrders.delete(notice.id);
    console.log(`[ORDER] order ${notice.id} not fetched before sign-out; kept for a Retry:`, notice.error);
    rememberUnfetched(notice.id, notice.error || NOT_SIGNED_IN);
  }
  localSetList(PENDING_KEY, pendingNotices().filter((n) => liveNotices.has(n.id)), PENDING_LIMIT);
}

// Entries {id, tries, error}; a bare id, as an earlier page wrote it, has had no failed fetch.
function pendingNotices() {
  const notices = [];
  for (const entry of localList(PENDING_KEY)) {
    const id = typeof entry === 'string' ? entry : isObject(entry) ? entry.id : undefined;
    const tries = isObject(entry) && Number.isInteger(entry.tries) && entry.tries > 0 ? entry.tries : 0;
    if (typeof id !== 'string' || id === '') continue;
    const notice = { id, tries };
    if (isObject(entry) && typeof entry.error === 'string') notice.error = entry.error;
    notices.push(notice);
  }
  return notices;
}

function notePending(notice) {
  const list = pendingNotices().filter((n) => n.id !== notice.id);
  const entry = { id: notice.id, tries: notice.tries };
  if (notice.error !== null) entry.error = notice.error;
  list.push(entry);
  localSetList(PENDING_KEY, list, PENDING_LIMIT);
}

function clearPending(orderId) {
  const list = pendingNotices();
  const left = list.filter((n) => n.id !== orderId);
  if (left.length !== list.length) localSetList(PENDING_KEY, left, PENDING_LIMIT);
}

// The two notices of a fetch that failed; the second replaces the first.
function showDetailFailure(orderId, error) {
  showToast(`获取订单详情失败: ${error}`, 'error');
  showToast(`收到新订单 #${orderId}，但无法获取详情`, 'warning');
}

// ---------------------------------------------------------------------------
// Notices whose order could not be fetched
// ---------------------------------------------------------------------------

function rememberUnfetched(orderId, error) {
  unfetchedNotices.delete(orderId);
  unfetchedNotices.set(orderId, excerpt(error));
  while (unfetchedNotices.size > MARK_LIMIT) unfetchedNotices.delete(unfetchedNotices.keys().next().value);
  saveUnfetched();
  renderNoticeEntries();
}

function forgetUnfetched(orderId) {
  if (!unfetchedNotices.delete(orderId)) return;
  saveUnfetched();
  renderNoticeEntries();
}

function saveUnfetched() {
  const list = Array.from(unfetchedNotices, ([id, error]) => ({ id, error }));
  localSetList(UNFETCHED_KEY, list, MARK_LIMIT);
}

function restoreUnfetched() {
  for (const entry of localList(UNFETCHED_KEY)) {
    if (isObject(entry) && typeof entry.id === 'string' && entry.id !== '') {
      unfetchedNotices.set(entry.id, asText(entry.error));
    }
  }
}

function clockText(ms) {
  return new Date(ms).toLocaleTimeString('zh-CN');
}

// What the entry of a notice being tried again says of it.
function retryStatus(notice) {
  const which = `Retry ${notice.tries} of ${FETCH_RETRY_WAITS_S.length}`;
  if (notice.fetching || notice.nextAt === null) return `🔄 ${which}: fetching now…`;
  return `🔄 ${which} at ${clockText(notice.nextAt)}`;
}

function entryButtons(onRetry, onDismiss, busy) {
  const retry = el('button', 'btn btn-small btn-primary unfetched-retry', 'Retry');
  retry.type = 'button';
  retry.disabled = busy;
  retry.addEventListener('click', onRetry);
  const dismiss = el('button', 'btn btn-small btn-secondary unfetched-dismiss', 'Dismiss');
  dismiss.type = 'button';
  dismiss.addEventListener('click', onDismiss);
  const controls = el('div', 'unfetched-controls');
  controls.appendChild(retry);
  controls.appendChild(dismiss);
  return controls;
}

function entryItem(className, lines, controls) {
  const item = el('div', className);
  const info = el('div', 'unfetched-info');
  for (const line of lines) info.appendChild(line);
  item.appendChild(info);
  item.appendChild(controls);
  return item;
}

// Above the order list, newest first: the notices being tried again, then those the page gave up.
function renderNoticeEntries() {
  const area = $('unfetched-orders');
  area.replaceChildren();
  const retrying = Array.from(liveNotices.values()).filter((n) => n.tries > 0 && !n.fetched);
  for (const notice of retrying.reverse()) {
    const lines = [
      el('div', 'unfetched-text', `🔄 收到新订单 #${notice.id}，正在重新获取详情`),
      el('div', 'unfetched-status', retryStatus(notice)),
      el('div', 'unfetched-error', notice.error || ''),
    ];
    const controls = entryButtons(() => retryNow(notice), () => dismissNotice(notice), notice.fetching);
    area.appendChild(entryItem('unfetched-item retrying', lines, controls));
  }
  for (const [orderId, error] of Array.from(unfetchedNotices).reverse()) {
    const lines = [
      el('div', 'unfetched-text', `⚠️ 收到新订单 #${orderId}，但无法获取详情`),
      el('div', 'unfetched-error', error),
    ];
    const retry = () => {
      handleNewOrderNotification(orderId).catch((e) => {
        showToast(`新订单处理失败: ${errorText(e)}`, 'error');
      });
    };
    area.appendChild(entryItem('unfetched-item', lines, entryButtons(retry, () => forgetUnfetched(orderId), false)));
  }
}

// When another user signs in, what was kept in sight for the one before goes.
function forgetLastingMarks() {
  appState.orders = appState.orders.filter((o) => !unprintedOrders.has(orderIdOf(o)));
  appState.orderCount = appState.orders.length;
  unfetchedNotices.clear();
  unprintedOrders.clear();
  localRemove(UNFETCHED_KEY);
  localRemove(UNPRINTED_KEY);
  renderNoticeEntries();
  renderOrderList();
}

function showNewOrderAlert(order) {
  currentModalOrder = order;
  $('modal-order-id').textContent = `订单 #${orderIdOf(order)}`;
  $('modal-order-time').textContent = `${nowText()} | ${deliveryTexts(order).dialog}`;
  $('modal-order-status').textContent = '🔄 正在处理订单...';

  const modal = $('new-order-modal');
  show(modal);
  const box = modal.querySelector('.modal-content');
  box.classList.remove('flash');
  void box.offsetWidth;
  box.classList.add('flash');
  if (modalFlashTimer !== null) clearTimeout(modalFlashTimer);
  modalFlashTimer = setTimeout(() => {
    box.classList.remove('flash');
    modalFlashTimer = null;
  }, MODAL_FLASH_MS);
}

function closeNewOrderModal() {
  hide($('new-order-modal'));
  currentModalOrder = null;
}

async function handleModalPrintAgain() {
  const order = currentModalOrder;
  if (!order) {
    showToast('No order information available', 'error');
    return;
  }
  try {
    const result = await printOrder(order);
    showToast(`Print successful: ${asText(result)}`, 'success');
    setModalStatus(order, '✅ 重新打印完成');
  } catch (e) {
    showToast(`Print failed: ${errorText(e)}`, 'error');
    setModalStatus(order, '❌ 打印失败');
  }
}

function playNewOrderAudio() {
  try {
    if (!('speechSynthesis' in window) || typeof window.SpeechSynthesisUtterance !== 'function') {
      console.log('[AUDIO] speech synthesis not available; new order not spoken');
      return;
    }
    const utterance = new window.SpeechSynthesisUtterance(ANNOUNCEMENT);
    utterance.lang = 'en-US';
    utterance.rate = 1.0;
    utterance.pitch = 1.0;
    utterance.volume = 1.0;
    window.speechSynthesis.speak(utterance);
  } catch (e) {
    console.error('[AUDIO] speaking the announcement failed:', errorText(e));
  }
}

// The web view starts its speech engine on first use, which held up the first order after
// sign-in; asking for the voices starts it now, without speaking.
function warmUpSpeech() {
  try {
    const speech = window.speechSynthesis;
    if (speech && typeof speech.getVoices === 'function') speech.getVoices();
  } catch (e) {
    console.error('[AUDIO] starting the speech engine failed:', errorText(e));
  }
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

async function restoreSignIn() {
  const userId = localGet('userId');
  const username = localGet('username');
  if (userId && username) {
    appState.userId = userId;
    appState.username = username;
    appState.token = await secretGet('token');
    appState.rdId = localGet('rdId');
    console.log('[STARTUP] sign-in values restored; token set:', Boolean(appState.token));
  }

  const loginUsername = localGet('loginUsername');
  if (loginUsername) {
    const loginPassword = await secretGet('loginPassword');
    if (loginPassword) {
      $('username').value = loginUsername;
      $('password').value = loginPassword;
      $('remember-password').checked = true;
    }
  }
}

function bindControls() {
  $('login-form').addEventListener('submit', (e) => {
    handleLogin(e).catch((err) => console.error('[LOGIN] sign-in failed:', errorText(err)));
  });
  $('logout-btn').addEventListener('click', () => {
    handleLogout().catch((err) => console.error('[LOGIN] sign-out failed:', errorText(err)));
  });
  $('toast-close').addEventListener('click', hideToast);

  $('refresh-printers').addEventListener('click', () => loadPrinters());
  $('enable-all-printers').addEventListener('click', () => enableAllPrinters());
  $('disable-all-printers').addEventListener('click', () => disableAllPrinters());
  $('test-print').addEventListener('click', () => handleTestPrint());
  $('clear-orders').addEventListener('click', () => clearOrderHistory());

  $('refresh-orders').addEventListener('click', () => refreshOrderList());

  $('close-modal').addEventListener('click', closeNewOrderModal);
  $('modal-close').addEventListener('click', closeNewOrderModal);
  $('modal-print-again').addEventListener('click', () => handleModalPrintAgain());
  const modal = $('new-order-modal');
  modal.addEventListener('click', (e) => {
    if (e.target === modal) closeNewOrderModal();
  });
}

function showStartupFailure(message) {
  const line = document.createElement('div');
  line.style.color = 'red';
  line.style.fontSize = '18px';
  line.style.padding = '20px';
  line.textContent = `应用初始化失败：${message}`;
  document.body.replaceChildren(line);
}

function pageLifecycle() {
  const bridge = window.__VANTREL__;
  const page = bridge && bridge.page;
  return page && typeof page.recovered === 'function' && typeof page.ready === 'function'
    ? page
    : null;
}

// Whether this load is the window's own reload after the web process died.
async function isRecoveredLoad() {
  const page = pageLifecycle();
  if (!page) return false;
  try {
    return (await page.recovered()) === true;
  } catch (e) {
    console.error('[STARTUP] cannot ask whether the page recovers:', errorText(e));
    return false;
  }
}

// Events emitted while no page listened are delivered once this has been said.
async function announceReady() {
  const page = pageLifecycle();
  if (!page) return;
  try {
    await page.ready();
  } catch (e) {
    console.error('[STARTUP] announcing the page failed:', errorText(e));
  }
}

function canResumeSession() {
  return localGet(SESSION_KEY) === '1' && !isBlank(appState.userId) && !isBlank(appState.token);
}

function awaitPrinterList() {
  printersLoading = new Promise((resolve) => {
    printersLoaded = resolve;
  });
}

function printerListKnown() {
  if (!printersLoaded) return;
  printersLoaded();
  printersLoaded = null;
  printersLoading = null;
}

// Back from a crash of the web process while signed in: the backend kept its connection and
// printers, so the page takes up the run's sign-in as it was, without signing in again. The
// window already delivers the events it held; notices among them wait for the printer list.
async function resumeSession() {
  console.log('[STARTUP] the page comes back after its web process stopped; sign-in resumed');
  takeUpPendingNotices();
  try {
    await runMainSectionSteps(true);
  } finally {
    printerListKnown();
  }
}

// Notices the lost page had taken up but not yet handed over for printing, retries included.
function takeUpPendingNotices() {
  for (const { id, tries, error = null } of pendingNotices()) {
    handleNewOrderNotification(id, { tries, error }).catch((e) => {
      showToast(`新订单处理失败: ${errorText(e)}`, 'error');
    });
  }
}

// Back from a crash without a session to resume: the kept user id and token may still fetch the
// lost page's notices, which then take the road of a page that knows no printer switched on
// (nothing is printed later by itself: the counter decides); without them, each notice is kept
// in sight for a Retry.
function takeUpNoticesBeforeSignIn() {
  const notices = pendingNotices();
  if (notices.length === 0) return false;
  if (!isBlank(appState.userId) && !isBlank(appState.token)) return true;
  for (const { id } of notices) rememberUnfetched(id, NOT_SIGNED_IN);
  localRemove(PENDING_KEY);
  console.log('[STARTUP] notices of the lost page kept for a Retry: nobody is signed in');
  return false;
}

async function initApp() {
  warmUpSpeech();
  try {
    await initBridge();
  } catch (e) {
    console.error('[STARTUP] bridge not found:', errorText(e));
    showStartupFailure(errorText(e));
    return;
  }
  const recovered = await isRecoveredLoad();
  if (recovered) {
    restoreUnfetched();
    restoreUnprinted();
  } else {
    for (const key of RUN_KEYS) localRemove(key);
  }
  await restoreSignIn();
  lastUserId = localGet(LAST_USER_KEY) ?? localGet('userId');
  bindControls();
  const resume = recovered && canResumeSession();
  const takeUp = recovered && !resume && takeUpNoticesBeforeSignIn();
  renderNoticeEntries();
  if (resume) {
    appState.isLoggedIn = true;
    const rdId = Number(appState.rdId);
    if (typeof appState.rdId === 'string' && /^-?\d+$/.test(appState.rdId) && Number.isSafeInteger(rdId)) {
      appState.rdId = rdId;
    }
    awaitPrinterList();
  } else {
    showLoginSection();
  }
  await listenToBackendEvents(false);
  // Said as soon as the listeners are in place: the events the window holds must not wait for
  // the platform's answers, which may be slow.
  await announceReady();
  if (resume) await resumeSession();
  if (takeUp) takeUpPendingNotices();
  console.log('[STARTUP] page ready');
}

// Until start-up has bound the sign-in, a submission must not turn into a
// navigation that would carry the typed password in the address.
const loginFormAtLoad = document.getElementById('login-form');
if (loginFormAtLoad) loginFormAtLoad.addEventListener('submit', (e) => e.preventDefault());

document.addEventListener('DOMContentLoaded', () => {
  setTimeout(() => {
    initApp().catch((e) => console.error('[STARTUP] start-up failed:', errorText(e)));
  }, START_DELAY_MS);
});

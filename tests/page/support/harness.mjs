// Loads dist/ in Debian's Chromium with the scripted bridge mock.
// One browser per test file, one fresh context (storage, routes) per test.
import { after, before } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installBridgeMock } from './bridge-mock.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..', '..');
const distDir = path.join(repoRoot, 'dist');

export const ORIGIN = 'http://app.vantrel.test';
export const PAGE_URL = `${ORIGIN}/index.html`;

// How long any wait for the page may take. Generous on purpose: the suite runs four browsers
// side by side, on machines as small and as busy as CI's; a wait that passes returns at once.
export const WAIT_MS = 60_000;

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

export function screenshotDir() {
  const build = process.env.VANTREL_BUILD_DIR || path.join(repoRoot, 'build');
  const dir = path.join(build, 'page-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// One browser for the test file that calls this at its top level: started before its first
// test and closed after its last. The returned function opens a fresh page with `opts`, signs
// in first when asked, runs `fn` on it and closes it whatever `fn` does.
export function useBrowser() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return async function withPage(opts, fn, { signIn = false } = {}) {
    const h = await openPage(browser, opts);
    try {
      if (signIn) await h.signIn();
      await fn(h);
    } finally {
      await h.close();
    }
  };
}

// playwright's launch() gives the browser a fresh, temporary user data dir
// of its own and removes it on close; it never downloads a browser.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

export const PRINTERS = [
  { name: 'Kitchen 80', width: 80, is_default: true, is_enabled: true, font_size: 0 },
  { name: 'Front 58', width: 58, is_default: false, is_enabled: false, font_size: 0 },
];

export function makeOrder(id, extra = {}) {
  return {
    order_id: id,
    delivery_style: 1,
    delivery_type: 1,
    recipient_name: `Customer ${id}`,
    recipient_phone: '555-0100',
    recipient_address: '1 Main St',
    total: '25.50',
    create_time: '2026-12-14 10:00:00',
    delivery_time: '2026-12-14 10:45:00',
    dishes_array: [{ dishes_name: 'Fried Rice', amount: 2, price: '8.00', remark: '', dishes_describe: '' }],
    ...extra,
  };
}

// Signed in this run and back after a crash: the session resumes without the sign-in's timers,
// so the page's clock (paused at 10:00:00) moves only when a test moves it.
export const RESUMED_ON_CLOCK = {
  localStorage: { userId: 'u-9', username: 'bob', rdId: '3', sessionActive: '1' },
  secrets: { token: 'tok-restored' },
  recovered: true,
  clock: true,
};

// Each listed order block by its title, with its "Not printed" line and that line's tip, or null.
export function orderMarks(h) {
  return h.page.evaluate(() =>
    Object.fromEntries(
      Array.from(document.querySelectorAll('#recent-orders .order-item'), (b) => {
        const line = b.querySelector('.order-unprinted .unprinted-text');
        return [b.querySelector('.order-id').textContent, line ? [line.textContent, line.title] : null];
      }),
    ),
  );
}

export const LOGIN_OK = {
  success: true,
  token: 'tok-SECRET-123',
  message: '登录成功',
  user_id: 'u-42',
  username: 'alice',
  rd_id: 7,
};

export function defaultResponses() {
  return {
    login: { value: LOGIN_OK },
    get_global_font_size: { value: 0 },
    get_printers: { value: [] },
    get_order_list: { value: [] },
    get_connection_status: { value: false },
    toggle_printer: { value: null },
    test_print: { value: null },
    set_global_font_size: { value: null },
    get_order_detail: { fn: "return { order_id: args.orderId, delivery_style: 0, delivery_type: 0, recipient_name: 'Bob', total: '9.90', dishes_array: [] };" },
    manual_print_order: { fn: "return '订单 ' + args.orderData.order_id + ' 打印成功';" },
  };
}

export class PageHarness {
  constructor(context, page, secrets) {
    this.context = context;
    this.page = page;
    this.secrets = secrets; // the protected store, kept here so it survives reloads
    this.consoleLines = [];
    this.outsideRequests = [];
    this.pageErrors = [];
  }

  async calls(cmd) {
    const all = await this.page.evaluate(() => window.__mock.calls);
    return cmd ? all.filter((c) => c.cmd === cmd) : all;
  }

  async commands() {
    return (await this.calls()).map((c) => c.cmd);
  }

  emit(name, payload) {
    return this.page.evaluate(([n, p]) => window.__mock.emit(n, p), [name, payload]);
  }

  respond(cmd, spec) {
    return this.page.evaluate(([c, s]) => window.__mock.respond(c, s), [cmd, spec]);
  }

  release(cmd, spec) {
    return this.page.evaluate(([c, s]) => window.__mock.release(c, s), [cmd, spec]);
  }

  mockValue(expr) {
    return this.page.evaluate(`window.__mock.${expr}`);
  }

  toasts() {
    return this.mockValue('toasts');
  }

  spoken() {
    return this.mockValue('spoken');
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  isHidden(id) {
    return this.page.evaluate((i) => document.getElementById(i).classList.contains('hidden'), id);
  }

  // Waits until `text` was shown as a notice after the one the previous wait found. Read from
  // what the mock recorded, not from the toast itself, which hides 3 s after it was shown and
  // which a later notice replaces: a busy machine may look only after either has happened.
  async waitForToast(text, timeout = WAIT_MS) {
    await this.page.waitForFunction(
      (t) => {
        const m = window.__mock;
        const index = m.toasts.findIndex((seen, i) => i >= m.toastsWaited && seen === t && m.toastShown[i]);
        if (index < 0) return false;
        m.toastsWaited = index + 1;
        return true;
      },
      text,
      { timeout },
    );
  }

  // The kind of the notice on show, or shown last: hiding leaves the kind's class in place.
  async toastKind() {
    return this.page.evaluate(() => {
      const cls = document.getElementById('toast').classList;
      return ['info', 'success', 'error', 'warning'].find((k) => cls.contains(k));
    });
  }

  async waitForCalls(cmd, count, timeout = WAIT_MS) {
    await this.page.waitForFunction(
      ([c, n]) => window.__mock.calls.filter((x) => x.cmd === c).length >= n,
      [cmd, count],
      { timeout },
    );
  }

  async waitForAnswers(cmd, count, timeout = WAIT_MS) {
    await this.page.waitForFunction(
      ([c, n]) => window.__mock.answered.filter((x) => x === c).length >= n,
      [cmd, count],
      { timeout },
    );
  }

  // Resolves once the page wrote `count` console lines that pass `test`.
  async waitForConsole(test, count = 1, timeout = WAIT_MS) {
    const deadline = Date.now() + timeout;
    while (this.consoleLines.filter(test).length < count) {
      await this.page.waitForEvent('console', { timeout: Math.max(deadline - Date.now(), 1) });
    }
  }

  // Resolves once the page has finished start-up (the sign-in section shows).
  async ready() {
    await this.page.waitForFunction(
      () => typeof window.__mock === 'object' &&
        typeof eventListenersSet !== 'undefined' && eventListenersSet === true,
      null,
      { timeout: WAIT_MS },
    );
  }

  // Signs in through the form and waits until the last main-section step, the connection status,
  // was answered. On the paused clock it moves the clock over the page's 1 s pause after sign-in,
  // which starts as the success message shows.
  async signIn({ username = 'alice', password = 'pa55word', remember = false } = {}) {
    const before = (await this.mockValue('answered')).filter((c) => c === 'get_connection_status').length;
    await this.page.fill('#username', username);
    await this.page.fill('#password', password);
    await this.page.setChecked('#remember-password', remember);
    await this.page.click('#login-btn');
    if (this.clock) {
      await this.page.waitForFunction(() => document.getElementById('login-message').textContent === '登录成功');
      await this.page.clock.runFor(1000);
    }
    await this.waitForAnswers('get_connection_status', before + 1);
    await this.page.waitForFunction(() => document.getElementById('connection-status').textContent !== '');
  }

  localStorage() {
    return this.page.evaluate(() => ({ ...window.localStorage }));
  }

  // Everything the page wrote to the console, joined, for secret checks.
  consoleText() {
    return this.consoleLines.join('\n');
  }

  async close() {
    await this.context.close();
  }
}

async function serveDist(route, harness) {
  const url = new URL(route.request().url());
  if (url.origin !== ORIGIN) {
    harness.outsideRequests.push(url.href);
    await route.abort();
    return;
  }
  const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
  const file = path.join(distDir, rel);
  if (!file.startsWith(distDir + path.sep) || !fs.existsSync(file)) {
    await route.fulfill({ status: 404, body: 'not found' });
    return;
  }
  await route.fulfill({
    status: 200,
    headers: { 'content-type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream' },
    body: fs.readFileSync(file),
  });
}

// opts: responses (merged over the defaults), bridge ('now' | ms | 'never'),
// speech (false to leave it out), secrets (initial protected store),
// localStorage (values set before the page loads), clock (install fake timers),
// failListen (event names whose registration fails), storeFails.
export async function openPage(browser, opts = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, locale: 'zh-CN' });
  context.setDefaultTimeout(WAIT_MS);
  const secrets = new Map(Object.entries(opts.secrets || {}));
  const page = await context.newPage();
  const harness = new PageHarness(context, page, secrets);
  harness.clock = Boolean(opts.clock);

  page.on('console', (msg) => harness.consoleLines.push(msg.text()));
  page.on('pageerror', (err) => harness.pageErrors.push(String(err)));
  await context.route('**/*', (route) => serveDist(route, harness));
  await page.exposeFunction('__mockStore', (op, key, value) => {
    if (op === 'get') return secrets.has(key) ? secrets.get(key) : null;
    if (op === 'set') secrets.set(key, value);
    if (op === 'remove') secrets.delete(key);
    return null;
  });

  if (opts.localStorage) {
    await page.addInitScript((values) => {
      if (!sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
      }
    }, opts.localStorage);
  }

  await page.addInitScript(installBridgeMock, {
    responses: { ...defaultResponses(), ...(opts.responses || {}) },
    bridge: opts.bridge === undefined ? 'now' : opts.bridge,
    speech: opts.speech,
    speechStallMs: opts.speechStallMs,
    lifecycle: opts.lifecycle,
    recovered: opts.recovered,
    failListen: opts.failListen,
    storeFails: opts.storeFails,
  });

  if (opts.clock) {
    // Installed, the fake clock would still follow real time, so a slow machine would move the
    // page's timers on by itself between the test's steps; paused, only the test moves it.
    await page.clock.install({ time: new Date('2026-12-14T09:00:00') });
    await page.clock.pauseAt(new Date('2026-12-14T10:00:00'));
  }
  await page.goto(PAGE_URL);
  if (!opts.clock && opts.bridge !== 'never' && opts.wait !== false) await harness.ready();
  return harness;
}

// A notice whose order cannot be fetched: which failures are tried again, the waits on the
// page's clock, a crash in between, giving up, and the entry that keeps the notice in sight.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { LOGIN_OK, PRINTERS, RESUMED_ON_CLOCK as RESUMED, makeOrder, repoRoot, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

const BACKEND = {
  get_printers: { value: PRINTERS },
  get_connection_status: { value: true },
};
const WAITS_S = [1, 2, 4, 8, 15, 30, 30, 30];
const REFUSED = '请求订单详情失败: connect to api.quorvia.test:443: Connection refused';
const CUT_OFF = '请求订单详情失败: read response: stream truncated';

async function resumed(h) {
  await h.page.clock.runFor(300);
  await h.waitForCalls('get_connection_status', 1);
}

const detailCalls = async (h) => (await h.calls('get_order_detail')).length;

function retryLines(h, orderId) {
  const re = new RegExp(`^\\[ORDER\\] retry (\\d+) for order ${orderId} in (\\d+) s: (.*)$`);
  return h.consoleLines.map((l) => l.match(re)).filter(Boolean).map((m) => [Number(m[1]), Number(m[2]), m[3]]);
}

const entries = (h) =>
  h.page.evaluate(() =>
    Array.from(document.querySelectorAll('#unfetched-orders .unfetched-item'), (e) => ({
      text: e.querySelector('.unfetched-text').textContent,
      error: e.querySelector('.unfetched-error').textContent,
    })),
  );

const waitForPending = (h, notices) =>
  h.page.waitForFunction((text) => localStorage.getItem('pendingNotices') === text, JSON.stringify(notices));

const pendingIn = async (h) => {
  const text = (await h.localStorage()).pendingNotices;
  return text === undefined ? undefined : JSON.parse(text);
};

describe('which failed fetches are tried again', () => {
  const FAILURES = [
    // No connection, a time limit, an answer cut off, a failing or busy server: tried again.
    ['请求订单详情失败: resolve api.quorvia.test: Host not found (authoritative)', true],
    ['请求订单详情失败: resolve api.quorvia.test: no answer within the time limit of 10 s', true],
    [REFUSED, true],
    ['请求订单详情失败: connect to 127.0.0.1:8443: no answer within the time limit of 10 s', true],
    ['请求订单详情失败: connect to api.quorvia.test:443: the open-files limit was reached (Too many open files)', true],
    ['请求订单详情失败: TLS handshake with api.quorvia.test: stream truncated', true],
    ['请求订单详情失败: send request: Broken pipe', true],
    [CUT_OFF, true],
    ['请求订单详情失败: read response: end of stream', true],
    ['请求订单详情失败: read response: no answer within the time limit of 10 s', true],
    ['请求订单详情失败: read response: bad version', true],
    ['订单详情API请求失败: 500 Internal Server Error', true],
    ['订单详情API请求失败: 502 Bad Gateway', true],
    ['订单详情API请求失败: 503 Service Unavailable', true],
    ['订单详情API请求失败: 504 Gateway Timeout', true],
    ['订单详情API请求失败: 429 Too Many Requests', true],
    ['订单详情API请求失败: 408 Request Timeout', true],
    ['读取订单响应失败: read response body: partial message', true],
    ['读取订单响应失败: read response body: no answer within the time limit of 10 s', true],
    // Answers that will not change: not tried again.
    ['请求订单详情失败: invalid value for header `authorization`', false],
    ['请求订单详情失败: invalid host `api.quorvia.test:x`', false],
    ['请求订单详情失败: load trusted certificates: No such file or directory', false],
    ['请求订单详情失败: TLS handshake with api.quorvia.test: certificate verify failed (SSL routines): certificate has expired', false],
    ['请求订单详情失败: TLS handshake with api.quorvia.test: the certificate is not valid for api.quorvia.test', false],
    ['订单详情API请求失败: 401 Unauthorized', false],
    ['订单详情API请求失败: 403 Forbidden', false],
    ['订单详情API请求失败: 404 Not Found', false],
    ['订单详情API请求失败: 400 Bad Request', false],
    ['读取订单响应失败: read response body: the body is larger than the limit of 4 MiB', false],
    ['解析订单JSON失败: syntax error at 1:1', false],
    ['获取订单详情失败 (404): 订单不存在', false],
    ['获取订单详情失败 (500): 服务器繁忙', false],
    ['订单数据为空', false],
    ['解析订单数据失败: order_id 缺失', false],
    ['订单数据无效', false],
    ['invalid args for command `get_order_detail`: the arguments must be an object', false],
    ['command get_order_detail not found', false],
  ];

  // The backend's own failure texts, which its tests make for real against the sandbox platform:
  // a change of wording on either side fails one of the two.
  test('the backend\'s failure texts, as its tests write them down', async () => {
    const fixture = fs.readFileSync(path.join(repoRoot, 'tests', 'support', 'order-detail-failures.tsv'), 'utf8');
    const lines = fixture.split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#'));
    const rows = lines.map((l) => {
      const [klass, verdict, text, ...rest] = l.split('\t');
      assert.deepEqual(rest, [], `three fields: ${l}`);
      assert.ok(['retry', 'final'].includes(verdict), `a verdict: ${l}`);
      return [klass, verdict === 'retry', text.replaceAll('{host}', 'api.quorvia.test:443').replaceAll('{n}', '30')];
    });
    const classes = new Set(rows.map(([klass]) => klass));
    for (const klass of ['no-connection', 'time-limit', 'cut-short', 'server-error', 'client-error',
      'platform-refusal', 'over-size-limit', 'certificate']) {
      assert.ok(classes.has(klass), `the fixture holds ${klass}`);
    }
    await withPage({}, async (h) => {
      const judged = await h.page.evaluate((texts) => texts.map((t) => fetchFailureMayPass(t)), rows.map((r) => r[2]));
      assert.deepEqual(rows.map(([klass, , text], i) => [klass, text, judged[i]]), rows.map(([klass, retry, text]) => [klass, text, retry]));
    });
  });

  test('the table of error texts', async () => {
    await withPage({}, async (h) => {
      const judged = await h.page.evaluate(
        (texts) => texts.map((t) => fetchFailureMayPass(t)),
        FAILURES.map(([text]) => text),
      );
      assert.deepEqual(
        FAILURES.map(([text], i) => [text, judged[i]]),
        FAILURES,
      );
    });
  });
});

describe('fetching a notified order again', () => {
  test('tried again after 1, 2, 4, 8, 15, 30, 30, 30 s, then given up and kept in sight; Retry fetches it', async () => {
    const opts = { ...RESUMED, responses: { ...BACKEND, get_order_detail: { reject: REFUSED } } };
    await withPage(opts, async (h) => {
      await resumed(h);
      await h.emit('new-order-notification', { order_id: 'R1' });
      await h.waitForCalls('get_order_detail', 1);
      // Kept for a crash, with its count and last error.
      await waitForPending(h, [{ id: 'R1', tries: 1, error: REFUSED }]);

      for (const [i, seconds] of WAITS_S.entries()) {
        await h.page.clock.runFor(seconds * 1000 - 1);
        assert.equal(await detailCalls(h), i + 1, `retry ${i + 1} not before ${seconds} s`);
        if (i === 3) {
          // A notice for the id being tried again is only spoken.
          await h.emit('new-order-notification', { order_id: 'R1' });
          assert.equal(await detailCalls(h), i + 1);
        }
        await h.page.clock.runFor(1);
        await h.waitForCalls('get_order_detail', i + 2);
      }
      await h.waitForToast('收到新订单 #R1，但无法获取详情');
      assert.equal(await h.toastKind(), 'warning');
      assert.deepEqual((await h.toasts()).slice(-2), [`获取订单详情失败: ${REFUSED}`, '收到新订单 #R1，但无法获取详情']);
      assert.deepEqual(retryLines(h, 'R1'), WAITS_S.map((s, i) => [i + 1, s, REFUSED]));
      assert.deepEqual(await entries(h), [{ text: '⚠️ 收到新订单 #R1，但无法获取详情', error: REFUSED }]);
      assert.equal(await pendingIn(h), undefined);
      assert.equal(await h.isHidden('new-order-modal'), true);
      assert.deepEqual(await h.calls('manual_print_order'), []);

      await h.page.clock.runFor(10 * 60 * 1000);
      assert.equal(await detailCalls(h), 9, 'nothing more once given up');

      await h.respond('get_order_detail', { value: makeOrder('R1') });
      await h.page.getByRole('button', { name: 'Retry' }).click();
      await h.waitForToast('Auto print successful: 订单 R1 打印成功');
      assert.equal(await detailCalls(h), 10);
      assert.deepEqual(await entries(h), []);
      assert.equal(await h.text('#modal-order-id'), '订单 #R1');
      assert.deepEqual((await h.calls('manual_print_order')).map((c) => c.args.orderData.order_id), ['R1']);
      assert.ok(!h.consoleText().includes('tok-restored'), 'the token never reaches the console');
    });
  });

  test('an answer that will not change is not tried again; its entry can be dismissed', async () => {
    const refused = '订单详情API请求失败: 401 Unauthorized';
    const opts = { ...RESUMED, responses: { ...BACKEND, get_order_detail: { reject: refused } } };
    await withPage(opts, async (h) => {
      await resumed(h);
      await h.emit('new-order-notification', { order_id: 'U1' });
      await h.waitForToast('收到新订单 #U1，但无法获取详情');
      await h.page.clock.runFor(5 * 60 * 1000);
      assert.equal(await detailCalls(h), 1);
      assert.deepEqual(retryLines(h, 'U1'), []);
      assert.deepEqual(await entries(h), [{ text: '⚠️ 收到新订单 #U1，但无法获取详情', error: refused }]);
      await h.page.getByRole('button', { name: 'Dismiss' }).click();
      assert.deepEqual(await entries(h), []);
      assert.equal((await h.localStorage()).unfetchedNotices, undefined);
    });
  });

  test('a crash while a fetch waits: the page that comes back goes on with the count', async () => {
    const opts = { ...RESUMED, responses: { ...BACKEND, get_order_detail: { reject: CUT_OFF } } };
    await withPage(opts, async (h) => {
      await resumed(h);
      await h.emit('new-order-notification', { order_id: 'C1' });
      await h.waitForCalls('get_order_detail', 1);
      await h.page.clock.runFor(1000);
      await h.waitForCalls('get_order_detail', 2);
      await waitForPending(h, [{ id: 'C1', tries: 2, error: CUT_OFF }]);

      // The window reloads the page after its web process died; the mock starts afresh.
      h.consoleLines.length = 0;
      await h.page.reload();
      await h.page.clock.runFor(300);
      await h.waitForCalls('get_order_detail', 1);
      assert.equal((await h.calls('get_order_detail'))[0].args.orderId, 'C1');
      await waitForPending(h, [{ id: 'C1', tries: 3, error: CUT_OFF }]);
      assert.deepEqual(retryLines(h, 'C1'), [[3, 4, CUT_OFF]], 'the third retry, after 4 s');

      await h.respond('get_order_detail', { value: makeOrder('C1') });
      await h.page.clock.runFor(4000);
      await h.waitForToast('Auto print successful: 订单 C1 打印成功');
      assert.equal(await detailCalls(h), 2);
      assert.equal(await pendingIn(h), undefined);
    });
  });
});

// The form's sign-in on the paused clock: its 1 s pause runs once the sign-in was answered.
async function signInAgain(h, userId) {
  await h.respond('login', { value: { ...LOGIN_OK, user_id: userId } });
  const before = (await h.calls('get_connection_status')).length;
  await h.page.fill('#username', 'bob');
  await h.page.fill('#password', 'pw');
  await h.page.click('#login-btn');
  await h.page.waitForFunction(() => document.getElementById('login-message').textContent === '登录成功');
  await h.page.clock.runFor(1000);
  await h.waitForCalls('get_connection_status', before + 1);
}

async function signOut(h) {
  await h.page.click('#logout-btn');
  await h.waitForToast('Logged out successfully');
}

const listed = (h) =>
  h.page.evaluate(() => Array.from(document.querySelectorAll('.order-item .order-id'), (e) => e.textContent));

describe('a notice cut short by sign-out', () => {
  // [label, get_order_detail, after the sign-out, the entry kept or null when the order is listed]
  const CASES = [
    ['a fetch waiting to be tried again', { reject: CUT_OFF }, async () => {}, CUT_OFF],
    ['a fetch in flight that fails after it', { hold: true }, async (h) => {
      await h.release('get_order_detail', { reject: CUT_OFF });
      await h.waitForToast('收到新订单 #O1，但无法获取详情');
    }, CUT_OFF],
    ['a fetch in flight that succeeds after it', { hold: true }, async (h) => {
      await h.release('get_order_detail', { value: makeOrder('O1') });
      await h.waitForToast('Auto print successful: 订单 O1 打印成功');
      await h.page.click('#modal-close');
    }, null],
  ];
  for (const [label, detail, afterSignOut, kept] of CASES) {
    test(`${label}: kept in sight for the next sign-in; nothing runs on`, async () => {
      const opts = { ...RESUMED, responses: { ...BACKEND, get_order_detail: detail } };
      await withPage(opts, async (h) => {
        await resumed(h);
        await h.emit('new-order-notification', { order_id: 'O1' });
        await h.waitForCalls('get_order_detail', 1);
        if (detail.reject) await h.page.waitForFunction(() => localStorage.getItem('pendingNotices')?.includes('"tries":1'));
        await signOut(h);
        // A fetch on its way stays on record until it is answered, for a crash meanwhile.
        if (detail.reject) assert.equal(await pendingIn(h), undefined);
        await afterSignOut(h);
        assert.equal(await pendingIn(h), undefined);
        await h.page.clock.runFor(10 * 60 * 1000);
        assert.equal(await detailCalls(h), 1, 'not fetched again under no account');
        assert.equal(await h.page.evaluate(() => liveNotices.size), 0);

        await signInAgain(h, 'u-9');
        if (kept) {
          assert.deepEqual(await entries(h), [{ text: '⚠️ 收到新订单 #O1，但无法获取详情', error: kept }]);
          assert.deepEqual(await listed(h), []);
          await h.respond('get_order_detail', { value: makeOrder('O1') });
          await h.page.getByRole('button', { name: 'Retry' }).click();
          await h.waitForToast('Auto print successful: 订单 O1 打印成功');
        }
        // The sign-in's load, which does not answer it, keeps it.
        assert.deepEqual(await entries(h), []);
        assert.deepEqual(await listed(h), ['Order #O1']);
        assert.ok(!h.consoleText().includes('tok-restored'), 'the token never reaches the console');
      });
    });
  }

  test('entries and marks outlive a sign-out and a crash, but not the sign-in of another user', async () => {
    const responses = {
      ...BACKEND,
      get_order_list: { value: [makeOrder('M1')] },
      get_order_detail: { reject: '获取订单详情失败 (404): 订单不存在' },
    };
    await withPage({ ...RESUMED, responses }, async (h) => {
      await resumed(h);
      await h.emit('printer-print-error', { printer: 'Kitchen 80', error: 'offline', order_id: 'M1' });
      await h.emit('new-order-notification', { order_id: 'U1' });
      await h.waitForToast('收到新订单 #U1，但无法获取详情');
      await signOut(h);

      await h.page.reload();
      await h.page.clock.runFor(300);
      await h.page.waitForFunction(() => typeof eventListenersSet !== 'undefined' && eventListenersSet);
      await h.respond('get_order_list', { value: [] });
      await signInAgain(h, 'u-9');
      assert.equal((await entries(h)).length, 1);
      assert.deepEqual(await listed(h), ['Order #M1']);
      assert.equal(await h.text('.order-unprinted .unprinted-text'), '⚠️ Not printed: Kitchen 80');

      await signOut(h);
      await signInAgain(h, 'u-77');
      assert.deepEqual(await entries(h), []);
      assert.deepEqual(await listed(h), []);
      const local = await h.localStorage();
      assert.equal(local.unfetchedNotices, undefined);
      assert.equal(local.unprintedOrders, undefined);
    });
  });
});

test('an order that arrives by new-order takes its entry away', async () => {
  const opts = { ...RESUMED, responses: { ...BACKEND, get_order_detail: { reject: '订单数据为空' } } };
  await withPage(opts, async (h) => {
    await resumed(h);
    await h.emit('new-order-notification', { order_id: 'E1' });
    await h.waitForToast('收到新订单 #E1，但无法获取详情');
    assert.equal((await entries(h)).length, 1);
    await h.emit('new-order', makeOrder('E1'));
    await h.waitForToast('New order received: E1');
    assert.deepEqual(await entries(h), []);
    assert.equal((await h.localStorage()).unfetchedNotices, undefined);
  });
});

// One life per announced order: a notice being tried again is in sight from its first failure,
// ends when its order arrives by the pushed road, and every order printed nowhere keeps a mark.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LOGIN_OK,
  PRINTERS,
  RESUMED_ON_CLOCK as RESUMED,
  makeOrder,
  orderMarks as marks,
  useBrowser,
} from './support/harness.mjs';

const withPage = useBrowser();

const BACKEND = {
  get_printers: { value: PRINTERS },
  get_connection_status: { value: true },
};
const ALL_OFF = { get_printers: { value: PRINTERS.map((p) => ({ ...p, is_enabled: false })) } };
const REFUSED = '请求订单详情失败: connect to api.quorvia.test:443: Connection refused';
const NO_PRINTER = ['⚠️ Not printed: no printer switched on', 'No enabled printers'];

async function resumed(h) {
  await h.page.clock.runFor(300);
  await h.waitForCalls('get_connection_status', 1);
}

const detailCalls = async (h) => (await h.calls('get_order_detail')).length;

const entries = (h) =>
  h.page.evaluate(() =>
    Array.from(document.querySelectorAll('#unfetched-orders .unfetched-item'), (e) => ({
      text: e.querySelector('.unfetched-text').textContent,
      status: e.querySelector('.unfetched-status')?.textContent ?? null,
      error: e.querySelector('.unfetched-error').textContent,
    })),
  );

const listed = (h) =>
  h.page.evaluate(() => Array.from(document.querySelectorAll('.order-item .order-id'), (e) => e.textContent));

const pendingIds = async (h) => {
  const text = (await h.localStorage()).pendingNotices;
  return text === undefined ? [] : JSON.parse(text).map((n) => n.id);
};

// Resolves once every notice text has been shown at least once, in this order, after `from`.
async function waitForToasts(h, texts, from = 0) {
  await h.page.waitForFunction(
    ([want, start]) => {
      const seen = window.__mock.toasts.slice(start);
      let at = 0;
      for (const t of seen) if (t === want[at]) at += 1;
      return at === want.length;
    },
    [texts, from],
  );
}

describe('a notice ends when its order arrives by the pushed road', () => {
  // [label, get_order_detail answers, how far the notice got when the order is pushed]
  const CASES = [
    ['waiting for a retry', { reject: REFUSED }, async (h) => {
      await h.page.waitForFunction(() => localStorage.getItem('pendingNotices')?.includes('"tries":1'));
    }],
    ['its retry fetch on its way', [{ reject: REFUSED }, { hold: true }], async (h) => {
      await h.page.clock.runFor(1000);
      await h.waitForCalls('get_order_detail', 2);
    }],
    ['its first fetch on its way', { hold: true }, async () => {}],
  ];
  for (const [label, detail, reach] of CASES) {
    test(`${label}: printed once, by the backend; nothing comes back after a crash`, async () => {
      await withPage({ ...RESUMED, responses: { ...BACKEND, get_order_detail: detail } }, async (h) => {
        await resumed(h);
        await h.emit('new-order-notification', { order_id: 'X1' });
        await h.waitForCalls('get_order_detail', 1);
        await reach(h);
        const fetches = await detailCalls(h);

        await h.emit('new-order', makeOrder('X1'));
        assert.deepEqual(await pendingIds(h), [], 'its stored record goes');
        assert.deepEqual(await entries(h), []);
        const held = await h.mockValue('held.length');
        if (held > 0) await h.release('get_order_detail', { value: makeOrder('X1') });
        await h.page.clock.runFor(10 * 60 * 1000);
        await h.page.evaluate(() => new Promise((r) => queueMicrotask(r)));

        assert.equal(await detailCalls(h), fetches, 'no fetch after it arrived');
        assert.deepEqual(await h.calls('manual_print_order'), [], 'the page prints nothing');
        assert.deepEqual(await listed(h), ['Order #X1'], 'listed once');
        assert.equal(await h.isHidden('new-order-modal'), true);
        assert.deepEqual(await pendingIds(h), []);

        await h.page.reload();
        await h.page.clock.runFor(300);
        await h.waitForCalls('get_connection_status', 1);
        assert.equal(await detailCalls(h), 0, 'a crash reload does not take it up again');
      });
    });
  }
});

describe('a notice being tried again is in sight', () => {
  test('from its first failure: the notices, an entry with the try, its time and the error', async () => {
    const cutOff = '请求订单详情失败: read response: stream truncated';
    const detail = [{ reject: REFUSED }, { reject: cutOff }, { value: makeOrder('R1') }];
    await withPage({ ...RESUMED, responses: { ...BACKEND, get_order_detail: detail } }, async (h) => {
      await resumed(h);
      await h.emit('new-order-notification', { order_id: 'R1' });
      await waitForToasts(h, [`获取订单详情失败: ${REFUSED}`, '收到新订单 #R1，但无法获取详情']);
      assert.deepEqual(await entries(h), [{
        text: '🔄 收到新订单 #R1，正在重新获取详情',
        status: '🔄 Retry 1 of 8 at 10:00:01',
        error: REFUSED,
      }]);

      // Retry: at once, the count going on.
      await h.page.getByRole('button', { name: 'Retry' }).click();
      await h.waitForCalls('get_order_detail', 2);
      await h.page.waitForFunction(() => document.querySelector('.unfetched-status')?.textContent.includes('Retry 2 of 8'));
      assert.deepEqual(await entries(h), [{
        text: '🔄 收到新订单 #R1，正在重新获取详情',
        status: '🔄 Retry 2 of 8 at 10:00:02',
        error: cutOff,
      }]);

      // The retry that fetches it takes the entry away; the order goes on as any other.
      await h.page.clock.runFor(2000);
      await waitForToasts(h, ['Auto print successful: 订单 R1 打印成功']);
      assert.deepEqual(await entries(h), []);
      assert.deepEqual(await listed(h), ['Order #R1']);
      assert.deepEqual(await pendingIds(h), []);
    });
  });

  test('Dismiss stops the retries and takes the entry away; a later notice is taken up', async () => {
    const detail = [{ reject: REFUSED }, { value: makeOrder('D1') }];
    await withPage({ ...RESUMED, responses: { ...BACKEND, get_order_detail: detail } }, async (h) => {
      await resumed(h);
      await h.emit('new-order-notification', { order_id: 'D1' });
      await h.page.waitForFunction(() => document.querySelectorAll('.unfetched-item.retrying').length === 1);
      await h.page.getByRole('button', { name: 'Dismiss' }).click();
      assert.deepEqual(await entries(h), []);
      assert.deepEqual(await pendingIds(h), []);
      await h.page.clock.runFor(10 * 60 * 1000);
      assert.equal(await detailCalls(h), 1);

      await h.emit('new-order-notification', { order_id: 'D1' });
      await waitForToasts(h, ['Auto print successful: 订单 D1 打印成功']);
      assert.equal(await detailCalls(h), 2);
    });
  });

  test('after a crash, the entry is back at once with its count and last error', async () => {
    const opts = {
      ...RESUMED,
      localStorage: { ...RESUMED.localStorage, pendingNotices: JSON.stringify([{ id: 'C1', tries: 3, error: REFUSED }]) },
      responses: { ...BACKEND, get_order_detail: { hold: true } },
    };
    await withPage(opts, async (h) => {
      await resumed(h);
      await h.waitForCalls('get_order_detail', 1);
      assert.deepEqual(await entries(h), [{
        text: '🔄 收到新订单 #C1，正在重新获取详情',
        status: '🔄 Retry 3 of 8: fetching now…',
        error: REFUSED,
      }]);
    });
  });
});

describe('an order printed nowhere because no printer is switched on keeps a mark', () => {
  test('pushed: the backend names the order; Print Order on a printer switched on clears the mark', async () => {
    await withPage({ responses: ALL_OFF }, async (h) => {
      await h.emit('print-error', { error: 'No enabled printers', order_id: 'P1' });
      await h.emit('new-order', makeOrder('P1'));
      await waitForToasts(h, ['Print failed: No enabled printers', 'New order received: P1']);
      assert.deepEqual(await marks(h), { 'Order #P1': NO_PRINTER });

      await h.page.locator('.printer-item .slider').first().click();
      await waitForToasts(h, ['Kitchen 80 enabled']);
      await h.page.getByRole('button', { name: 'Print Order' }).click();
      await waitForToasts(h, ['Print successful: 订单 P1 打印成功']);
      assert.deepEqual(await marks(h), { 'Order #P1': null });
    }, { signIn: true });
  });

  test('pushed, then printed by the backend on a printer: the mark goes', async () => {
    await withPage({ responses: ALL_OFF }, async (h) => {
      await h.emit('print-error', { error: 'No enabled printers', order_id: 'P2' });
      await h.emit('new-order', makeOrder('P2'));
      assert.deepEqual(await marks(h), { 'Order #P2': NO_PRINTER });
      await h.emit('printer-print-success', { printer: 'Kitchen 80', order_id: 'P2' });
      assert.deepEqual(await marks(h), { 'Order #P2': null });
      assert.equal((await h.localStorage()).unprintedOrders, undefined);
    }, { signIn: true });
  });

  // [label, backend, manual_print_order]: the page's list has none switched on, or the backend's
  // has none although the page's has one.
  const NOTICE_CASES = [
    ['the page knows no printer switched on', ALL_OFF, undefined, '⚠️ 未启用打印机，需手动打印'],
    ['the backend refuses: no printer switched on', BACKEND, {
      fn: "window.__mock.emit('print-error', { error: 'No enabled printers', order_id: args.orderData.order_id }); throw '打印失败: No enabled printers';",
    }, '❌ 自动打印失败'],
  ];
  for (const [label, backend, print, status] of NOTICE_CASES) {
    test(`notice, ${label}: marked once its dialog is closed; Dismiss takes the mark away`, async () => {
      const responses = { ...backend, ...(print ? { manual_print_order: print } : {}) };
      await withPage({ responses }, async (h) => {
        await h.emit('new-order-notification', { order_id: 'N1' });
        await h.page.waitForFunction((s) => document.getElementById('modal-order-status').textContent === s, status);
        await h.page.click('#modal-close');
        assert.deepEqual(await marks(h), { 'Order #N1': NO_PRINTER });
        await h.page.getByRole('button', { name: 'Dismiss' }).click();
        assert.deepEqual(await marks(h), { 'Order #N1': null });
      }, { signIn: true });
    });
  }
});

async function signInAs(h, userId) {
  await h.respond('login', { value: { ...LOGIN_OK, user_id: userId } });
  await h.signIn();
}

describe('a notice while signed out', () => {
  for (const [label, userId, kept] of [['the same user', 'u-42', true], ['another user', 'u-77', false]]) {
    test(`becomes an entry; ${label} signing in ${kept ? 'sees it' : 'does not'}`, async () => {
      await withPage({ responses: { ...BACKEND, get_order_detail: { value: makeOrder('S1') } } }, async (h) => {
        await h.page.click('#logout-btn');
        await waitForToasts(h, ['Logged out successfully']);
        const from = (await h.toasts()).length;
        await h.emit('new-order-notification', { order_id: 'S1' });
        await waitForToasts(h, ['用户未登录，无法获取订单详情'], from);
        assert.deepEqual(await h.calls('get_order_detail'), []);

        await signInAs(h, userId);
        if (!kept) {
          assert.deepEqual(await entries(h), []);
          return;
        }
        assert.deepEqual(await entries(h), [{
          text: '⚠️ 收到新订单 #S1，但无法获取详情', status: null, error: '用户未登录，无法获取订单详情',
        }]);
        await h.page.getByRole('button', { name: 'Retry' }).click();
        await waitForToasts(h, ['Auto print successful: 订单 S1 打印成功'], from);
        assert.deepEqual(await entries(h), []);
      }, { signIn: true });
    });
  }
});

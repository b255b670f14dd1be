// A page that comes back after its web process died, and the page's lifecycle calls to the
// window layer: whether it recovers, and when it is ready for held events.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PRINTERS, makeOrder, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

const SIGNED_IN_THIS_RUN = {
  localStorage: { userId: 'u-9', username: 'bob', rdId: '3', sessionActive: '1' },
  secrets: { token: 'tok-restored' },
};
const BACKEND = {
  get_printers: { value: PRINTERS },
  get_connection_status: { value: true },
};

// What an earlier page kept in sight: a notice it gave up fetching, an order that did not print.
const LASTING = {
  unfetchedNotices: '[{"id":"U-1","error":"订单数据为空"}]',
  unprintedOrders: '[{"id":"M-1","printers":{"Kitchen 80":"offline"}}]',
};

const commands = (h) => h.commands();
const mockLog = (h) => h.mockValue('log');

async function waitForReady(h) {
  await h.page.waitForFunction(() => window.__mock.log.some((l) => l.startsWith('ready')));
}

describe('recovery after the web process died', () => {
  test('signed in this run: says ready, then resumes with printers, orders and badge', async () => {
    await withPage({ ...SIGNED_IN_THIS_RUN, recovered: true, responses: BACKEND }, async (h) => {
      await waitForReady(h);
      await h.page.waitForFunction(() => document.getElementById('connection-status').textContent === 'Connected');
      assert.equal(await h.isHidden('main-section'), false, 'the main section shows');
      assert.equal(await h.isHidden('login-section'), true);
      assert.deepEqual(await commands(h), [
        'get_global_font_size',
        'get_printers',
        'get_order_list',
        'get_connection_status',
      ]);
      assert.deepEqual((await h.calls('get_order_list'))[0].args, {
        userId: 'u-9',
        rdId: 3,
        token: 'tok-restored',
        page: 1,
        perPage: 10,
      });
      assert.equal(await h.text('#connection-status'), 'CONNECTED');
      assert.equal(await h.page.locator('#printer-list .printer-item').count(), 2);
      assert.deepEqual((await mockLog(h)).slice(0, 4), [
        'voices',
        'recovered?',
        'ready (8 events listened)',
        'call get_global_font_size',
      ], 'ready comes once the listeners are in place, before any command');

      // Auto-print works at once: a notice is fetched and printed.
      await h.emit('new-order-notification', { order_id: 'N-1' });
      await h.waitForCalls('manual_print_order', 1);
      assert.equal((await h.calls('manual_print_order'))[0].args.orderData.order_id, 'N-1');
      assert.ok(!h.consoleText().includes('tok-restored'), 'the token never reaches the console');
    });
  });

  const SIGN_IN_CASES = [
    ['an ordinary load forgets the run\'s sign-in', { ...SIGNED_IN_THIS_RUN, recovered: false }],
    ['signed out before the crash', {
      localStorage: { userId: 'u-9', username: 'bob', rdId: '3' },
      secrets: { token: 'tok-restored' },
      recovered: true,
    }],
    ['no token kept', { localStorage: SIGNED_IN_THIS_RUN.localStorage, recovered: true }],
  ];
  for (const [label, opts] of SIGN_IN_CASES) {
    test(`sign-in section: ${label}`, async () => {
      await withPage({ ...opts, responses: BACKEND }, async (h) => {
        await waitForReady(h);
        assert.equal(await h.isHidden('login-section'), false);
        assert.deepEqual(await commands(h), [], 'nothing is invoked');
        assert.deepEqual(await mockLog(h), ['voices', 'recovered?', 'ready (8 events listened)']);
        if (opts.recovered === false) {
          assert.equal((await h.localStorage()).sessionActive, undefined, 'an ordinary load forgets it');
        }
      });
    });
  }

  test('a notice the lost page had not handed over for printing is taken up again', async () => {
    const opts = {
      ...SIGNED_IN_THIS_RUN,
      localStorage: { ...SIGNED_IN_THIS_RUN.localStorage, pendingNotices: '["P-1"]' },
      recovered: true,
      responses: BACKEND,
    };
    await withPage(opts, async (h) => {
      await h.waitForCalls('manual_print_order', 1);
      assert.deepEqual((await h.calls('get_order_detail')).map((c) => c.args.orderId), ['P-1']);
      assert.equal((await h.calls('manual_print_order'))[0].args.orderData.order_id, 'P-1');
      assert.equal((await h.localStorage()).pendingNotices, undefined, 'handed over: forgotten');
    });
  });

  // Before anyone signs in the page knows no printer switched on: a notice, taken up again or new,
  // takes that road at once, and nothing is printed later by itself.
  for (const [label, pending, arrives] of [
    ['a notice of the lost page', '[{"id":"P-2","tries":2}]', null],
    ['a notice that comes after the crash', undefined, 'P-2'],
  ]) {
    test(`no session to resume, user id and token kept: ${label} is fetched and shown without printers`, async () => {
      const localStorage = { userId: 'u-42', username: 'alice', rdId: '7' };
      if (pending) localStorage.pendingNotices = pending;
      const opts = { localStorage, secrets: { token: 'tok-restored' }, recovered: true, responses: BACKEND };
      await withPage(opts, async (h) => {
        if (arrives) {
          await waitForReady(h);
          await h.emit('new-order-notification', { order_id: arrives });
        }
        await h.page.waitForFunction(() => document.getElementById('modal-order-status').textContent === '⚠️ 未启用打印机，需手动打印');
        assert.equal(await h.text('#modal-order-id'), '订单 #P-2');
        assert.ok((await h.toasts()).includes('New order received, but no printers enabled for auto-print'));
        assert.deepEqual((await h.calls('get_order_detail')).map((c) => c.args), [{ userId: 'u-42', orderId: 'P-2', token: 'tok-restored' }]);
        assert.equal((await h.localStorage()).pendingNotices, undefined, 'handed over to the counter');
        await h.page.click('#modal-close');
        await h.signIn();
        assert.deepEqual(await h.calls('manual_print_order'), [], 'nothing printed by itself after the sign-in');
        const blocks = await h.page.evaluate(() => Array.from(document.querySelectorAll('.order-item'), (b) => [
          b.querySelector('.order-id').textContent,
          b.querySelector('.unprinted-text')?.textContent ?? null,
        ]));
        assert.deepEqual(blocks, [['Order #P-2', '⚠️ Not printed: no printer switched on']],
          'kept through the sign-in\'s load, which lacks it, with its mark');
      });
    });
  }

  test('no session to resume and no token: the notice is kept in sight for a Retry', async () => {
    const opts = { localStorage: { pendingNotices: '["P-3"]' }, recovered: true, responses: BACKEND };
    await withPage(opts, async (h) => {
      await waitForReady(h);
      assert.deepEqual(await commands(h), []);
      assert.equal((await h.localStorage()).pendingNotices, undefined);
      await h.signIn();
      assert.equal(await h.text('.unfetched-text'), '⚠️ 收到新订单 #P-3，但无法获取详情');
      assert.equal(await h.text('.unfetched-error'), '用户未登录，无法获取订单详情');
      await h.page.getByRole('button', { name: 'Retry' }).click();
      await h.waitForToast('Auto print successful: 订单 P-3 打印成功');
      assert.equal(await h.page.locator('.unfetched-item').count(), 0);
    });
  });

  test('an ordinary load does not take up notices of an earlier run, nor keep its marks', async () => {
    const opts = {
      localStorage: { ...SIGNED_IN_THIS_RUN.localStorage, ...LASTING, pendingNotices: '["P-1"]' },
      secrets: SIGNED_IN_THIS_RUN.secrets,
      responses: BACKEND,
    };
    await withPage(opts, async (h) => {
      await waitForReady(h);
      assert.deepEqual(await commands(h), []);
      const local = await h.localStorage();
      assert.equal(local.pendingNotices, undefined);
      assert.equal(local.unfetchedNotices, undefined);
      assert.equal(local.unprintedOrders, undefined);
      assert.equal(await h.page.locator('.unfetched-item').count(), 0);
    });
  });

  test('what did not print or could not be fetched is still in sight after the crash', async () => {
    const opts = {
      ...SIGNED_IN_THIS_RUN,
      recovered: true,
      responses: {
        ...BACKEND,
        get_order_list: { value: [makeOrder('M1')] },
        get_order_detail: { reject: '获取订单详情失败 (404): 订单不存在' },
      },
    };
    await withPage(opts, async (h) => {
      await h.waitForCalls('get_connection_status', 1);
      await h.emit('printer-print-error', { printer: 'Kitchen 80', error: 'offline', order_id: 'M1' });
      await h.emit('new-order-notification', { order_id: 'U1' });
      await h.waitForToast('收到新订单 #U1，但无法获取详情');

      await h.page.reload();
      await h.waitForCalls('get_connection_status', 1);
      assert.equal(await h.text('.order-unprinted .unprinted-text'), '⚠️ Not printed: Kitchen 80');
      assert.equal(await h.text('.unfetched-text'), '⚠️ 收到新订单 #U1，但无法获取详情');
      assert.equal(await h.text('.unfetched-error'), '获取订单详情失败 (404): 订单不存在');
    });
  });

  test('ready before the platform answers; events it delivered wait for the data they need', async () => {
    const slow = { ...BACKEND, get_printers: { hold: true }, get_order_list: { hold: true } };
    await withPage({ ...SIGNED_IN_THIS_RUN, recovered: true, responses: slow }, async (h) => {
      await waitForReady(h);
      // A notice is fetched at once but printed only once the printer switches are known.
      await h.emit('new-order-notification', { order_id: 'H1' });
      await h.page.waitForFunction(() => document.getElementById('modal-order-id').textContent === '订单 #H1');
      await h.emit('new-order', makeOrder('W1'));
      await h.waitForToast('New order received: W1');
      assert.deepEqual(await h.calls('manual_print_order'), []);
      await h.release('get_printers', { value: PRINTERS });
      await h.waitForToast('Auto print successful: 订单 H1 打印成功');
      // The order list answered after them does not push them out.
      await h.waitForCalls('get_order_list', 1);
      await h.release('get_order_list', { value: [makeOrder('L1'), makeOrder('H1')] });
      await h.waitForCalls('get_connection_status', 1);
      const ids = await h.page.evaluate(() =>
        Array.from(document.querySelectorAll('.order-item .order-id'), (e) => e.textContent));
      assert.deepEqual(ids, ['Order #W1', 'Order #L1', 'Order #H1']);
    });
  });

  test('a notice is kept until its order is handed over for printing', async () => {
    await withPage({ responses: { ...BACKEND, get_order_detail: { hold: true } } }, async (h) => {
      await h.emit('new-order-notification', { order_id: 'K-1' });
      await h.waitForCalls('get_order_detail', 1);
      assert.deepEqual(JSON.parse((await h.localStorage()).pendingNotices), [{ id: 'K-1', tries: 0 }],
        'kept while it is fetched');
      await h.release('get_order_detail', { value: { order_id: 'K-1', delivery_style: 0, dishes_array: [] } });
      await h.waitForCalls('manual_print_order', 1);
      assert.equal((await h.localStorage()).pendingNotices, undefined);
    }, { signIn: true });
  });

  test('without the lifecycle calls the page starts as before', async () => {
    await withPage({ ...SIGNED_IN_THIS_RUN, lifecycle: false }, async (h) => {
      assert.equal(await h.isHidden('login-section'), false);
      assert.deepEqual(await commands(h), []);
    });
  });
});

describe('speech never holds up an order', () => {
  test('the engine is started at load without speaking', async () => {
    await withPage({}, async (h) => {
      assert.equal(await h.mockValue('voiceQueries'), 1);
      assert.deepEqual(await h.spoken(), []);
    });
  });

  // A slow speech engine: the fetch and the print are handed over before each announcement.
  test('fetch before the first announcement, print before the second', async () => {
    await withPage({ speechStallMs: 300, responses: BACKEND }, async (h) => {
      await h.emit('new-order-notification', { order_id: 'S-1' });
      await h.waitForCalls('manual_print_order', 1);
      await h.waitForToast('Auto print successful: 订单 S-1 打印成功');
      const log = (await mockLog(h)).filter((l) =>
        ['speak', 'call get_order_detail', 'call manual_print_order'].includes(l));
      assert.deepEqual(log, ['call get_order_detail', 'speak', 'call manual_print_order', 'speak']);
      assert.equal((await h.spoken()).length, 2, 'spoken twice, as before');
    }, { signIn: true });
  });

  test('without printers enabled the order is still spoken twice', async () => {
    const none = { get_printers: { value: PRINTERS.map((p) => ({ ...p, is_enabled: false })) } };
    await withPage({ responses: none }, async (h) => {
      await h.emit('new-order-notification', { order_id: 'S-2' });
      await h.waitForToast('New order received, but no printers enabled for auto-print');
      assert.deepEqual((await mockLog(h)).filter((l) => l === 'speak' || l === 'call get_order_detail'),
        ['call get_order_detail', 'speak', 'speak']);
    }, { signIn: true });
  });
});

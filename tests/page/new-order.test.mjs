// New-order notices, the dialog, the new-order event and the print events.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PRINTERS, makeOrder, useBrowser } from './support/harness.mjs';

const openWithPage = useBrowser();

const ONE_ENABLED = { get_printers: { value: PRINTERS } };
const NONE_ENABLED = { get_printers: { value: PRINTERS.map((p) => ({ ...p, is_enabled: false })) } };
const detailOf = (order) => ({ get_order_detail: { value: order } });

function withPage(opts, signIn, fn) {
  return openWithPage(opts, fn, { signIn });
}

function modal(h) {
  return h.page.evaluate(() => ({
    open: !document.getElementById('new-order-modal').classList.contains('hidden'),
    id: document.getElementById('modal-order-id').textContent,
    time: document.getElementById('modal-order-time').textContent,
    status: document.getElementById('modal-order-status').textContent,
  }));
}

const listedIds = (h) =>
  h.page.evaluate(() => Array.from(document.querySelectorAll('.order-item .order-id'), (e) => e.textContent));

describe('new-order flow', () => {
  for (const id of ['TEST', 'TEST-42']) {
    test(`test order ${id}: listed and shown, nothing invoked`, async () => {
      await withPage({ responses: ONE_ENABLED }, true, async (h) => {
        const before = (await h.calls()).length;
        await h.emit('new-order-notification', { order_id: id });
        await h.waitForToast(`测试订单已接收: #${id}`);
        const shown = await modal(h);
        assert.equal(shown.open, true);
        assert.equal(shown.id, `订单 #${id}`);
        assert.match(shown.time, / \| 自取 Pickup$/);
        assert.equal(shown.status, '🔄 正在处理订单...');
        assert.deepEqual(await listedIds(h), [`Order #${id}`]);
        assert.equal(await h.text('#order-count'), '1');
        assert.equal((await h.calls()).length, before);
        assert.equal((await h.spoken()).length, 2);
        const dish = await h.page.locator('.order-dish').first().textContent();
        assert.equal(dish, '1x 测试商品 - $12.99');
      });
    });
  }

  const printOutcomes = [
    ['auto print succeeds', ONE_ENABLED, { fn: "return '订单 ' + args.orderData.order_id + ' 打印成功';" },
      'Auto print successful: 订单 A1 打印成功', '✅ 已自动打印完成'],
    ['auto print fails', ONE_ENABLED, { reject: 'No enabled printers' },
      'Auto print failed: No enabled printers', '❌ 自动打印失败'],
    ['no printer enabled', NONE_ENABLED, null,
      'New order received, but no printers enabled for auto-print', '⚠️ 未启用打印机，需手动打印'],
  ];
  for (const [label, printers, printSpec, toast, status] of printOutcomes) {
    test(`notice: ${label}`, async () => {
      const order = makeOrder('A1', { delivery_style: 1, delivery_type: 0 });
      const responses = { ...printers, ...detailOf(order) };
      if (printSpec) responses.manual_print_order = printSpec;
      await withPage({ responses }, true, async (h) => {
        await h.emit('new-order-notification', { order_id: 'A1' });
        await h.waitForToast(toast);
        assert.deepEqual((await h.calls('get_order_detail')).map((c) => c.args), [
          { userId: 'u-42', orderId: 'A1', token: 'tok-SECRET-123' },
        ]);
        const prints = await h.calls('manual_print_order');
        assert.deepEqual(prints.map((c) => c.args), printSpec ? [{ orderData: order }] : []);
        const toasts = await h.toasts();
        assert.ok(toasts.includes('New order received: #A1'));
        const shown = await modal(h);
        assert.equal(shown.id, '订单 #A1');
        assert.match(shown.time, / \| 外送 Delivery$/);
        assert.equal(shown.status, status);
        assert.deepEqual(await listedIds(h), ['Order #A1']);
        const spoken = await h.spoken();
        assert.equal(spoken.length, 2, 'spoken at the notice and again at the dialog');
        assert.deepEqual(spoken[0], {
          text: 'You have received a new Quorvia order', lang: 'en-US', rate: 1, pitch: 1, volume: 1,
        });
      });
    });
  }

  test('the same id twice while fetching: one fetch, one dialog, one print', async () => {
    await withPage({ responses: { ...ONE_ENABLED, get_order_detail: { hold: true } } }, true, async (h) => {
      await h.emit('new-order-notification', { order_id: 'D1' });
      await h.emit('new-order-notification', { order_id: 'D1' });
      await h.waitForCalls('get_order_detail', 1);
      await h.release('get_order_detail', { value: makeOrder('D1') });
      await h.waitForToast('Auto print successful: 订单 D1 打印成功');
      await h.emit('new-order-notification', { order_id: 'D1' });
      await h.page.waitForTimeout(50);
      assert.equal((await h.calls('get_order_detail')).length, 1);
      assert.equal((await h.calls('manual_print_order')).length, 1);
      assert.deepEqual(await listedIds(h), ['Order #D1']);
      assert.equal((await h.spoken()).length, 4, 'every notice is spoken, the dialog once more');
    });
  });

  const fetchFailures = [
    ['a refused fetch', { reject: '获取订单详情失败 (404): 订单不存在' }, '获取订单详情失败 (404): 订单不存在'],
    ['an answer that is not an order', { value: 'garbage' }, '订单数据无效'],
  ];
  for (const [label, first, error] of fetchFailures) {
    test(`${label} shows both notices; a later notice for that order is fetched and printed`, async () => {
      const responses = { ...ONE_ENABLED, get_order_detail: [first, { value: makeOrder('F1') }] };
      await withPage({ responses }, true, async (h) => {
        await h.emit('new-order-notification', { order_id: 'F1' });
        await h.waitForToast('收到新订单 #F1，但无法获取详情');
        assert.equal(await h.toastKind(), 'warning');
        const toasts = await h.toasts();
        assert.equal(toasts.at(-2), `获取订单详情失败: ${error}`);
        assert.equal((await modal(h)).open, false);
        assert.deepEqual(await listedIds(h), []);
        assert.deepEqual(await h.calls('manual_print_order'), []);

        await h.emit('new-order-notification', { order_id: 'F1' });
        await h.waitForToast('Auto print successful: 订单 F1 打印成功');
        assert.equal((await h.calls('get_order_detail')).length, 2);
        assert.equal((await modal(h)).id, '订单 #F1');
      });
    });
  }

  test('not signed in: error notice; the order is taken up after the next sign-in', async () => {
    await withPage({ responses: { ...ONE_ENABLED, ...detailOf(makeOrder('S1')) } }, false, async (h) => {
      await h.emit('new-order-notification', { order_id: 'S1' });
      await h.waitForToast('用户未登录，无法获取订单详情');
      assert.equal(await h.toastKind(), 'error');
      assert.deepEqual(await h.calls(), []);
      await h.signIn();
      await h.emit('new-order-notification', { order_id: 'S1' });
      await h.waitForToast('Auto print successful: 订单 S1 打印成功');
    });
  });

  for (const payload of [{}, { order_id: '' }, { order_id: null }, null, 'A1']) {
    test(`a notice without an order id (${JSON.stringify(payload)}) does nothing`, async () => {
      await withPage({ responses: ONE_ENABLED }, true, async (h) => {
        const before = (await h.calls()).length;
        await h.emit('new-order-notification', payload);
        await h.page.waitForTimeout(50);
        assert.equal((await h.calls()).length, before);
        assert.deepEqual(await h.spoken(), []);
        assert.deepEqual(h.pageErrors, []);
      });
    });
  }

  test('without speech synthesis the flow still runs', async () => {
    await withPage({ speech: false, responses: NONE_ENABLED }, true, async (h) => {
      await h.emit('new-order-notification', { order_id: 'TEST1' });
      await h.waitForToast('测试订单已接收: #TEST1');
      assert.ok(h.consoleLines.some((l) => l.includes('speech synthesis not available')));
      assert.deepEqual(h.pageErrors, []);
    });
  });
});

describe('the dialog', () => {
  for (const [label, close] of [
    ['×', (h) => h.page.click('#close-modal')],
    ['关闭', (h) => h.page.click('#modal-close')],
    ['the dimmed area', (h) => h.page.mouse.click(10, 10)],
  ]) {
    test(`closed by ${label}; print again then has no order`, async () => {
      // On the paused clock, so the dialog's 2 s flash is looked at just before its end, however
      // slowly the machine gets there.
      await withPage({ clock: true }, false, async (h) => {
        await h.page.clock.runFor(300);
        await h.ready();
        await h.signIn();
        await h.emit('new-order-notification', { order_id: 'TEST' });
        await h.waitForToast('测试订单已接收: #TEST');
        await h.page.clock.runFor(1999);
        assert.ok(await h.page.evaluate(() => document.querySelector('.modal-content').classList.contains('flash')));
        await close(h);
        assert.equal((await modal(h)).open, false);
        assert.equal(await h.page.evaluate(() => currentModalOrder), null);
        await h.page.evaluate(() => handleModalPrintAgain());
        await h.waitForToast('No order information available');
      });
    });
  }

  test('a click inside the box does not close it', async () => {
    await withPage({}, true, async (h) => {
      await h.emit('new-order-notification', { order_id: 'TEST' });
      await h.page.click('#modal-order-id');
      assert.equal((await modal(h)).open, true);
    });
  });

  const again = [
    ['success', { value: '订单 P1 打印成功' }, 'Print successful: 订单 P1 打印成功', '✅ 重新打印完成'],
    ['rejection', { reject: 'No enabled printers' }, 'Print failed: No enabled printers', '❌ 打印失败'],
    ['answered, but a printer failed', {
      fn: "window.__mock.emit('printer-print-error', { printer: 'Front 58', error: 'jam', order_id: 'P1' }); return '订单 P1 打印成功';",
    }, 'Print failed: Not printed: Front 58', '❌ 打印失败'],
  ];
  for (const [label, spec, toast, status] of again) {
    test(`重新打印: ${label}`, async () => {
      const order = makeOrder('P1');
      await withPage({ responses: { ...NONE_ENABLED, ...detailOf(order), manual_print_order: spec } }, true, async (h) => {
        await h.emit('new-order-notification', { order_id: 'P1' });
        await h.waitForToast('New order received, but no printers enabled for auto-print');
        await h.page.click('#modal-print-again');
        await h.waitForToast(toast);
        assert.equal((await modal(h)).status, status);
        assert.deepEqual((await h.calls('manual_print_order')).map((c) => c.args), [{ orderData: order }]);
      });
    });
  }

  test('a late print answer does not overwrite the status of a newer order', async () => {
    const responses = {
      ...ONE_ENABLED,
      get_order_detail: { fn: 'return { order_id: args.orderId, delivery_style: 0, delivery_type: 0, total: "1" };' },
      manual_print_order: { hold: true },
    };
    await withPage({ responses }, true, async (h) => {
      await h.emit('new-order-notification', { order_id: 'N1' });
      await h.waitForCalls('manual_print_order', 1);
      await h.emit('new-order-notification', { order_id: 'N2' });
      await h.waitForCalls('manual_print_order', 2);
      assert.equal((await modal(h)).id, '订单 #N2');
      await h.release('manual_print_order', { value: '订单 N1 打印成功' });
      await h.waitForToast('Auto print successful: 订单 N1 打印成功');
      assert.equal((await modal(h)).status, '🔄 正在处理订单...');
      await h.release('manual_print_order', { reject: 'paper jam' });
      await h.waitForToast('Auto print failed: paper jam');
      assert.equal((await modal(h)).status, '❌ 自动打印失败');
    });
  });
});

describe('order and print events', () => {
  test('new-order lists and announces without printing; a later notice is still taken up', async () => {
    const pushed = makeOrder('W1');
    await withPage({ responses: { ...ONE_ENABLED, ...detailOf(pushed) } }, true, async (h) => {
      const before = (await h.calls()).length;
      await h.emit('new-order', pushed);
      await h.waitForToast('New order received: W1');
      assert.deepEqual(await listedIds(h), ['Order #W1']);
      assert.equal(await h.text('#order-count'), '1');
      assert.equal((await h.spoken()).length, 1);
      assert.equal((await modal(h)).open, false);
      assert.equal((await h.calls()).length, before);

      await h.emit('new-order-notification', { order_id: 'W1' });
      await h.waitForToast('Auto print successful: 订单 W1 打印成功');
      assert.deepEqual(await listedIds(h), ['Order #W1', 'Order #W1']);
    });
  });

  test('a new-order payload that is not an order is ignored with a console line', async () => {
    await withPage({ responses: ONE_ENABLED }, true, async (h) => {
      const before = (await h.calls()).length;
      for (const payload of [null, 'W1', [makeOrder('W1')]]) await h.emit('new-order', payload);
      const ignored = (l) => l.includes('new-order event without an order object');
      await h.waitForConsole(ignored, 3);
      assert.equal(h.consoleLines.filter(ignored).length, 3);
      assert.deepEqual(await listedIds(h), []);
      assert.equal(await h.text('#order-count'), '0');
      assert.equal((await h.calls()).length, before);
      assert.deepEqual(h.pageErrors, []);
    });
  });

  test('print events show notices; per-printer events write console lines', async () => {
    await withPage({}, false, async (h) => {
      await h.emit('order-error', '无法解析WebSocket消息: garbage');
      await h.waitForToast('Order processing error: 无法解析WebSocket消息: garbage');
      await h.emit('print-success', { success_count: 2, order_id: 'E1' });
      await h.waitForToast('Print successful');
      await h.emit('print-error', 'Failed to print to P (both standard and enhanced): a | b');
      await h.waitForToast('Print failed: Failed to print to P (both standard and enhanced): a | b');
      await h.emit('printer-print-success', { printer: 'Kitchen 80', order_id: 'E1' });
      await h.emit('printer-print-error', { printer: 'Front 58', error: 'offline' });
      await h.waitForConsole((l) => l === 'Printer Front 58 print failed: offline');
      assert.ok(h.consoleLines.includes('Printer Kitchen 80 printed order E1 successfully'));
      assert.ok(h.consoleLines.includes('Printer Front 58 print failed: offline'));
    });
  });

  test('order-error shows at most the first 200 characters of its payload', async () => {
    const cases = [
      ['a'.repeat(200), 'a'.repeat(200)],
      ['b'.repeat(201), `${'b'.repeat(200)}…`],
      [`${'订'.repeat(150)}${'x'.repeat(999_850)}`, `${'订'.repeat(150)}${'x'.repeat(50)}…`],
      // A character outside the first plane is two units: never cut in half.
      [`${'c'.repeat(199)}😀d`, `${'c'.repeat(199)}…`],
    ];
    await withPage({}, false, async (h) => {
      for (const [payload, shown] of cases) {
        await h.emit('order-error', payload);
        assert.equal(await h.text('#toast-message'), `Order processing error: ${shown}`);
      }
    });
  });

  test('print events during an auto print come first, then the answer replaces them', async () => {
    await withPage({ responses: { ...ONE_ENABLED, ...detailOf(makeOrder('V1')), manual_print_order: { hold: true } } }, true, async (h) => {
      await h.emit('new-order-notification', { order_id: 'V1' });
      await h.waitForCalls('manual_print_order', 1);
      await h.emit('print-success', { success_count: 1, order_id: 'V1' });
      await h.release('manual_print_order', { value: '订单 V1 打印成功' });
      await h.waitForToast('Auto print successful: 订单 V1 打印成功');
      assert.deepEqual((await h.toasts()).slice(-2), ['Print successful', 'Auto print successful: 订单 V1 打印成功']);
    });
  });

  test('markup in notices and payloads is shown as text and runs nothing', async () => {
    const evil = '<img src=x onerror="window.__xss=1">';
    await withPage({ responses: { ...NONE_ENABLED, ...detailOf(makeOrder(evil, { recipient_name: evil })) } }, true, async (h) => {
      await h.emit('new-order-notification', { order_id: evil });
      await h.waitForToast('New order received, but no printers enabled for auto-print');
      assert.equal((await modal(h)).id, `订单 #${evil}`);
      await h.emit('new-order', makeOrder('Q', { recipient_name: evil }));
      await h.emit('order-error', evil);
      assert.equal(await h.text('#toast-message'), `Order processing error: ${evil}`);
      await h.emit('websocket-status', evil);
      await h.page.waitForTimeout(100);
      assert.equal(await h.page.evaluate(() => window.__xss), undefined);
      assert.equal(await h.page.locator('img').count(), 0);
      assert.deepEqual(h.outsideRequests, []);
      assert.deepEqual(h.pageErrors, []);
    });
  });
});

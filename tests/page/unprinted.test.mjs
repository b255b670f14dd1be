// An order that did not print on some enabled printer keeps a mark in its block until it is
// printed or the mark is dismissed, whichever road brought and printed it. A print of the page's
// own that failed on an enabled printer is never reported as printed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PRINTERS, makeOrder, orderMarks as marks, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

const BOTH_ENABLED = { get_printers: { value: PRINTERS.map((p) => ({ ...p, is_enabled: true })) } };
const OFFLINE = 'Failed to print to Kitchen 80 (both standard and enhanced): offline | offline';

// A manual_print_order that reports each printer the way the backend does, before its answer.
// outcomes: [printer, error or null]; withOrderId false leaves the order out of printer-print-error.
function printing(outcomes, withOrderId = true) {
  return {
    fn: `const id = args.orderData.order_id;
      for (const [printer, error] of ${JSON.stringify(outcomes)}) {
        if (error === null) window.__mock.emit('printer-print-success', { printer, order_id: id });
        else window.__mock.emit('printer-print-error', ${withOrderId} ? { printer, error, order_id: id } : { printer, error });
      }
      return '订单 ' + id + ' 打印成功';`,
  };
}

const PRINTED = printing([['Kitchen 80', null], ['Front 58', null]]);

async function printFromList(h, orderId, toast) {
  const block = h.page.locator('.order-item', { hasText: `Order #${orderId}` }).first();
  await block.getByRole('button', { name: 'Print Order' }).click();
  await h.waitForToast(toast);
}

describe('the mark of an order that did not print', () => {
  const ROADS = [
    ['pushed: the backend printed it and reports before it lists it', { manual_print_order: PRINTED }, async (h) => {
      await h.emit('printer-print-error', { printer: 'Kitchen 80', error: OFFLINE, order_id: 'X1' });
      await h.emit('new-order', makeOrder('X1'));
      await h.waitForToast('New order received: X1');
    }],
    ['notice: the page\'s own automatic print', {}, async (h) => {
      await h.emit('new-order-notification', { order_id: 'X1' });
      await h.waitForToast('Auto print failed: Not printed: Kitchen 80');
      assert.equal(await h.text('#modal-order-status'), '❌ 自动打印失败');
      await h.page.click('#modal-close');
    }],
    ['list: Print Order', { get_order_list: { value: [makeOrder('X1')] } }, async (h) => {
      await printFromList(h, 'X1', 'Print failed: Not printed: Kitchen 80');
    }],
  ];
  for (const [label, responses, road] of ROADS) {
    test(`${label}; a later Print Order that prints everywhere clears it`, async () => {
      const manual_print_order = [printing([['Kitchen 80', OFFLINE], ['Front 58', null]]), PRINTED];
      await withPage({ responses: { ...BOTH_ENABLED, manual_print_order, ...responses } }, async (h) => {
        await road(h);
        assert.deepEqual(await marks(h), { 'Order #X1': ['⚠️ Not printed: Kitchen 80', OFFLINE] });
        await printFromList(h, 'X1', 'Print successful: 订单 X1 打印成功');
        assert.deepEqual(await marks(h), { 'Order #X1': null });
        assert.equal((await h.localStorage()).unprintedOrders, undefined);
      }, { signIn: true });
    });
  }

  test('several printers: each success takes its printer off; Dismiss takes the rest', async () => {
    const both = printing([['Kitchen 80', OFFLINE], ['Front 58', 'jam']]);
    await withPage({ responses: { ...BOTH_ENABLED, get_order_list: { value: [makeOrder('M1')] }, manual_print_order: both } }, async (h) => {
      await printFromList(h, 'M1', 'Print failed: Not printed: Kitchen 80, Front 58');
      assert.deepEqual(await marks(h), { 'Order #M1': ['⚠️ Not printed: Kitchen 80, Front 58', `${OFFLINE}\njam`] });
      // The backend printed it again on one printer (for example a pushed copy).
      await h.emit('printer-print-success', { printer: 'Kitchen 80', order_id: 'M1' });
      assert.deepEqual(await marks(h), { 'Order #M1': ['⚠️ Not printed: Front 58', 'jam'] });
      await h.page.getByRole('button', { name: 'Dismiss' }).click();
      assert.deepEqual(await marks(h), { 'Order #M1': null });
    }, { signIn: true });
  });

  test('a marked order stays in sight below the ten newest and through a refresh that lacks it', async () => {
    const eleven = Array.from({ length: 11 }, (_, i) => makeOrder(`O${i + 1}`));
    const responses = { get_order_list: [{ value: eleven }, { value: [makeOrder('N1')] }] };
    await withPage({ responses }, async (h) => {
      assert.equal(await h.page.locator('.order-item').count(), 10);
      await h.emit('printer-print-error', { printer: 'Front 58', error: 'jam', order_id: 'O11' });
      assert.equal(await h.page.locator('.order-item').count(), 11);
      await h.page.click('#refresh-orders');
      await h.waitForToast('订单列表已刷新');
      assert.deepEqual(await marks(h), { 'Order #N1': null, 'Order #O11': ['⚠️ Not printed: Front 58', 'jam'] });
      await h.page.getByRole('button', { name: 'Dismiss' }).click();
      assert.deepEqual(await marks(h), { 'Order #N1': null, 'Order #O11': null });
    }, { signIn: true });
  });

  test('a printer failure naming no order marks nothing, not even the page\'s one print in flight', async () => {
    const unnamed = printing([['Kitchen 80', OFFLINE], ['Front 58', null]], false);
    await withPage({ responses: { ...BOTH_ENABLED, get_order_list: { value: [makeOrder('N1')] }, manual_print_order: unnamed } }, async (h) => {
      await printFromList(h, 'N1', 'Print successful: 订单 N1 打印成功');
      assert.deepEqual(await marks(h), { 'Order #N1': null });
      assert.ok(h.consoleLines.includes(`Printer Kitchen 80 print failed: ${OFFLINE}`));
      assert.ok(h.consoleLines.includes('[PRINTER] print failure names no order; it cannot be marked'));
    }, { signIn: true });
  });

  test('Clear Order History keeps the orders that did not print, with their marks', async () => {
    const responses = { get_order_list: { value: [makeOrder('A1'), makeOrder('M1'), makeOrder('B1')] } };
    await withPage({ responses }, async (h) => {
      await h.emit('printer-print-error', { printer: 'Front 58', error: 'jam', order_id: 'M1' });
      await h.page.click('#clear-orders');
      await h.waitForToast('Order history cleared; 1 unprinted order kept');
      assert.equal(await h.toastKind(), 'success');
      assert.deepEqual(await marks(h), { 'Order #M1': ['⚠️ Not printed: Front 58', 'jam'] });
      assert.equal(await h.text('#order-count'), '1');
      // Nothing left that clearing could take: it still says what it kept.
      await h.emit('printer-print-error', { printer: 'Front 58', error: 'jam', order_id: 'A1' });
      await h.emit('new-order', makeOrder('A1'));
      await h.page.click('#clear-orders');
      await h.waitForToast('Order history cleared; 2 unprinted orders kept');
      assert.deepEqual(Object.keys(await marks(h)), ['Order #A1', 'Order #M1']);
      assert.equal(await h.text('#order-count'), '2');
    }, { signIn: true });
  });

  test('a failed reprint of an order no longer listed lists it with its mark, also after a crash', async () => {
    const opts = {
      localStorage: { userId: 'u-9', username: 'bob', rdId: '3', sessionActive: '1' },
      secrets: { token: 'tok-restored' },
      recovered: true,
      responses: { ...BOTH_ENABLED, manual_print_order: [PRINTED, printing([['Kitchen 80', OFFLINE], ['Front 58', null]])] },
    };
    await withPage(opts, async (h) => {
      await h.waitForCalls('get_order_list', 1);
      await h.emit('new-order-notification', { order_id: 'R1' });
      await h.waitForToast('Auto print successful: 订单 R1 打印成功');
      // The dialog stays open over the card, for its 重新打印.
      await h.page.locator('#clear-orders').dispatchEvent('click');
      await h.waitForToast('Order history cleared');
      await h.page.click('#modal-print-again');
      await h.waitForToast('Print failed: Not printed: Kitchen 80');
      assert.deepEqual(await marks(h), { 'Order #R1': ['⚠️ Not printed: Kitchen 80', OFFLINE] });

      // The load after the crash does not answer it.
      await h.page.reload();
      await h.waitForCalls('get_connection_status', 1);
      assert.deepEqual(await marks(h), { 'Order #R1': ['⚠️ Not printed: Kitchen 80', OFFLINE] });
      assert.equal(await h.text('#order-count'), '1');
    });
  });

  test('no printer enabled in the backend: an order never printed is marked, a reprint refused is not', async () => {
    const refused = {
      fn: "window.__mock.emit('print-error', { error: 'No enabled printers', order_id: args.orderData.order_id }); throw new Error('打印失败: No enabled printers');",
    };
    const responses = { ...BOTH_ENABLED, get_order_list: { value: [makeOrder('L1')] }, manual_print_order: refused };
    await withPage({ responses }, async (h) => {
      await h.emit('new-order-notification', { order_id: 'Z1' });
      await h.waitForToast('Auto print failed: 打印失败: No enabled printers');
      assert.equal(await h.text('#modal-order-status'), '❌ 自动打印失败');
      await h.page.click('#modal-close');
      await printFromList(h, 'L1', 'Print failed: 打印失败: No enabled printers');
      assert.deepEqual(await marks(h), {
        'Order #Z1': ['⚠️ Not printed: no printer switched on', 'No enabled printers'],
        'Order #L1': null,
      });
    }, { signIn: true });
  });
});

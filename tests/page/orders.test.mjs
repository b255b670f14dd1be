// The orders card: rendering and defaults, refresh, clear, printing from the list.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LOGIN_OK, PRINTERS, makeOrder, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

function signedIn(responses, fn) {
  return withPage({ responses }, fn, { signIn: true });
}

function blocks(h) {
  return h.page.evaluate(() =>
    Array.from(document.querySelectorAll('#recent-orders .order-item'), (b) => ({
      id: b.querySelector('.order-id').textContent,
      amount: b.querySelector('.order-amount').textContent,
      delivery: b.querySelector('.order-delivery').textContent,
      details: Array.from(b.querySelectorAll('.order-detail'), (d) => d.textContent),
      dishes: Array.from(b.querySelectorAll('.order-dish'), (d) => d.textContent),
    })),
  );
}

describe('order list rendering', () => {
  test('ten of eleven orders are shown, the count reads 11', async () => {
    const orders = Array.from({ length: 11 }, (_, i) => makeOrder(`O${i + 1}`));
    await signedIn({ get_order_list: { value: orders } }, async (h) => {
      const shown = await blocks(h);
      assert.equal(shown.length, 10);
      assert.equal(shown[0].id, 'Order #O1');
      assert.equal(shown[9].id, 'Order #O10');
      assert.equal(await h.text('#order-count'), '11');
      assert.match(await h.text('#last-refresh'), /^\(最后更新: .+\)$/);
    });
  });

  test('fields, defaults and delivery texts', async () => {
    const orders = [
      makeOrder('FULL', {
        delivery_style: 1,
        delivery_type: 2,
        dishes_array: [
          { dishes_name: 'Soup', amount: 3, price: '4.50', dishes_describe: 'large', remark: 'no salt' },
          { amount: 0, dishes_name: '', price: '' },
        ],
      }),
      {
        order_id: 'BARE',
        delivery_style: 1,
        delivery_type: 0,
        recipient_name: 'Dee',
        recipient_phone: '',
        recipient_address: '',
        dishes_array: [],
      },
      makeOrder('PICK', { delivery_style: 0, delivery_type: 2, total: '' }),
      makeOrder('ODD', { delivery_style: 7 }),
    ];
    await signedIn({ get_order_list: { value: orders } }, async (h) => {
      const [full, bare, pick, odd] = await blocks(h);
      assert.deepEqual(full, {
        id: 'Order #FULL',
        amount: '$25.50',
        delivery: 'DoorDash - 2026-12-14 10:45:00',
        details: ['Customer: Customer FULL', 'Phone: 555-0100', 'Address: 1 Main St', 'Order Time: 2026-12-14 10:00:00'],
        dishes: ['3x Soup (large) - $4.50 - Note: no salt', '1x Unknown Item - $0.00'],
      });
      assert.deepEqual(bare, {
        id: 'Order #BARE',
        amount: '$0.00',
        delivery: 'Delivery - Not specified',
        details: ['Customer: Dee', 'Phone: Not provided', 'Order Time: Unknown'],
        dishes: ['No items'],
      });
      assert.equal(pick.delivery, 'Pickup - 2026-12-14 10:45:00');
      assert.equal(pick.amount, '$0.00');
      assert.equal(odd.delivery.split(' - ')[0], 'Unknown');
    });
  });

  test('markup in order fields is shown as text and runs nothing', async () => {
    const evil = '<img src=x onerror="window.__xss=1">';
    const order = makeOrder(evil, {
      recipient_name: evil,
      recipient_address: `<script>window.__xss=2</script>`,
      dishes_array: [{ dishes_name: evil, amount: 1, price: '1', remark: evil }],
    });
    await signedIn({ get_order_list: { value: [order] } }, async (h) => {
      const [block] = await blocks(h);
      assert.equal(block.id, `Order #${evil}`);
      assert.equal(block.details[0], `Customer: ${evil}`);
      await h.page.waitForTimeout(100);
      assert.equal(await h.page.evaluate(() => window.__xss), undefined);
      assert.equal(await h.page.locator('#recent-orders img, #recent-orders script').count(), 0);
      assert.deepEqual(h.outsideRequests, []);
    });
  });
});

describe('refresh and clear', () => {
  test('refresh: busy button, new list, refresh time', async () => {
    const first = [makeOrder('A')];
    await signedIn({ get_order_list: [{ value: first }, { hold: true }] }, async (h) => {
      await h.page.click('#refresh-orders');
      await h.waitForCalls('get_order_list', 2);
      assert.equal(await h.text('#refresh-orders'), '🔄 刷新中...');
      assert.equal(await h.page.isDisabled('#refresh-orders'), true);
      await h.release('get_order_list', { value: [makeOrder('B'), makeOrder('C')] });
      await h.waitForToast('订单列表已刷新');
      assert.equal(await h.text('#refresh-orders'), '🔄 Refresh');
      assert.equal(await h.page.isDisabled('#refresh-orders'), false);
      assert.deepEqual((await blocks(h)).map((b) => b.id), ['Order #B', 'Order #C']);
      assert.match(await h.text('#last-refresh'), /^\(最后刷新: .+\)$/);
    });
  });

  test('a failed refresh keeps the list and the time', async () => {
    await signedIn({ get_order_list: [{ value: [makeOrder('A')] }, { reject: 'timeout' }] }, async (h) => {
      const time = await h.text('#last-refresh');
      await h.page.click('#refresh-orders');
      await h.waitForToast('刷新失败: timeout');
      assert.ok((await h.toasts()).includes('Failed to load orders: timeout'));
      assert.deepEqual((await blocks(h)).map((b) => b.id), ['Order #A']);
      assert.equal(await h.text('#last-refresh'), time);
      assert.equal(await h.text('#refresh-orders'), '🔄 Refresh');
    });
  });

  test('an answer that is not a list is ignored with a console line; the list stays', async () => {
    await signedIn({ get_order_list: [{ value: [makeOrder('A')] }, { value: 'oops' }] }, async (h) => {
      await h.page.click('#refresh-orders');
      await h.waitForToast('订单列表已刷新');
      assert.ok(h.consoleLines.some((l) => l.includes('get_order_list answered no list')));
      assert.deepEqual((await blocks(h)).map((b) => b.id), ['Order #A']);
      assert.equal(await h.text('#order-count'), '1');
    });
  });

  for (const rdId of [0, null]) {
    test(`restaurant id ${rdId}: nothing is loaded, the refresh still reports success`, async () => {
      await signedIn({ login: { value: { ...LOGIN_OK, rd_id: rdId } } }, async (h) => {
        await h.page.click('#refresh-orders');
        await h.waitForToast('订单列表已刷新');
        assert.deepEqual(await h.calls('get_order_list'), []);
      });
    });
  }

  test('a failed load at sign-in does not stop the sign-in steps', async () => {
    await signedIn({ get_order_list: { reject: 'HTTP 500' } }, async (h) => {
      assert.ok((await h.toasts()).includes('Failed to load orders: HTTP 500'));
      assert.equal(await h.text('#recent-orders'), 'No orders');
      assert.equal((await h.calls('get_connection_status')).length, 1);
    });
  });

  test('Clear Order History: empty list warns; a full one is emptied', async () => {
    await signedIn({ get_order_list: [{ value: [] }, { value: [makeOrder('A'), makeOrder('B')] }] }, async (h) => {
      await h.page.click('#clear-orders');
      await h.waitForToast('No order records to clear');
      assert.equal(await h.toastKind(), 'warning');
      await h.page.click('#refresh-orders');
      await h.waitForToast('订单列表已刷新');
      await h.page.click('#clear-orders');
      await h.waitForToast('Order history cleared');
      assert.equal(await h.text('#recent-orders'), 'No orders');
      assert.equal(await h.text('#order-count'), '0');
    });
  });
});

describe('print from the list', () => {
  const order = makeOrder('L1', { extra_key: 'kept' });

  const cases = [
    ['success', { value: '订单 L1 打印成功' }, 'Print successful: 订单 L1 打印成功'],
    ['rejection', { reject: 'No enabled printers' }, 'Print failed: No enabled printers'],
  ];
  for (const [label, spec, toast] of cases) {
    test(`Print Order: ${label}`, async () => {
      await signedIn(
        { get_printers: { value: PRINTERS }, get_order_list: { value: [order] }, manual_print_order: spec },
        async (h) => {
          await h.page.getByRole('button', { name: 'Print Order' }).click();
          await h.waitForToast(toast);
          assert.deepEqual((await h.calls('manual_print_order')).map((c) => c.args), [{ orderData: order }]);
        },
      );
    });
  }

  test('Print Order with no enabled printer warns and invokes nothing', async () => {
    await signedIn({ get_order_list: { value: [order] } }, async (h) => {
      await h.page.getByRole('button', { name: 'Print Order' }).click();
      await h.waitForToast('No enabled printers. Please enable at least one printer first.');
      assert.equal(await h.toastKind(), 'warning');
      assert.deepEqual(await h.calls('manual_print_order'), []);
    });
  });
});

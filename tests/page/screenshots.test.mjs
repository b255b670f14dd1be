// Screenshots of the two sections for a person to look at (written to the
// build folder, never committed).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { PRINTERS, launchBrowser, makeOrder, openPage, screenshotDir } from './support/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const ORDERS = [
  makeOrder('202612140001', {
    recipient_name: '张三',
    recipient_address: '北京市朝阳区建国路 88 号',
    dishes_array: [
      { dishes_name: '宫保鸡丁', amount: 1, price: '32.00', dishes_describe: '微辣', remark: '' },
      { dishes_name: '米饭', amount: 2, price: '2.00', dishes_describe: '', remark: '多加一份' },
    ],
  }),
  makeOrder('202612140002', { delivery_style: 0, delivery_type: 0, recipient_phone: '', recipient_address: '' }),
  makeOrder('202612140003', { delivery_style: 1, delivery_type: 2, total: '' }),
];

test('screenshots of the sign-in section and of the main section', async () => {
  const dir = screenshotDir();
  const h = await openPage(browser, {
    responses: {
      get_printers: { value: PRINTERS },
      get_order_list: { value: ORDERS },
      get_connection_status: { value: true },
      get_order_detail: { reject: '获取订单详情失败 (404): 订单不存在' },
    },
  });
  try {
    await h.page.fill('#username', 'alice');
    await h.page.fill('#password', 'pa55word');
    const login = path.join(dir, 'login-section.png');
    await h.page.screenshot({ path: login, fullPage: true });

    await h.signIn();
    await h.page.evaluate(() => document.getElementById('toast-close').click());
    await h.page.evaluate(() => document.getElementById('toast').classList.add('hidden'));
    const main = path.join(dir, 'main-section.png');
    await h.page.screenshot({ path: main, fullPage: true });

    await h.emit('new-order-notification', { order_id: 'TEST-0001' });
    await h.waitForToast('测试订单已接收: #TEST-0001');
    await h.page.waitForFunction(() => document.getAnimations().every((a) => a.animationName === 'modal-flash'));
    const dialog = path.join(dir, 'new-order-dialog.png');
    await h.page.screenshot({ path: dialog });

    await h.page.click('#modal-close');
    await h.emit('printer-print-error', { printer: 'Kitchen 80', error: 'offline', order_id: '202612140001' });
    await h.emit('new-order-notification', { order_id: '202612140009' });
    await h.waitForToast('收到新订单 #202612140009，但无法获取详情');
    await h.page.evaluate(() => document.getElementById('toast').classList.add('hidden'));
    const kept = path.join(dir, 'kept-in-sight.png');
    await h.page.screenshot({ path: kept, fullPage: true });

    for (const file of [login, main, dialog, kept]) assert.ok(fs.statSync(file).size > 1000, file);
    assert.deepEqual(h.pageErrors, []);
  } finally {
    await h.close();
  }
});

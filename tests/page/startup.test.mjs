// Start-up: the bridge probe, restored values, the notice timing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

describe('bridge probe', () => {
  for (const [label, bridge] of [
    ['present before page scripts run', 'now'],
    ['injected 450 ms late', 450],
  ]) {
    test(`finds the bridge ${label} and signs in through it`, async () => {
      await withPage({ bridge }, async (h) => {
        assert.equal(await h.isHidden('login-section'), false);
        assert.equal(await h.isHidden('main-section'), true);
        assert.deepEqual(await h.calls(), [], 'start-up invokes nothing');
        await h.signIn();
        assert.equal(await h.isHidden('main-section'), false);
        assert.deepEqual(h.pageErrors, []);
        assert.deepEqual(h.outsideRequests, [], 'the page fetches nothing from outside');
      });
    });
  }

  test('inline script copies core.invoke onto the bridge object', async () => {
    await withPage({}, async (h) => {
      const kind = await h.page.evaluate(() => typeof window.__VANTREL__.invoke);
      assert.equal(kind, 'function');
    });
  });

  test('never found: failure line after about 10 s and nothing else runs', async () => {
    await withPage({ bridge: 'never', clock: true }, async (h) => {
      await h.page.clock.runFor(9000);
      assert.equal(await h.page.locator('#login-form').count(), 1, 'still probing at 9 s');
      await h.page.clock.runFor(1500);
      const body = await h.page.evaluate(() => ({
        text: document.body.innerText,
        children: document.body.children.length,
        style: (({ color, fontSize, padding }) => ({ color, fontSize, padding }))(
          getComputedStyle(document.body.firstElementChild),
        ),
      }));
      assert.match(body.text, /^应用初始化失败：.*桥接接口.*应用/);
      assert.equal(body.children, 1);
      assert.deepEqual(body.style, { color: 'rgb(255, 0, 0)', fontSize: '18px', padding: '20px' });
      const progress = h.consoleLines.filter((l) => l.includes('still waiting'));
      assert.equal(progress.length, 10);
      assert.match(progress[9], /10 s/);
    });
  });
});

describe('restored values at start-up', () => {
  const restoredAccount = {
    localStorage: { userId: 'u-9', username: 'bob', rdId: '3' },
    secrets: { token: 'tok-restored' },
  };

  test('restored sign-in fetches a notified order before anyone signs in', async () => {
    await withPage(restoredAccount, async (h) => {
      await h.emit('new-order-notification', { order_id: 'R1' });
      await h.waitForToast('New order received, but no printers enabled for auto-print');
      assert.deepEqual((await h.calls('get_order_detail'))[0].args, {
        userId: 'u-9',
        orderId: 'R1',
        token: 'tok-restored',
      });
      assert.equal(await h.isHidden('new-order-modal'), false);
      assert.equal(await h.isHidden('login-section'), false, 'the page does not sign in by itself');
      assert.equal(await h.text('#modal-order-status'), '⚠️ 未启用打印机，需手动打印');
      assert.deepEqual((await h.calls()).map((c) => c.cmd), ['get_order_detail']);
      assert.ok(!h.consoleText().includes('tok-restored'), 'the restored token never reaches the console');
      assert.ok(!JSON.stringify(await h.localStorage()).includes('tok-restored'));
    });
  });

  test('user id without user name restores nothing', async () => {
    await withPage({ localStorage: { userId: 'u-9' }, secrets: { token: 'tok-restored' } }, async (h) => {
      await h.emit('new-order-notification', { order_id: 'R2' });
      await h.waitForToast('用户未登录，无法获取订单详情');
      assert.deepEqual(await h.calls(), []);
    });
  });

  const remembered = [
    ['user name and password remembered', { loginUsername: 'carol' }, { loginPassword: ' se cret ' }, true],
    ['password missing from the protected store', { loginUsername: 'carol' }, {}, false],
    ['user name missing', {}, { loginPassword: 'x' }, false],
  ];
  for (const [label, local, secrets, filled] of remembered) {
    test(`remembered sign-in: ${label}`, async () => {
      await withPage({ localStorage: local, secrets }, async (h) => {
        const form = await h.page.evaluate(() => ({
          user: document.getElementById('username').value,
          pass: document.getElementById('password').value,
          ticked: document.getElementById('remember-password').checked,
        }));
        if (filled) assert.deepEqual(form, { user: 'carol', pass: ' se cret ', ticked: true });
        else assert.deepEqual(form, { user: '', pass: '', ticked: false });
        assert.equal(await h.isHidden('login-section'), false);
        assert.deepEqual(await h.calls(), [], 'nothing is invoked before the user signs in');
      });
    });
  }

  test('a protected store that fails leaves the page usable', async () => {
    await withPage({ storeFails: true, localStorage: { loginUsername: 'carol' } }, async (h) => {
      await h.signIn();
      assert.equal(await h.isHidden('main-section'), false);
    });
  });
});

describe('notices', () => {
  test('a notice hides 3 s after it was shown; a newer one restarts the time; × hides at once', async () => {
    await withPage({ clock: true }, async (h) => {
      await h.page.clock.runFor(300);
      await h.ready();
      await h.emit('print-success', { success_count: 1, order_id: 'A' });
      assert.equal(await h.isHidden('toast'), false);
      assert.equal(await h.toastKind(), 'success');
      await h.page.clock.runFor(2000);
      await h.emit('print-error', 'jam');
      assert.equal(await h.text('#toast-message'), 'Print failed: jam');
      assert.equal(await h.toastKind(), 'error');
      await h.page.clock.runFor(2500);
      assert.equal(await h.isHidden('toast'), false, 'the newer notice has its own 3 s');
      await h.page.clock.runFor(600);
      assert.equal(await h.isHidden('toast'), true);

      await h.emit('order-error', 'bad');
      await h.page.click('#toast-close');
      assert.equal(await h.isHidden('toast'), true);
    });
  });

  test('a click on Logout while a notice lies over it signs out; the × covers no button', async () => {
    // Resumed after a crash, so the main section shows with no sign-in pause; on the paused clock
    // the notice cannot hide before the click.
    const opts = {
      localStorage: { userId: 'u-9', username: 'bob', rdId: '3', sessionActive: '1' },
      secrets: { token: 'tok-restored' },
      recovered: true,
      clock: true,
    };
    await withPage(opts, async (h) => {
      await h.page.clock.runFor(300);
      await h.waitForCalls('get_connection_status', 1);
      await h.emit('order-error', 'the platform sent something this page cannot read');
      await h.page.waitForFunction(() => document.getElementById('toast').getAnimations().length === 0);
      const box = (id) => h.page.locator(`#${id}`).boundingBox();
      const [toast, close, logout] = [await box('toast'), await box('toast-close'), await box('logout-btn')];
      const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
      assert.ok(overlap(toast, logout), 'the notice lies over Logout');
      assert.equal(await h.isHidden('toast'), false, 'the notice is shown at the click');
      await h.page.mouse.click(logout.x + logout.width / 2, logout.y + logout.height / 2);
      await h.waitForToast('Logged out successfully');
      assert.equal(await h.isHidden('login-section'), false);
      assert.ok(!overlap(close, logout), 'the close button, which takes clicks, lies beside Logout');
    });
  });
});

// Sign-in, remembered credentials, sign-out, the badge and event registration.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LOGIN_OK, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

async function submit(h, username, password) {
  await h.page.fill('#username', username);
  await h.page.fill('#password', password);
  await h.page.click('#login-btn');
}

async function loginMessage(h) {
  return h.page.evaluate(() => {
    const area = document.getElementById('login-message');
    return { text: area.textContent, kind: area.className.replace('login-message', '').trim() };
  });
}

function latin1Base64(text) {
  return Buffer.from(text, 'latin1').toString('base64');
}

describe('sign-in argument and outcome', () => {
  const sent = [
    ['plain', 'alice', 'pa55word', 'alice', 'pa55word'],
    ['blanks around both are trimmed', '  alice \t', '  pa55 word  ', 'alice', 'pa55 word'],
    ['Latin-1 characters are single bytes', 'zoë', 'pässwörd\u00ff', 'zoë', 'pässwörd\u00ff'],
  ];
  for (const [label, user, pass, expUser, expPass] of sent) {
    test(`login argument: ${label}`, async () => {
      await withPage({ responses: { login: { value: { ...LOGIN_OK, success: false, message: 'nope' } } } }, async (h) => {
        await submit(h, user, pass);
        await h.waitForCalls('login', 1);
        assert.deepEqual((await h.calls('login'))[0].args, {
          loginData: {
            username: expUser,
            password: latin1Base64(expPass),
            login_method: 'password',
            login_type: 'platform',
            terminal: 1,
          },
        });
      });
    });
  }

  const refused = [
    ['blank user name', '   ', 'pw', { text: '请填写完整的登录信息', kind: 'error' }],
    ['blank password', 'alice', ' \t ', { text: '请填写完整的登录信息', kind: 'error' }],
    ['password above U+00FF', 'alice', '密码pw', null],
  ];
  for (const [label, user, pass, message] of refused) {
    test(`nothing is sent: ${label}`, async () => {
      await withPage({}, async (h) => {
        await submit(h, user, pass);
        await h.page.waitForFunction(() => document.getElementById('login-message').textContent !== '');
        const shown = await loginMessage(h);
        if (message) assert.deepEqual(shown, message);
        else {
          assert.match(shown.text, /^登录失败: \S+/);
          assert.equal(shown.kind, 'error');
        }
        assert.equal(await h.page.isDisabled('#login-btn'), false);
        assert.equal(await h.text('#login-btn'), 'Login', 'no attempt was made');
        assert.deepEqual(await h.calls(), []);
      });
    });
  }

  test('an empty field is stopped by the required-field check; the page never navigates', async () => {
    await withPage({}, async (h) => {
      await submit(h, '', 'pw');
      await submit(h, 'alice', '');
      await h.page.waitForTimeout(100);
      assert.equal(await h.text('#login-message'), '');
      assert.deepEqual(await h.calls(), []);
      assert.equal(h.page.url(), 'http://app.vantrel.test/index.html');
    });
  });

  const outcomes = [
    ['refused by the platform', { value: { ...LOGIN_OK, success: false, token: null, message: '登录失败 (401): 密码错误' } }, '登录失败 (401): 密码错误'],
    ['rejected invoke', { reject: '登录请求失败: connection refused' }, '登录失败: 登录请求失败: connection refused'],
  ];
  for (const [label, spec, text] of outcomes) {
    test(`sign-in ${label}: message, button usable, form kept`, async () => {
      await withPage({ responses: { login: spec } }, async (h) => {
        await submit(h, 'alice', 'pw');
        await h.page.waitForFunction(() => document.getElementById('login-message').textContent !== '');
        assert.deepEqual(await loginMessage(h), { text, kind: 'error' });
        assert.equal(await h.page.isDisabled('#login-btn'), false);
        assert.equal(await h.text('#login-btn'), '登录');
        assert.equal(await h.page.inputValue('#username'), 'alice');
        assert.equal(await h.page.inputValue('#password'), 'pw');
        assert.equal(await h.isHidden('main-section'), true);
        assert.deepEqual(await h.commands(), ['login']);
      });
    });
  }

  test('success: button busy while waiting, main section 1 s later, commands in order', async () => {
    // On the paused clock, so the 1 s pause after sign-in cannot end before the test has looked at
    // what comes before it.
    await withPage({ clock: true, responses: { login: { hold: true } } }, async (h) => {
      await h.page.clock.runFor(300);
      await h.ready();
      assert.equal(await h.text('#login-btn'), 'Login');
      await submit(h, 'alice', 'pw');
      await h.waitForCalls('login', 1);
      assert.equal(await h.page.isDisabled('#login-btn'), true);
      assert.equal(await h.text('#login-btn'), '登录中...');
      await h.release('login', { value: LOGIN_OK });
      await h.page.waitForFunction(() => document.getElementById('login-message').textContent === '登录成功');
      assert.equal(await h.page.isDisabled('#login-btn'), false, 'usable before the main section shows');
      assert.equal(await h.text('#login-btn'), '登录');
      assert.equal((await loginMessage(h)).kind, 'success');
      assert.equal(await h.isHidden('main-section'), true);
      await h.page.clock.runFor(999);
      assert.equal(await h.isHidden('main-section'), true, 'not before 1 s');
      await h.page.clock.runFor(1);
      await h.waitForCalls('get_connection_status', 1);
      assert.equal(await h.isHidden('main-section'), false);
      assert.equal(await h.isHidden('login-section'), true);
      assert.deepEqual(await h.commands(), [
        'login',
        'get_global_font_size',
        'get_printers',
        'get_order_list',
        'get_connection_status',
      ]);
      assert.deepEqual((await h.calls('get_order_list'))[0].args, {
        userId: 'u-42',
        rdId: 7,
        token: 'tok-SECRET-123',
        page: 1,
        perPage: 10,
      });
    });
  });
});

describe('remembered credentials and secrets', () => {
  test('remember ticked: secrets only in the protected store, restored after a reload', async () => {
    await withPage({}, async (h) => {
      await h.signIn({ username: ' alice ', password: ' pw with blanks ', remember: true });
      const local = await h.localStorage();
      assert.deepEqual(local, { userId: 'u-42', username: 'alice', rdId: '7', sessionActive: '1', loginUsername: 'alice' });
      assert.equal(h.secrets.get('token'), 'tok-SECRET-123');
      assert.equal(h.secrets.get('loginPassword'), ' pw with blanks ', 'kept as typed');
      const everything = JSON.stringify(local) + h.consoleText();
      for (const secret of ['tok-SECRET-123', 'pw with blanks', Buffer.from('pw with blanks').toString('base64')]) {
        assert.ok(!everything.includes(secret), `secret ${secret} leaked to local storage or console`);
      }

      await h.page.reload();
      await h.ready();
      assert.equal(await h.page.inputValue('#username'), 'alice');
      assert.equal(await h.page.inputValue('#password'), ' pw with blanks ');
      assert.equal(await h.page.isChecked('#remember-password'), true);
      assert.equal(await h.isHidden('login-section'), false, 'the page never signs in by itself');
      assert.deepEqual(await h.calls(), []);
    });
  });

  test('remember not ticked: both remembered values removed, empty form after a reload', async () => {
    await withPage({ localStorage: { loginUsername: 'old' }, secrets: { loginPassword: 'oldpw' } }, async (h) => {
      assert.equal(await h.page.isChecked('#remember-password'), true);
      await h.page.setChecked('#remember-password', false);
      await h.signIn({ remember: false });
      assert.equal((await h.localStorage()).loginUsername, undefined);
      assert.equal(h.secrets.has('loginPassword'), false);
      await h.page.reload();
      await h.ready();
      assert.equal(await h.page.inputValue('#username'), '');
      assert.equal(await h.page.inputValue('#password'), '');
    });
  });
});

describe('sign-out', () => {
  for (const remember of [true, false]) {
    test(`sign-out with remember ${remember ? 'ticked' : 'not ticked'}`, async () => {
      await withPage({}, async (h) => {
        await h.signIn({ username: 'alice', password: 'pw', remember });
        const before = (await h.calls()).length;
        await h.page.click('#logout-btn');
        await h.waitForToast('Logged out successfully');
        assert.equal(await h.toastKind(), 'success');
        assert.equal(await h.isHidden('login-section'), false);
        assert.equal(await h.isHidden('main-section'), true);
        assert.equal(await h.text('#login-message'), '');
        assert.equal((await h.calls()).length, before, 'sign-out invokes nothing');

        const local = await h.localStorage();
        assert.equal(local.userId, undefined);
        assert.equal(local.username, undefined);
        assert.equal(local.rdId, undefined);
        assert.equal(h.secrets.has('token'), false);
        assert.equal(local.loginUsername, remember ? 'alice' : undefined);
        assert.equal(h.secrets.has('loginPassword'), remember);

        assert.equal(await h.page.inputValue('#username'), remember ? 'alice' : '');
        assert.equal(await h.page.inputValue('#password'), remember ? 'pw' : '');
        const state = await h.page.evaluate(() => ({ ...appState, printers: appState.printers.length }));
        assert.equal(state.isLoggedIn, false);
        assert.equal(state.token, null);
        assert.equal(state.userId, null);
        assert.deepEqual(state.orders, []);
      });
    });
  }
});

describe('connection badge', () => {
  const states = [
    ['connected', 'Connected', 'connected'],
    ['disconnected', 'Disconnected', 'disconnected'],
    ['failed', 'Connection Failed', 'disconnected'],
    ['error', 'Error', 'disconnected'],
    [42, 'Error', 'disconnected'],
  ];
  test('every websocket-status payload', async () => {
    await withPage({}, async (h) => {
      assert.equal(
        await h.page.evaluate(() => getComputedStyle(document.getElementById('connection-status')).textTransform),
        'uppercase',
        'shown in capitals',
      );
      for (const [payload, text, kind] of states) {
        await h.emit('websocket-status', payload);
        const badge = await h.page.evaluate(() => {
          const b = document.getElementById('connection-status');
          return { text: b.textContent, connected: b.classList.contains('connected'), off: b.classList.contains('disconnected') };
        });
        assert.deepEqual(badge, { text, connected: kind === 'connected', off: kind === 'disconnected' }, String(payload));
        assert.equal(await h.page.evaluate(() => appState.isConnected), kind === 'connected');
      }
    });
  });

  const afterSignIn = [
    ['true', { value: true }, 'Connected'],
    ['false', { value: false }, 'Disconnected'],
    ['a rejection', { reject: 'boom' }, 'Disconnected'],
  ];
  for (const [label, spec, text] of afterSignIn) {
    test(`get_connection_status answering ${label}`, async () => {
      await withPage({ responses: { get_connection_status: spec } }, async (h) => {
        await h.emit('websocket-status', 'error');
        await h.signIn();
        assert.equal(await h.page.evaluate(() => document.getElementById('connection-status').textContent), text);
      });
    });
  }

  test('the badge keeps its text after sign-out', async () => {
    await withPage({ responses: { get_connection_status: { value: true } } }, async (h) => {
      await h.signIn();
      await h.page.click('#logout-btn');
      await h.waitForToast('Logged out successfully');
      assert.equal(await h.page.evaluate(() => document.getElementById('connection-status').textContent), 'Connected');
    });
  });
});

describe('event registration', () => {
  test('after three sign-ins every event has exactly one handler', async () => {
    await withPage({}, async (h) => {
      for (let i = 0; i < 3; i++) {
        await h.signIn();
        await h.page.click('#logout-btn');
      }
      const names = ['websocket-status', 'new-order-notification', 'new-order', 'order-error',
        'print-success', 'printer-print-success', 'print-error', 'printer-print-error'];
      for (const name of names) {
        assert.equal(await h.page.evaluate((n) => window.__mock.handlerCount(n), name), 1, name);
      }
      assert.equal(await h.mockValue("listenCount['print-success']"), 4);
      assert.equal(await h.mockValue("unlistenCount['print-success']"), 3);
      const before = (await h.toasts()).length;
      await h.emit('print-success', { success_count: 1, order_id: 'X' });
      assert.deepEqual((await h.toasts()).slice(before), ['Print successful'], 'handled once');
    });
  });

  test('registration order, and a failed registration does not stop the others', async () => {
    await withPage({ failListen: ['new-order'] }, async (h) => {
      const order = await h.page.evaluate(() => Object.keys(window.__mock.listenCount));
      assert.deepEqual(order, ['websocket-status', 'new-order-notification', 'new-order', 'order-error',
        'print-success', 'printer-print-success', 'print-error', 'printer-print-error']);
      assert.ok(h.consoleLines.some((l) => l.includes('new-order') && l.includes('refused')));
      await h.emit('print-error', 'jam');
      await h.waitForToast('Print failed: jam');
    });
  });
});

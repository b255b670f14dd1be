// The printer settings card: rendering, switches, bulk switches, test prints, font size.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PRINTERS, useBrowser } from './support/harness.mjs';

const withPage = useBrowser();

const ODD_NAME = 'Bar <b>"Q" & \'R\'</b>';
const THREE = [
  { name: 'P1', width: 80, is_default: true, is_enabled: true, font_size: 0 },
  { name: ODD_NAME, width: 58, is_default: false, is_enabled: false, font_size: 0 },
  { name: 'P3', width: 58, is_default: false, is_enabled: true, font_size: 0 },
];

function signedIn(responses, fn) {
  return withPage({ responses }, fn, { signIn: true });
}

function rows(h) {
  return h.page.evaluate(() =>
    Array.from(document.querySelectorAll('#printer-list .printer-item')).map((row) => ({
      name: row.querySelector('.printer-name').textContent,
      details: row.querySelector('.printer-details').textContent,
      checked: row.querySelector('input[type=checkbox]').checked,
    })),
  );
}

function row(h, name) {
  return h.page.locator('.printer-item').filter({ has: h.page.locator('.printer-name', { hasText: name }) });
}

describe('printer list', () => {
  test('rows, details and summary; odd names stay text and act on exactly that name', async () => {
    await signedIn({ get_printers: { value: THREE } }, async (h) => {
      assert.deepEqual(await rows(h), [
        { name: 'P1', details: '宽度: 80mm(默认)已启用', checked: true },
        { name: ODD_NAME, details: '宽度: 58mm已禁用', checked: false },
        { name: 'P3', details: '宽度: 58mm已启用', checked: true },
      ]);
      assert.equal(await h.page.locator('#printer-list b').count(), 0, 'no markup from the name');
      assert.deepEqual(await summary(h), ['总打印机数: 3', '已启用: 2']);

      await row(h, 'Bar').locator('.slider').click();
      await h.waitForToast(`${ODD_NAME} enabled`);
      assert.deepEqual((await h.calls('toggle_printer'))[0].args, { printerName: ODD_NAME, enabled: true });
      assert.match(await h.text('#printer-summary'), /已启用: 3/);

      await row(h, 'Bar').getByText('测试打印').click();
      await h.waitForToast(`${ODD_NAME} test print successful`);
      assert.deepEqual((await h.calls('test_print'))[0].args, { printerName: ODD_NAME });
    });
  });

  test('empty list: placeholder line, Test Print warns, Enable All invokes nothing', async () => {
    await signedIn({}, async (h) => {
      assert.equal(await h.text('#printer-list'), '暂无可用打印机');
      await h.page.click('#test-print');
      await h.waitForToast('No available printers');
      assert.equal(await h.toastKind(), 'warning');
      await h.page.click('#enable-all-printers');
      await h.waitForToast('All printers enabled');
      assert.deepEqual(await h.calls('toggle_printer'), []);
      assert.deepEqual(await h.calls('test_print'), []);
    });
  });

  test('Refresh Printers reloads; a failed load keeps the list', async () => {
    await signedIn({ get_printers: [{ value: PRINTERS }, { value: THREE }, { reject: 'spooler down' }] }, async (h) => {
      assert.equal((await rows(h)).length, 2);
      await h.page.click('#refresh-printers');
      await h.page.waitForFunction(() => document.querySelectorAll('.printer-item').length === 3);
      await h.page.click('#refresh-printers');
      await h.waitForToast('Failed to load printers: spooler down');
      assert.equal((await rows(h)).length, 3);
    });
  });

  test('an answer that is not a list is ignored with a console line; the switches stay', async () => {
    await signedIn({ get_printers: [{ value: PRINTERS }, { value: { name: 'x' } }] }, async (h) => {
      await h.page.click('#refresh-printers');
      await h.waitForCalls('get_printers', 2);
      await h.waitForConsole((l) => l.includes('get_printers answered no list'));
      assert.ok(h.consoleLines.some((l) => l.includes('get_printers answered no list')));
      assert.deepEqual((await rows(h)).map((r) => r.name), ['Kitchen 80', 'Front 58']);
      assert.equal(await h.page.evaluate(() => appState.printers.length), 2);
    });
  });
});

function summary(h) {
  return h.page.evaluate(() => Array.from(document.getElementById('printer-summary').children, (c) => c.textContent));
}

describe('switches', () => {
  test('a rejected switch shows the error and rolls back to the backend state', async () => {
    await signedIn({ get_printers: { value: PRINTERS }, toggle_printer: { reject: 'Printer not found' } }, async (h) => {
      const loads = (await h.calls('get_printers')).length;
      await row(h, 'Front 58').locator('.slider').click();
      await h.waitForCalls('get_printers', loads + 1);
      assert.ok((await h.toasts()).includes('Operation failed: Printer not found'));
      await h.page.waitForFunction(() => !document.querySelectorAll('.printer-toggle')[1].checked);
      assert.deepEqual((await rows(h)).map((r) => r.checked), [true, false]);
    });
  });

  test('a rejected switch whose reload also fails still rolls the switch back', async () => {
    await signedIn(
      { get_printers: [{ value: PRINTERS }, { reject: 'gone' }], toggle_printer: { reject: 'Printer not found' } },
      async (h) => {
        await row(h, 'Kitchen 80').locator('.slider').click();
        await h.waitForToast('Failed to load printers: gone');
        assert.deepEqual((await rows(h)).map((r) => r.checked), [true, false]);
      },
    );
  });

  test('Disable All switches each printer in order', async () => {
    await signedIn({ get_printers: { value: PRINTERS } }, async (h) => {
      await h.page.click('#disable-all-printers');
      await h.waitForToast('All printers disabled');
      assert.deepEqual((await h.calls('toggle_printer')).map((c) => c.args), [
        { printerName: 'Kitchen 80', enabled: false },
        { printerName: 'Front 58', enabled: false },
      ]);
      assert.deepEqual((await rows(h)).map((r) => r.checked), [false, false]);
      assert.match(await h.text('#printer-summary'), /已启用: 0/);
    });
  });

  test('Enable All stops at the first rejection and reloads', async () => {
    await signedIn(
      { get_printers: { value: THREE }, toggle_printer: [{ value: null }, { reject: 'Printer not found' }, { value: null }] },
      async (h) => {
        const loads = (await h.calls('get_printers')).length;
        await h.page.click('#enable-all-printers');
        await h.waitForCalls('get_printers', loads + 1);
        assert.deepEqual((await h.calls('toggle_printer')).map((c) => c.args.printerName), ['P1', ODD_NAME]);
        assert.ok((await h.toasts()).includes('Operation failed: Printer not found'));
        assert.ok(!(await h.toasts()).includes('All printers enabled'));
      },
    );
  });
});

describe('test prints', () => {
  test('Test Print prints on the enabled printers one after the other', async () => {
    await signedIn({ get_printers: { value: THREE }, test_print: { hold: true } }, async (h) => {
      await h.page.click('#test-print');
      await h.waitForCalls('test_print', 1);
      await h.page.waitForTimeout(100);
      assert.equal((await h.calls('test_print')).length, 1, 'the second waits for the first answer');
      await h.release('test_print', { reject: 'paper out' });
      await h.waitForToast('P1 test print failed: paper out');
      await h.waitForCalls('test_print', 2);
      await h.release('test_print', { value: null });
      await h.waitForToast('P3 test print successful');
      assert.deepEqual((await h.calls('test_print')).map((c) => c.args), [{ printerName: 'P1' }, { printerName: 'P3' }]);
    });
  });

  test('Test Print with every printer disabled warns and invokes nothing', async () => {
    const off = PRINTERS.map((p) => ({ ...p, is_enabled: false }));
    await signedIn({ get_printers: { value: off } }, async (h) => {
      await h.page.click('#test-print');
      await h.waitForToast('No enabled printers, please select printers to use first');
      assert.deepEqual(await h.calls('test_print'), []);
    });
  });
});

describe('font size', () => {
  const checked = (h) => h.page.evaluate(() => document.querySelector('input[name="font-size"]:checked')?.value ?? null);

  test('the size read at sign-in is marked; a choice is sent as a number', async () => {
    await signedIn({ get_global_font_size: { value: 2 } }, async (h) => {
      assert.equal(await checked(h), '2');
      await h.page.getByText('Medium').click();
      await h.waitForToast('字体大小已设置为: Medium');
      assert.deepEqual((await h.calls('set_global_font_size')).map((c) => c.args), [{ fontSize: 1 }]);
      assert.equal(await h.page.evaluate(() => appState.globalFontSize), 1);
    });
  });

  test('a rejected choice shows the error and stays marked', async () => {
    await signedIn({ set_global_font_size: { reject: 'bad size' } }, async (h) => {
      await h.page.getByText('Large').click();
      await h.waitForToast('字体大小设置失败: bad size');
      assert.equal(await checked(h), '2');
      assert.equal(await h.page.evaluate(() => appState.globalFontSize), 0);
    });
  });

  test('a failed read marks Small (Default)', async () => {
    await signedIn({ get_global_font_size: { reject: 'no state' } }, async (h) => {
      assert.equal(await checked(h), '0');
      assert.deepEqual(await h.calls('set_global_font_size'), []);
    });
  });
});

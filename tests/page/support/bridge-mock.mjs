// The scripted stand-in for window.__VANTREL__, added as an init script so it
// exists before any page script runs, exactly like the window layer's bridge.
// It runs inside the page: it may use only its argument and browser globals.
export function installBridgeMock(cfg) {
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  const mock = {
    calls: [],
    responses: clone(cfg.responses) || {},
    held: [],
    listeners: new Map(),
    listenCount: {},
    unlistenCount: {},
    spoken: [],
    toasts: [],
    // Beside each of `toasts`: whether the notice was on show once its text was set.
    toastShown: [],
    // How many of `toasts` the test's waits have used up; a wait looks only at the later ones.
    toastsWaited: 0,
    // Every command answered, in order. The page takes an answer up in the same task, so once a
    // test sees it here the page has acted on it (up to the page's next wait of its own).
    answered: [],
    storeOps: [],
    // Calls, spoken announcements and page lifecycle steps in the order they happened.
    log: [],
    voiceQueries: 0,
  };
  window.__mock = mock;

  // A spec is {value}, {reject}, {fn: "body using args"} or {hold: true}, with
  // an optional delayMs; an array of specs is used up in order, the last one
  // staying.
  mock.respond = (cmd, spec) => {
    mock.responses[cmd] = spec;
  };

  function nextSpec(cmd) {
    const spec = mock.responses[cmd];
    if (Array.isArray(spec)) return spec.length > 1 ? spec.shift() : spec[0];
    return spec;
  }

  function answer(cmd, spec, args, resolve, reject) {
    mock.answered.push(cmd);
    if (spec.reject !== undefined) reject(spec.reject);
    else if (spec.fn !== undefined) {
      try {
        resolve(clone(new Function('args', spec.fn)(args)));
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
      }
    } else resolve(clone(spec.value === undefined ? null : spec.value));
  }

  // Lets a test answer a held call: the oldest held call of that command.
  mock.release = (cmd, spec) => {
    const index = mock.held.findIndex((h) => h.cmd === cmd);
    if (index < 0) throw new Error(`no held call of ${cmd}`);
    const [held] = mock.held.splice(index, 1);
    answer(cmd, spec, held.args, held.resolve, held.reject);
  };

  function invoke(cmd, args) {
    // Only JSON text crosses the real bridge; the mock keeps that property.
    const copied = args === undefined ? undefined : clone(args);
    mock.calls.push({ cmd, args: copied });
    mock.log.push(`call ${cmd}`);
    const spec = nextSpec(cmd);
    return new Promise((resolve, reject) => {
      if (!spec) {
        reject(`command ${cmd} not found`);
        return;
      }
      if (spec.hold) {
        mock.held.push({ cmd, args: copied, resolve, reject });
        return;
      }
      const run = () => answer(cmd, spec, copied, resolve, reject);
      if (spec.delayMs) setTimeout(run, spec.delayMs);
      else queueMicrotask(run);
    });
  }

  function listen(name, handler) {
    mock.listenCount[name] = (mock.listenCount[name] || 0) + 1;
    if (cfg.failListen && cfg.failListen.includes(name)) {
      return Promise.reject(`listen ${name} refused`);
    }
    if (!mock.listeners.has(name)) mock.listeners.set(name, new Set());
    const entry = { handler };
    mock.listeners.get(name).add(entry);
    return Promise.resolve(() => {
      mock.unlistenCount[name] = (mock.unlistenCount[name] || 0) + 1;
      mock.listeners.get(name).delete(entry);
    });
  }

  mock.emit = (name, payload) => {
    const entries = Array.from(mock.listeners.get(name) || []);
    for (const entry of entries) entry.handler({ event: name, payload: clone(payload) });
    return entries.length;
  };

  mock.handlerCount = (name) => (mock.listeners.get(name) || new Set()).size;

  const SECRET_KEYS = ['token', 'loginPassword'];
  async function storeOp(op, key, value) {
    mock.storeOps.push({ op, key });
    if (!SECRET_KEYS.includes(key)) throw `key ${key} is not allowed in the protected store`;
    if (cfg.storeFails) throw 'protected store unavailable';
    return window.__mockStore(op, key, value === undefined ? null : value);
  }

  const bridge = {
    core: { invoke },
    event: { listen },
    store: {
      get: (key) => storeOp('get', key),
      set: (key, value) => storeOp('set', key, value),
      remove: (key) => storeOp('remove', key),
    },
  };
  if (cfg.lifecycle !== false) {
    bridge.page = {
      recovered: () => {
        mock.log.push('recovered?');
        return Promise.resolve(cfg.recovered === true);
      },
      ready: () => {
        const listening = Array.from(mock.listeners.values()).filter((set) => set.size > 0).length;
        mock.log.push(`ready (${listening} events listened)`);
        return Promise.resolve(null);
      },
    };
  }

  if (cfg.bridge === 'never') {
    // Nothing is injected.
  } else if (typeof cfg.bridge === 'number') {
    setTimeout(() => {
      window.__VANTREL__ = bridge;
    }, cfg.bridge);
  } else {
    window.__VANTREL__ = bridge;
  }

  if (cfg.speech === false) {
    Object.defineProperty(window, 'SpeechSynthesisUtterance', { value: undefined, configurable: true });
  } else {
    class Utterance {
      constructor(text) {
        this.text = text;
      }
    }
    Object.defineProperty(window, 'SpeechSynthesisUtterance', { value: Utterance, configurable: true });
    Object.defineProperty(window, 'speechSynthesis', {
      configurable: true,
      value: {
        speak(u) {
          mock.spoken.push({ text: u.text, lang: u.lang, rate: u.rate, pitch: u.pitch, volume: u.volume });
          mock.log.push('speak');
          // A speech engine that starts on first use holds up the page's script meanwhile.
          if (cfg.speechStallMs) {
            const end = Date.now() + cfg.speechStallMs;
            while (Date.now() < end) { /* busy */ }
          }
        },
        getVoices() {
          mock.voiceQueries += 1;
          mock.log.push('voices');
          return [];
        },
      },
    });
  }

  // Every notice text, in order, so a notice replaced at once, or hidden again by its timer before
  // a test looks, is still seen. Whether it was on show is read from the toast's class as it stood
  // before the next text came: the old value of the first class change after that, or the class now.
  document.addEventListener('DOMContentLoaded', () => {
    const toast = document.getElementById('toast');
    const target = document.getElementById('toast-message');
    if (!target || !toast) return;
    const observer = new MutationObserver((records) => {
      records.forEach((record, i) => {
        if (record.type !== 'childList') return;
        const rest = records.slice(i + 1);
        const next = rest.findIndex((r) => r.type === 'childList');
        const change = rest.slice(next < 0 ? rest.length : next).find((r) => r.type === 'attributes');
        const shown = !(change ? change.oldValue || '' : toast.className).split(/\s+/).includes('hidden');
        for (const node of record.addedNodes) {
          mock.toasts.push(node.textContent);
          mock.toastShown.push(shown);
        }
      });
    });
    observer.observe(target, { childList: true });
    observer.observe(toast, { attributes: true, attributeFilter: ['class'], attributeOldValue: true });
  });
}

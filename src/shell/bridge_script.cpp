/*
 * Builds the script injected into the app's pages, and the one-line script that hands an event to
 * them. bridge_script writes the token and the message-handler name into a fixed template as JS
 * string literals. The template defines window.__VANTREL__, whose post() adds the token to every
 * message, sends it as JSON text, and turns the reply into a resolved or rejected promise.
 * event_dispatch_script calls the template's non-enumerable __dispatch, which parses the payload
 * and runs that event's handlers.
 */
#include "shell/bridge_script.h"

#include "json/json.h"
#include "json/json_writer.h"
#include "shell/bridge_message.h"

namespace vantrel::shell {

namespace {

// The opening guard makes a second run in the same window do nothing. listen stores the handler
// locally before telling the backend, and removes it again if the backend refuses. The backend
// hears unlisten only when an event's last handler goes. dispatch copies the handlers before
// calling them, so a handler that unlistens does not disturb the loop, and one that throws does
// not stop the rest.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__VANTREL__) return;
  const token = @TOKEN@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@HANDLER@];
  const asText = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));

  // Every message and every reply is JSON text: the web view would not keep key order otherwise.
  const post = (message) => {
    if (!channel) return Promise.reject('bridge channel unavailable');
    message.token = token;
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return channel.postMessage(text).then(
      (replyText) => {
        const reply = JSON.parse(replyText);
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      (e) => {
        throw asText(e);
      });
  };

  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  const invoke = (cmd, args) => post({kind: 'invoke', cmd, args: args === undefined ? null : args});

  const listen = (event, handler) => {
    if (typeof event !== 'string' || event === '') return Promise.reject('invalid event name');
    if (typeof handler !== 'function') return Promise.reject('the handler must be a function');
    const id = nextId++;
    let forEvent = listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      listeners.set(event, forEvent);
    }
    forEvent.set(id, handler);
    const unlisten = () => {
      const current = listeners.get(event);
      if (!current || !current.delete(id)) return;
      if (current.size === 0) {
        listeners.delete(event);
        post({kind: 'unlisten', event}).catch(() => {});
      }
    };
    return post({kind: 'listen', event}).then(() => unlisten, (e) => {
      unlisten();
      throw e;
    });
  };

  const dispatch = (event, payloadText) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const payload = JSON.parse(payloadText);
    for (const handler of Array.from(forEvent.values())) {
      try {
        handler({event, payload});
      } catch (e) {
        console.error('event handler for ' + event + ' failed:', e);
      }
    }
  };

  const bridge = {
    core: Object.freeze({invoke}),
    event: Object.freeze({listen}),
    store: Object.freeze({
      get: (key) => post({kind: 'store', op: 'get', key}),
      set: (key, value) => post({kind: 'store', op: 'set', key, value}),
      remove: (key) => post({kind: 'store', op: 'remove', key}),
    }),
    // recovered(): whether this load is the window's own reload after its web process died.
    // ready(): the page's listeners are in place; events held while no page listened follow.
    page: Object.freeze({
      recovered: () => post({kind: 'page', op: 'recovered'}),
      ready: () => post({kind: 'page', op: 'ready'}),
    }),
  };
  Object.defineProperty(bridge, '__dispatch', {value: dispatch});
  Object.defineProperty(window, '__VANTREL__', {value: bridge, enumerable: true});
})();
)JS";

// A JSON string literal is also a JS string literal, so the JSON writer's escaping is reused here.
std::string js_string(std::string_view text) {
  const std::string literal = write_compact(Json(std::string(text)));
  // U+2028 and U+2029 are valid in JSON strings; escape them anyway for older script engines.
  // One pass: a payload made of separators must cost no more than any other of its size.
  std::string out;
  out.reserve(literal.size());
  // In UTF-8, U+2028 is E2 80 A8 and U+2029 is E2 80 A9. The check i + 2 < size keeps the
  // look-ahead inside the string, and i += 2 moves past the whole sequence.
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\xE2' && i + 2 < literal.size() && literal[i + 1] == '\x80' &&
        (literal[i + 2] == '\xA8' || literal[i + 2] == '\xA9')) {
      out += literal[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(literal[i]);
    }
  }
  return out;
}

// Only the first occurrence is replaced, and nothing happens if the placeholder is absent; each
// placeholder appears once in the template.
void replace_once(std::string& text, std::string_view placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view token) {
  std::string script(kScript);
  replace_once(script, "@TOKEN@", js_string(token));
  replace_once(script, "@HANDLER@", js_string(kMessageHandlerName));
  return script;
}

// Both texts go in as string literals, so no event name or payload can end the call early. The
// guard on window.__VANTREL__ makes it do nothing on a page without the bridge.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  // Ends in a plain value: the evaluation fails only when the page could not run it at all.
  return "window.__VANTREL__ && window.__VANTREL__.__dispatch(" + js_string(event) + ", " +
         js_string(payload_json) + "); true;";
}

}  // namespace vantrel::shell

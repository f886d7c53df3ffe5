// A stand-in for the desktop shell's bridge, with the same window.__TAVRO__ shape as
// the real one, for the page's tests in a browser or in jsdom. It answers from a
// scripted table keyed by command (and, for local_command and gateway_request, by
// operation: "local_command:detect"), logs every call in order, can hold answers
// back to control their order, and rejects with plain strings as the real one does.
//
// Control (window.__TAVRO_STAND_IN__):
//   answer(key, outcome)      the outcome of every later call of that key
//   answerOnce(key, outcome)  one outcome, used before the lasting one (queued)
//   calls(key?)               the log: {command, operation, args, options, at}
//   release(name, outcome?)   settles the calls held under `name`
//   held(name)                how many calls are held under `name`
//   send(name, messages)      sends messages on the channels of the calls held under `name`
//   clear()                   empties the log
// An outcome is {ok: value} | {error: "text"} | {hold: "name"}, and may carry
// `progress: [messages]`, sent in order on the call's channel before it settles.
(function () {
  'use strict';

  function install_tavro_stand_in(table) {
    var win = globalThis;
    var lasting = new Map();
    var once = new Map();
    var log = [];
    var holds = new Map();
    var nextChannel = 1;

    Object.keys(table || {}).forEach(function (key) {
      lasting.set(key, table[key]);
    });

    function Channel() {
      this.id = nextChannel++;
      this.onmessage = function () {};
    }
    Channel.prototype.toJSON = function () {
      return '[channel ' + this.id + ']';
    };

    function key_of(command, args) {
      var operation = args && typeof args === 'object' && !(args instanceof ArrayBuffer) && !ArrayBuffer.isView(args)
        ? args.operation : undefined;
      return typeof operation === 'string' ? command + ':' + operation : command;
    }

    function channels_in(value, found) {
      if (value instanceof Channel) found.push(value);
      else if (value && typeof value === 'object' && !ArrayBuffer.isView(value) && !(value instanceof ArrayBuffer)) {
        Object.keys(value).forEach(function (name) { channels_in(value[name], found); });
      }
      return found;
    }

    function copy_of(value) {
      if (value === undefined) return undefined;
      if (value instanceof ArrayBuffer) return { bytes: Array.from(new Uint8Array(value)) };
      if (ArrayBuffer.isView(value)) {
        return { bytes: Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength)) };
      }
      return JSON.parse(JSON.stringify(value));
    }

    function next_outcome(key) {
      var queue = once.get(key);
      if (queue && queue.length) return queue.shift();
      if (lasting.has(key)) return lasting.get(key);
      return { error: 'stand_in: no answer scripted for ' + key };
    }

    function settle(call, outcome) {
      (outcome.progress || []).forEach(function (message) {
        call.channels.forEach(function (channel) { channel.onmessage(message); });
      });
      if (Object.prototype.hasOwnProperty.call(outcome, 'ok')) call.resolve(copy_of(outcome.ok));
      else call.reject(String(outcome.error));
    }

    function invoke(command, args, options) {
      var key = key_of(command, args);
      log.push({
        command: command,
        operation: key === command ? null : args.operation,
        args: copy_of(args === undefined ? {} : args),
        options: copy_of(options),
        at: Date.now(),
      });
      var outcome = next_outcome(key);
      return new Promise(function (resolve, reject) {
        var call = { resolve: resolve, reject: reject, channels: channels_in(args, []) };
        if (outcome.hold) {
          if (!holds.has(outcome.hold)) holds.set(outcome.hold, []);
          holds.get(outcome.hold).push({ call: call, outcome: outcome });
          return;
        }
        // Answers arrive asynchronously, as they do from the native side, but on
        // no timer, so a test that holds the page's clock still gets them.
        Promise.resolve().then(function () { settle(call, outcome); });
      });
    }

    win.__TAVRO_STAND_IN__ = {
      answer: function (key, outcome) { lasting.set(key, outcome); },
      answerOnce: function (key, outcome) {
        if (!once.has(key)) once.set(key, []);
        once.get(key).push(outcome);
      },
      calls: function (key) {
        return log.filter(function (entry) {
          return key === undefined || entry.command === key ||
            entry.command + ':' + entry.operation === key;
        });
      },
      release: function (name, outcome) {
        var waiting = holds.get(name) || [];
        holds.delete(name);
        waiting.forEach(function (entry) {
          var given = outcome || entry.outcome.then || { error: 'stand_in: released without an outcome' };
          settle(entry.call, given);
        });
        return waiting.length;
      },
      held: function (name) { return (holds.get(name) || []).length; },
      send: function (name, messages) {
        (holds.get(name) || []).forEach(function (entry) {
          messages.forEach(function (message) {
            entry.call.channels.forEach(function (channel) { channel.onmessage(message); });
          });
        });
      },
      clear: function () { log.length = 0; },
    };
    Object.defineProperty(win, '__TAVRO__', {
      value: Object.freeze({ invoke: invoke, Channel: Channel, isDesktop: true }),
      writable: false, configurable: true, enumerable: false,
    });
  }

  globalThis.install_tavro_stand_in = install_tavro_stand_in;
})();

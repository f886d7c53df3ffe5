// The page bridge, injected at document start into the top frame of the program's
// own page. It defines window.__TAVRO__: invoke(command, args, options) returning a
// Promise, the progress Channel, and the in-shell flag. Answers and channel
// messages come back, in order, through __settle and __message.
(function () {
  'use strict';
  if (window.__TAVRO__) return;
  var token = '@TAVRO_BRIDGE_TOKEN@';
  var channelPrefix = '__TAVRO_CHANNEL__:';
  var nextCall = 1;
  var nextChannel = 1;
  var calls = new Map();
  var channels = new Map();

  function Channel() {
    this.id = nextChannel++;
    this.onmessage = function () {};
    channels.set(this.id, this);
  }
  Channel.prototype.toJSON = function () { return channelPrefix + this.id; };

  function base64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(''));
  }

  function headerList(headers) {
    var list = [];
    if (!headers) return list;
    if (typeof headers.forEach === 'function' && !Array.isArray(headers)) {
      headers.forEach(function (value, name) { list.push([String(name), String(value)]); });
    } else if (Array.isArray(headers)) {
      headers.forEach(function (pair) { list.push([String(pair[0]), String(pair[1])]); });
    } else {
      Object.keys(headers).forEach(function (name) { list.push([name, String(headers[name])]); });
    }
    return list;
  }

  function invoke(command, args, options) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var used = [];
      var envelope;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          var bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
            : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
          envelope = { token: token, id: id, command: String(command), raw: base64(bytes) };
        } else {
          var text = JSON.stringify(args === undefined ? {} : args, function (key, value) {
            var original = this[key];
            if (original instanceof Channel) used.push(original.id);
            return value;
          });
          envelope = { token: token, id: id, command: String(command), args: text, channels: used };
        }
        envelope.headers = headerList(options && options.headers);
      } catch (error) {
        reject(String(error && error.message ? error.message : error));
        return;
      }
      calls.set(id, { resolve: resolve, reject: reject, channels: used });
      window.webkit.messageHandlers.tavro.postMessage(JSON.stringify(envelope));
    });
  }

  function settle(id, ok, value) {
    var call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    call.channels.forEach(function (channelId) { channels.delete(channelId); });
    if (ok) call.resolve(value); else call.reject(String(value));
  }

  function message(channelId, value) {
    var channel = channels.get(channelId);
    if (channel && typeof channel.onmessage === 'function') channel.onmessage(value);
  }

  Object.defineProperty(window, '__TAVRO__', {
    value: Object.freeze({ invoke: invoke, Channel: Channel, isDesktop: true, __settle: settle, __message: message }),
    writable: false, configurable: false, enumerable: false
  });
})();

/*
 * Builds the script that defines window.external in each page, filling two placeholders with the
 * bridge scheme name and the query length limit. In the page, each method sends its arguments as
 * repeated "a=" pairs over a synchronous XMLHttpRequest. The request is a GET when the encoded
 * list fits the limit and a POST otherwise. Status 200 returns the response text; anything else
 * throws an Error carrying that text. XMLHttpRequest, open, send and encodeURIComponent are
 * captured up front, so page script that replaces them later does not change how calls travel.
 */
#include "uExternalShim.h"

#include <string_view>

#include "uBridgeCall.h"

namespace nuvik {

namespace {

// The names the pages use; any other name still reaches the client (which refuses it with its
// own message) through the proxy below.
constexpr std::string_view kShimSource = R"JS((function () {
  'use strict';
  var XHR = window.XMLHttpRequest;
  var open = XHR.prototype.open;
  var send = XHR.prototype.send;
  var encode = window.encodeURIComponent;
  var ErrorType = window.Error;
  var base = '@SCHEME@://call/';
  var queryLimit = @QUERY_LIMIT@;
  var methods = ['Action', 'SendData', 'Login', 'FormClose', 'PopupClose', 'GetMessage',
                 'DelMessage', 'GetOption', 'SetOption', 'PlaySound', 'SaveOption'];
  // Names that generic code probes on any object; answering them with a client call would turn
  // a harmless look into a failing one.
  var probes = { then: true, toJSON: true, inspect: true };

  function wellFormed(text) {
    if (typeof text.toWellFormed === 'function') {
      return text.toWellFormed();
    }
    return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
                        function (m, before) {
                          return (before === undefined ? '' : before) + '\uFFFD';
                        });
  }

  function argumentText(value) {
    return value === undefined || value === null ? '' : wellFormed(String(value));
  }

  function call(method, args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) {
      parts.push('a=' + encode(argumentText(args[i])));
    }
    var list = parts.join('&');
    var url = base + encode(method);
    var xhr = new XHR();
    if (list.length > queryLimit) {
      open.call(xhr, 'POST', url, false);
      send.call(xhr, list);
    } else {
      open.call(xhr, 'GET', list ? url + '?' + list : url, false);
      send.call(xhr);
    }
    if (xhr.status === 200) {
      return xhr.responseText;
    }
    throw new ErrorType(xhr.responseText || ('The client did not answer ' + method));
  }

  function method(name) {
    return function () {
      return call(name, arguments);
    };
  }

  var target = {};
  methods.forEach(function (name) {
    target[name] = method(name);
  });
  var external = new Proxy(target, {
    get: function (object, name) {
      if (typeof name !== 'string' || name in object || probes[name]) {
        return object[name];
      }
      return method(name);
    }
  });
  try {
    Object.defineProperty(window, 'external',
                          { value: external, writable: false, configurable: false, enumerable: true });
  } catch (e) {
    window.external = external;
  }
})();
)JS";

// Resumes the search after the inserted text, so a replacement that contains from is not scanned
// again: "@A@" replaced by "x@A@" in "@A@@A@" gives "x@A@x@A@".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

// The limit is written into the script as a decimal literal and compared there with the length of
// the encoded argument list.
std::string ExternalShimScript() {
    std::string script(kShimSource);
    ReplaceAll(script, "@SCHEME@", kBridgeScheme);
    ReplaceAll(script, "@QUERY_LIMIT@", std::to_string(kBridgeQueryLimit));
    return script;
}

}  // namespace nuvik

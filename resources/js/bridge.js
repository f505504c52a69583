/*
 * Calls from a page to the client program.
 *
 * The client gives each page a `window.external` object whose methods take
 * and return text and throw an Error carrying the failure's message. A page
 * opened in an ordinary browser has no such object: every call then does
 * nothing, so the pages can be worked on outside the client.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik || (global.Nuvik = {});

  function external() {
    var ext = null;
    try {
      ext = global.external;
    } catch (e) {
      ext = null;
    }
    return ext && typeof ext.GetOption === 'function' ? ext : null;
  }

  function errorText(error) {
    if (error && typeof error.message === 'string' && error.message !== '') {
      return error.message;
    }
    return String(error);
  }

  var errorListener = null;

  /*
   * Runs one client method. Returns { ok, value, error }: value is the
   * method's text ('' for methods without one), error the failure's message.
   * A failure is also handed to the listener set with onError.
   */
  function call(name) {
    var ext = external();
    var args = Array.prototype.slice.call(arguments, 1);
    if (!ext) {
      return { ok: false, absent: true, value: '', error: '' };
    }
    try {
      var value = ext[name].apply(ext, args);
      return { ok: true, value: value == null ? '' : String(value), error: '' };
    } catch (e) {
      var message = errorText(e);
      if (errorListener) {
        errorListener(message, name);
      }
      return { ok: false, value: '', error: message };
    }
  }

  Nuvik.bridge = {
    available: function () {
      return external() !== null;
    },
    call: call,
    onError: function (listener) {
      errorListener = listener;
    }
  };
})(this);

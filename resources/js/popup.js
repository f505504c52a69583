/*
 * The message popup: shows the newest stored message, fetched from the
 * client when the page loads. Close button and Esc hide the popup.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik;
  var bridge = Nuvik.bridge;
  var message = Nuvik.message;
  var doc = global.document;

  var OPEN_TEXT = '바로가기';

  function $(id) {
    return doc.getElementById(id);
  }

  /* The newest message as an object, or null when there is none to show. */
  function newestMessage() {
    var result = bridge.call('GetMessage');
    if (!result.ok) {
      return null;
    }
    var msg;
    try {
      msg = JSON.parse(result.value);
    } catch (e) {
      return null;
    }
    return msg !== null && typeof msg === 'object' && !Array.isArray(msg) ? msg : null;
  }

  function showNothing() {
    $('noMessage').hidden = false;
  }

  function show(msg) {
    var view = message.read(msg);
    var type = $('msgType');
    type.textContent = view.type;
    type.hidden = view.type === '';
    $('msgTitle').textContent = view.title;
    $('msgContents').textContent = view.contents;
    var address = message.addressElement(doc, view, OPEN_TEXT);
    if (address) {
      $('msgFooter').appendChild(address);
      $('msgFooter').hidden = false;
    }
  }

  function close() {
    bridge.call('PopupClose');
  }

  function onKey(event) {
    if (event.key === 'Escape' || event.key === 'Esc') {
      event.preventDefault();
      close();
    }
  }

  bridge.onError(function (text) {
    var note = $('noMessage');
    note.textContent = text;
    note.classList.add('is-error');
    note.hidden = false;
  });

  $('btnClose').addEventListener('click', close);
  doc.addEventListener('keydown', onKey);

  var msg = newestMessage();
  if (msg) {
    show(msg);
  } else if ($('noMessage').hidden) {
    showNothing();
  }
  // No focus on the close button: the popup comes up while the user may be
  // typing elsewhere, and a stray space or Enter must not dismiss it.
})(this);

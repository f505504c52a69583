/*
 * The message popup: shows the newest stored message and keeps showing the
 * newest while it is up. The page is loaded afresh at every showing; while
 * visible it asks the client again at a short interval, so a message that
 * arrives during this showing replaces the one shown and is counted ("새
 * 메시지 N건"). 바로가기 opens the address and closes the popup; 목록 보기
 * opens the client window's list. Close button and Esc hide the popup.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik;
  var bridge = Nuvik.bridge;
  var message = Nuvik.message;
  var doc = global.document;

  var OPEN_TEXT = '바로가기';
  var FOLLOW_MS = 500;
  var LIMITS = { title: 160, contents: 400 };
  // Texts already shown in this showing, so a message shown again (the newer
  // one was deleted meanwhile) is not counted twice. Bounded: one per arrival.
  var SEEN_MAX = 1000;
  var SEEN_KEY_MAX = 256;

  function $(id) {
    return doc.getElementById(id);
  }

  var shownText = null;
  var seen = new Set();
  var arrived = 0;

  function parseMessage(text) {
    var msg;
    try {
      msg = JSON.parse(text);
    } catch (e) {
      return null;
    }
    return msg !== null && typeof msg === 'object' && !Array.isArray(msg) ? msg : null;
  }

  // A message's mark among those seen: short, however long the message.
  function seenKey(text) {
    return text.length + ':' + (text.length <= SEEN_KEY_MAX ? text : text.slice(0, SEEN_KEY_MAX) + text.slice(-SEEN_KEY_MAX));
  }

  function clearElement(el) {
    while (el.firstChild) {
      el.removeChild(el.firstChild);
    }
  }

  function show(msg) {
    var view = message.read(msg, LIMITS);
    var type = $('msgType');
    type.textContent = view.type;
    type.hidden = view.type === '';
    $('msgTitle').textContent = view.title;
    $('msgContents').textContent = view.contents;
    $('noMessage').hidden = true;
    var open = $('msgFooter');
    clearElement(open);
    var address = message.addressElement(doc, view, OPEN_TEXT);
    if (address) {
      if (address.tagName === 'A') {
        address.addEventListener('click', closeSoon);
      }
      open.appendChild(address);
    }
  }

  function showCount() {
    var note = $('newCount');
    note.textContent = '새 메시지 ' + arrived + '건';
    note.hidden = arrived < 2;
  }

  /*
   * Asks the client for its newest message and shows it when it is not the
   * one on screen. Returns false when the client could not answer.
   */
  function follow() {
    var result = bridge.call('GetMessage');
    if (!result.ok) {
      return false;
    }
    if (result.value === shownText) {
      return true;
    }
    var msg = parseMessage(result.value);
    if (!msg) {
      if (shownText === null) {
        $('noMessage').hidden = false;
      }
      return true;
    }
    shownText = result.value;
    var key = seenKey(result.value);
    if (!seen.has(key) && seen.size < SEEN_MAX) {
      seen.add(key);
      arrived++;
    }
    show(msg);
    showCount();
    return true;
  }

  function close() {
    bridge.call('PopupClose');
  }

  // After the link has done its work: the address opens, then the popup goes.
  function closeSoon() {
    if (typeof global.setTimeout === 'function') {
      global.setTimeout(close, 0);
    } else {
      close();
    }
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
  $('lnkList').addEventListener('click', closeSoon);
  $('lnkList').hidden = !bridge.available();
  doc.addEventListener('keydown', onKey);

  if (!follow() || shownText === null) {
    $('noMessage').hidden = false;
  }
  if (bridge.available() && typeof global.setInterval === 'function') {
    // Only while the popup is on screen; a hidden page asks nothing.
    global.setInterval(function () {
      if (!doc.hidden) {
        follow();
      }
    }, FOLLOW_MS);
  }
  // No focus on the close button: the popup comes up while the user may be
  // typing elsewhere, and a stray space or Enter must not dismiss it.
})(this);

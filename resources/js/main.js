/*
 * The client window's page: sign-in, message list and settings.
 *
 * The client drives this page through five global functions (WS_...), and
 * the page reaches the client through Nuvik.bridge. The client may call
 * these functions while a call of ours is still running (a sign-in shows
 * the list before Login returns), so no handler here assumes which layout
 * is shown after a client call.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik;
  var bridge = Nuvik.bridge;
  var message = Nuvik.message;
  var doc = global.document;

  var LAYOUTS = ['loginLayout', 'listLayout', 'settingsLayout'];
  var TRUE_TEXT = '-1';
  var FALSE_TEXT = '0';
  var PORT_MAX = 65535;
  var CLIENT_WINDOW = 'frmClient';

  var OPTIONS = [
    { key: 'hostUrl', id: 'optHostUrl', kind: 'text' },
    { key: 'port', id: 'optPort', kind: 'text' },
    { key: 'encoding', id: 'optEncoding', kind: 'text' },
    { key: 'keepTimeAlam', id: 'optKeepTime', kind: 'text' },
    { key: 'soundFile', id: 'optSoundFile', kind: 'text' },
    { key: 'isAlamSound', id: 'optSound', kind: 'check' },
    { key: 'isAutoRun', id: 'optAutoRun', kind: 'check' },
    { key: 'isAutoLogin', id: 'optAutoLogin', kind: 'check' },
    { key: 'alertStyle', id: 'optAlertPopup', kind: 'radio', choices: ['optAlertPopup', 'optAlertDesktop'] }
  ];

  var TEXT = {
    enterId: 'ID 를 입력하세요.',
    enterPassword: '암호를 입력하세요.',
    count: function (n) { return n + '건'; },
    untitled: '(제목 없음)',
    open: '바로가기',
    remove: '삭제',
    removeLabel: function (title) { return '메시지 삭제: ' + title; },
    more: function (n) { return '이전 메시지 더 보기 (' + n + '건)'; },
    badPort: '포트는 1부터 ' + PORT_MAX + ' 사이의 숫자로 입력하세요.',
    badKeepTime: '표시 시간은 0 이상의 정수(초)로 입력하세요.'
  };

  function $(id) {
    return doc.getElementById(id);
  }

  /* ---------- status line ---------- */

  function showStatus(text, isError) {
    var line = $('statusLine');
    line.textContent = text;
    line.hidden = text === '';
    if (isError) {
      line.classList.add('is-error');
    } else {
      line.classList.remove('is-error');
    }
  }

  bridge.onError(function (text) {
    showStatus(text, true);
  });

  /* ---------- layouts ---------- */

  var current = 'loginLayout';
  // Where the settings return to; the client may ask for a layout while
  // the settings are open, and that wins once they close.
  var afterSettings = 'loginLayout';

  function showLayout(name) {
    for (var i = 0; i < LAYOUTS.length; i++) {
      $(LAYOUTS[i]).hidden = LAYOUTS[i] !== name;
    }
    current = name;
  }

  function focusLogin() {
    var id = $('loginId');
    (id.value === '' ? id : $('loginPw')).focus();
  }

  function requestLayout(name) {
    if (current === 'settingsLayout') {
      afterSettings = name;
      return;
    }
    showLayout(name);
    if (name === 'loginLayout') {
      loadAutoLoginBox();
      focusLogin();
    } else {
      $('loginPw').value = '';
    }
  }

  /* ---------- sign-in ---------- */

  function onLoginSubmit(event) {
    event.preventDefault();
    var id = $('loginId').value;
    var pw = $('loginPw').value;
    if (id.trim() === '') {
      showStatus(TEXT.enterId, true);
      $('loginId').focus();
      return;
    }
    if (pw.trim() === '') {
      showStatus(TEXT.enterPassword, true);
      $('loginPw').focus();
      return;
    }
    showStatus('', false);
    var button = $('btnLogin');
    button.disabled = true;
    try {
      var auto = bridge.call('SetOption', 'isAutoLogin', $('loginAuto').checked ? TRUE_TEXT : FALSE_TEXT);
      if (auto.ok) {
        bridge.call('Login', id, pw);
      }
    } finally {
      button.disabled = false;
    }
  }

  function loadAutoLoginBox() {
    var result = bridge.call('GetOption', 'isAutoLogin');
    if (result.ok) {
      $('loginAuto').checked = isTrueText(result.value);
    }
  }

  /* ---------- message list ---------- */

  // Only the first cards are drawn; the rest wait behind a "more" button, so
  // a refresh of thousands of messages stays quick.
  var BATCH = 100;
  var messages = [];
  var drawLimit = BATCH;

  function listItems() {
    return Array.prototype.slice.call($('messageList').children);
  }

  function updateCount() {
    var total = messages.length;
    var drawn = $('messageList').children.length;
    $('msgCount').textContent = TEXT.count(total);
    $('emptyNote').hidden = total > 0;
    $('btnMore').hidden = drawn >= total;
    if (drawn < total) {
      $('btnMore').textContent = TEXT.more(total - drawn);
    }
  }

  function buildCard(view) {
    var item = doc.createElement('li');
    item.className = 'msg';
    item.nuvikId = view.id;

    var head = doc.createElement('div');
    head.className = 'msg-head';
    if (view.type !== '') {
      head.appendChild(message.textElement(doc, 'span', 'msg-type', view.type));
    }
    var title = view.title === '' ? TEXT.untitled : view.title;
    head.appendChild(message.textElement(doc, 'h3', 'msg-title', title));
    item.appendChild(head);

    if (view.contents !== '') {
      item.appendChild(message.textElement(doc, 'p', 'msg-body', view.contents));
    }

    var actions = doc.createElement('div');
    actions.className = 'msg-actions';
    var address = message.addressElement(doc, view, TEXT.open);
    if (address) {
      actions.appendChild(address);
    }
    var del = message.textElement(doc, 'button', 'btn btn-quiet msg-delete', TEXT.remove);
    del.setAttribute('type', 'button');
    del.setAttribute('aria-label', TEXT.removeLabel(title));
    del.addEventListener('click', function () {
      deleteMessage(item);
    });
    actions.appendChild(del);
    item.appendChild(actions);
    return item;
  }

  /* Draws the messages that are due, up to the current limit. */
  function drawDue() {
    var list = $('messageList');
    var drawn = list.children.length;
    var end = Math.min(drawLimit, messages.length);
    for (var i = drawn; i < end; i++) {
      list.appendChild(buildCard(messages[i]));
    }
  }

  function showMore() {
    var first = $('messageList').children.length;
    drawLimit = Math.max(drawLimit, first) + BATCH;
    drawDue();
    updateCount();
    var items = listItems();
    if (items[first]) {
      focusCard(items[first]);
    }
  }

  function focusCard(item) {
    var buttons = item.getElementsByTagName('button');
    buttons[buttons.length - 1].focus();
  }

  /* The client removes every message with that identifier, so the page does too. */
  function deleteMessage(item) {
    var id = item.nuvikId;
    var result = bridge.call('DelMessage', id);
    if (!result.ok && !result.absent) {
      return;
    }
    var items = listItems();
    var next = null;
    var passed = false;
    for (var i = 0; i < items.length; i++) {
      if (items[i] === item) {
        passed = true;
      }
      if (items[i].nuvikId === id) {
        items[i].parentNode.removeChild(items[i]);
      } else if (passed && next === null) {
        next = items[i];
      }
    }
    messages = messages.filter(function (view) {
      return view.id !== id;
    });
    drawDue();
    updateCount();
    focusAfterDelete(next);
  }

  function focusAfterDelete(next) {
    var items = listItems();
    var target = next || items[items.length - 1];
    if (target) {
      focusCard(target);
    } else {
      $('btnSettings').focus();
    }
  }

  function addMessage(msg) {
    if (msg === null || typeof msg !== 'object') {
      return;
    }
    messages.push(message.read(msg));
    drawDue();
    updateCount();
  }

  function clearMessages() {
    messages = [];
    var list = $('messageList');
    while (list.firstChild) {
      list.removeChild(list.firstChild);
    }
    updateCount();
  }

  /* ---------- settings ---------- */

  function isTrueText(text) {
    var t = String(text).trim().toLowerCase();
    if (t === 'true') {
      return true;
    }
    var n = Number(t);
    return t !== '' && !isNaN(n) && n !== 0;
  }

  function openSettings() {
    for (var i = 0; i < OPTIONS.length; i++) {
      var option = OPTIONS[i];
      var result = bridge.call('GetOption', option.key);
      if (result.absent) {
        continue;
      }
      if (!result.ok) {
        return;
      }
      if (option.kind === 'check') {
        $(option.id).checked = isTrueText(result.value);
      } else if (option.kind === 'radio') {
        setChoice(option, result.value);
      } else {
        $(option.id).value = result.value;
      }
    }
    setFieldError('', null);
    afterSettings = current === 'settingsLayout' ? afterSettings : current;
    showLayout('settingsLayout');
    $(OPTIONS[0].id).focus();
  }

  function closeSettings() {
    showLayout(afterSettings);
    if (afterSettings === 'loginLayout') {
      focusLogin();
    } else {
      $('btnSettings').focus();
    }
  }

  function setFieldError(text, input) {
    var note = $('settingsError');
    note.textContent = text;
    note.hidden = text === '';
    for (var i = 0; i < OPTIONS.length; i++) {
      $(OPTIONS[i].id).removeAttribute('aria-invalid');
    }
    if (input) {
      input.setAttribute('aria-invalid', 'true');
      input.focus();
    }
  }

  /* Catches the values that would only fail later, at sign-in or at a popup. */
  function validateSettings() {
    var port = $('optPort');
    var p = port.value.trim();
    if (!/^[0-9]+$/.test(p) || Number(p) < 1 || Number(p) > PORT_MAX) {
      setFieldError(TEXT.badPort, port);
      return false;
    }
    var keep = $('optKeepTime');
    if (!/^[0-9]+$/.test(keep.value.trim())) {
      setFieldError(TEXT.badKeepTime, keep);
      return false;
    }
    setFieldError('', null);
    return true;
  }

  /* A radio group: the choice whose value the client gave, else the first. */
  function setChoice(option, value) {
    var found = false;
    for (var i = 0; i < option.choices.length; i++) {
      var input = $(option.choices[i]);
      input.checked = !found && input.getAttribute('value') === value;
      found = found || input.checked;
    }
    if (!found) {
      $(option.choices[0]).checked = true;
    }
  }

  function chosenValue(option) {
    for (var i = 0; i < option.choices.length; i++) {
      if ($(option.choices[i]).checked) {
        return $(option.choices[i]).getAttribute('value');
      }
    }
    return $(option.choices[0]).getAttribute('value');
  }

  function optionValue(option) {
    if (option.kind === 'radio') {
      return chosenValue(option);
    }
    var input = $(option.id);
    if (option.kind === 'check') {
      return input.checked ? TRUE_TEXT : FALSE_TEXT;
    }
    var value = input.value;
    return option.key === 'port' || option.key === 'keepTimeAlam' ? value.trim() : value;
  }

  function onSettingsSubmit(event) {
    event.preventDefault();
    if (!validateSettings()) {
      return;
    }
    for (var i = 0; i < OPTIONS.length; i++) {
      var result = bridge.call('SetOption', OPTIONS[i].key, optionValue(OPTIONS[i]));
      if (!result.ok && !result.absent) {
        return;
      }
    }
    var saved = bridge.call('SaveOption');
    if (!saved.ok && !saved.absent) {
      return;
    }
    $('loginAuto').checked = $('optAutoLogin').checked;
    closeSettings();
  }

  function onTrySound() {
    bridge.call('PlaySound', $('optSoundFile').value);
  }

  function onSettingsKey(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeSettings();
    }
  }

  /* ---------- functions the client calls ---------- */

  global.WS_ShowLoginLayout = function () {
    requestLayout('loginLayout');
  };

  global.WS_ShowListLayout = function () {
    requestLayout('listLayout');
  };

  global.WS_AddMessage = function (msg) {
    addMessage(msg);
  };

  global.WS_ClearMessage = function () {
    clearMessages();
  };

  global.WS_ShowLoginMessage = function (text) {
    showStatus(message.displayText(text), false);
  };

  /* ---------- start ---------- */

  function start() {
    $('loginForm').addEventListener('submit', onLoginSubmit);
    $('btnLoginSettings').addEventListener('click', openSettings);
    $('btnSettings').addEventListener('click', openSettings);
    $('btnMore').addEventListener('click', showMore);
    $('settingsForm').addEventListener('submit', onSettingsSubmit);
    $('settingsForm').addEventListener('keydown', onSettingsKey);
    $('btnCancel').addEventListener('click', closeSettings);
    $('btnTrySound').addEventListener('click', onTrySound);
    $('btnHide').addEventListener('click', function () {
      bridge.call('FormClose', CLIENT_WINDOW);
    });
    $('btnHide').hidden = !bridge.available();
    showStatus('', false);
    updateCount();
    showLayout('loginLayout');
    loadAutoLoginBox();
    focusLogin();
  }

  start();
})(this);

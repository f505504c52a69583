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
    { key: 'port', id: 'optPort', kind: 'text', trim: true },
    { key: 'encoding', id: 'optEncoding', kind: 'text' },
    { key: 'keepTimeAlam', id: 'optKeepTime', kind: 'text', trim: true },
    { key: 'soundFile', id: 'optSoundFile', kind: 'text' },
    { key: 'isAlamSound', id: 'optSound', kind: 'check' },
    { key: 'isAutoRun', id: 'optAutoRun', kind: 'check' },
    { key: 'isAutoLogin', id: 'optAutoLogin', kind: 'check' },
    { key: 'alertStyle', id: 'optAlertPopup', kind: 'radio', choices: ['optAlertPopup', 'optAlertDesktop'] },
    { key: 'isKeepMessage', id: 'optKeepMessages', kind: 'check' },
    { key: 'keepMessageDays', id: 'optKeepDays', kind: 'text', trim: true }
  ];
  var KEEP_DAYS_MAX = 36500;

  // Read only: the sign-in ID the client keeps.
  var LOGIN_ID_KEY = 'loginId';
  // Runs the client's file chooser for the sound file; its choice lands in soundFile.
  var SEARCH_SOUND_KEY = 'searchSoundFile';
  var AUTO_SIGN_IN_SOON = '잠시 후 자동으로 로그인 시도를 합니다.';
  // The client's reconnect watchdog runs this long after the page has loaded.
  var AUTO_SIGN_IN_DELAY_S = 10;
  var SECOND_MS = 1000;

  var TEXT = {
    enterId: 'ID 를 입력하세요.',
    enterPassword: '암호를 입력하세요.',
    autoSignInIn: function (s) { return '자동 로그인 대기 중: ' + s + '초 후 로그인합니다.'; },
    autoSignInNow: '곧 자동으로 로그인합니다.',
    badPort: '포트는 1부터 ' + PORT_MAX + ' 사이의 숫자로 입력하세요.',
    badKeepTime: '표시 시간은 0 이상의 정수(초)로 입력하세요.',
    badKeepDays: '보관 기간은 1에서 36500 사이의 정수(일)로 입력하세요.'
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

  // Failures of the settings page's own calls show beside their field instead.
  var FIELD_CALLS = { SetOption: true, PlaySound: true };

  bridge.onError(function (text, name) {
    if (current === 'settingsLayout' && FIELD_CALLS[name]) {
      return;
    }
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
      loadLoginId();
      focusLogin();
    } else {
      $('loginPw').value = '';
      Nuvik.list.refit();
      // Signed in: what the sign-in said is over.
      stopAutoSignInCountdown();
      showStatus('', false);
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

  /* The saved sign-in ID, unless the user has typed one. */
  function loadLoginId() {
    var field = $('loginId');
    if (field.value !== '') {
      return;
    }
    var result = bridge.call('GetOption', LOGIN_ID_KEY);
    if (result.ok) {
      field.value = result.value;
    }
  }

  // The automatic sign-in the client announced, counted down to the watchdog's run.
  var countdown = { timer: null, left: 0 };

  function showAutoSignInLeft() {
    var note = $('autoLoginNote');
    note.textContent = countdown.left > 0 ? TEXT.autoSignInIn(countdown.left) : TEXT.autoSignInNow;
    note.hidden = false;
  }

  function startAutoSignInCountdown() {
    stopAutoSignInCountdown();
    countdown.left = AUTO_SIGN_IN_DELAY_S;
    showAutoSignInLeft();
    if (typeof global.setInterval !== 'function') {
      return;
    }
    countdown.timer = global.setInterval(function () {
      countdown.left = Math.max(0, countdown.left - 1);
      showAutoSignInLeft();
      if (countdown.left === 0) {
        global.clearInterval(countdown.timer);
        countdown.timer = null;
      }
    }, SECOND_MS);
  }

  function stopAutoSignInCountdown() {
    if (countdown.timer !== null) {
      global.clearInterval(countdown.timer);
      countdown.timer = null;
    }
    $('autoLoginNote').hidden = true;
  }

  function onLoginMessage(text) {
    if (text === AUTO_SIGN_IN_SOON) {
      // The note under the form says it, with the seconds left.
      startAutoSignInCountdown();
      showStatus('', false);
      return;
    }
    stopAutoSignInCountdown();
    showStatus(text, false);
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

  // The option values as the settings page found them, put back by 취소.
  var openedValues = null;

  function showOption(option, text) {
    if (option.kind === 'check') {
      $(option.id).checked = isTrueText(text);
    } else if (option.kind === 'radio') {
      setChoice(option, text);
    } else {
      $(option.id).value = text;
    }
  }

  function openSettings() {
    var found = {};
    for (var i = 0; i < OPTIONS.length; i++) {
      var option = OPTIONS[i];
      var result = bridge.call('GetOption', option.key);
      if (result.absent) {
        continue;
      }
      if (!result.ok) {
        return;
      }
      found[option.key] = result.value;
      showOption(option, result.value);
    }
    openedValues = bridge.available() ? found : null;
    clearFieldErrors();
    afterSettings = current === 'settingsLayout' ? afterSettings : current;
    showLayout('settingsLayout');
    $('settingsBody').scrollTop = 0;
    $(OPTIONS[0].id).focus();
  }

  function closeSettings() {
    openedValues = null;
    showLayout(afterSettings);
    if (afterSettings === 'listLayout') {
      Nuvik.list.refit();
    }
    if (afterSettings === 'loginLayout') {
      focusLogin();
    } else {
      $('btnSettings').focus();
    }
  }

  /*
   * Cancel: every option goes back to what it was when the page opened, in
   * the client too (trying a sound or choosing a file changed it there), so
   * a later save or sign-in stores nothing the user cancelled.
   */
  function cancelSettings() {
    if (openedValues) {
      for (var i = 0; i < OPTIONS.length; i++) {
        var option = OPTIONS[i];
        if (Object.prototype.hasOwnProperty.call(openedValues, option.key)) {
          bridge.call('SetOption', option.key, openedValues[option.key]);
          showOption(option, openedValues[option.key]);
        }
      }
    }
    clearFieldErrors();
    closeSettings();
  }

  /* The error line under a field, made on first use. */
  function errorLineOf(input) {
    var id = input.id + 'Error';
    var line = $(id);
    if (!line) {
      var box = input.parentNode;
      while (box && box.classList && !box.classList.contains('field') && !box.classList.contains('check')) {
        box = box.parentNode;
      }
      line = doc.createElement('p');
      line.className = 'field-error';
      line.setAttribute('id', id);
      line.setAttribute('role', 'alert');
      line.hidden = true;
      (box && box.classList ? box : input.parentNode).appendChild(line);
    }
    return line;
  }

  function clearFieldErrors() {
    for (var i = 0; i < OPTIONS.length; i++) {
      var input = $(OPTIONS[i].id);
      input.removeAttribute('aria-invalid');
      var line = $(input.id + 'Error');
      if (line) {
        line.textContent = '';
        line.hidden = true;
      }
    }
  }

  /* Shows text under input's field; the list of fields scrolls, 저장 and 취소 stay. */
  function setFieldError(text, input, keepFocus) {
    var line = errorLineOf(input);
    line.textContent = text;
    line.hidden = text === '';
    if (text === '') {
      input.removeAttribute('aria-invalid');
      return;
    }
    input.setAttribute('aria-invalid', 'true');
    input.setAttribute('aria-errormessage', line.id);
    if (!keepFocus) {
      input.focus();
    }
    if (typeof line.scrollIntoView === 'function') {
      line.scrollIntoView({ block: 'nearest' });
    }
  }

  /* Catches the values that would only fail later, at sign-in or at a popup. */
  function validateSettings() {
    clearFieldErrors();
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
    var days = $('optKeepDays');
    var d = days.value.trim();
    if ($('optKeepMessages').checked && (!/^[0-9]+$/.test(d) || Number(d) < 1 || Number(d) > KEEP_DAYS_MAX)) {
      setFieldError(TEXT.badKeepDays, days);
      return false;
    }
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
    return option.trim ? value.trim() : value;
  }

  function onSettingsSubmit(event) {
    event.preventDefault();
    if (!validateSettings()) {
      return;
    }
    for (var i = 0; i < OPTIONS.length; i++) {
      var result = bridge.call('SetOption', OPTIONS[i].key, optionValue(OPTIONS[i]));
      if (!result.ok && !result.absent) {
        setFieldError(result.error, $(OPTIONS[i].id));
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

  /* The client's file chooser; a chosen file replaces the field's text. */
  function onSearchSound() {
    var field = $('optSoundFile');
    setFieldError('', field, true);
    if (!bridge.call('SetOption', 'soundFile', field.value).ok) {
      return;
    }
    var search = bridge.call('SetOption', SEARCH_SOUND_KEY, '');
    var chosen = bridge.call('GetOption', 'soundFile');
    if (!search.ok) {
      setFieldError(search.error, field, true);
    } else if (chosen.ok) {
      field.value = chosen.value;
    }
    field.focus();
  }

  /* Plays the field's file; the client says why when it cannot. */
  function onTrySound() {
    var field = $('optSoundFile');
    var result = bridge.call('PlaySound', field.value);
    setFieldError(result.ok || result.absent ? '' : result.error, field, true);
  }

  function onSettingsKey(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      cancelSettings();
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
    Nuvik.list.add(msg);
  };

  // expected: how many messages the client is about to add, when it sends them in parts.
  global.WS_ClearMessage = function (expected) {
    Nuvik.list.clear(expected);
  };

  global.WS_ShowLoginMessage = function (text) {
    onLoginMessage(message.displayText(text));
  };

  /* ---------- start ---------- */

  function start() {
    $('loginForm').addEventListener('submit', onLoginSubmit);
    $('btnLoginSettings').addEventListener('click', openSettings);
    $('btnSettings').addEventListener('click', openSettings);
    $('settingsForm').addEventListener('submit', onSettingsSubmit);
    $('settingsForm').addEventListener('keydown', onSettingsKey);
    $('btnCancel').addEventListener('click', cancelSettings);
    $('btnSearchSound').addEventListener('click', onSearchSound);
    $('btnTrySound').addEventListener('click', onTrySound);
    $('btnHide').addEventListener('click', function () {
      bridge.call('FormClose', CLIENT_WINDOW);
    });
    $('btnHide').hidden = !bridge.available();
    showStatus('', false);
    showLayout('loginLayout');
    loadAutoLoginBox();
    loadLoginId();
    focusLogin();
  }

  start();
})(this);

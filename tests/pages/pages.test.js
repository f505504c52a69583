'use strict';
// Behaviour of the pages' scripts against their real markup, in a small DOM,
// with a fake client behind window.external.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, parseHtml, Event } = require('./dom-stub');

const RESOURCES = path.join(__dirname, '..', '..', 'resources');
const PAGES = ['main.html', 'popup.html', 'about.html'];
// The client answers window.external over this URI scheme; the pages' policy must let them reach it.
const BRIDGE_SCHEME = 'nuvik:';
const METHODS = ['Action', 'SendData', 'Login', 'FormClose', 'PopupClose', 'GetMessage', 'DelMessage', 'GetOption', 'SetOption', 'PlaySound', 'SaveOption'];
const PAGE_FUNCTIONS = ['WS_ShowLoginLayout', 'WS_ShowListLayout', 'WS_AddMessage', 'WS_ClearMessage', 'WS_ShowLoginMessage'];
// Markup the message renderer may create; anything else came from a field.
const CARD_TAGS = new Set(['LI', 'DIV', 'SPAN', 'H3', 'P', 'A', 'BUTTON']);

// A fake client: records every call; `handlers` may answer or throw per method.
function fakeClient(handlers = {}) {
  const calls = [];
  const options = {
    hostUrl: 'notify.example.test', port: '1234', encoding: 'EUC-KR', keepTimeAlam: '5',
    soundFile: '/opt/nuvik/sounds/nuvik-alert.wav', isAlamSound: '-1', isAutoRun: '0', isAutoLogin: '0',
    alertStyle: 'popup',
  };
  const ext = { calls, options };
  for (const name of METHODS) {
    ext[name] = (...args) => {
      calls.push([name, ...args]);
      if (handlers[name]) return handlers[name](...args);
      if (name === 'GetOption') return Object.hasOwn(options, args[0]) ? options[args[0]] : '';
      if (name === 'GetMessage') return 'null';
      return '';
    };
  }
  return ext;
}

function callsOf(ext, name) {
  return ext.calls.filter((c) => c[0] === name).map((c) => c.slice(1));
}

function visibleLayout(doc) {
  return ['loginLayout', 'listLayout', 'settingsLayout'].filter((id) => !doc.getElementById(id).hidden);
}

function cards(doc) {
  return doc.getElementById('messageList').children;
}

function submit(doc, formId) {
  doc.getElementById(formId).dispatchEvent(new Event('submit'));
}

// The refresh as the client runs it: one script text, each call guarded.
function refreshScript(messages) {
  const parts = ['try { WS_ClearMessage(); } catch (e) {}'];
  for (const m of messages) parts.push(`try { WS_AddMessage(${JSON.stringify(m)}); } catch (e) {}`);
  return parts.join('\n');
}

function msg(fields) {
  return { sessionId: 's-1', id: '1', type: 'MSG01', title: '제목', url: 'https://example.test/a', contents: '내용', ...fields };
}

test('the main page defines the five functions the client calls, with and without a client', () => {
  for (const ext of [fakeClient(), undefined]) {
    const page = loadPage('main.html', ext);
    for (const name of PAGE_FUNCTIONS) assert.equal(typeof page.window[name], 'function', name);
    assert.deepEqual(visibleLayout(page.document), ['loginLayout']);
  }
});

test('every element the scripts look up exists in its page', () => {
  for (const [html, scripts] of [['main.html', ['main.js']], ['popup.html', ['popup.js']]]) {
    const doc = parseHtml(fs.readFileSync(path.join(RESOURCES, html), 'utf8'));
    for (const js of scripts) {
      const code = fs.readFileSync(path.join(RESOURCES, 'js', js), 'utf8');
      const ids = [...code.matchAll(/\$\('([^']+)'\)|\bid: '([^']+)'/g)].map((m) => m[1] || m[2]);
      const layouts = code.match(/LAYOUTS = \[([^\]]*)\]/);
      if (layouts) ids.push(...[...layouts[1].matchAll(/'([^']+)'/g)].map((m) => m[1]));
      assert.ok(ids.length > 0);
      for (const id of ids) assert.ok(doc.getElementById(id), `${js} uses #${id}, missing from ${html}`);
    }
  }
});

test('a refresh lists the messages in call order and replaces the previous list', () => {
  const page = loadPage('main.html', fakeClient());
  const doc = page.document;
  page.run(refreshScript([msg({ id: '3', title: '셋' }), msg({ id: '2', title: '둘' }), msg({ id: '1', title: '하나' })]));
  assert.deepEqual(cards(doc).map((c) => c.getElementsByTagName('h3')[0].textContent), ['셋', '둘', '하나']);
  assert.equal(doc.getElementById('msgCount').textContent, '3건');
  assert.equal(doc.getElementById('emptyNote').hidden, true);

  page.run(refreshScript([msg({ id: '4', title: '넷' })]));
  assert.equal(cards(doc).length, 1);
  page.run(refreshScript([]));
  assert.equal(cards(doc).length, 0);
  assert.equal(doc.getElementById('emptyNote').hidden, false);
  assert.equal(doc.getElementById('msgCount').textContent, '0건');
});

test('hostile message fields are shown as text and create no markup', () => {
  const hostile = [
    '<img src=x onerror=alert(1)>',
    '</script><script>alert(1)</script>',
    `"'><svg onload=alert(1)>`,
    'line\u2028separator\u2029paragraph',
    "'); alert(1); ('",
  ];
  const page = loadPage('main.html', fakeClient());
  const messages = hostile.map((h, i) => ({ sessionId: h, id: h, type: h, title: h, url: h, contents: h, n: i }));
  page.run(refreshScript(messages));
  const list = cards(page.document);
  assert.equal(list.length, hostile.length);
  list.forEach((card, i) => {
    const text = card.textContent;
    assert.ok(text.includes(hostile[i]), `card ${i} shows the field as written`);
    assert.equal(card.getElementsByTagName('h3')[0].textContent, hostile[i]);
    assert.equal(card.getElementsByTagName('a').length, 0);
    for (const n of card.walk()) if (n.nodeType === 1) assert.ok(CARD_TAGS.has(n.tagName), n.tagName);
    for (const n of card.walk()) if (n.nodeType === 1) for (const a of n.attributes.keys()) assert.ok(!a.startsWith('on'), a);
  });
});

test('fields that are not strings are shown as text, ids kept as the client keeps them', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const cases = [
    // [message, title shown, id sent when deleted]
    [{ id: 15, title: 42, type: true, contents: null, url: null }, '42', '15'],
    [{ id: 15.5, title: { a: 1 }, type: 'T', contents: 'c', url: '' }, '{"a":1}', '"15.50"'],
    [{ ID: 'upper', Title: '대문자 키', type: 'T', contents: 'c', url: '' }, '대문자 키', 'upper'],
    [{ id: null, title: false, type: 'T', contents: 'c', url: '' }, 'false', 'null'],
  ];
  for (const [m, title, id] of cases) {
    page.run(refreshScript([m]));
    const card = cards(page.document)[0];
    assert.equal(card.getElementsByTagName('h3')[0].textContent, title);
    card.getElementsByTagName('button')[0].click();
    assert.deepEqual(callsOf(ext, 'DelMessage').pop(), [id]);
  }
});

test('contents keep their line breaks, whichever way the server wrote them', () => {
  const page = loadPage('main.html', fakeClient());
  page.run(refreshScript([msg({ contents: '하나\r\n둘\n셋\\n넷' })]));
  const body = cards(page.document)[0].getElementsByTagName('p')[0];
  assert.equal(body.textContent, '하나\n둘\n셋\n넷');
});

const URL_CASES = [
  ['https://example.test/a?b=1&c=<x>', 'https://example.test/a?b=1&c=%3Cx%3E'],
  ['  http://example.test/  ', 'http://example.test/'],
  ['HTTPS://EXAMPLE.TEST/', 'https://example.test/'],
  ['javascript:alert(1)', null],
  ['JavaScript:alert(1)', null],
  ['  javascript:alert(1)', null],
  ['java\nscript:alert(1)', null],
  ['java\tscript:alert(1)', null],
  ['data:text/html,<script>alert(1)</script>', null],
  ['file:///etc/passwd', null],
  ['vbscript:msgbox(1)', null],
  ['//example.test/', null],
  ['example.test', null],
  ['null', null],
  ['', null],
];

test('only http and https addresses become links, opened outside the page', () => {
  const page = loadPage('main.html', fakeClient());
  page.run(refreshScript(URL_CASES.map(([url]) => msg({ url }))));
  cards(page.document).forEach((card, i) => {
    const [url, href] = URL_CASES[i];
    const links = card.getElementsByTagName('a');
    if (href === null) {
      assert.equal(links.length, 0, JSON.stringify(url));
      const shown = url.trim();
      if (shown !== '' && shown !== 'null') assert.ok(card.textContent.includes(shown), 'other addresses show as text');
    } else {
      assert.equal(links.length, 1, url);
      assert.equal(links[0].getAttribute('href'), href);
      assert.equal(links[0].getAttribute('target'), '_blank');
      assert.match(links[0].getAttribute('rel'), /noopener/);
    }
  });
});

test('a long list draws the newest cards first and the rest on request', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  const more = doc.getElementById('btnMore');
  // Ids repeat every 100 messages, so one delete reaches drawn and waiting ones alike.
  page.run(refreshScript(Array.from({ length: 250 }, (_, i) => msg({ id: String(i % 100), title: `m${i}` }))));
  assert.equal(cards(doc).length, 100);
  assert.equal(doc.getElementById('msgCount').textContent, '250건');
  assert.equal(more.hidden, false);
  assert.match(more.textContent, /150건/);

  more.click();
  assert.equal(cards(doc).length, 200);
  assert.equal(cards(doc)[100].getElementsByTagName('h3')[0].textContent, 'm100');

  cards(doc)[0].getElementsByTagName('button')[0].click();
  assert.deepEqual(callsOf(ext, 'DelMessage'), [['0']]);
  assert.equal(doc.getElementById('msgCount').textContent, '247건');
  assert.equal(cards(doc).length, 200, 'the gap is filled from the waiting messages');
  assert.ok(cards(doc).every((c) => c.getElementsByTagName('h3')[0].textContent !== 'm200'));

  more.click();
  assert.equal(cards(doc).length, 247);
  assert.equal(more.hidden, true);
});

test('deleting a message tells the client and removes every card with that id', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  page.run(refreshScript([msg({ id: 'a', title: '1' }), msg({ id: 'b', title: '2' }), msg({ id: 'a', title: '3' })]));
  cards(page.document)[0].getElementsByTagName('button')[0].click();
  assert.deepEqual(callsOf(ext, 'DelMessage'), [['a']]);
  assert.deepEqual(cards(page.document).map((c) => c.getElementsByTagName('h3')[0].textContent), ['2']);
  assert.equal(page.document.getElementById('msgCount').textContent, '1건');
  assert.ok(page.document.activeElement, 'focus stays in the list');
});

test('a failing client call keeps the page as it was and shows the error', () => {
  const ext = fakeClient({ DelMessage: () => { throw new Error('목록을 고칠 수 없습니다'); } });
  const page = loadPage('main.html', ext);
  page.run(refreshScript([msg({ id: 'a' })]));
  cards(page.document)[0].getElementsByTagName('button')[0].click();
  assert.equal(cards(page.document).length, 1);
  const status = page.document.getElementById('statusLine');
  assert.equal(status.textContent, '목록을 고칠 수 없습니다');
  assert.equal(status.hidden, false);
  assert.ok(status.classList.contains('is-error'));
});

test('signing in sends the automatic sign-in choice, then the ID and password', () => {
  const ext = fakeClient({
    // The client shows the list from inside Login, before it returns.
    Login: () => { page.window.WS_ShowListLayout(); return ''; },
  });
  const page = loadPage('main.html', ext);
  const doc = page.document;
  doc.getElementById('loginId').value = 'kim';
  doc.getElementById('loginPw').value = 'pw \'"<>';
  doc.getElementById('loginAuto').checked = true;
  ext.calls.length = 0;
  submit(doc, 'loginForm');
  assert.deepEqual(ext.calls, [['SetOption', 'isAutoLogin', '-1'], ['Login', 'kim', 'pw \'"<>']]);
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
  assert.equal(doc.getElementById('loginPw').value, '', 'the password does not stay in the page');
  assert.equal(doc.getElementById('btnLogin').disabled, false);
});

test('sign-in problems show in the status line', () => {
  const cases = [
    ['', 'pw', null, 'ID 를 입력하세요.'],
    ['kim', ' ', null, '암호를 입력하세요.'],
    ['kim', 'pw', () => { throw new Error('Invalid class typecast'); }, 'Invalid class typecast'],
  ];
  for (const [id, pw, login, expected] of cases) {
    const ext = fakeClient(login ? { Login: login } : {});
    const page = loadPage('main.html', ext);
    page.document.getElementById('loginId').value = id;
    page.document.getElementById('loginPw').value = pw;
    submit(page.document, 'loginForm');
    assert.equal(page.document.getElementById('statusLine').textContent, expected);
    assert.equal(callsOf(ext, 'Login').length, login ? 1 : 0);
    assert.deepEqual(visibleLayout(page.document), ['loginLayout']);
  }
});

test('without a client the page still works and calls nothing', () => {
  const page = loadPage('main.html', undefined);
  const doc = page.document;
  doc.getElementById('loginId').value = 'kim';
  doc.getElementById('loginPw').value = 'pw';
  submit(doc, 'loginForm');
  doc.getElementById('btnLoginSettings').click();
  assert.deepEqual(visibleLayout(doc), ['settingsLayout']);
  doc.getElementById('btnCancel').click();
  assert.deepEqual(visibleLayout(doc), ['loginLayout']);
  assert.equal(doc.getElementById('statusLine').hidden, true);
});

test('status texts from the client are shown as given and cleared by an empty text', () => {
  const page = loadPage('main.html', fakeClient());
  const line = page.document.getElementById('statusLine');
  for (const text of ['잠시 후 자동으로 로그인 시도를 합니다.', `it's "quoted" <b>x</b>\u2028`]) {
    page.run(`WS_ShowLoginMessage(${JSON.stringify(text)})`);
    assert.equal(line.textContent, text);
    assert.equal(line.hidden, false);
    assert.equal(line.getElementsByTagName('b').length, 0);
  }
  page.run("WS_ShowLoginMessage('')");
  assert.equal(line.hidden, true);
});

test('settings show the client values and save every option before SaveOption', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  page.window.WS_ShowListLayout();
  doc.getElementById('btnSettings').click();
  assert.deepEqual(visibleLayout(doc), ['settingsLayout']);
  assert.equal(doc.getElementById('optHostUrl').value, 'notify.example.test');
  assert.equal(doc.getElementById('optSound').checked, true);
  assert.equal(doc.getElementById('optAutoRun').checked, false);

  doc.getElementById('optPort').value = ' 4321 ';
  doc.getElementById('optAutoRun').checked = true;
  assert.equal(doc.getElementById('optAlertPopup').checked, true);
  doc.getElementById('optAlertPopup').checked = false;
  doc.getElementById('optAlertDesktop').checked = true;
  doc.getElementById('optSoundFile').value = '/tmp/벨 소리.wav';
  doc.getElementById('btnTrySound').click();
  assert.deepEqual(callsOf(ext, 'PlaySound'), [['/tmp/벨 소리.wav']]);

  ext.calls.length = 0;
  submit(doc, 'settingsForm');
  assert.deepEqual(ext.calls, [
    ['SetOption', 'hostUrl', 'notify.example.test'],
    ['SetOption', 'port', '4321'],
    ['SetOption', 'encoding', 'EUC-KR'],
    ['SetOption', 'keepTimeAlam', '5'],
    ['SetOption', 'soundFile', '/tmp/벨 소리.wav'],
    ['SetOption', 'isAlamSound', '-1'],
    ['SetOption', 'isAutoRun', '-1'],
    ['SetOption', 'isAutoLogin', '0'],
    ['SetOption', 'alertStyle', 'desktop'],
    ['SaveOption'],
  ]);
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
});

test('settings that would fail later are refused, and a failing save stays open', () => {
  for (const [field, value] of [['optPort', 'abc'], ['optPort', '70000'], ['optPort', ''], ['optKeepTime', '2.5'], ['optKeepTime', '']]) {
    const ext = fakeClient();
    const page = loadPage('main.html', ext);
    page.document.getElementById('btnLoginSettings').click();
    page.document.getElementById(field).value = value;
    ext.calls.length = 0;
    submit(page.document, 'settingsForm');
    assert.deepEqual(ext.calls, [], `${field}=${value}`);
    assert.equal(page.document.getElementById('settingsError').hidden, false);
    assert.equal(page.document.getElementById(field).getAttribute('aria-invalid'), 'true');
  }

  const ext = fakeClient({ SetOption: (key) => { if (key === 'isAutoRun') throw new Error("'x' is not a valid boolean value"); return ''; } });
  const page = loadPage('main.html', ext);
  page.document.getElementById('btnLoginSettings').click();
  submit(page.document, 'settingsForm');
  assert.equal(callsOf(ext, 'SaveOption').length, 0);
  assert.deepEqual(visibleLayout(page.document), ['settingsLayout']);
  assert.equal(page.document.getElementById('statusLine').textContent, "'x' is not a valid boolean value");
});

test('cancel and Esc leave the settings unsaved; a layout the client asks for meanwhile follows', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  doc.getElementById('btnLoginSettings').click();
  page.window.WS_ShowListLayout();
  assert.deepEqual(visibleLayout(doc), ['settingsLayout'], 'edits in progress are not thrown away');
  doc.getElementById('optHostUrl').dispatchEvent(new Event('keydown', { key: 'Escape' }));
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
  doc.getElementById('btnSettings').click();
  doc.getElementById('btnCancel').click();
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
  assert.equal(callsOf(ext, 'SetOption').length + callsOf(ext, 'SaveOption').length, 0);
});

test('the popup shows the newest message as text and closes by button or Esc', () => {
  const m = { sessionId: 's', id: '9', type: '<b>공지</b>', title: '<img src=x onerror=alert(1)>', url: 'https://example.test/n', contents: '첫 줄\\n둘째 줄' };
  const ext = fakeClient({ GetMessage: () => JSON.stringify(m) });
  const page = loadPage('popup.html', ext);
  const doc = page.document;
  assert.equal(doc.getElementById('msgType').textContent, '<b>공지</b>');
  assert.equal(doc.getElementById('msgTitle').textContent, m.title);
  assert.equal(doc.getElementById('msgContents').textContent, '첫 줄\n둘째 줄');
  assert.equal(doc.getElementsByTagName('img').length, 1, 'only the page logo');
  const link = doc.getElementById('msgFooter').getElementsByTagName('a')[0];
  assert.equal(link.getAttribute('href'), 'https://example.test/n');
  assert.equal(link.getAttribute('target'), '_blank');

  doc.getElementById('btnClose').click();
  doc.getElementById('msgTitle').dispatchEvent(new Event('keydown', { key: 'Escape' }));
  doc.getElementById('msgTitle').dispatchEvent(new Event('keydown', { key: 'a' }));
  assert.equal(callsOf(ext, 'PopupClose').length, 2);
});

test('the popup shows a note when there is nothing to show', () => {
  const cases = [
    ['null', '표시할 메시지가 없습니다.'],
    ['{not json', '표시할 메시지가 없습니다.'],
    ['[1,2]', '표시할 메시지가 없습니다.'],
    [() => { throw new Error('읽을 수 없습니다'); }, '읽을 수 없습니다'],
  ];
  for (const [answer, note] of cases) {
    const ext = fakeClient({ GetMessage: typeof answer === 'function' ? answer : () => answer });
    const doc = loadPage('popup.html', ext).document;
    assert.equal(doc.getElementById('noMessage').hidden, false);
    assert.equal(doc.getElementById('noMessage').textContent, note);
    assert.equal(doc.getElementById('msgFooter').hidden, true);
  }
  const plain = loadPage('popup.html', undefined).document;
  assert.equal(plain.getElementById('noMessage').hidden, false);
});

test('the popup links only http and https addresses', () => {
  for (const [url, href] of URL_CASES) {
    const ext = fakeClient({ GetMessage: () => JSON.stringify(msg({ url })) });
    const links = loadPage('popup.html', ext).document.getElementsByTagName('a');
    assert.equal(links.length, href === null ? 0 : 1, JSON.stringify(url));
  }
});

test('pages carry a strict content policy and no inline script, style or handler', () => {
  for (const file of PAGES) {
    const html = fs.readFileSync(path.join(RESOURCES, file), 'utf8');
    const doc = parseHtml(html);
    const csp = doc.getElementsByTagName('meta').find((m) => m.getAttribute('http-equiv') === 'Content-Security-Policy');
    assert.ok(csp, `${file} has a policy`);
    const policy = csp.getAttribute('content');
    for (const part of ["default-src 'self'", "script-src 'self'", "style-src 'self'", "img-src 'self' data:"]) {
      assert.ok(policy.includes(part), `${file}: ${part}`);
    }
    assert.match(policy, new RegExp(`connect-src 'self' ${BRIDGE_SCHEME};`), `${file}: the client's scheme`);
    assert.doesNotMatch(policy, /unsafe-/);
    for (const s of doc.getElementsByTagName('script')) assert.ok(s.getAttribute('src') && s.textContent.trim() === '', `${file}: inline script`);
    assert.equal(doc.getElementsByTagName('style').length, 0, `${file}: inline style`);
    for (const n of doc.walk()) {
      if (n.nodeType !== 1) continue;
      for (const a of n.attributes.keys()) assert.ok(!a.startsWith('on') && a !== 'style', `${file}: ${a} on ${n.tagName}`);
      for (const a of ['src', 'href']) {
        const v = n.getAttribute(a);
        if (v) assert.ok(fs.existsSync(path.join(RESOURCES, v)), `${file}: ${v} is a file of the project`);
      }
    }
    assert.equal(doc.getElementsByTagName('html')[0].getAttribute('lang'), 'ko');
  }
  const about = fs.readFileSync(path.join(RESOURCES, 'about.html'), 'utf8');
  assert.ok(about.includes('누리보') && about.includes('ZR-Nuvik 3.0'));
});

test('form fields all have a label', () => {
  for (const file of ['main.html']) {
    const doc = parseHtml(fs.readFileSync(path.join(RESOURCES, file), 'utf8'));
    const labelled = new Set(doc.getElementsByTagName('label').map((l) => l.getAttribute('for')));
    for (const input of doc.getElementsByTagName('input')) assert.ok(labelled.has(input.id), `#${input.id} has a label`);
  }
});

test('the scripts never build markup from text', () => {
  for (const js of fs.readdirSync(path.join(RESOURCES, 'js'))) {
    const code = fs.readFileSync(path.join(RESOURCES, 'js', js), 'utf8');
    assert.doesNotMatch(code, /innerHTML|outerHTML|insertAdjacentHTML|document\.write|\beval\(|new Function/, js);
  }
});

test('the tray icons hold 16 and 32 pixel pictures and the chime is short 16-bit mono PCM', () => {
  for (const name of ['nuvikOnline16.ico', 'nuvikOffline16.ico']) {
    const ico = fs.readFileSync(path.join(RESOURCES, 'images', name));
    assert.equal(ico.readUInt16LE(0), 0);
    assert.equal(ico.readUInt16LE(2), 1, 'an icon, not a cursor');
    const sizes = [];
    for (let i = 0; i < ico.readUInt16LE(4); i++) {
      const entry = 6 + 16 * i;
      const [size, offset] = [ico.readUInt32LE(entry + 8), ico.readUInt32LE(entry + 12)];
      assert.ok(offset + size <= ico.length, 'image inside the file');
      sizes.push(ico[entry] || 256);
    }
    assert.deepEqual(sizes.sort((a, b) => a - b), [16, 32]);
  }
  const wav = fs.readFileSync(path.join(RESOURCES, 'sounds', 'nuvik-alert.wav'));
  assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
  assert.equal(wav.toString('latin1', 8, 12), 'WAVE');
  assert.equal(wav.readUInt16LE(20), 1, 'PCM');
  assert.equal(wav.readUInt16LE(22), 1, 'mono');
  assert.equal(wav.readUInt32LE(24), 44100);
  assert.equal(wav.readUInt16LE(34), 16);
  const seconds = wav.readUInt32LE(40) / (44100 * 2);
  assert.ok(seconds > 0.2 && seconds < 0.8, `${seconds} s`);
});

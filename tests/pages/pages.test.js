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
// A link the client's window shell follows by showing the client window's list.
const SHOW_LIST_ADDRESS = 'nuvik://show/list';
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
    isKeepMessage: '0', keepMessageDays: '30',
  };
  const ext = { calls, options };
  for (const name of METHODS) {
    ext[name] = (...args) => {
      calls.push([name, ...args]);
      if (handlers[name]) return handlers[name](...args);
      if (name === 'GetOption') return Object.hasOwn(options, args[0]) ? options[args[0]] : '';
      if (name === 'SetOption' && Object.hasOwn(options, args[0])) options[args[0]] = args[1];
      if (name === 'PlaySound') options.soundFile = args[0];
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

function titles(doc) {
  return cards(doc).map((c) => c.getElementsByTagName('h3')[0].textContent);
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
  ['example.test', 'http://example.test/'],
  ['www.example.test/x?y=1', 'http://www.example.test/x?y=1'],
  ['example.test:8080/a', 'http://example.test:8080/a'],
  ['mailto:someone@example.test', null],
  ['someone@example.test', null],
  ['example', null],
  ['http:example.test/x', null],
  ['null', null],
  ['', null],
];

test('only http and https addresses, and addresses without a scheme, become links', () => {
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

test('the list draws only the rows in view, however many messages there are', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  const viewport = doc.getElementById('listViewport');
  viewport.clientHeight = 468;
  page.run(refreshScript(Array.from({ length: 10000 }, (_, i) => msg({ id: String(i), title: `m${i}` }))));
  assert.equal(doc.getElementById('msgCount').textContent, '10000건');
  const drawn = cards(doc);
  assert.ok(drawn.length > 0 && drawn.length <= 20, `${drawn.length} rows in the document`);
  assert.equal(titles(doc)[0], 'm0');
  const rowHeight = page.window.Nuvik.list.rowHeight;
  assert.equal(doc.getElementById('listSpacer').style.height, `${16 + 10000 * rowHeight}px`);

  viewport.scrollTop = 5000 * rowHeight;
  viewport.dispatchEvent(new Event('scroll'));
  assert.ok(cards(doc).length <= 20);
  assert.ok(titles(doc).includes('m5000'), 'the rows at the scrolled position');
  assert.ok(!titles(doc).includes('m0'));
  assert.equal(doc.getElementById('messageList').style.top, `${8 + cards(doc)[0].nuvikRow * rowHeight}px`);

  // Adding below the view does not redraw what is shown.
  const before = cards(doc)[0];
  page.run('WS_AddMessage(' + JSON.stringify(msg({ id: 'last' })) + ')');
  assert.equal(cards(doc)[0], before);
  assert.equal(doc.getElementById('msgCount').textContent, '10001건');

  // A refresh (a push arrived) leaves the view where it was, with its rows drawn.
  page.run(refreshScript(Array.from({ length: 10001 }, (_, i) => msg({ id: String(i), title: `n${i}` }))));
  assert.ok(titles(doc).includes('n5000'), titles(doc).join());
});

test('a list sent in parts keeps its full height and a scrolled view while the parts arrive', () => {
  const page = loadPage('main.html', fakeClient());
  const doc = page.document;
  const viewport = doc.getElementById('listViewport');
  viewport.clientHeight = 468;
  const rowHeight = page.window.Nuvik.list.rowHeight;
  const all = Array.from({ length: 6000 }, (_, i) => msg({ id: String(i), title: `m${i}` }));
  const sendInParts = (sizes) => {
    page.run(`WS_ClearMessage(${all.length})`);
    let at = 0;
    const heights = [];
    for (const size of sizes) {
      page.run(refreshScript(all.slice(at, at + size)).replace('try { WS_ClearMessage(); } catch (e) {}', ''));
      at += size;
      heights.push(doc.getElementById('listSpacer').style.height);
    }
    return heights;
  };
  sendInParts([200, 2000, 2000, 1800]);
  assert.deepEqual(titles(doc).slice(0, 2), ['m0', 'm1']);

  viewport.scrollTop = 5000 * rowHeight;
  viewport.dispatchEvent(new Event('scroll'));
  const heights = sendInParts([200, 2000, 2000]);
  // Before the rows at the view arrived: the full height, nothing drawn there yet.
  assert.deepEqual(heights, Array(3).fill(`${16 + 6000 * rowHeight}px`));
  assert.equal(cards(doc).length, 0);
  assert.equal(doc.getElementById('msgCount').textContent, '6000건');
  page.run(refreshScript(all.slice(4200)).replace('try { WS_ClearMessage(); } catch (e) {}', ''));
  assert.ok(titles(doc).includes('m5000'), titles(doc).join());
  assert.ok(cards(doc).length <= 20);
  assert.equal(doc.getElementById('msgCount').textContent, '6000건');

  // A plain clear (or a fill that ended early and was started again) forgets the announced count.
  page.run(refreshScript(all.slice(0, 3)));
  assert.equal(doc.getElementById('listSpacer').style.height, `${16 + 3 * rowHeight}px`);
  for (const bad of ['-5', '"9"', 'NaN', '1e300']) {
    page.run(`WS_ClearMessage(${bad})`);
    const height = parseInt(doc.getElementById('listSpacer').style.height, 10);
    assert.ok(height <= 16 + 10000000 * rowHeight, `${bad}: ${height}`);
  }
});

test('rows show a bounded excerpt of a long message; opening one shows all of it', () => {
  const long = '가'.repeat(1024 * 1024);
  const page = loadPage('main.html', fakeClient());
  const doc = page.document;
  page.run(refreshScript([msg({ id: 'big', title: 'T'.repeat(5000), contents: long, type: 'X'.repeat(500) })]));
  const row = cards(doc)[0];
  assert.ok(row.textContent.length < 1000, `${row.textContent.length} characters in the row`);
  assert.ok(row.getElementsByTagName('p')[0].textContent.endsWith('…'));
  assert.equal(doc.getElementById('msgDetail').hidden, true);

  row.dispatchEvent(new Event('dblclick'));
  assert.equal(doc.getElementById('msgDetail').hidden, false);
  assert.equal(doc.getElementById('detailBody').textContent, long);
  assert.equal(doc.getElementById('detailTitle').textContent, 'T'.repeat(5000));
  doc.getElementById('btnDetailClose').click();
  assert.equal(doc.getElementById('msgDetail').hidden, true);
  assert.equal(doc.getElementById('detailBody').textContent, '', 'the whole text leaves with the view');
});

// Selection rules, as the grid has them: [steps, rows selected after]. Rows count from 0.
const SELECTION_CASES = [
  ['nothing selected at first', [], []],
  ['click selects one row', [['press', 3], ['release'], ['press', 5], ['release']], [5]],
  ['shift-click selects from the anchor', [['press', 3], ['release'], ['press', 6, 'shift'], ['release']], [3, 4, 5, 6]],
  ['a second shift-click ranges from the same anchor', [['press', 3], ['release'], ['press', 6, 'shift'], ['release'], ['press', 2, 'shift'], ['release']], [2, 3]],
  ['ctrl-click adds a row', [['press', 1], ['release'], ['press', 4, 'ctrl'], ['release']], [1, 4]],
  ['ctrl-click takes a selected row away', [['press', 1], ['release'], ['press', 4, 'ctrl'], ['release'], ['press', 1, 'ctrl'], ['release']], [4]],
  ['ctrl-click moves the anchor', [['press', 1], ['release'], ['press', 4, 'ctrl'], ['release'], ['press', 6, 'shift'], ['release']], [4, 5, 6]],
  ['a drag selects the rows it passes', [['press', 5], ['move', 6], ['move', 9], ['release']], [5, 6, 7, 8, 9]],
  ['dragging back gives rows back', [['press', 5], ['move', 9], ['move', 7], ['release']], [5, 6, 7]],
  ['crossing the anchor swaps sides', [['press', 5], ['move', 9], ['move', 7], ['move', 3], ['release']], [3, 4, 5]],
  ['crossing it downwards too', [['press', 5], ['move', 2], ['move', 8], ['release']], [5, 6, 7, 8]],
  ['a ctrl-drag keeps rows selected before', [['press', 0], ['release'], ['press', 5, 'ctrl'], ['move', 7], ['release']], [0, 5, 6, 7]],
  ['moving without the button selects nothing', [['press', 2], ['release'], ['move', 6]], [2]],
  ['a move over no row is ignored', [['press', 2], ['move', -1], ['release']], [2]],
];

test('the list selection follows the grid rules', () => {
  const page = loadPage('main.html', fakeClient());
  for (const [what, steps, expected] of SELECTION_CASES) {
    const sel = new page.window.Nuvik.Selection();
    for (const [op, row, key] of steps) {
      if (op === 'press') sel.press(row, { ctrl: key === 'ctrl', shift: key === 'shift' });
      else if (op === 'move') sel.move(row);
      else sel.release();
    }
    assert.deepEqual([...sel.selected()], expected, what);
  }
});

function mouse(type, row, init = {}) {
  row.dispatchEvent(new Event(type, { button: 0, ctrlKey: false, shiftKey: false, ...init }));
}

function rowByTitle(doc, title) {
  return cards(doc).find((c) => c.getElementsByTagName('h3')[0].textContent === title);
}

function selectedTitles(doc) {
  return cards(doc).filter((c) => c.getAttribute('aria-selected') === 'true').map((c) => c.getElementsByTagName('h3')[0].textContent);
}

test('rows select with click, ctrl, shift and drag, and the selection outlives a refresh', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  const six = Array.from({ length: 6 }, (_, i) => msg({ id: `id${i}`, title: `t${i}` }));
  page.run(refreshScript(six));
  mouse('mousedown', rowByTitle(doc, 't1'));
  mouse('mouseup', rowByTitle(doc, 't1'));
  mouse('mousedown', rowByTitle(doc, 't3'), { shiftKey: true });
  mouse('mouseup', rowByTitle(doc, 't3'));
  assert.deepEqual(selectedTitles(doc), ['t1', 't2', 't3']);
  mouse('mousedown', rowByTitle(doc, 't2'), { ctrlKey: true });
  assert.deepEqual(selectedTitles(doc), ['t1', 't3']);
  assert.equal(doc.getElementById('selCount').textContent, '2건 선택');
  assert.equal(doc.getElementById('btnDeleteSelected').disabled, false);

  mouse('mousedown', rowByTitle(doc, 't4'));
  mouse('mousemove', rowByTitle(doc, 't5'));
  mouse('mousemove', rowByTitle(doc, 't2'));
  mouse('mouseup', rowByTitle(doc, 't2'));
  assert.deepEqual(selectedTitles(doc), ['t2', 't3', 't4']);

  // A push arrives: the list is rebuilt newest first and the same messages stay selected.
  page.run(refreshScript([msg({ id: 'new', title: 'new' }), ...six]));
  assert.deepEqual(selectedTitles(doc), ['t2', 't3', 't4']);

  // The row's own buttons do not select.
  rowByTitle(doc, 't0').getElementsByTagName('button')[0].dispatchEvent(new Event('mousedown', { button: 0 }));
  assert.deepEqual(selectedTitles(doc), ['t2', 't3', 't4']);
});

test('선택 삭제, 전체 삭제 and Delete ask first, then delete through DelMessage', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  const box = doc.getElementById('confirmBox');
  page.window.WS_ShowListLayout();
  // Two rows share id "a": the client deletes both, so the page does too.
  page.run(refreshScript([msg({ id: 'a', title: '1' }), msg({ id: 'b', title: '2' }), msg({ id: 'a', title: '3' }), msg({ id: 'c', title: '4' }), msg({ id: 'd', title: '5' })]));
  mouse('mousedown', rowByTitle(doc, '1'));
  mouse('mousedown', rowByTitle(doc, '2'), { ctrlKey: true });

  doc.getElementById('btnDeleteSelected').click();
  assert.equal(box.hidden, false);
  assert.equal(doc.getElementById('confirmText').textContent, '선택한 메시지 2건을 삭제할까요?');
  doc.getElementById('btnConfirmNo').click();
  assert.equal(box.hidden, true);
  assert.deepEqual(callsOf(ext, 'DelMessage'), []);

  doc.getElementById('btnDeleteSelected').click();
  doc.getElementById('btnConfirmYes').click();
  assert.deepEqual(callsOf(ext, 'DelMessage'), [['a'], ['b']]);
  assert.deepEqual(titles(doc), ['4', '5']);
  assert.equal(doc.getElementById('msgCount').textContent, '2건');
  assert.deepEqual(selectedTitles(doc), ['4'], 'the row now in that place is selected');

  // Delete key on the list, answered by Esc: nothing happens.
  doc.getElementById('listViewport').dispatchEvent(new Event('keydown', { key: 'Delete' }));
  assert.equal(box.hidden, false);
  doc.getElementById('btnConfirmNo').dispatchEvent(new Event('keydown', { key: 'Escape' }));
  assert.equal(box.hidden, true);
  assert.equal(callsOf(ext, 'DelMessage').length, 2);

  doc.getElementById('btnDeleteAll').click();
  assert.equal(doc.getElementById('confirmText').textContent, '받은 메시지 2건을 모두 삭제할까요?');
  // A push arrives while the question is up: what was asked about is deleted, not the newcomer.
  page.run(refreshScript([msg({ id: 'new', title: 'new' }), msg({ id: 'c', title: '4' }), msg({ id: 'd', title: '5' })]));
  doc.getElementById('btnConfirmYes').click();
  assert.deepEqual(callsOf(ext, 'DelMessage').slice(2), [['c'], ['d']]);
  assert.deepEqual(titles(doc), ['new']);
  doc.getElementById('btnDeleteAll').click();
  doc.getElementById('btnConfirmYes').click();
  assert.equal(cards(doc).length, 0);
  assert.equal(doc.getElementById('emptyNote').hidden, false);
  assert.equal(doc.getElementById('btnDeleteAll').disabled, true);
});

test('a delete that fails part way keeps the rows it did not delete', () => {
  const ext = fakeClient({ DelMessage: (id) => { if (id === 'b') throw new Error('목록을 고칠 수 없습니다'); return ''; } });
  const page = loadPage('main.html', ext);
  const doc = page.document;
  page.run(refreshScript(['a', 'b', 'c'].map((id) => msg({ id, title: id }))));
  doc.getElementById('btnDeleteAll').click();
  doc.getElementById('btnConfirmYes').click();
  assert.deepEqual(callsOf(ext, 'DelMessage'), [['a'], ['b']]);
  assert.deepEqual(titles(doc), ['b', 'c']);
  assert.equal(doc.getElementById('statusLine').textContent, '목록을 고칠 수 없습니다');
});

test('Ctrl+A selects the messages, not the text of a field; arrow keys move the selection', () => {
  const page = loadPage('main.html', fakeClient());
  const doc = page.document;
  page.window.WS_ShowListLayout();
  page.run(refreshScript(['a', 'b', 'c', 'd'].map((id) => msg({ id, title: id }))));
  const viewport = doc.getElementById('listViewport');
  const ctrlA = new Event('keydown', { key: 'a', ctrlKey: true });
  viewport.dispatchEvent(ctrlA);
  assert.equal(ctrlA.defaultPrevented, true);
  assert.deepEqual(selectedTitles(doc), ['a', 'b', 'c', 'd']);
  assert.equal(doc.getElementById('selCount').textContent, '4건 선택');

  viewport.dispatchEvent(new Event('keydown', { key: 'Home' }));
  viewport.dispatchEvent(new Event('keydown', { key: 'ArrowDown' }));
  assert.deepEqual(selectedTitles(doc), ['b']);
  viewport.dispatchEvent(new Event('keydown', { key: 'ArrowDown', shiftKey: true }));
  viewport.dispatchEvent(new Event('keydown', { key: 'ArrowDown', shiftKey: true }));
  assert.deepEqual(selectedTitles(doc), ['b', 'c', 'd']);

  viewport.dispatchEvent(new Event('keydown', { key: 'Enter' }));
  assert.equal(doc.getElementById('msgDetail').hidden, false);
  assert.equal(doc.getElementById('detailTitle').textContent, 'd');

  // With nothing focused the keys reach the page's body: Ctrl+A still selects messages.
  const body = doc.getElementsByTagName('body')[0];
  viewport.dispatchEvent(new Event('keydown', { key: 'Home' }));
  const bodyCtrlA = new Event('keydown', { key: 'a', ctrlKey: true });
  body.dispatchEvent(bodyCtrlA);
  assert.equal(bodyCtrlA.defaultPrevented, true);
  assert.deepEqual(selectedTitles(doc), ['a', 'b', 'c', 'd']);

  const search = doc.getElementById('optHostUrl');
  const inField = new Event('keydown', { key: 'a', ctrlKey: true });
  search.dispatchEvent(inField);
  assert.equal(inField.defaultPrevented, false, 'a text field keeps its own Ctrl+A');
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

test('the sign-in form shows the saved ID and a pending automatic sign-in with its seconds', () => {
  const ext = fakeClient();
  ext.options.loginId = 'kim';
  ext.options.isAutoLogin = '-1';
  const page = loadPage('main.html', ext);
  const doc = page.document;
  assert.equal(doc.getElementById('loginId').value, 'kim');
  assert.equal(doc.activeElement, doc.getElementById('loginPw'));
  assert.equal(doc.getElementById('loginAuto').checked, true);

  const note = doc.getElementById('autoLoginNote');
  assert.equal(note.hidden, true);
  page.run("WS_ShowLoginMessage('잠시 후 자동으로 로그인 시도를 합니다.')");
  assert.equal(note.hidden, false);
  assert.equal(note.textContent, '자동 로그인 대기 중: 10초 후 로그인합니다.');
  assert.equal(doc.getElementById('statusLine').hidden, true, 'said once, beside the form');
  page.advance(3000);
  assert.equal(note.textContent, '자동 로그인 대기 중: 7초 후 로그인합니다.');
  page.advance(8000);
  assert.equal(note.textContent, '곧 자동으로 로그인합니다.');
  assert.equal(page.timers.count(), 0, 'the countdown stops at zero');
  page.run("WS_ShowLoginMessage('자동으로 로그인 시도를 합니다.')");
  assert.equal(note.hidden, true);

  // Signed in: the list shows no sign-in status line.
  page.run("WS_ShowLoginMessage('잠시 후 자동으로 로그인 시도를 합니다.')");
  page.window.WS_ShowListLayout();
  assert.equal(doc.getElementById('statusLine').hidden, true);
  assert.equal(note.hidden, true);
  assert.equal(page.timers.count(), 0);
  // A typed ID is not replaced when the sign-in form comes back.
  page.window.WS_ShowLoginLayout();
  assert.equal(doc.getElementById('loginId').value, 'kim');
  doc.getElementById('loginId').value = 'lee';
  page.window.WS_ShowListLayout();
  page.window.WS_ShowLoginLayout();
  assert.equal(doc.getElementById('loginId').value, 'lee');
});

test('status texts from the client are shown as given and cleared by an empty text', () => {
  const page = loadPage('main.html', fakeClient());
  const line = page.document.getElementById('statusLine');
  for (const text of ['자동으로 로그인 시도를 합니다.', `it's "quoted" <b>x</b>\u2028`]) {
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
    ['SetOption', 'isKeepMessage', '0'],
    ['SetOption', 'keepMessageDays', '30'],
    ['SaveOption'],
  ]);
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
});

test('settings that would fail later are refused next to their field, and a failing save stays open', () => {
  for (const [field, value] of [['optPort', 'abc'], ['optPort', '70000'], ['optPort', ''], ['optKeepTime', '2.5'], ['optKeepTime', '']]) {
    const ext = fakeClient();
    const page = loadPage('main.html', ext);
    page.document.getElementById('btnLoginSettings').click();
    page.document.getElementById(field).value = value;
    ext.calls.length = 0;
    submit(page.document, 'settingsForm');
    assert.deepEqual(ext.calls, [], `${field}=${value}`);
    const input = page.document.getElementById(field);
    const line = page.document.getElementById(`${field}Error`);
    assert.equal(line.hidden, false);
    assert.ok(line.textContent !== '');
    assert.equal(input.getAttribute('aria-invalid'), 'true');
    assert.equal(line.parentNode, input.parentNode, 'the error sits in the field');
    // Fixing it and saving clears it.
    input.value = field === 'optPort' ? '1234' : '5';
    submit(page.document, 'settingsForm');
    assert.equal(line.hidden, true);
    assert.equal(callsOf(ext, 'SaveOption').length, 1);
  }

  const ext = fakeClient({ SetOption: (key) => { if (key === 'isAutoRun') throw new Error("'x' is not a valid boolean value"); return ''; } });
  const page = loadPage('main.html', ext);
  page.document.getElementById('btnLoginSettings').click();
  submit(page.document, 'settingsForm');
  assert.equal(callsOf(ext, 'SaveOption').length, 0);
  assert.deepEqual(visibleLayout(page.document), ['settingsLayout']);
  assert.equal(page.document.getElementById('optAutoRunError').textContent, "'x' is not a valid boolean value");
  assert.equal(page.document.getElementById('statusLine').hidden, true);
});

test('the settings fields scroll while 저장 and 취소 stay below them', () => {
  const html = fs.readFileSync(path.join(RESOURCES, 'main.html'), 'utf8');
  const doc = parseHtml(html);
  const body = doc.getElementById('settingsBody');
  const form = doc.getElementById('settingsForm');
  assert.equal(body.parentNode, form);
  for (const fieldset of doc.getElementsByTagName('fieldset')) assert.equal(fieldset.parentNode, body);
  const actions = form.children[form.children.length - 1];
  assert.ok(actions.classList.contains('actions') && !body.getElementsByTagName('button').some((b) => b.id === 'btnSave'));
  const css = fs.readFileSync(path.join(RESOURCES, 'css', 'main.css'), 'utf8');
  assert.match(css, /\.settings-body \{[^}]*overflow-y: auto/);
  assert.match(css, /\.actions \{[^}]*flex: none/);
});

test('the keep-messages switch and its lifetime reach the client; a bad lifetime is refused only when on', () => {
  const ext = fakeClient();
  ext.options.isKeepMessage = '-1';
  ext.options.keepMessageDays = '7';
  const page = loadPage('main.html', ext);
  const doc = page.document;
  doc.getElementById('btnLoginSettings').click();
  assert.equal(doc.getElementById('optKeepMessages').checked, true);
  assert.equal(doc.getElementById('optKeepDays').value, '7');

  doc.getElementById('optKeepDays').value = '0';
  ext.calls.length = 0;
  submit(doc, 'settingsForm');
  assert.deepEqual(ext.calls, []);
  assert.equal(doc.getElementById('optKeepDays').getAttribute('aria-invalid'), 'true');

  doc.getElementById('optKeepMessages').checked = false;
  submit(doc, 'settingsForm');
  assert.deepEqual(callsOf(ext, 'SetOption').slice(-2), [['isKeepMessage', '0'], ['keepMessageDays', '0']]);
  assert.equal(callsOf(ext, 'SaveOption').length, 1);
});

test('cancel puts back every value the page found, in the client too; Esc does the same', () => {
  const ext = fakeClient();
  const page = loadPage('main.html', ext);
  const doc = page.document;
  const found = { ...ext.options };
  doc.getElementById('btnLoginSettings').click();
  page.window.WS_ShowListLayout();
  assert.deepEqual(visibleLayout(doc), ['settingsLayout'], 'edits in progress are not thrown away');
  // Trying a sound changes the client's field at once.
  doc.getElementById('optSoundFile').value = '/tmp/typed.wav';
  doc.getElementById('btnTrySound').click();
  doc.getElementById('optPort').value = '9999';
  doc.getElementById('optAutoRun').checked = true;
  assert.equal(ext.options.soundFile, '/tmp/typed.wav');
  doc.getElementById('btnCancel').click();
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
  assert.deepEqual(ext.options, found, 'the client holds what it held before');
  assert.equal(callsOf(ext, 'SaveOption').length, 0);
  assert.equal(doc.getElementById('optSoundFile').value, found.soundFile, 'the screen too');
  assert.equal(doc.getElementById('optAutoRun').checked, false);

  doc.getElementById('btnSettings').click();
  ext.options.keepTimeAlam = '30';
  doc.getElementById('optHostUrl').dispatchEvent(new Event('keydown', { key: 'Escape' }));
  assert.deepEqual(visibleLayout(doc), ['listLayout']);
  assert.equal(ext.options.keepTimeAlam, '5');
  assert.equal(callsOf(ext, 'SaveOption').length, 0);
});

test('the sound file comes from the client file chooser; 들어보기 says why it cannot play', () => {
  const chosen = [];
  const ext = fakeClient({
    SetOption: (key, value) => {
      if (key === 'searchSoundFile') {
        if (chosen.length) ext.options.soundFile = chosen.shift();
      } else {
        ext.options[key] = value;
      }
      return '';
    },
    PlaySound: (file) => {
      ext.options.soundFile = file;
      if (file === '/missing.wav') throw new Error('소리 파일이 없습니다: /missing.wav');
      return '';
    },
  });
  const page = loadPage('main.html', ext);
  const doc = page.document;
  doc.getElementById('btnLoginSettings').click();
  const field = doc.getElementById('optSoundFile');
  field.value = '/typed.wav';
  chosen.push('/home/kim/벨.wav');
  doc.getElementById('btnSearchSound').click();
  assert.equal(field.value, '/home/kim/벨.wav');
  // Cancelled chooser: the typed text stays.
  field.value = '/typed/again.wav';
  doc.getElementById('btnSearchSound').click();
  assert.equal(field.value, '/typed/again.wav');
  assert.deepEqual(callsOf(ext, 'SetOption').filter((c) => c[0] === 'searchSoundFile').length, 2);

  field.value = '/missing.wav';
  doc.getElementById('btnTrySound').click();
  const line = doc.getElementById('optSoundFileError');
  assert.equal(line.hidden, false);
  assert.equal(line.textContent, '소리 파일이 없습니다: /missing.wav');
  assert.equal(doc.getElementById('statusLine').hidden, true, 'not in the status line');
  field.value = '/ok.wav';
  doc.getElementById('btnTrySound').click();
  assert.equal(line.hidden, true);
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

// A client whose newest message the test changes; GetMessage answers with it.
function popupClient(first) {
  const state = { newest: first };
  const ext = fakeClient({ GetMessage: () => (state.newest ? JSON.stringify(state.newest) : 'null') });
  return { ext, state };
}

test('the popup follows the newest message while it is up and counts what arrived', () => {
  const { ext, state } = popupClient(msg({ id: '1', title: '첫째' }));
  const page = loadPage('popup.html', ext);
  const doc = page.document;
  const title = () => doc.getElementById('msgTitle').textContent;
  const count = doc.getElementById('newCount');
  assert.equal(title(), '첫째');
  assert.equal(count.hidden, true, 'one message needs no count');

  page.advance(2000);
  assert.equal(title(), '첫째', 'nothing new: nothing changes');
  state.newest = msg({ id: '2', title: '둘째' });
  page.advance(500);
  assert.equal(title(), '둘째');
  assert.equal(count.hidden, false);
  assert.equal(count.textContent, '새 메시지 2건');

  state.newest = msg({ id: '3', title: '셋째', url: 'https://example.test/3' });
  page.advance(2000);
  assert.equal(title(), '셋째');
  assert.equal(count.textContent, '새 메시지 3건');
  assert.equal(doc.getElementById('msgFooter').getElementsByTagName('a')[0].getAttribute('href'), 'https://example.test/3');

  // The newest was deleted from the list meanwhile: the one before shows again, not counted twice.
  state.newest = msg({ id: '2', title: '둘째' });
  page.advance(500);
  assert.equal(title(), '둘째');
  assert.equal(count.textContent, '새 메시지 3건');
  assert.equal(doc.getElementById('msgFooter').getElementsByTagName('a').length, 1, 'the address of the message shown');

  // A popup that is not on screen asks nothing.
  const asked = callsOf(ext, 'GetMessage').length;
  doc.hidden = true;
  page.advance(5000);
  assert.equal(callsOf(ext, 'GetMessage').length, asked);
  assert.equal(callsOf(ext, 'PopupClose').length, 0, 'the page never closes itself');
});

test('바로가기 opens the address and then closes the popup; 목록 보기 opens the list', () => {
  const { ext } = popupClient(msg({ url: 'https://example.test/a' }));
  const page = loadPage('popup.html', ext);
  const doc = page.document;
  const open = doc.getElementById('msgFooter').getElementsByTagName('a')[0];
  const click = new Event('click');
  open.dispatchEvent(click);
  assert.equal(click.defaultPrevented, false, 'the link itself opens the address');
  assert.equal(callsOf(ext, 'PopupClose').length, 0);
  page.advance(0);
  assert.equal(callsOf(ext, 'PopupClose').length, 1);

  const list = doc.getElementById('lnkList');
  assert.equal(list.getAttribute('href'), SHOW_LIST_ADDRESS);
  assert.equal(list.hidden, false);
  list.click();
  page.advance(0);
  assert.equal(callsOf(ext, 'PopupClose').length, 2);
});

test('the popup shows a bounded excerpt of a very long message', () => {
  const { ext } = popupClient(msg({ title: '제'.repeat(100000), contents: '내'.repeat(1024 * 1024) }));
  const doc = loadPage('popup.html', ext).document;
  assert.ok(doc.getElementById('msgTitle').textContent.length <= 201);
  assert.ok(doc.getElementById('msgContents').textContent.length <= 401);
  assert.ok(doc.getElementById('msgContents').textContent.endsWith('…'));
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
    assert.equal(doc.getElementById('msgFooter').children.length, 0);
  }
  const plain = loadPage('popup.html', undefined).document;
  assert.equal(plain.getElementById('noMessage').hidden, false);
});

test('the popup links the same addresses as the list', () => {
  for (const [url, href] of URL_CASES) {
    const ext = fakeClient({ GetMessage: () => JSON.stringify(msg({ url })) });
    const links = loadPage('popup.html', ext).document.getElementById('msgFooter').getElementsByTagName('a');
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
        // The one address outside the page: the client's own "show the list" link.
        if (v && v !== SHOW_LIST_ADDRESS) assert.ok(fs.existsSync(path.join(RESOURCES, v)), `${file}: ${v} is a file of the project`);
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

/*
 * The message list of the client window.
 *
 * Only the rows in view are in the document, however many messages the
 * client stored: every row has the same height, a spacer gives the list its
 * full height, and scrolling draws the rows that come into view. A row
 * shows a bounded excerpt of its message; opening the row (double click or
 * Enter) shows the whole message.
 *
 * Rows select like a grid (see selection.js); the selected messages, or
 * all of them, are deleted through the client's DelMessage after the user
 * confirmed. The client deletes every message with an identifier, so the
 * list does too.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik;
  var bridge = Nuvik.bridge;
  var message = Nuvik.message;
  var doc = global.document;

  // Keep in step with .msg in main.css: the row's height plus the gap under it.
  var ROW_HEIGHT = 78;
  var LIST_PADDING = 8;
  // Rows drawn beyond each edge of the view, so a short scroll shows no gap.
  var OVERSCAN = 4;
  // Used before the view has been laid out (and where nothing is laid out).
  var FALLBACK_VIEW_HEIGHT = 520;
  // More rows than any list holds: a larger announced count is not believed.
  var MAX_EXPECTED = 10000000;
  var LIMITS = { title: 200, contents: 240 };

  var TEXT = {
    count: function (n) { return n + '건'; },
    selected: function (n) { return n > 0 ? n + '건 선택' : ''; },
    untitled: '(제목 없음)',
    open: '바로가기',
    remove: '삭제',
    removeLabel: function (title) { return '메시지 삭제: ' + title; },
    confirmSelected: function (n) { return '선택한 메시지 ' + n + '건을 삭제할까요?'; },
    confirmAll: function (n) { return '받은 메시지 ' + n + '건을 모두 삭제할까요?'; }
  };

  function $(id) {
    return doc.getElementById(id);
  }

  // One entry per stored message, newest first: { view, msg }.
  var rows = [];
  // Rows the client announced with the clear and is still sending: the list keeps their height,
  // so a view scrolled down stays where it is while they arrive.
  var expected = 0;
  var selection = new Nuvik.Selection();
  // The row the keys move from; -1 before any.
  var cursor = -1;
  // Drawn rows: [first, end) and the list version they show.
  var drawn = { first: 0, end: 0, version: -1 };
  var version = 0;
  // Identifiers selected before a refresh, selected again as their rows come back.
  var carried = null;
  var confirmAction = null;
  var opened = -1;

  function viewport() {
    return $('listViewport');
  }

  // The view's size and scroll position as last measured. Reading them makes the engine lay
  // the page out, so a refresh of thousands of rows must not read them once per row.
  var view = { top: 0, height: FALLBACK_VIEW_HEIGHT };

  function measure() {
    var vp = viewport();
    var h = vp.clientHeight;
    var top = vp.scrollTop;
    view.height = typeof h === 'number' && h > 0 ? h : FALLBACK_VIEW_HEIGHT;
    view.top = typeof top === 'number' && top > 0 ? top : 0;
  }

  function viewHeight() {
    return view.height;
  }

  function scrollTop() {
    return view.top;
  }

  function scrollTo(top) {
    viewport().scrollTop = Math.max(0, top);
    measure();
  }

  /* ---------- drawing ---------- */

  // A row's screen fields are worked out when it is first drawn, not when it arrives: a refresh
  // of thousands of messages only lists them.
  function viewOf(entry) {
    if (entry.view === null) {
      entry.view = message.read(entry.msg, LIMITS);
    }
    return entry.view;
  }

  function idOf(entry) {
    return entry.view !== null ? entry.view.id : message.idText(message.field(entry.msg, 'id'));
  }

  function rowElement(index) {
    var entry = rows[index];
    var view = viewOf(entry);
    var item = doc.createElement('li');
    item.className = 'msg';
    item.nuvikRow = index;
    item.setAttribute('role', 'option');

    var head = doc.createElement('div');
    head.className = 'msg-head';
    if (view.type !== '') {
      head.appendChild(message.textElement(doc, 'span', 'msg-type', view.type));
    }
    var title = view.title === '' ? TEXT.untitled : view.title;
    var heading = message.textElement(doc, 'h3', 'msg-title', title);
    heading.setAttribute('title', title);
    head.appendChild(heading);

    var address = message.addressElement(doc, view, TEXT.open);
    if (address) {
      head.appendChild(address);
    }
    var del = message.textElement(doc, 'button', 'btn btn-quiet msg-delete', TEXT.remove);
    del.setAttribute('type', 'button');
    del.setAttribute('tabindex', '-1');
    del.setAttribute('aria-label', TEXT.removeLabel(title));
    del.addEventListener('click', function () {
      deleteIds([idOf(entry)], index);
    });
    head.appendChild(del);
    item.appendChild(head);

    if (view.contents !== '') {
      item.appendChild(message.textElement(doc, 'p', 'msg-body', view.contents));
    }
    paintRow(item);
    return item;
  }

  function paintRow(item) {
    var row = item.nuvikRow;
    var selected = selection.isSelected(row);
    item.setAttribute('aria-selected', selected ? 'true' : 'false');
    if (selected) {
      item.classList.add('is-selected');
    } else {
      item.classList.remove('is-selected');
    }
    if (row === cursor) {
      item.classList.add('is-cursor');
    } else {
      item.classList.remove('is-cursor');
    }
  }

  function listLength() {
    return Math.max(rows.length, expected);
  }

  /* The window of rows that should be in the document now. */
  function wanted() {
    // A list that got shorter than where the view was: the engine moves the view up to its end.
    var listEnd = 2 * LIST_PADDING + listLength() * ROW_HEIGHT;
    var top = Math.min(scrollTop(), Math.max(0, listEnd - viewHeight()));
    var first = Math.max(0, Math.floor((top - LIST_PADDING) / ROW_HEIGHT) - OVERSCAN);
    var visible = Math.ceil(viewHeight() / ROW_HEIGHT) + 1;
    var end = Math.min(rows.length, first + visible + 2 * OVERSCAN);
    return { first: first, end: Math.max(first, end) };
  }

  function render() {
    var want = wanted();
    var list = $('messageList');
    if (want.first !== drawn.first || want.end !== drawn.end || drawn.version !== version) {
      while (list.firstChild) {
        list.removeChild(list.firstChild);
      }
      for (var i = want.first; i < want.end; i++) {
        list.appendChild(rowElement(i));
      }
      drawn = { first: want.first, end: want.end, version: version };
      list.style.top = LIST_PADDING + want.first * ROW_HEIGHT + 'px';
    }
    setSpacerHeight();
  }

  // The list's length and count, written once after a refresh's many additions (when the engine
  // has microtasks: the whole refresh is one script) rather than once per message.
  var lengthPending = false;

  function scheduleLength() {
    if (typeof global.queueMicrotask !== 'function') {
      render();
      updateTools();
      return;
    }
    if (!lengthPending) {
      lengthPending = true;
      global.queueMicrotask(function () {
        lengthPending = false;
        // Also draws the rows in view: the view may be far down a list that was short a moment ago.
        render();
        updateTools();
      });
    }
  }

  function setSpacerHeight() {
    $('listSpacer').style.height = 2 * LIST_PADDING + listLength() * ROW_HEIGHT + 'px';
  }

  function repaint() {
    var items = $('messageList').children;
    for (var i = 0; i < items.length; i++) {
      paintRow(items[i]);
    }
    updateTools();
  }

  function updateTools() {
    // Rows still on their way count: the client holds them.
    var total = listLength();
    var chosen = selection.count();
    $('msgCount').textContent = TEXT.count(total);
    $('emptyNote').hidden = total > 0;
    $('selCount').textContent = TEXT.selected(chosen);
    $('btnDeleteSelected').disabled = chosen === 0;
    $('btnDeleteAll').disabled = total === 0;
  }

  function changed() {
    version++;
    render();
    updateTools();
  }

  /* Scrolls as little as needed for row to be fully in view. */
  function reveal(row) {
    measure();
    var top = LIST_PADDING + row * ROW_HEIGHT;
    var height = viewHeight();
    if (top < scrollTop()) {
      scrollTo(top - LIST_PADDING);
    } else if (top + ROW_HEIGHT > scrollTop() + height) {
      scrollTo(top + ROW_HEIGHT - height);
    }
    render();
  }

  /* ---------- what the client calls ---------- */

  function clear(expect) {
    var ids = new Set();
    selection.selected().forEach(function (row) {
      ids.add(idOf(rows[row]));
    });
    var anchor = selection.anchor >= 0 && rows[selection.anchor] ? idOf(rows[selection.anchor]) : null;
    var at = cursor >= 0 && rows[cursor] ? idOf(rows[cursor]) : null;
    carried = ids.size > 0 || anchor !== null || at !== null ? { ids: ids, anchor: anchor, cursor: at } : null;
    rows = [];
    expected = typeof expect === 'number' && expect > 0 ? Math.floor(Math.min(expect, MAX_EXPECTED)) : 0;
    selection.clear();
    cursor = -1;
    // An opened message stays open: it shows its own copy of the text.
    changed();
  }

  function add(msg) {
    if (msg === null || typeof msg !== 'object') {
      return;
    }
    var row = rows.length;
    var entry = { view: null, msg: msg };
    rows.push(entry);
    if (rows.length >= expected) {
      expected = 0;
    }
    if (carried) {
      var id = idOf(entry);
      if (carried.ids.has(id)) {
        selection.rows.add(row);
      }
      if (carried.anchor === id && selection.anchor < 0) {
        selection.anchor = row;
      }
      if (carried.cursor === id && cursor < 0) {
        cursor = row;
      }
    }
    // Rows outside the drawn window only lengthen the list (those above it arrive while a view
    // scrolled down waits for its rows).
    if (row >= drawn.first && row < drawn.end + 2 * OVERSCAN + Math.ceil(viewHeight() / ROW_HEIGHT)) {
      version++;
      render();
      updateTools();
    } else {
      scheduleLength();
    }
  }

  /* ---------- pointer ---------- */

  function rowOf(node) {
    for (var n = node; n && n !== doc; n = n.parentNode) {
      if (n.nuvikRow !== undefined) {
        return n.nuvikRow;
      }
    }
    return -1;
  }

  function insideControl(node) {
    for (var n = node; n && n !== doc; n = n.parentNode) {
      if (n.tagName === 'A' || n.tagName === 'BUTTON') {
        return true;
      }
      if (n.nuvikRow !== undefined) {
        return false;
      }
    }
    return false;
  }

  /* The row under the pointer, scrolling the list when a drag leaves it. */
  function rowAtPointer(event) {
    var vp = viewport();
    if (typeof vp.getBoundingClientRect !== 'function' || typeof event.clientY !== 'number') {
      return rowOf(event.target);
    }
    var box = vp.getBoundingClientRect();
    measure();
    if (event.clientY < box.top) {
      scrollTo(scrollTop() - ROW_HEIGHT);
    } else if (event.clientY > box.bottom) {
      scrollTo(scrollTop() + ROW_HEIGHT);
    }
    var y = Math.min(Math.max(event.clientY, box.top), box.bottom - 1) - box.top + scrollTop() - LIST_PADDING;
    var row = Math.floor(y / ROW_HEIGHT);
    return rows.length === 0 ? -1 : Math.min(Math.max(row, 0), rows.length - 1);
  }

  function onPress(event) {
    if (event.button !== undefined && event.button !== 0) {
      return;
    }
    if (insideControl(event.target)) {
      return;
    }
    var row = rowOf(event.target);
    if (row < 0) {
      return;
    }
    // No text selection starts under a drag, and the list keeps the keys.
    event.preventDefault();
    viewport().focus();
    selection.press(row, { ctrl: !!(event.ctrlKey || event.metaKey), shift: !!event.shiftKey });
    cursor = row;
    repaint();
  }

  function onMove(event) {
    if (!selection.selecting) {
      return;
    }
    var row = rowAtPointer(event);
    if (row >= 0) {
      selection.move(row);
      cursor = row;
      render();
      repaint();
    }
  }

  function onRelease() {
    selection.release();
  }

  function onDoubleClick(event) {
    if (insideControl(event.target)) {
      return;
    }
    var row = rowOf(event.target);
    if (row >= 0) {
      openDetail(row);
    }
  }

  /* ---------- keys ---------- */

  function moveCursor(to, extend) {
    if (rows.length === 0) {
      return;
    }
    var row = Math.min(Math.max(to, 0), rows.length - 1);
    if (extend && selection.anchor >= 0) {
      selection.rows.clear();
      selection.setRange(selection.anchor, row, true);
    } else {
      selection.selectOnly(row);
    }
    cursor = row;
    reveal(row);
    repaint();
  }

  function pageRows() {
    return Math.max(1, Math.floor(viewHeight() / ROW_HEIGHT) - 1);
  }

  function onListKey(event) {
    var key = event.key;
    var extend = !!event.shiftKey;
    if (key === 'ArrowDown') {
      moveCursor(cursor + 1, extend);
    } else if (key === 'ArrowUp') {
      moveCursor(cursor < 0 ? 0 : cursor - 1, extend);
    } else if (key === 'PageDown') {
      moveCursor(cursor + pageRows(), extend);
    } else if (key === 'PageUp') {
      moveCursor(cursor - pageRows(), extend);
    } else if (key === 'Home') {
      moveCursor(0, extend);
    } else if (key === 'End') {
      moveCursor(rows.length - 1, extend);
    } else if (key === ' ' && cursor >= 0) {
      selection.press(cursor, { ctrl: true, shift: false });
      selection.release();
      repaint();
    } else if (key === 'Enter' && cursor >= 0) {
      openDetail(cursor);
    } else if (key === 'Delete') {
      askDeleteSelected();
    } else {
      return;
    }
    event.preventDefault();
  }

  function isTextField(node) {
    return !!node && (node.tagName === 'INPUT' || node.tagName === 'TEXTAREA');
  }

  /* Keys anywhere in the list layout: Ctrl+A selects messages, not the page's text. */
  function onLayoutKey(event) {
    if ($('listLayout').hidden) {
      return;
    }
    if (!confirmBoxHidden()) {
      if (event.key === 'Escape') {
        event.preventDefault();
        answerConfirm(false);
      }
      return;
    }
    if (event.key === 'Escape' && opened >= 0) {
      event.preventDefault();
      closeDetail();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && (event.key === 'a' || event.key === 'A') && !isTextField(event.target)) {
      event.preventDefault();
      selectAll();
    }
  }

  function selectAll() {
    selection.selectAll(rows.length);
    if (rows.length > 0 && selection.anchor < 0) {
      selection.anchor = 0;
    }
    repaint();
  }

  /* ---------- opening one message ---------- */

  function openDetail(row) {
    var entry = rows[row];
    if (!entry) {
      return;
    }
    var view = message.read(entry.msg);
    var type = $('detailType');
    type.textContent = view.type;
    type.hidden = view.type === '';
    $('detailTitle').textContent = view.title === '' ? TEXT.untitled : view.title;
    $('detailBody').textContent = view.contents;
    var actions = $('detailActions');
    while (actions.firstChild) {
      actions.removeChild(actions.firstChild);
    }
    var address = message.addressElement(doc, view, TEXT.open);
    if (address) {
      actions.appendChild(address);
    }
    opened = row;
    $('msgDetail').hidden = false;
    $('btnDetailClose').focus();
  }

  function closeDetail() {
    if (opened < 0) {
      return;
    }
    opened = -1;
    $('msgDetail').hidden = true;
    // The whole text leaves the document with the view.
    $('detailBody').textContent = '';
    viewport().focus();
  }

  /* ---------- deleting ---------- */

  function confirmBoxHidden() {
    return $('confirmBox').hidden;
  }

  function askConfirm(text, action) {
    confirmAction = action;
    $('confirmText').textContent = text;
    $('confirmBox').hidden = false;
    $('btnConfirmNo').focus();
  }

  function answerConfirm(yes) {
    var action = confirmAction;
    confirmAction = null;
    $('confirmBox').hidden = true;
    viewport().focus();
    if (yes && action) {
      action();
    }
  }

  function askDeleteSelected() {
    var chosen = selection.selected();
    if (chosen.length === 0) {
      return;
    }
    // What the user saw when asked, even if a refresh comes before the answer.
    var ids = chosen.map(function (row) { return idOf(rows[row]); });
    askConfirm(TEXT.confirmSelected(chosen.length), function () {
      deleteIds(ids, chosen[0]);
    });
  }

  function askDeleteAll() {
    if (rows.length === 0) {
      return;
    }
    var ids = rows.map(function (entry) { return idOf(entry); });
    askConfirm(TEXT.confirmAll(rows.length), function () {
      deleteIds(ids, 0);
    });
  }

  /*
   * Deletes by identifier, each once; stops at the first call that fails,
   * keeping what was deleted. The row now at position `near` is selected.
   */
  function deleteIds(ids, near) {
    var gone = new Set();
    var unique = Array.from(new Set(ids));
    for (var i = 0; i < unique.length; i++) {
      var result = bridge.call('DelMessage', unique[i]);
      if (!result.ok && !result.absent) {
        break;
      }
      gone.add(unique[i]);
    }
    if (gone.size === 0) {
      return;
    }
    rows = rows.filter(function (entry) {
      return !gone.has(idOf(entry));
    });
    selection.clear();
    closeDetail();
    cursor = -1;
    if (rows.length > 0) {
      var at = Math.min(near, rows.length - 1);
      selection.selectOnly(at);
      cursor = at;
    }
    changed();
    if (cursor >= 0) {
      reveal(cursor);
    }
    repaint();
    viewport().focus();
  }

  /* ---------- start ---------- */

  function onScroll() {
    measure();
    render();
  }

  /* The list came into view or changed size: draw what is in view now. */
  function refit() {
    measure();
    render();
  }

  function start() {
    var vp = viewport();
    vp.addEventListener('scroll', onScroll);
    vp.addEventListener('mousedown', onPress);
    vp.addEventListener('dblclick', onDoubleClick);
    vp.addEventListener('keydown', onListKey);
    doc.addEventListener('mousemove', onMove);
    doc.addEventListener('mouseup', onRelease);
    // On the document: with nothing focused, keys go to the page's body.
    doc.addEventListener('keydown', onLayoutKey);
    $('btnDeleteSelected').addEventListener('click', askDeleteSelected);
    $('btnDeleteAll').addEventListener('click', askDeleteAll);
    $('btnConfirmYes').addEventListener('click', function () { answerConfirm(true); });
    $('btnConfirmNo').addEventListener('click', function () { answerConfirm(false); });
    $('btnDetailClose').addEventListener('click', closeDetail);
    if (global.addEventListener) {
      global.addEventListener('resize', refit);
    }
    changed();
  }

  start();

  Nuvik.list = {
    clear: clear,
    add: add,
    refit: refit,
    count: function () { return rows.length; },
    selectedRows: function () { return selection.selected(); },
    rowHeight: ROW_HEIGHT
  };
})(this);

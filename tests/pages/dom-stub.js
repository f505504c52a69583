'use strict';
// A small DOM, just enough to run the pages' scripts under Node. It is built
// from the real page files so that the scripts meet the real markup. Setting
// markup (innerHTML and friends) throws: the pages must never do that.

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const VOID_TAGS = new Set(['meta', 'link', 'img', 'input', 'br', 'hr']);
const TOKEN = /<!--[\s\S]*?-->|<!DOCTYPE[^>]*>|<\/([a-zA-Z0-9]+)\s*>|<([a-zA-Z0-9]+)((?:\s+[^\s=>/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*\/?>|[^<]+/gi;
const ATTR = /([^\s=>/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;

class Event {
  constructor(type, init = {}) {
    this.type = type;
    Object.assign(this, init);
    this.defaultPrevented = false;
    this.target = null;
  }
  preventDefault() {
    this.defaultPrevented = true;
  }
}

class Node {
  constructor(ownerDocument) {
    this.ownerDocument = ownerDocument;
    this.parentNode = null;
    this.childNodes = [];
    this.listeners = new Map();
  }
  get firstChild() {
    return this.childNodes[0] || null;
  }
  get children() {
    return this.childNodes.filter((n) => n.nodeType === 1);
  }
  appendChild(child) {
    if (child.parentNode) child.parentNode.removeChild(child);
    child.parentNode = this;
    this.childNodes.push(child);
    return child;
  }
  removeChild(child) {
    const i = this.childNodes.indexOf(child);
    if (i < 0) throw new Error('removeChild: not a child');
    this.childNodes.splice(i, 1);
    child.parentNode = null;
    return child;
  }
  get textContent() {
    return this.childNodes.map((n) => n.textContent).join('');
  }
  set textContent(value) {
    for (const n of this.childNodes) n.parentNode = null;
    this.childNodes = [];
    const text = String(value);
    if (text !== '') this.appendChild(new Text(this.ownerDocument, text));
  }
  addEventListener(type, fn) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(fn);
  }
  dispatchEvent(event) {
    event.target = event.target || this;
    for (let node = this; node; node = node.parentNode) {
      for (const fn of node.listeners.get(event.type) || []) fn.call(node, event);
    }
    return !event.defaultPrevented;
  }
  *walk() {
    for (const child of this.childNodes) {
      yield child;
      yield* child.walk();
    }
  }
}

class Text extends Node {
  constructor(doc, data) {
    super(doc);
    this.nodeType = 3;
    this.data = data;
  }
  get textContent() {
    return this.data;
  }
  set textContent(value) {
    this.data = String(value);
  }
}

function markupForbidden(name) {
  return {
    get() {
      throw new Error(`${name} is not available in the test DOM`);
    },
    set() {
      throw new Error(`the page set ${name}: message fields must go in as text`);
    },
  };
}

class Element extends Node {
  constructor(doc, tagName) {
    super(doc);
    this.nodeType = 1;
    this.tagName = tagName.toUpperCase();
    this.attributes = new Map();
    this.value = '';
    this.checked = false;
    this.disabled = false;
    this.style = {};
    const self = this;
    this.classList = {
      add: (c) => self._setClasses(new Set([...self._classes(), c])),
      remove: (c) => self._setClasses(new Set([...self._classes()].filter((x) => x !== c))),
      contains: (c) => self._classes().has(c),
    };
  }
  _classes() {
    return new Set((this.getAttribute('class') || '').split(/\s+/).filter(Boolean));
  }
  _setClasses(set) {
    this.setAttribute('class', [...set].join(' '));
  }
  get id() {
    return this.getAttribute('id') || '';
  }
  get className() {
    return this.getAttribute('class') || '';
  }
  set className(v) {
    this.setAttribute('class', String(v));
  }
  get hidden() {
    return this.hasAttribute('hidden');
  }
  set hidden(v) {
    if (v) this.setAttribute('hidden', '');
    else this.removeAttribute('hidden');
  }
  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }
  setAttribute(name, value) {
    this.attributes.set(String(name).toLowerCase(), String(value));
  }
  removeAttribute(name) {
    this.attributes.delete(name);
  }
  hasAttribute(name) {
    return this.attributes.has(name);
  }
  getElementsByTagName(tag) {
    const upper = tag.toUpperCase();
    return [...this.walk()].filter((n) => n.nodeType === 1 && n.tagName === upper);
  }
  focus() {
    this.ownerDocument.activeElement = this;
  }
  click() {
    this.dispatchEvent(new Event('click'));
  }
}
for (const name of ['innerHTML', 'outerHTML']) {
  Object.defineProperty(Element.prototype, name, markupForbidden(name));
}
Element.prototype.insertAdjacentHTML = () => {
  throw new Error('the page used insertAdjacentHTML');
};

class Document extends Node {
  constructor() {
    super(null);
    this.ownerDocument = this;
    this.nodeType = 9;
    this.activeElement = null;
    this.readyState = 'complete';
  }
  createElement(tag) {
    return new Element(this, tag);
  }
  createTextNode(text) {
    return new Text(this, String(text));
  }
  getElementById(id) {
    for (const n of this.walk()) if (n.nodeType === 1 && n.id === id) return n;
    return null;
  }
  getElementsByTagName(tag) {
    return Element.prototype.getElementsByTagName.call(this, tag);
  }
  write() {
    throw new Error('the page used document.write');
  }
}

function decode(text) {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

function parseHtml(html) {
  const doc = new Document();
  let current = doc;
  for (const m of html.matchAll(TOKEN)) {
    const [token, closing, opening, attrText] = m;
    if (closing) {
      const tag = closing.toUpperCase();
      while (current !== doc && current.tagName !== tag) current = current.parentNode;
      if (current !== doc) current = current.parentNode;
    } else if (opening) {
      const el = doc.createElement(opening);
      for (const a of (attrText || '').matchAll(ATTR)) {
        el.setAttribute(a[1], decode(a[2] ?? a[3] ?? a[4] ?? ''));
      }
      if (el.hasAttribute('value')) el.value = el.getAttribute('value');
      el.checked = el.hasAttribute('checked');
      current.appendChild(el);
      if (!VOID_TAGS.has(opening.toLowerCase()) && !token.endsWith('/>')) current = el;
    } else if (!token.startsWith('<')) {
      current.appendChild(doc.createTextNode(decode(token)));
    }
  }
  return doc;
}

// Timers the test moves forward by hand: advance(ms) runs what falls due, in order.
function fakeTimers() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  const add = (fn, ms, repeat) => {
    const id = nextId++;
    pending.set(id, { fn, at: now + Math.max(0, ms || 0), every: repeat ? Math.max(1, ms || 0) : 0 });
    return id;
  };
  return {
    setTimeout: (fn, ms) => add(fn, ms, false),
    setInterval: (fn, ms) => add(fn, ms, true),
    clearTimeout: (id) => pending.delete(id),
    clearInterval: (id) => pending.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of pending) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every;
        else pending.delete(id);
        t.fn();
      }
      now = end;
    },
    count: () => pending.size,
  };
}

// Loads a page from resources/ and runs its scripts in a fresh context whose
// window.external is `external` (leave it undefined for a plain browser).
// page.advance(ms) moves the page's timers forward.
function loadPage(file, external) {
  const resources = path.join(__dirname, '..', '..', 'resources');
  const html = fs.readFileSync(path.join(resources, file), 'utf8');
  const document = parseHtml(html);
  const timers = fakeTimers();
  const context = {
    document, URL, console, Event,
    setTimeout: timers.setTimeout, setInterval: timers.setInterval,
    clearTimeout: timers.clearTimeout, clearInterval: timers.clearInterval,
  };
  if (external !== undefined) context.external = external;
  context.window = context;
  vm.createContext(context);
  for (const script of document.getElementsByTagName('script')) {
    const src = script.getAttribute('src');
    const code = fs.readFileSync(path.join(resources, src), 'utf8');
    vm.runInContext(code, context, { filename: src });
  }
  return { window: context, document, html, run: (code) => vm.runInContext(code, context), advance: timers.advance, timers };
}

module.exports = { loadPage, parseHtml, Event };

/*
 * Reading and drawing one notification message.
 *
 * Message fields come from a notification server and are shown only as
 * text (textContent), never parsed as markup. An address becomes a link
 * only when it is http: or https:, or has no scheme and starts with a host
 * name ("www.example.com/x", taken as http:); the client opens such links
 * in the user's browser.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik || (global.Nuvik = {});

  var LINK_PROTOCOLS = ['http:', 'https:'];
  /*
   * An address without a scheme, as the client reads one: a host name with
   * a dot (or localhost), an optional port, then the end, a path, a query or
   * a fragment.
   */
  var BARE_HOST = /^(localhost|[a-z0-9\u0080-\uffff-]+(\.[a-z0-9\u0080-\uffff-]+)+\.?)(:\d{1,5})?([\/?#]|$)/i;
  /* The client opens http(s) addresses only when "//" and a host follow. */
  var WEB_START = /^https?:\/\//i;
  var ID_DECIMALS = 2;
  // A type is a short tag; a longer one is cut for the screen.
  var TYPE_MAX = 40;
  // An address that is not a link shows as text, cut at this length.
  var ADDRESS_MAX = 300;

  function own(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  /* Member names are matched like the client does: exact first, then ignoring case. */
  function field(msg, name) {
    if (msg === null || typeof msg !== 'object') {
      return undefined;
    }
    if (own(msg, name)) {
      return msg[name];
    }
    var lower = name.toLowerCase();
    var keys = Object.keys(msg);
    for (var i = 0; i < keys.length; i++) {
      if (keys[i].toLowerCase() === lower) {
        return msg[keys[i]];
      }
    }
    return undefined;
  }

  /* A field as text for the screen: missing and null show as nothing. */
  function displayText(value) {
    if (value === undefined || value === null) {
      return '';
    }
    if (typeof value === 'object') {
      try {
        return JSON.stringify(value);
      } catch (e) {
        return '';
      }
    }
    return String(value);
  }

  /*
   * The identifier as the client keeps it, so that deleting by it removes
   * exactly the messages the client stored under it: integers in decimal,
   * other numbers with two decimals inside double quotes, true/false/null as
   * words, objects and arrays as compact JSON.
   */
  function idText(value) {
    if (value === undefined) {
      return '';
    }
    if (value === null) {
      return 'null';
    }
    if (typeof value === 'number') {
      return Number.isInteger(value) ? String(value) : '"' + value.toFixed(ID_DECIMALS) + '"';
    }
    if (typeof value === 'object') {
      return JSON.stringify(value);
    }
    return String(value);
  }

  /* Contents may carry line breaks as CR LF, LF or the two characters backslash n. */
  function contentsText(value) {
    return displayText(value).replace(/\\n/g, '\n').replace(/\r\n?/g, '\n');
  }

  /* The address as a safe link target, or '' when it must not be a link. */
  function linkHref(value) {
    var text = displayText(value).trim();
    if (text === '') {
      return '';
    }
    if (BARE_HOST.test(text)) {
      text = 'http://' + text;
    }
    if (!WEB_START.test(text)) {
      return '';
    }
    var parsed;
    try {
      parsed = new URL(text);
    } catch (e) {
      return '';
    }
    return LINK_PROTOCOLS.indexOf(parsed.protocol) >= 0 ? parsed.href : '';
  }

  /*
   * At most max characters of text (whole characters, never half a pair),
   * with an ellipsis when something was left out. A very long message then
   * costs a list row or the popup no more than its excerpt.
   */
  function excerpt(text, max) {
    if (text.length <= max) {
      return text;
    }
    var end = max;
    var code = text.charCodeAt(end - 1);
    if (code >= 0xd800 && code <= 0xdbff) {
      end -= 1;
    }
    return text.slice(0, end) + '\u2026';
  }

  /* The address as plain text, '' when there is none to show. */
  function plainAddress(value) {
    var text = displayText(value).trim();
    return text === 'null' ? '' : text;
  }

  /* Line breaks as contentsText makes them, looking at no more than max characters. */
  function contentsExcerpt(value, max) {
    var text = displayText(value);
    // Each written line break takes at most two characters.
    var head = text.length > 2 * max + 2 ? text.slice(0, 2 * max + 2) : text;
    return excerpt(contentsText(head), max);
  }

  /*
   * A message's fields for the screen. With limits ({ title, contents }),
   * title and contents are bounded excerpts; full: true in the result says
   * nothing was left out.
   */
  function read(msg, limits) {
    var title = displayText(field(msg, 'title'));
    var contents;
    if (limits) {
      title = excerpt(title, limits.title);
      contents = contentsExcerpt(field(msg, 'contents'), limits.contents);
    } else {
      contents = contentsText(field(msg, 'contents'));
    }
    return {
      id: idText(field(msg, 'id')),
      type: excerpt(displayText(field(msg, 'type')), TYPE_MAX),
      title: title,
      contents: contents,
      href: linkHref(field(msg, 'url')),
      address: excerpt(plainAddress(field(msg, 'url')), ADDRESS_MAX)
    };
  }

  function textElement(doc, tag, className, text) {
    var el = doc.createElement(tag);
    el.className = className;
    el.textContent = text;
    return el;
  }

  /*
   * The open-address control: a link for http(s) addresses, otherwise the
   * address as text, or null when there is no address.
   */
  function addressElement(doc, view, linkText) {
    if (view.href !== '') {
      var a = doc.createElement('a');
      a.className = 'btn btn-link';
      a.setAttribute('href', view.href);
      a.setAttribute('target', '_blank');
      a.setAttribute('rel', 'noopener noreferrer');
      a.setAttribute('title', view.href);
      a.textContent = linkText;
      return a;
    }
    if (view.address !== '') {
      return textElement(doc, 'span', 'msg-address', view.address);
    }
    return null;
  }

  Nuvik.message = {
    field: field,
    displayText: displayText,
    idText: idText,
    contentsText: contentsText,
    linkHref: linkHref,
    read: read,
    excerpt: excerpt,
    textElement: textElement,
    addressElement: addressElement
  };
})(this);

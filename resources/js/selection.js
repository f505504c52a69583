/*
 * Row selection of the message list, made with the mouse and the keys:
 * a plain click selects one row, Ctrl+click toggles a row, Shift+click
 * selects the range from the anchor, and a drag selects the rows between
 * the anchor and the pointer, giving back the rows it passed and left.
 *
 * Rows are positions in the list (0 is the newest message). No DOM here:
 * the list view feeds presses, moves and releases with the row under the
 * pointer and asks which rows are selected.
 */
(function (global) {
  'use strict';

  var Nuvik = global.Nuvik || (global.Nuvik = {});

  function Selection() {
    this.rows = new Set();
    this.anchor = -1;
    this.dragRow = -1;
    this.selecting = false;
  }

  Selection.prototype.isSelected = function (row) {
    return this.rows.has(row);
  };

  Selection.prototype.count = function () {
    return this.rows.size;
  };

  /* The selected rows, top to bottom. */
  Selection.prototype.selected = function () {
    return Array.from(this.rows).sort(function (a, b) {
      return a - b;
    });
  };

  Selection.prototype.setRange = function (a, b, selected) {
    var from = Math.min(a, b);
    var to = Math.max(a, b);
    for (var row = from; row <= to; row++) {
      if (selected) {
        this.rows.add(row);
      } else {
        this.rows.delete(row);
      }
    }
  };

  Selection.prototype.clear = function () {
    this.rows.clear();
    this.anchor = -1;
    this.selecting = false;
  };

  /* Only row selected; it becomes the anchor. */
  Selection.prototype.selectOnly = function (row) {
    this.rows.clear();
    this.rows.add(row);
    this.anchor = row;
  };

  Selection.prototype.selectAll = function (count) {
    this.rows.clear();
    if (count > 0) {
      this.setRange(0, count - 1, true);
    }
  };

  /* A press of the main button on row; keys: { ctrl, shift }. */
  Selection.prototype.press = function (row, keys) {
    if (row < 0) {
      return;
    }
    if (keys.ctrl) {
      if (this.rows.has(row)) {
        this.rows.delete(row);
      } else {
        this.rows.add(row);
      }
      this.anchor = row;
    } else if (keys.shift && this.anchor >= 0) {
      this.rows.clear();
      this.setRange(this.anchor, row, true);
    } else {
      this.selectOnly(row);
    }
    this.selecting = true;
    this.dragRow = row;
  };

  /* The pointer reached row while the button is held; -1 (over no row) is ignored. */
  Selection.prototype.move = function (row) {
    if (!this.selecting || row < 0 || row === this.dragRow) {
      return;
    }
    var a = this.anchor;
    var d = this.dragRow;
    if (a <= row && row < d) {
      this.setRange(row + 1, d, false);
    } else if (d < row && row <= a) {
      this.setRange(d, row - 1, false);
    } else if (row < a && a < d) {
      this.setRange(a + 1, d, false);
      this.setRange(row, a, true);
    } else if (d < a && a < row) {
      this.setRange(d, a - 1, false);
      this.setRange(a, row, true);
    } else {
      this.setRange(row, a, true);
    }
    this.dragRow = row;
  };

  Selection.prototype.release = function () {
    this.selecting = false;
  };

  Nuvik.Selection = Selection;
})(this);

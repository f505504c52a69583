/*
 * Holds the message table's rows as numbered, shared references to stored items, with row 0 drawn
 * from the header constants. Every out-of-range or empty cell is answered by one shared empty
 * string, so Cell can return references without copying texts. Scroll position, hit tests and
 * repaint requests go to the attached on-screen table when there is one. Otherwise the model
 * answers from the fixed column widths and default row height as if the table never scrolls, and
 * repaints are dropped.
 */
#include "uMessageGrid.h"

namespace nuvik {

namespace {

const std::string kEmptyCell;

const std::string& HeaderText(int col) {
    // Built once as strings so HeaderText can hand out references like the other cells; col must
    // be in range, which Cell checks before calling.
    static const TGridRow header = [] {
        TGridRow texts;
        for (int c = 0; c < kGridColumnCount; ++c) {
            texts[static_cast<std::size_t>(c)] = kGridHeaderTexts[static_cast<std::size_t>(c)];
        }
        return texts;
    }();
    return header[static_cast<std::size_t>(col)];
}

const std::string& ItemText(const TMessageItem& item, int col) {
    switch (col) {
        case colType:
            return item.MsgType;
        case colTitle:
            return item.Title;
        case colUrl:
            return item.Url;
        case colSessionId:
            return item.SessionId;
        case colContents:
            return item.Contents;
        case colMsgId:
            return item.MsgId;
        default:
            // colNo never reaches here, because Cell answers it from the row's stored number.
            return kEmptyCell;  // colLink holds no text
    }
}

// The visible column at x, counting from the table's left edge; -1 past the last one.
int ColumnAt(int x) {
    int left = 0;
    for (int col = 0; col < kGridColumnCount; ++col) {
        const int width = kGridColumnWidths[static_cast<std::size_t>(col)];
        // Hidden columns of width 0 never match. With widths 54, 72, 221 and 65, x 350 falls in
        // column 3 (347 to 411), while x 412 or any negative x gives -1.
        if (width > 0 && x >= left && x < left + width) {
            return col;
        }
        left += width;
    }
    return -1;
}

}  // namespace

// Header plus one empty data row, the least SetRowCount allows.
TMessageGrid::TMessageGrid() : m_rows(kGridFixedRows + 1), m_selection(*this) {}

void TMessageGrid::SetRowCount(int rows) {
    const int least = kGridFixedRows + 1;
    // SetRowCount(0) leaves two rows, the header and one empty data row; shrinking drops rows from
    // the end.
    m_rows.resize(static_cast<std::size_t>(rows < least ? least : rows));
}

const std::string& TMessageGrid::Cell(int col, int row) const {
    if (col < 0 || col >= kGridColumnCount || row < 0 || row >= RowCount()) {
        return kEmptyCell;
    }
    if (row < kGridFixedRows) {
        return HeaderText(col);
    }
    const TRow& line = m_rows[static_cast<std::size_t>(row)];
    // The number lives in the row, not in the shared item.
    if (col == colNo) {
        return line.Number;
    }
    // A cleared row has no item, so every cell in it is empty.
    return line.Item ? ItemText(*line.Item, col) : kEmptyCell;
}

void TMessageGrid::SetRow(int row, std::string number, std::shared_ptr<const TMessageItem> item) {
    // The header row cannot be overwritten.
    if (row < kGridFixedRows || row >= RowCount()) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)] = {std::move(number), std::move(item)};
}

void TMessageGrid::ClearRow(int row) {
    SetRow(row, {}, nullptr);
}

TGridRow TMessageGrid::RowTexts(int row) const {
    TGridRow texts;
    for (int col = 0; col < kGridColumnCount; ++col) {
        texts[static_cast<std::size_t>(col)] = Cell(col, row);
    }
    return texts;
}

int TMessageGrid::TopRow() const {
    // Without a widget nothing scrolls: the first data row is on top, and every data row counts as
    // visible.
    return m_widget ? m_widget->TopRow() : kGridFixedRows;
}

int TMessageGrid::VisibleRowCount() const {
    return m_widget ? m_widget->VisibleRowCount() : RowCount() - kGridFixedRows;
}

void TMessageGrid::MouseToCell(int x, int y, int& col, int& row) const {
    if (m_widget) {
        m_widget->MouseToCell(x, y, col, row);
        return;
    }
    col = ColumnAt(x);
    row = -1;
    if (col < 0 || y < 0) {
        col = -1;
        return;
    }
    const int line = y / kGridDefaultRowHeight;
    const int candidate = line < kGridFixedRows ? line : TopRow() + line - kGridFixedRows;
    if (candidate < RowCount()) {
        row = candidate;
    } else {
        // Below the last row both results are -1, as for a miss to the side.
        col = -1;
    }
}

void TMessageGrid::InvalidateCell(int col, int row) {
    if (m_widget) {
        m_widget->InvalidateCell(col, row);
    }
}

void TMessageGrid::InvalidateAll() {
    if (m_widget) {
        m_widget->InvalidateAll();
    }
}

}  // namespace nuvik

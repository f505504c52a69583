#include "uMessageGrid.h"

namespace nuvik {

namespace {

const std::string kEmptyCell;

TGridRow HeaderRow() {
    TGridRow header;
    for (int col = 0; col < kGridColumnCount; ++col) {
        header[static_cast<std::size_t>(col)] = kGridHeaderTexts[static_cast<std::size_t>(col)];
    }
    return header;
}

// The visible column at x, counting from the table's left edge; -1 past the last one.
int ColumnAt(int x) {
    int left = 0;
    for (int col = 0; col < kGridColumnCount; ++col) {
        const int width = kGridColumnWidths[static_cast<std::size_t>(col)];
        if (width > 0 && x >= left && x < left + width) {
            return col;
        }
        left += width;
    }
    return -1;
}

}  // namespace

TMessageGrid::TMessageGrid() : m_rows{HeaderRow(), TGridRow{}}, m_selection(*this) {}

void TMessageGrid::SetRowCount(int rows) {
    const int least = kGridFixedRows + 1;
    m_rows.resize(static_cast<std::size_t>(rows < least ? least : rows));
}

const std::string& TMessageGrid::Cell(int col, int row) const {
    if (col < 0 || col >= kGridColumnCount || row < 0 || row >= RowCount()) {
        return kEmptyCell;
    }
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TMessageGrid::SetCell(int col, int row, std::string text) {
    if (col < 0 || col >= kGridColumnCount || row < 0 || row >= RowCount()) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
}

int TMessageGrid::TopRow() const {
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

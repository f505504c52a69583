#include "uMultiSelectGrid.h"

#include <algorithm>

namespace nuvik {

namespace {

constexpr int NoCell = -1;

}  // namespace

TMultiGrid::TMultiGrid(GridView& view)
    : m_view(view),
      m_selectedRows{view.FixedRows()},
      m_anchorRow(view.FixedRows()),
      m_dragRow(view.FixedRows()),
      m_lastTopRow(view.TopRow()),
      m_row(view.FixedRows()),
      m_col(view.FixedCols()) {}

void TMultiGrid::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (button != MouseButton::Left) {
        return;
    }
    int c = NoCell;
    int r = NoCell;
    m_view.MouseToCell(x, y, c, r);
    // Header rows and points over no cell (-1) start no selection.
    if (r < m_view.FixedRows()) {
        return;
    }
    m_selecting = true;
    m_dragRow = r;
    if (shift.Ctrl) {
        ToggleRow(r);
        m_anchorRow = r;
    } else if (shift.Shift) {
        m_selectedRows.clear();
        SetRangeSelected(m_anchorRow, r, true);
    } else {
        m_selectedRows.assign(1, r);
        m_anchorRow = r;
        m_view.InvalidateAll();
    }
    m_row = r;
    m_col = c;
}

void TMultiGrid::MouseMove(ShiftState /*shift*/, int x, int y) {
    if (!m_selecting) {
        return;
    }
    int c = NoCell;
    int r = NoCell;
    m_view.MouseToCell(x, y, c, r);
    // Over no cell there is no row to extend to; the drag goes on at the next real cell.
    if (r == NoCell) {
        return;
    }
    if (r != m_dragRow) {
        DragTo(r);
        m_dragRow = r;
    }
    m_row = r;
    m_col = c;
}

// Keeps anchor..r selected and deselects the rows the drag passed and has left again.
void TMultiGrid::DragTo(int r) {
    const int a = m_anchorRow;
    const int d = m_dragRow;
    if (a <= r && r < d) {
        SetRangeSelected(r + 1, d, false);
    } else if (d < r && r <= a) {
        SetRangeSelected(d, r - 1, false);
    } else if (r < a && a < d) {
        SetRangeSelected(a + 1, d, false);
        SetRangeSelected(r, a, true);
    } else if (d < a && a < r) {
        SetRangeSelected(d, a - 1, false);
        SetRangeSelected(a, r, true);
    } else {
        SetRangeSelected(r, a, true);
    }
}

void TMultiGrid::MouseUp(MouseButton /*button*/, ShiftState /*shift*/, int /*x*/, int /*y*/) {
    m_selecting = false;
}

void TMultiGrid::TopLeftChanged() {
    const int top = m_view.TopRow();
    // Scrolling down during a drag brings the new last visible row into the selection.
    if (m_selecting && top > m_lastTopRow) {
        m_dragRow = top + m_view.VisibleRowCount() - 1;
        SetRowSelected(m_dragRow, true);
    }
    m_lastTopRow = top;
}

bool TMultiGrid::IsRowSelected(int row) const {
    return std::find(m_selectedRows.begin(), m_selectedRows.end(), row) != m_selectedRows.end();
}

void TMultiGrid::SelectCurrentRowOnly() {
    m_selectedRows.assign(1, m_row);
    m_view.InvalidateAll();
}

void TMultiGrid::ToggleRow(int row) {
    const auto it = std::find(m_selectedRows.begin(), m_selectedRows.end(), row);
    if (it != m_selectedRows.end()) {
        m_selectedRows.erase(it);
    } else {
        m_selectedRows.push_back(row);
    }
    InvalidateRow(row);
}

void TMultiGrid::SetRowSelected(int row, bool selected) {
    const auto it = std::find(m_selectedRows.begin(), m_selectedRows.end(), row);
    const bool present = it != m_selectedRows.end();
    if (selected && !present) {
        m_selectedRows.push_back(row);
    } else if (!selected && present) {
        m_selectedRows.erase(it);
    } else {
        return;
    }
    InvalidateRow(row);
}

void TMultiGrid::SetRangeSelected(int a, int b, bool selected) {
    const int last = std::max(a, b);
    // Stops on reaching last, so that a range ending at the largest int cannot overflow.
    for (int row = std::min(a, b);; ++row) {
        SetRowSelected(row, selected);
        if (row == last) {
            break;
        }
    }
}

void TMultiGrid::InvalidateRow(int row) {
    for (int col = m_view.FixedCols(); col < m_view.ColCount(); ++col) {
        m_view.InvalidateCell(col, row);
    }
}

}  // namespace nuvik

// The row selection of the message table: plain click, Shift-click, Ctrl-click and drag, also
// while the table scrolls. No widget here: the widget layer feeds mouse events and the results of
// its hit test, and listens for repaint requests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace nuvik {

enum class MouseButton { Left, Right, Middle };

struct ShiftState {
    bool Shift = false;
    bool Ctrl = false;
};

// What the widget layer must answer and do for the selection logic.
class GridView {
public:
    virtual ~GridView() = default;
    virtual int FixedRows() const = 0;
    virtual int FixedCols() const = 0;
    virtual int ColCount() const = 0;
    virtual int TopRow() const = 0;
    virtual int VisibleRowCount() const = 0;
    // The cell under a pointer position; -1 for a coordinate over no cell.
    virtual void MouseToCell(int x, int y, int& col, int& row) const = 0;
    virtual void InvalidateCell(int col, int row) = 0;
    virtual void InvalidateAll() = 0;
};

class TMultiGrid {
public:
    explicit TMultiGrid(GridView& view);

    void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    void MouseMove(ShiftState shift, int x, int y);
    void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // The widget calls this whenever its top visible row changed.
    void TopLeftChanged();

    bool IsRowSelected(int row) const;
    void SelectCurrentRowOnly();
    void ToggleRow(int row);
    void SetRowSelected(int row, bool selected);
    void SetRangeSelected(int a, int b, bool selected);
    void InvalidateRow(int row);

    int Row() const { return m_row; }
    void SetRow(int row) { m_row = row; }
    int Col() const { return m_col; }
    void SetCol(int col) { m_col = col; }

    const std::vector<std::int32_t>& SelectedRows() const { return m_selectedRows; }
    bool Selecting() const { return m_selecting; }

private:
    void DragTo(int r);

    GridView& m_view;
    std::vector<std::int32_t> m_selectedRows;  // insertion order, no duplicates
    std::int32_t m_anchorRow = 0;
    std::int32_t m_dragRow = 0;
    std::int32_t m_lastTopRow = 0;
    bool m_selecting = false;
    std::int32_t m_row = 0;
    std::int32_t m_col = 0;
};

}  // namespace nuvik

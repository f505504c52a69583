/*
 * Tests TMultiGrid, which turns mouse presses, moves, releases and scroll notices into a set of
 * selected data rows and repaints through the GridView it is given. FakeGridView lays out 20 by 50
 * pixel cells with one header row and column, ten visible rows and 40 rows in all, and records
 * every repaint. The fixture turns row numbers into pixel points for the current scroll, so every
 * test drives the grid through pixels alone. Plain clicks, shift ranges from an anchor, ctrl
 * toggles, drags, scrolling during a drag and the row setters are checked both for the selection
 * and for which cells were repainted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "uMultiSelectGrid.h"

namespace nuvik {
namespace {

// A grid of fixed-size cells: the header rows stay on top, the data rows below them scroll.
class FakeGridView : public GridView {
public:
    // Row 0 is the header, so the data rows run from 1 to 39.
    static constexpr int RowHeight = 20;
    static constexpr int ColWidth = 50;
    static constexpr int RowCount = 40;

    int FixedRows() const override { return 1; }
    int FixedCols() const override { return 1; }
    int ColCount() const override { return 4; }
    int TopRow() const override { return m_topRow; }
    int VisibleRowCount() const override { return 10; }

    void MouseToCell(int x, int y, int& col, int& row) const override {
        col = row = -1;
        if (x < 0 || y < 0 || x >= ColCount() * ColWidth) {
            return;
        }
        const int line = y / RowHeight;
        const int r = line < FixedRows() ? line : m_topRow + line - FixedRows();
        if (r >= RowCount) {
            return;
        }
        col = x / ColWidth;
        row = r;
    }
    void InvalidateCell(int col, int row) override { m_invalidatedCells.emplace_back(col, row); }
    void InvalidateAll() override { ++m_invalidateAllCount; }

    // A point over (col, row) as the view is scrolled now.
    static int X(int col) { return col * ColWidth + ColWidth / 2; }
    int Y(int row) const {
        const int line = row < FixedRows() ? row : row - m_topRow + FixedRows();
        return line * RowHeight + RowHeight / 2;
    }

    // The rows whose data cells were repainted, each once.
    std::set<int> InvalidatedRows() const {
        std::set<int> rows;
        for (const auto& [col, row] : m_invalidatedCells) {
            rows.insert(row);
        }
        return rows;
    }
    void ForgetRepaints() {
        m_invalidatedCells.clear();
        m_invalidateAllCount = 0;
    }

    int m_topRow = 1;
    std::vector<std::pair<int, int>> m_invalidatedCells;
    int m_invalidateAllCount = 0;
};

constexpr ShiftState Plain{};
constexpr ShiftState WithShift{true, false};
constexpr ShiftState WithCtrl{false, true};

class MultiGridTest : public ::testing::Test {
protected:
    // Presses over the centre of a cell, by default in the first data column, at the row's current
    // place on screen.
    void Press(int row, ShiftState shift = Plain, MouseButton button = MouseButton::Left,
               int col = 1) {
        m_grid.MouseDown(button, shift, FakeGridView::X(col), m_view.Y(row));
    }
    void MoveTo(int row, int col = 1) {
        m_grid.MouseMove(Plain, FakeGridView::X(col), m_view.Y(row));
    }
    void Release(int row) {
        m_grid.MouseUp(MouseButton::Left, Plain, FakeGridView::X(1), m_view.Y(row));
    }
    void Click(int row, ShiftState shift = Plain) {
        Press(row, shift);
        Release(row);
    }
    // A set ignores order; SelectedRows itself keeps the order in which the rows were selected.
    std::set<int> Selected() const {
        return {m_grid.SelectedRows().begin(), m_grid.SelectedRows().end()};
    }

    FakeGridView m_view;
    // Declared after m_view, so the view it is given is already constructed.
    TMultiGrid m_grid{m_view};
};

TEST_F(MultiGridTest, FreshGridSelectsFirstDataRow) {
    EXPECT_EQ(Selected(), std::set<int>{1});
    EXPECT_TRUE(m_grid.IsRowSelected(1));
    EXPECT_FALSE(m_grid.IsRowSelected(0));
    EXPECT_FALSE(m_grid.Selecting());
}

// A plain press replaces the selection, moves Row and Col to the cell, starts a drag and repaints
// the whole grid once; the release ends the drag.
TEST_F(MultiGridTest, PlainClickSelectsOneRowAndRepaintsEverything) {
    Press(3, Plain, MouseButton::Left, 2);
    EXPECT_EQ(Selected(), std::set<int>{3});
    EXPECT_EQ(m_grid.Row(), 3);
    EXPECT_EQ(m_grid.Col(), 2);
    EXPECT_TRUE(m_grid.Selecting());
    EXPECT_EQ(m_view.m_invalidateAllCount, 1);
    Release(3);
    EXPECT_FALSE(m_grid.Selecting());
}

// A shift click selects from the anchor left by the last plain click and repaints only the rows it
// changed, one cell at a time.
TEST_F(MultiGridTest, ShiftClickSelectsRangeFromAnchor) {
    Click(3);
    m_view.ForgetRepaints();
    Click(6, WithShift);
    EXPECT_EQ(Selected(), (std::set<int>{3, 4, 5, 6}));
    EXPECT_EQ(m_view.m_invalidateAllCount, 0);
    EXPECT_EQ(m_view.InvalidatedRows(), (std::set<int>{3, 4, 5, 6}));

    // The anchor stays at 3.
    Click(2, WithShift);
    // Rows 4 to 6 leave the selection, because a shift range replaces the selection rather than
    // adding to it.
    EXPECT_EQ(Selected(), (std::set<int>{2, 3}));
    EXPECT_EQ(m_grid.Row(), 2);
}

// A ctrl click flips a single row and repaints data columns 1 to 3 of that row, never header
// column 0.
TEST_F(MultiGridTest, CtrlClickTogglesOneRowAndMovesAnchor) {
    Click(3);
    Click(6, WithShift);
    m_view.ForgetRepaints();

    Click(5, WithCtrl);
    EXPECT_EQ(Selected(), (std::set<int>{3, 4, 6}));
    Click(9, WithCtrl);
    EXPECT_EQ(Selected(), (std::set<int>{3, 4, 6, 9}));
    EXPECT_EQ(m_view.m_invalidateAllCount, 0);
    EXPECT_EQ(m_view.InvalidatedRows(), (std::set<int>{5, 9}));
    // Each repainted row covers exactly the data columns.
    EXPECT_EQ(m_view.m_invalidatedCells,
              (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {1, 9}, {2, 9}, {3, 9}}));

    // 9 is the anchor now.
    Click(11, WithShift);
    // The shift range from the new anchor 9 also drops rows 3, 4 and 6.
    EXPECT_EQ(Selected(), (std::set<int>{9, 10, 11}));
}

TEST_F(MultiGridTest, CtrlWinsOverShift) {
    Click(3);
    Click(7, ShiftState{true, true});
    EXPECT_EQ(Selected(), (std::set<int>{3, 7}));
}

// While the button is held the selection is the span from the pressed row to the pointer: moving
// from 9 back to 7 drops 8 and 9, and going above 5 turns the span upwards.
TEST_F(MultiGridTest, DragSelectsAnchorToPointerAndDropsRowsLeftBehind) {
    Press(5);
    MoveTo(9);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6, 7, 8, 9}));
    MoveTo(7);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6, 7}));
    MoveTo(3);
    EXPECT_EQ(Selected(), (std::set<int>{3, 4, 5}));
    MoveTo(4);
    EXPECT_EQ(Selected(), (std::set<int>{4, 5}));
    MoveTo(8);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6, 7, 8}));
    EXPECT_EQ(m_grid.Row(), 8);
    Release(8);

    // Moves without a held button select nothing.
    MoveTo(2);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6, 7, 8}));
}

// A drag begun with ctrl adds its span to what was already selected; leaving 7 drops only 7, and
// rows 2 and 10 stay.
TEST_F(MultiGridTest, DragKeepsRowsSelectedBeforeOutsideItsSpan) {
    Click(2);
    Click(10, WithCtrl);
    Press(5, WithCtrl);
    MoveTo(7);
    MoveTo(6);
    EXPECT_EQ(Selected(), (std::set<int>{2, 5, 6, 10}));
}

// A move over no cell changes neither the selection nor Row and repaints nothing, and the drag
// stays alive.
TEST_F(MultiGridTest, MoveOverNoCellIsIgnored) {
    Press(5);
    MoveTo(7);
    m_view.ForgetRepaints();
    m_grid.MouseMove(Plain, -10, -10);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6, 7}));
    EXPECT_EQ(m_grid.Row(), 7);
    EXPECT_TRUE(m_view.m_invalidatedCells.empty());

    // The drag goes on from where it was.
    MoveTo(6);
    EXPECT_EQ(Selected(), (std::set<int>{5, 6}));
}

// Each case runs on the state left by Click(4): a header press, a right or middle press, or x 500
// beyond the 200-pixel grid must change nothing and start no drag.
TEST_F(MultiGridTest, HeaderOrOtherButtonsOrNoCellChangeNothing) {
    Click(4);
    m_view.ForgetRepaints();
    struct Case {
        const char* name;
        MouseButton button;
        int x, y;
    };
    const Case cases[] = {
        {"header row", MouseButton::Left, FakeGridView::X(1), m_view.Y(0)},
        {"right button", MouseButton::Right, FakeGridView::X(2), m_view.Y(6)},
        {"middle button", MouseButton::Middle, FakeGridView::X(2), m_view.Y(6)},
        {"no cell", MouseButton::Left, 10 * FakeGridView::ColWidth, m_view.Y(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_grid.MouseDown(c.button, Plain, c.x, c.y);
        EXPECT_EQ(Selected(), std::set<int>{4});
        EXPECT_EQ(m_grid.Row(), 4);
        EXPECT_EQ(m_grid.Col(), 1);
        EXPECT_FALSE(m_grid.Selecting());
        EXPECT_EQ(m_view.m_invalidateAllCount, 0);
        EXPECT_TRUE(m_view.m_invalidatedCells.empty());
    }
}

// During a drag, each scroll down selects the new last visible row, which is the top row plus 10
// minus 1: row 11 at top 2 and row 12 at top 3.
TEST_F(MultiGridTest, ScrollingDownDuringDragAddsLastVisibleRow) {
    Press(8);
    MoveTo(10);
    for (const int top : {2, 3}) {
        m_view.m_topRow = top;
        m_grid.TopLeftChanged();
    }
    // Visible rows 2..11 then 3..12.
    EXPECT_EQ(Selected(), (std::set<int>{8, 9, 10, 11, 12}));

    // Scrolling up selects nothing by itself.
    m_view.m_topRow = 1;
    m_grid.TopLeftChanged();
    EXPECT_EQ(Selected(), (std::set<int>{8, 9, 10, 11, 12}));

    // The drag continues from the row the scroll reached.
    MoveTo(11);
    // At top 1, y for row 11 still maps to row 11 because MouseToCell ignores visibility, so the
    // span shrinks to 8 through 11.
    EXPECT_EQ(Selected(), (std::set<int>{8, 9, 10, 11}));
}

// Without a drag a scroll selects nothing, but the grid still stores the new top row.
TEST_F(MultiGridTest, ScrollingWithoutDragSelectsNothing) {
    m_view.m_topRow = 5;
    m_grid.TopLeftChanged();
    EXPECT_EQ(Selected(), std::set<int>{1});

    // The last top row is remembered even then, so a later drag compares against 5.
    Press(6);
    // Top 5 again is no scroll; had the grid kept 1, it would see a scroll down and add row 14.
    m_view.m_topRow = 5;
    m_grid.TopLeftChanged();
    EXPECT_EQ(Selected(), std::set<int>{6});
}

// SetRow moves the stored row without selecting it; SelectCurrentRowOnly then collapses the
// selection to that row with one full repaint.
TEST_F(MultiGridTest, SelectCurrentRowOnlyUsesStoredRow) {
    Click(3);
    Click(8, WithShift);
    m_view.ForgetRepaints();
    m_grid.SetRow(4);
    m_grid.SelectCurrentRowOnly();
    EXPECT_EQ(Selected(), std::set<int>{4});
    EXPECT_EQ(m_view.m_invalidateAllCount, 1);
}

// The setters repaint only rows whose state changes: row 1 is already selected and row 7 is
// already clear.
TEST_F(MultiGridTest, RowOperationsRepaintOnlyOnChange) {
    m_view.ForgetRepaints();
    m_grid.SetRowSelected(1, true);
    m_grid.SetRowSelected(7, false);
    EXPECT_TRUE(m_view.m_invalidatedCells.empty());

    // Reversed bounds still cover rows 4 to 6, which SelectedRows lists in ascending order after
    // row 1.
    m_grid.SetRangeSelected(6, 4, true);
    EXPECT_EQ(Selected(), (std::set<int>{1, 4, 5, 6}));
    EXPECT_EQ(m_view.InvalidatedRows(), (std::set<int>{4, 5, 6}));
    EXPECT_EQ(m_grid.SelectedRows(), (std::vector<std::int32_t>{1, 4, 5, 6}));

    m_view.ForgetRepaints();
    m_grid.ToggleRow(5);
    m_grid.ToggleRow(2);
    // Removing 5 keeps the other rows in order, and the newly selected 2 goes to the end.
    EXPECT_EQ(m_grid.SelectedRows(), (std::vector<std::int32_t>{1, 4, 6, 2}));
    EXPECT_EQ(m_view.InvalidatedRows(), (std::set<int>{2, 5}));
}

}  // namespace
}  // namespace nuvik

// The message table of the list page as a model: its cells, header, column widths, row
// selection, hint and pointer shape. The on-screen table draws from this model and feeds it mouse
// events; without one attached the model answers scroll position and hit tests from its own
// geometry (no scrolling), which is all the controller needs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uMessageList.h"
#include "uMultiSelectGrid.h"

namespace nuvik {

inline constexpr int kGridColumnCount = 8;
inline constexpr int kGridFixedRows = 1;
inline constexpr int kGridDefaultRowHeight = 20;
// Header background, 0x00BBGGRR: red D8, green DF, blue E7.
inline constexpr std::uint32_t kGridHeaderColour = 15196120;

// What each column holds; the last four are never shown.
enum TGridColumn : int {
    colNo = 0,
    colType = 1,
    colTitle = 2,
    colLink = 3,
    colUrl = 4,
    colSessionId = 5,
    colContents = 6,
    colMsgId = 7,
};

inline constexpr std::array<const char*, kGridColumnCount> kGridHeaderTexts = {
    "No", "종류", "메시지 제목", "화면이동", "", "", "", ""};
// A width of 0 hides the column.
inline constexpr std::array<int, kGridColumnCount> kGridColumnWidths = {54, 72, 221, 65,
                                                                        0,  0,  0,   0};

enum class TCursor { crDefault, crHandPoint };

using TGridRow = std::array<std::string, kGridColumnCount>;

class TMessageGrid : public GridView {
public:
    TMessageGrid();
    TMessageGrid(const TMessageGrid&) = delete;
    TMessageGrid& operator=(const TMessageGrid&) = delete;

    // Header row included; never below kGridFixedRows + 1. New rows are empty.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    void SetRowCount(int rows);
    // The empty text outside the table.
    const std::string& Cell(int col, int row) const;
    // Fills a data row with a stored message, numbered number; the row shares the store's item
    // instead of copying its texts. Rows outside the table are ignored.
    void SetRow(int row, std::string number, std::shared_ptr<const TMessageItem> item);
    void ClearRow(int row);
    // A row's eight texts.
    TGridRow RowTexts(int row) const;

    // Row selection and the Row and Col of the last click.
    TMultiGrid& Selection() { return m_selection; }
    const TMultiGrid& Selection() const { return m_selection; }

    // The on-screen table, for its scroll position, hit test and repaints; nullptr detaches.
    void AttachWidget(GridView* widget) { m_widget = widget; }

    std::string Hint;
    bool ShowHint = false;
    TCursor Cursor = TCursor::crDefault;

    // GridView
    int FixedRows() const override { return kGridFixedRows; }
    int FixedCols() const override { return 0; }
    int ColCount() const override { return kGridColumnCount; }
    int TopRow() const override;
    int VisibleRowCount() const override;
    void MouseToCell(int x, int y, int& col, int& row) const override;
    void InvalidateCell(int col, int row) override;
    void InvalidateAll() override;

private:
    struct TRow {
        std::string Number;
        std::shared_ptr<const TMessageItem> Item;  // none in the empty row
    };
    std::vector<TRow> m_rows;  // row 0 is the header, drawn from kGridHeaderTexts
    GridView* m_widget = nullptr;
    TMultiGrid m_selection;  // after m_rows and m_widget: it asks the view on construction
};

}  // namespace nuvik

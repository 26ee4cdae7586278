#pragma once

// The Analysis window's tables as text: copied with Ctrl+C or the context menu (tab-separated,
// as spreadsheets paste it) and exported as csv; and the small numbers in them, shown with the
// digits they support.

#include <QString>
#include <string>

class QTableWidget;

namespace Tavric {

// Every cell of `table` with its row and column headers, one line per row, fields joined by
// `separator`; the selected cells alone when `selectedOnly` and there is a selection.
[[nodiscard]] QString TableText(const QTableWidget& table, QChar separator, bool selectedOnly = false);

// Adds Ctrl+C and a context menu with "Copy" and "Copy all" to `table`.
void MakeCopyable(QTableWidget& table);

// A spread in Hz in the unit that shows it with three significant digits: "1.50 Hz", "2.34 mHz",
// "512 nHz", "3.10e-13 Hz"; "0 Hz" for none.
[[nodiscard]] std::string SpreadText(double hz, char decimalSeparator);

}  // namespace Tavric

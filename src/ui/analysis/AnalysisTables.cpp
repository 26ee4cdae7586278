/*
 * Turns a QTableWidget into delimited text, gives a table copy actions, and formats frequency
 * spreads in a readable unit. TableText walks the visible headers and every cell, or only the
 * selected cells, and quotes each field through Field. MakeCopyable adds two actions that put that
 * text, tab-separated, on the clipboard. SpreadText scales a value through Hz, mHz, µHz and nHz,
 * and falls back to scientific notation below 1 nHz, with the point replaced by the caller's
 * decimal separator.
 */
#include "ui/analysis/AnalysisTables.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <cmath>
#include <cstdio>

#include "highres/ReadingText.h"

namespace Tavric {

namespace {

// A missing header or cell item gives an empty field instead of a null dereference.
QString HeaderText(const QTableWidgetItem* item) {
  return item != nullptr ? item->text() : QString();
}

// Quotes a field that holds the separator, a quote or a line end.
QString Field(QString text, QChar separator) {
  if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
    return text;
  // Quotes are doubled before the field is wrapped, so with ',' as separator the text a"b becomes
  // "a""b".
  text.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString TableText(const QTableWidget& table, QChar separator, bool selectedOnly) {
  // When selectedOnly is set but nothing is selected, the whole table is used, so Copy with no
  // selection copies everything.
  const bool selection = selectedOnly && !table.selectedItems().isEmpty();
  const auto wanted = [&](int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return !selection || (item != nullptr && item->isSelected());
  };
  QString text;
  const bool rowHeaders = table.verticalHeader()->isVisible();
  const bool columnHeaders = table.horizontalHeader()->isVisible();
  if (columnHeaders) {
    QStringList fields;
    // An empty first field over the row-header column keeps the header line aligned with the data
    // rows.
    if (rowHeaders) fields.append(QString());
    // The header line lists every column, even when only some selected cells follow.
    for (int column = 0; column < table.columnCount(); ++column)
      fields.append(Field(HeaderText(table.horizontalHeaderItem(column)), separator));
    text += fields.join(separator) + QLatin1Char('\n');
  }
  for (int row = 0; row < table.rowCount(); ++row) {
    QStringList fields;
    bool any = false;
    for (int column = 0; column < table.columnCount(); ++column) {
      if (!wanted(row, column)) continue;
      any = true;
      fields.append(Field(HeaderText(table.item(row, column)), separator));
    }
    // A row with no wanted cell gives no line at all, not an empty one.
    if (!any) continue;
    if (rowHeaders) fields.prepend(Field(HeaderText(table.verticalHeaderItem(row)), separator));
    text += fields.join(separator) + QLatin1Char('\n');
  }
  return text;
}

void MakeCopyable(QTableWidget& table) {
  table.setFocusPolicy(Qt::ClickFocus);
  // Both actions are children of the table and are deleted with it; the lambdas use the table as
  // their context object, so they never outlive it.
  auto* copy = new QAction(QStringLiteral("Copy"), &table);
  copy->setShortcut(QKeySequence::Copy);
  // Ctrl+C fires only while focus is in this table, so several copyable tables do not compete for
  // the same shortcut.
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(copy, &QAction::triggered, &table, [&table] {
    QGuiApplication::clipboard()->setText(TableText(table, QLatin1Char('\t'), true));
  });
  auto* copyAll = new QAction(QStringLiteral("Copy all"), &table);
  QObject::connect(copyAll, &QAction::triggered, &table,
                   [&table] { QGuiApplication::clipboard()->setText(TableText(table, QLatin1Char('\t'))); });
  table.addAction(copy);
  table.addAction(copyAll);
  // ActionsContextMenu shows the widget's own actions on a right-click, so no custom menu is
  // needed.
  table.setContextMenuPolicy(Qt::ActionsContextMenu);
}

std::string SpreadText(double hz, char decimalSeparator) {
  // Zero returns early; otherwise it would pass every unit and come out as "0.00e+00 Hz".
  if (hz == 0) return "0 Hz";
  struct Unit {
    const char* Name;
    double PerHz;
  };
  static constexpr Unit Units[] = {{" Hz", 1}, {" mHz", 1e3}, {" \u00b5Hz", 1e6}, {" nHz", 1e9}};
  for (const Unit& unit : Units) {
    const double shown = std::abs(hz) * unit.PerHz;
    // Example: 0.00234 Hz is below 1 in Hz, gives 2.34 in mHz, and prints "2.34 mHz". nHz is the
    // last unit and is not skipped, so a value below 1 there breaks out to scientific form.
    if (shown < 1 && unit.PerHz < 1e9) continue;
    if (shown < 1) break;
    // 100 and above take 0 decimals, 10 to 100 take 1, and below 10 take 2, which keeps three
    // significant digits. For example, 512 nHz shows as "512".
    const int decimals = shown >= 100 ? 0 : shown >= 10 ? 1 : 2;
    // The scaled value keeps hz's sign, because only the threshold test uses the absolute value.
    return FixedText(hz * unit.PerHz, decimals, decimalSeparator) + unit.Name;
  }
  char text[32];
  // For example, 3.1e-13 prints as "3.10e-13", and its '.' is then replaced by decimalSeparator.
  std::snprintf(text, sizeof text, "%.2e", hz);
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = decimalSeparator;
  return out + " Hz";
}

}  // namespace Tavric

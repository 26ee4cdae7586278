#pragma once

// A reading of a counter function as both programs write it: the row of tavric-count
// --function's tables and the text of its reading.
//
//   time,function,value,uncertainty,unit,count,doubtful,flags
//   2026-12-14T07:30:00.000Z,duty,25.0012,0.0009,%,1000,0,-

#include <string>
#include <string_view>

#include "highres/functions/CounterFunction.h"
#include "stats/Record.h"

namespace Tavric {

// The columns of a table of function readings, in order; "file" leads them when several files
// are read.
inline constexpr std::string_view FunctionColumns =
    "time,function,value,uncertainty,unit,count,doubtful,flags";

// One row of FunctionColumns, fields apart by `separator`, ended by LF. The value and its
// uncertainty carry the digits the uncertainty supports; both stay empty without a reading.
void AppendFunctionRow(const FunctionReading& reading, CounterFunction function, RowTime time, char separator,
                       std::string& out);

// The reading as a text: seconds in the unit that keeps the digits few ("113.38 µs ± 0.02"),
// a count as it is ("1200 edges (3 doubtful)").
[[nodiscard]] std::string FunctionValueText(const FunctionReading& reading, CounterFunction function,
                                            char decimalSeparator);

}  // namespace Tavric

// Generations of spreadsheet files.
#pragma once

namespace QVX {

// File generations; writers compare them by order.
enum TQVExportXLSVersion {
    exvExcel2,
    exvExcel3,
    exvExcel4,
    exvExcel5,
    exvExcel7,
    exvExcel8,
    exvExcel9,
    exvExcel12,
    exvExcel12Bin
};

} // namespace QVX

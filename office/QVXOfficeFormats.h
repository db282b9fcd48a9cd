// The office automation formats in the format table (core/QVXFormats.h).
#pragma once

namespace QVX {

// Enters the spreadsheet, word-processor and office-suite automation writers
// (teExcel, teWord, teOpenOffice) in the format table; each is available
// when this machine has the office it needs. Programs that link the office
// library call it once at start; calling it again does no harm.
void RegisterOfficeWriters();

} // namespace QVX

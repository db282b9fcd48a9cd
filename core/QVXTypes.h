// Enumerations shared by the whole library, registered with the meta-object
// system so that properties can be read and written by name.
#pragma once

#include <QFlags>
#include <QObject>

namespace QVX {
Q_NAMESPACE

enum TCellType {
    ctBlank,
    ctInteger,
    ctDouble,
    ctString,
    ctDateTime,
    ctDate,
    ctCurrency,
    ctTime,
    ctMEMO,
    ctGraphic,
    ctBoolean,
    ctBLOB
};
Q_ENUM_NS(TCellType)

enum TQVXColumnKind { ckField, ckConstant, ckSysVar };
Q_ENUM_NS(TQVXColumnKind)

enum TQVXFieldDisplayFormat { dfFull, dfFieldCaption, dfFieldName };
Q_ENUM_NS(TQVXFieldDisplayFormat)

enum TQVXMeasure { emPoint, emInch, emCentimeters, emPicas };
Q_ENUM_NS(TQVXMeasure)

enum TQVXOrientation { emDefault, emPortrait, emLandscape };
Q_ENUM_NS(TQVXOrientation)

enum TTableTypeExport {
    teParadox,
    teDBase,
    teText,
    teHTML,
    teXLS,
    teExcel,
    teWord,
    teSYLK,
    teDIF,
    teWKS,
    teQuattro,
    teSQL,
    teXML,
    teAccess,
    teClipboard,
    teRTF,
    teSPSS,
    tePDF,
    teLDIF,
    teADO,
    teOpenOffice,
    teExcel2007,
    teJSON,
    teWord2007,
    teExcelXML
};
Q_ENUM_NS(TTableTypeExport)
constexpr int TableTypeCount = teExcelXML + 1;

// Set of formats, bit n = format of ordinal n.
using TExportFormatTypes = quint32;

enum TCharacterSet { csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode };
Q_ENUM_NS(TCharacterSet)

enum TColumnSource { csDBGrid, csDataSet, csDataEngine };
Q_ENUM_NS(TColumnSource)

enum TQVXLayout { elColumnar, elReversedColumnar, elTabularForm };
Q_ENUM_NS(TQVXLayout)

enum TActionAfterExport { aeNone, aeOpenView, aeEMail };
Q_ENUM_NS(TActionAfterExport)

enum TQVXResult { erInProgress, erCompleted, erCanceled, erFailed };
Q_ENUM_NS(TQVXResult)

enum TQVXSection { esHeader, esBand, esTitle, esData, esFooter, esDetail };
Q_ENUM_NS(TQVXSection)

// Options: the enumerator of bit n has the value 1 << n, so the set's
// integer value is the stored 16-bit form.
enum TQVOption {
    soFieldMask = 1 << 0,
    soShowMessage = 1 << 1,
    soBlankRowAfterCaptions = 1 << 2,
    soMergeData = 1 << 3,
    soWaitCursor = 1 << 4,
    soDisableControls = 1 << 5,
    // Swaps the two names of a column where a writer shows one. Title cells
    // and labels, which show Title.Caption, show FieldName instead (the
    // cell-file base and the text, spreadsheet and document writers, DBF
    // field names, SPSS variable labels, database columns of the ADO kind).
    // Writers that name values by FieldName take Title.Caption instead
    // (XML tags, JSON keys, SQL column names, the DAO table's fields). The
    // engines and the base keep both names; each writer reads the option
    // once, where it picks the name.
    soUseFieldNameAsCaption = 1 << 6,
    soColLines = 1 << 7,
    soRowLines = 1 << 8,
    soColorsFonts = 1 << 9,
    soExportBlankValues = 1 << 10,
    soExportBands = 1 << 11,
    soExportInvisibleFields = 1 << 12,
    soAutoCloseStatistic = 1 << 13,
    soReprintTitleForEveryRow = 1 << 14,
};
Q_DECLARE_FLAGS(TQVOptions, TQVOption)
Q_FLAG_NS(TQVOptions)
constexpr int DefaultOptions = 8626;

enum TQVXStyle {
    esNormal,
    esPriceList,
    esMSMoney,
    esBrick,
    esDesert,
    esEggplant,
    esLilac,
    esMaple,
    esMarine,
    esRose,
    esSpruce,
    esWheat
};
Q_ENUM_NS(TQVXStyle)

enum TQVXDateOrder { doMDY, doDMY, doYMD, doYDM, doDYM, doMYD };
Q_ENUM_NS(TQVXDateOrder)

enum TQVXDataLevelOption {
    dloShowCaption = 1 << 0,
    dloEmbededInParentLevel = 1 << 1,
    dloOutlineLevel = 1 << 2,
    dloCollapsedLevel = 1 << 3,
    dloReprintTitles = 1 << 4,
    dloAddTitle = 1 << 5,
};
Q_DECLARE_FLAGS(TQVXDataLevelOptions, TQVXDataLevelOption)
Q_FLAG_NS(TQVXDataLevelOptions)
constexpr int DefaultDataLevelOptions = 54;

enum TQVXBLOBEncoding { beNone, beEncode64 };
Q_ENUM_NS(TQVXBLOBEncoding)

} // namespace QVX

Q_DECLARE_OPERATORS_FOR_FLAGS(QVX::TQVOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(QVX::TQVXDataLevelOptions)

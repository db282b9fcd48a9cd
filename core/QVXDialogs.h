// The dialogs the export core asks for: file dialogs, the name-and-file
// dialog of a specification and a one-line input. A user interface installs
// them (the widgets library does, through its dialog service); without one
// every dialog answers "cancelled" at once, so a run never waits.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace QVX {

class TQVExportBaseComponent;

// What the name-and-file dialog of a specification shows and returns.
struct TQVXSaveSpecDialogData {
    QString Caption;       // form caption
    QString NameCaption;   // caption of the name field
    QString FileCaption;   // caption of the file field
    QString OkCaption;     // "&OK"
    QString CancelCaption; // "&Cancel"
    QString Filter;        // "Name|*.ext|All files (*.*)|*.*"
    QString SpecName;      // in: proposed, out: chosen
    QString FileName;      // in: proposed, out: chosen
};

struct TQVXDialogHooks {
    // An open (Open) or save file dialog; true and FileName replaced when the
    // user confirms.
    std::function<bool(QObject* Owner, const QString& Filter, bool Open, QString& FileName,
                       const QString& Title, const QString& InitialFolder)>
        OpenSaveFile;
    std::function<bool(TQVXSaveSpecDialogData& Data)> SaveSpecification;
    // One line of text; true and Value replaced when the user confirms.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> InputQuery;
};

TQVXDialogHooks& DialogHooks();

// The platform's open or save file dialog over Owner with a filter of
// "description|patterns" pairs; a proposed name that ends in a folder
// delimiter ("/", "\" or ":") first gets "default" appended.
bool QVXOpenSaveFileDialog(QObject* Owner, const QString& Filter, bool OpenDialog,
                           QString& FileName, const QString& Title, const QString& InitialFolder);
bool QVXInputQuery(const QString& Caption, const QString& Prompt, QString& Value);

// The name and file a specification is saved under, asked with the
// component's texts; false when cancelled. An empty FileName proposes
// SpecificationDir (or the application's folder) and ".qvx".
bool QVXSaveSpecificationDialog(TQVExportBaseComponent& C, QString& SpecName, QString& FileName);
// The file a specification is loaded from, asked with an open-file dialog;
// false (FileName left empty) when cancelled.
bool QVXLoadSpecificationDialog(TQVExportBaseComponent& C, QString& FileName);
// "Export specification|*.QVX|All files (*.*)|*.*" in the component's texts.
QString QVXSpecificationFilter(TQVExportBaseComponent& C);

} // namespace QVX

/*
 * Copies source rows into another dataset, field by field. Prepare opens and, in copy mode,
 * empties the destination, resolves the mappings to source columns once, and then appends, fills
 * and posts a record per accepted row. Errors pass through one local handler that counts them and
 * decides whether the run goes on. Whichever way the loop ends, the source position is restored
 * and the controls of both datasets are enabled again.
 */
#include <QVExport/targets/QVX2DS.h>

#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/targets/QVXTargetRecords.h>
#include <QVExport/targets/QVXTargetSql.h>

namespace QVX {

TQVExportToDataset::TQVExportToDataset(QObject* AOwner) : TQVExportBaseComponent(AOwner) {
    AddDefaultExtension = false;
}

void TQVExportToDataset::EmptyDestination() {
    TDataSet* d = FDestination;
    if (auto* mem = qobject_cast<TMemDataSet*>(d)) {
        mem->EmptyDataSet();
        return;
    }
    // Only a dataset standing for a plain named table can be emptied in one step; one that wraps a
    // query is emptied record by record below.
    if (auto* sql = qobject_cast<TSQLDataSet*>(d);
        sql && !sql->WrapsQuery() && !sql->TableName().isEmpty()) {
        sql->EmptyTable();
        return;
    }
    d->First();
    // Each Delete must take a record away, or the dataset cannot be emptied.
    int last = d->RecordCount();
    // Three records must count down 2, 1, 0. A count that fails to drop raises an error, as the
    // loop would otherwise run forever.
    while (!d->IsEmpty()) {
        d->First();
        d->Delete();
        const int now = d->RecordCount();
        if (now >= last) throw EDatabaseError(QStringLiteral("The destination cannot be emptied."));
        last = now;
    }
}

void TQVExportToDataset::Prepare() {
    TDataSet* dest = FDestination;
    if (!dest)
        throw EQVXInvalidPropertyException(
            GetLanguageString(0).replace(QStringLiteral("%s"), QStringLiteral("Destination")));
    // EmptyDestination works on the records of an open dataset, so opening comes first.
    if (!dest->Active()) dest->Open();
    if (Mode == QVX::emCopy) EmptyDestination();

    // Mapping lines: destination field and the source column's field name.
    struct TMap {
        QString Dest, Source;
    };
    std::vector<TMap> maps;
    for (const QString& line : Mappings) {
        const int eq = line.indexOf(u'=');
        if (line.trimmed().isEmpty()) continue;
        // Only the first equals sign separates, so "A=B=C" maps field A to source "B=C". A line
        // without one uses the same name on both sides.
        maps.push_back(eq < 0 ? TMap{line.trimmed(), line.trimmed()}
                              : TMap{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    if (Mappings.isEmpty())
        for (int i = 0; i < dest->FieldCount(); ++i)
            maps.push_back({dest->Fields(i)->FieldName(), dest->Fields(i)->FieldName()});

    TQVXCustomDataEngine* Engine = FSourceDataEngine;
    TFont font = DefaultFont;
    // Runs parallel to maps by index. A null entry means no source column matched; its value stays
    // null and the field is left unset unless OnGetCellParams supplies a text.
    std::vector<TQVXColumn*> sources;
    for (const auto& m : maps) {
        TQVXColumn* found = nullptr;
        for (const auto& c : Columns)
            if (c->FieldName == m.Source) {
                found = c.get();
                break;
            }
        // Without mappings, names match as the dataset matches field names.
        if (!found && Mappings.isEmpty())
            for (const auto& c : Columns)
                if (c->FieldName.compare(m.Source, Qt::CaseInsensitive) == 0) {
                    found = c.get();
                    break;
                }
        sources.push_back(found);
    }
    const bool typed = StoresTypedValues(*this);

    Engine->DisableControls();
    dest->DisableControls();
    Engine->SavePosition();
    Engine->First();
    Statistic.TotalCount = 0;
    Statistic.TotalErrors = 0;
    Statistic.CurrentSection = esData;
    // True from Append until Post or Cancel, so the error paths know whether a record is pending.
    bool appended = false;
    try {
        int N = 0;
        while (!ProgressCanceled() && !Engine->Eof()) {
            const TTargetRecord record = StartTargetRecord(*this, N, FRecordCountOfRun);
            if (record == TTargetRecord::Stop) break;
            if (record == TTargetRecord::Export) {
                dest->Append();
                appended = true;
                // Must be called from within a catch block, because the bare throw passes on the
                // exception being handled. Without a handler Abort stays true and the first error
                // ends the run.
                auto handle = [&](const Exception& e) {
                    ++Statistic.TotalErrors;
                    bool Abort = true;
                    if (OnErrorEvent) {
                        Abort = false;
                        OnErrorEvent(this, e, Abort);
                    }
                    if (Abort) throw;
                };
                // Stays true only when the handler call itself threw, which tells the outer catch
                // not to count and report the same error twice.
                bool handled = false; // the error went to the handler already
                try {
                    // The try block inside the loop confines an error to one field: if the handler
                    // lets the run go on, the remaining fields are still set and the record is
                    // posted.
                    for (size_t i = 0; i < maps.size(); ++i) try {
                            TField* df = dest->FieldByName(maps[i].Dest);
                            TQVXColumn* c = sources[i];
                            QVariant value;
                            TField* sf = nullptr;
                            if (c) {
                                // For these kinds the field name is itself the text to export.
                                if (c->ColumnKind == ckConstant || c->ColumnKind == ckSysVar) {
                                    value = c->FieldName;
                                } else {
                                    // The field is looked up once and then kept in the column for
                                    // later rows.
                                    if (c->ColumnKind == ckField && !c->Field)
                                        c->Field = Engine->FindFieldByColumn(c);
                                    sf = c->Field;
                                    // Typed runs and byte fields take the raw value, other fields
                                    // their formatted text. A column without a field asks the
                                    // engine directly.
                                    value = sf && (typed || IsBytesType(sf->DataType()))
                                                ? (sf->IsNull() ? QVariant() : sf->Value())
                                            : sf ? QVariant(GetFieldStr(sf))
                                                 : Engine->GetFieldValue(c);
                                    // Untyped runs turn values such as numbers into text; byte
                                    // arrays stay as they are, since a conversion could damage
                                    // them.
                                    if (!typed && !value.isNull() &&
                                        value.typeId() != QMetaType::QString &&
                                        value.typeId() != QMetaType::QByteArray)
                                        value = value.toString();
                                }
                            }
                            if (OnGetCellParams) {
                                QString text = value.toString();
                                const QString before = text;
                                TAlignment al = c ? c->Alignment : taLeftJustify;
                                TColor color = c ? c->Color : clWhite;
                                TCellType ct = ctString;
                                OnGetCellParams(this, df, text, font, al, color, ct);
                                // Only a text the event changed replaces the value, so an
                                // untouched number keeps its type.
                                if (text != before) value = text;
                            }
                            // An empty text leaves the field unset.
                            if (value.isNull() || !value.isValid()) continue;
                            if (value.typeId() == QMetaType::QString) {
                                if (value.toString().isEmpty()) continue;
                                value = TextInCharacterSet(value.toString(), CharacterSet);
                            }
                            df->SetValue(value);
                        } catch (const Exception& e) {
                            handled = true;
                            handle(e);
                            handled = false;
                        }
                    // If posting fails, appended is still true and the catch below cancels the
                    // record.
                    dest->Post();
                    appended = false;
                } catch (const Exception& e) {
                    // A field missing in the destination or a refused record.
                    if (appended) {
                        dest->Cancel();
                        appended = false;
                    }
                    // Passes the abort on after the record was cancelled; a refused Post goes to
                    // the handler for the first time instead.
                    if (handled) throw;
                    handle(e);
                }
            }
            // Also reached for records that were skipped or failed without aborting, so the loop
            // moves on.
            Engine->Next();
            EndTargetRecord(*this);
        }
    } catch (...) {
        // A half-filled record is not left pending.
        if (appended) dest->Cancel();
        // The position is restored while controls are still disabled, so attached views do not
        // follow the move.
        Engine->RestorePosition();
        Engine->EnableControls();
        dest->EnableControls();
        throw;
    }
    Engine->RestorePosition();
    Engine->EnableControls();
    dest->EnableControls();
}

} // namespace QVX

/*
 * Wraps automation objects as shared handles, turns each use of a member into a call on their
 * server, and supplies a server that writes those calls down as text. A handle starts in
 * CreateAutoObject or Obj; after that Obj, Value, Call and the puts pass it back to the server
 * with the member's name. The last copy of an object releases its handle. The recording server
 * keeps a text path per handle, so a call on a nested object reads as the chain of members that
 * led to it.
 */
#include <QVExport/office/QVXAutomation.h>

#include <QVExport/platform/SysUtils.h>

namespace QVX {

QVariant VarMissing() {
    return QVariant::fromValue(TQVXMissing{});
}

bool VarIsMissing(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<TQVXMissing>();
}

// The variant must keep the float type, because ArgText marks it: VarSingle(1.5) prints as 1.5f,
// the double 1.5 as 1.5.
QVariant VarSingle(double v) {
    return QVariant(float(v));
}

// Runs when the last copy goes. The reference holds the server by shared pointer, so the server is
// still alive during this call.
TQVXAutoObject::TRef::~TRef() {
    if (Server) Server->Release(Handle);
}

TQVXAutoObject::TQVXAutoObject(std::shared_ptr<IQVXAutomationServer> Server, int Handle)
    : FRef(std::make_shared<TRef>()) {
    FRef->Server = std::move(Server);
    FRef->Handle = Handle;
}

const std::shared_ptr<IQVXAutomationServer>& TQVXAutoObject::Server() const {
    // The method returns a reference, so an empty object needs a null pointer that outlives the
    // call.
    static const std::shared_ptr<IQVXAutomationServer> none;
    return FRef ? FRef->Server : none;
}

void TQVXAutoObject::Check() const {
    if (!FRef) throw EQVXAutomationError(QStringLiteral("No automation object."));
}

TQVXAutoObject TQVXAutoObject::Obj(const QString& Name, const TQVXArgs& Args,
                                   const TQVXNamedArgs& Named) const {
    Check();
    // The handle is chosen on this side before the call, so a batching server can return at once
    // and later calls can already name the new object. An error may therefore surface only in a
    // later call.
    const int h = FRef->Server->NewHandle();
    FRef->Server->Invoke(FRef->Handle, Name, Args, Named, h, false);
    return TQVXAutoObject(FRef->Server, h);
}

QVariant TQVXAutoObject::Value(const QString& Name, const TQVXArgs& Args) const {
    Check();
    return FRef->Server->Invoke(FRef->Handle, Name, Args, {}, 0, true);
}

void TQVXAutoObject::Call(const QString& Name, const TQVXArgs& Args,
                          const TQVXNamedArgs& Named) const {
    Check();
    FRef->Server->Invoke(FRef->Handle, Name, Args, Named, 0, false);
}

void TQVXAutoObject::Put(const QString& Name, const QVariant& Value) const {
    Put(Name, {}, Value);
}

void TQVXAutoObject::Put(const QString& Name, const TQVXArgs& Args, const QVariant& Value) const {
    Check();
    FRef->Server->Put(FRef->Handle, Name, Args, Value);
}

void TQVXAutoObject::PutIfDifferent(const QString& Name, const QVariant& Value) const {
    Check();
    FRef->Server->PutIfDifferent(FRef->Handle, Name, Value);
}

QVariant TQVXAutoObject::AsArg() const {
    return QVariant::fromValue(*this);
}

// A variant of another type gives an empty object: IsEmpty is true and its member calls throw.
TQVXAutoObject TQVXAutoObject::FromArg(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<TQVXAutoObject>() ? v.value<TQVXAutoObject>()
                                                                 : TQVXAutoObject();
}

TQVXAutoObject CreateAutoObject(const std::shared_ptr<IQVXAutomationServer>& Server,
                                const QString& ClassName, bool Attach, bool& Attached) {
    const int h = Server->CreateObject(ClassName, Attach, Attached);
    return TQVXAutoObject(Server, h);
}

namespace {

QString ArgText(const QVariant& v, const std::function<QString(int)>& path) {
    // Missing, Empty and Null are told apart before the switch on type, so a transcript keeps them
    // as three different words.
    if (VarIsMissing(v)) return QStringLiteral("Missing");
    if (!v.isValid()) return QStringLiteral("Empty");
    if (VarIsNull(v)) return QStringLiteral("Null");
    if (v.metaType() == QMetaType::fromType<TQVXAutoObject>()) {
        const TQVXAutoObject o = v.value<TQVXAutoObject>();
        return path ? path(o.Handle()) : QStringLiteral("<object>");
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString:
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case QMetaType::Float:
        return QString::number(v.toFloat()) + QLatin1Char('f');
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Short:
        return QString::number(v.toInt()) + QLatin1Char('s');
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& e : v.toList()) parts << ArgText(e, path);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        return v.toString();
    }
}

QString ArgsText(const TQVXArgs& Args, const TQVXNamedArgs& Named,
                 const std::function<QString(int)>& path) {
    QStringList parts;
    for (const QVariant& a : Args) parts << ArgText(a, path);
    for (const auto& n : Named) parts << n.Name + QStringLiteral(" := ") + ArgText(n.Value, path);
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString AutoArgText(const QVariant& v) {
    return ArgText(v, nullptr);
}

QString TQVXRecordingServer::PathOf(int Handle) const {
    const auto it = FPaths.find(Handle);
    return it == FPaths.end() ? QStringLiteral("<released>") : it->second;
}

// The line is stored before the comparison, so the transcript also holds the call that fails. An
// empty FailOn turns this off.
void TQVXRecordingServer::Record(const QString& line) {
    Transcript << line;
    if (!FailOn.isEmpty() && line == FailOn)
        throw EQVXAutomationError(QStringLiteral("Automation error in \"%1\".").arg(line));
}

int TQVXRecordingServer::CreateObject(const QString& ClassName, bool Attach, bool& Attached) {
    Attached = Attach && RunningInstance;
    Record((Attached ? QStringLiteral("GetActiveObject(\"") : QStringLiteral("CreateObject(\"")) +
           ClassName + QStringLiteral("\")"));
    if (MissingClasses.contains(ClassName))
        throw EQVXAutomationError(
            QStringLiteral("Invalid class string: \"%1\" is not installed.").arg(ClassName));
    const int h = NewHandle();
    FPaths[h] = ClassName;
    return h;
}

QVariant TQVXRecordingServer::Invoke(int Handle, const QString& Name, const TQVXArgs& Args,
                                     const TQVXNamedArgs& Named, int ResultHandle, bool Answer) {
    const auto path = [this](int h) { return PathOf(h); };
    const QString member = PathOf(Handle) + QLatin1Char('.') + Name;
    const QString call =
        Args.isEmpty() && Named.empty()
            ? member
            : member + QLatin1Char('(') + ArgsText(Args, Named, path) + QLatin1Char(')');
    // The text of the call becomes the path of its result. Obj("Add") on the path X.Documents
    // gives X.Documents.Add, and Call("Save") on that object records X.Documents.Add.Save().
    if (ResultHandle) FPaths[ResultHandle] = call;
    Record(Answer || ResultHandle || !Args.isEmpty() || !Named.empty()
               ? call
               : member + QStringLiteral("()"));
    if (!Answer) return {};
    // The lookup leaves out this call's arguments. The full path wins over the bare member name,
    // and with neither the result is an invalid variant.
    auto it = Answers.find(member);
    if (it == Answers.end()) it = Answers.find(Name);
    return it == Answers.end() ? QVariant() : it->second;
}

void TQVXRecordingServer::Put(int Handle, const QString& Name, const TQVXArgs& Args,
                              const QVariant& Value) {
    const auto path = [this](int h) { return PathOf(h); };
    QString member = PathOf(Handle) + QLatin1Char('.') + Name;
    if (!Args.isEmpty()) member += QLatin1Char('(') + ArgsText(Args, {}, path) + QLatin1Char(')');
    Record(member + QStringLiteral(" := ") + ArgText(Value, path));
}

} // namespace QVX

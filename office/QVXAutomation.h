// Late-bound automation: objects of an automation server reached by name,
// members invoked by name with positional and named arguments, variant
// arrays. A recording server writes a transcript of the calls; the office
// server drives LibreOffice (QVXOfficeServer.h).
#pragma once

#include <QVExport/platform/Classes.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace QVX {

// An automation call failed (the server is missing, a member is unknown, the
// document cannot be saved).
class EQVXAutomationError : public Exception {
    using Exception::Exception;
};

// An optional argument left out.
struct TQVXMissing {
    bool operator==(const TQVXMissing&) const { return true; }
};
QVariant VarMissing();
bool VarIsMissing(const QVariant& v);
// A 32-bit float argument (margins), kept apart from doubles in transcripts.
QVariant VarSingle(double v);

struct TQVXNamedArg {
    QString Name;
    QVariant Value;
};
using TQVXArgs = QVariantList;
using TQVXNamedArgs = std::vector<TQVXNamedArg>;

class TQVXAutoObject;

// The server side: objects by handle. Calls without an answer may be
// batched; an error of such a call is raised by the next call that answers.
class IQVXAutomationServer {
public:
    virtual ~IQVXAutomationServer() = default;
    // The object of ClassName; with Attach, the running instance when there
    // is one (Attached then tells so).
    virtual int CreateObject(const QString& ClassName, bool Attach, bool& Attached) = 0;
    // Invokes member Name (a method or a property get); the result is kept
    // as object ResultHandle when that is not 0, else returned when Answer.
    virtual QVariant Invoke(int Handle, const QString& Name, const TQVXArgs& Args,
                            const TQVXNamedArgs& Named, int ResultHandle, bool Answer) = 0;
    virtual void Put(int Handle, const QString& Name, const TQVXArgs& Args,
                     const QVariant& Value) = 0;
    // Puts Value unless the member holds it already; servers that can do it
    // in one call without an answer override this.
    virtual void PutIfDifferent(int Handle, const QString& Name, const QVariant& Value) {
        const QVariant current = Invoke(Handle, Name, {}, {}, 0, true);
        if (!(current == Value)) Put(Handle, Name, {}, Value);
    }
    virtual void Release(int Handle) = 0;
    // Waits for every call sent so far; raises the first error among them.
    virtual void Sync() = 0;
    // A handle for a new object.
    int NewHandle() { return ++FLastHandle; }
    // Text of a path element, for servers that describe objects.
    virtual void Describe(int /*Handle*/, const QString& /*Path*/) {}

private:
    int FLastHandle = 0;
};

// A reference to an object of a server; copies share the object, which the
// server releases with the last copy.
class TQVXAutoObject {
public:
    TQVXAutoObject() = default;
    TQVXAutoObject(std::shared_ptr<IQVXAutomationServer> Server, int Handle);

    bool IsEmpty() const { return !FRef; }
    void Clear() { FRef.reset(); }
    int Handle() const { return FRef ? FRef->Handle : 0; }
    const std::shared_ptr<IQVXAutomationServer>& Server() const;

    // The object a member gives (a property or a method's result).
    TQVXAutoObject Obj(const QString& Name, const TQVXArgs& Args = {},
                       const TQVXNamedArgs& Named = {}) const;
    // The value a member gives (waits for the answer).
    QVariant Value(const QString& Name, const TQVXArgs& Args = {}) const;
    // A method whose result is not needed.
    void Call(const QString& Name, const TQVXArgs& Args = {},
              const TQVXNamedArgs& Named = {}) const;
    void Put(const QString& Name, const QVariant& Value) const;
    void Put(const QString& Name, const TQVXArgs& Args, const QVariant& Value) const;
    // Puts Value when the member's current value differs.
    void PutIfDifferent(const QString& Name, const QVariant& Value) const;

    // Object arguments travel as this variant.
    QVariant AsArg() const;
    static TQVXAutoObject FromArg(const QVariant& v);

private:
    struct TRef {
        std::shared_ptr<IQVXAutomationServer> Server;
        int Handle = 0;
        ~TRef();
    };
    std::shared_ptr<TRef> FRef;
    void Check() const;
};
// Creates the root object of ClassName on Server.
TQVXAutoObject CreateAutoObject(const std::shared_ptr<IQVXAutomationServer>& Server,
                                const QString& ClassName, bool Attach, bool& Attached);

// Text of an argument as transcripts show it: "text", 12, 1.5, True, Null,
// Missing, [a, b], objects by their path.
QString AutoArgText(const QVariant& v);

// Records every call as one transcript line ("path.Member(args)",
// "path.Member := value"); objects are named by the path that reached them.
// Values asked for come from Answers (by "path.Member", else by "Member"),
// else empty.
class TQVXRecordingServer : public IQVXAutomationServer {
public:
    QStringList Transcript;
    std::map<QString, QVariant> Answers;
    // Class names CreateObject fails for, as a missing server does.
    QStringList MissingClasses;
    // Whether an attach finds a running instance.
    bool RunningInstance = false;
    // Raised by the call whose line equals this (after recording it).
    QString FailOn;
    int LiveObjects() const { return int(FPaths.size()); }

    int CreateObject(const QString& ClassName, bool Attach, bool& Attached) override;
    QVariant Invoke(int Handle, const QString& Name, const TQVXArgs& Args,
                    const TQVXNamedArgs& Named, int ResultHandle, bool Answer) override;
    void Put(int Handle, const QString& Name, const TQVXArgs& Args, const QVariant& Value) override;
    void Release(int Handle) override { FPaths.erase(Handle); }
    void Sync() override {}
    QString PathOf(int Handle) const;

private:
    void Record(const QString& line);
    std::map<int, QString> FPaths;
};

} // namespace QVX

Q_DECLARE_METATYPE(QVX::TQVXMissing)
Q_DECLARE_METATYPE(QVX::TQVXAutoObject)

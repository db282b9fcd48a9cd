// Component ownership, free notification, persistent collections and the
// base exception of the library.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace QVX {

// Base of every exception the library raises.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Raised by Assign when the source is of an unsuitable class.
class EConvertError : public Exception {
    using Exception::Exception;
};
// File could not be created or opened.
class EFCreateError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public Exception {
    using Exception::Exception;
};
class EReadError : public Exception {
    using Exception::Exception;
};
class EWriteError : public Exception {
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;

enum TOperation { opInsert, opRemove };

// A non-visual component: owned by its QObject parent, named by objectName.
// References to other components are held in QPointer, which empties itself
// when the referenced object is destroyed (free notification).
class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(QObject* AOwner = nullptr) : QObject(AOwner) {}
    QObject* Owner() const { return parent(); }
    QString Name() const { return objectName(); }
    void SetName(const QString& v) { setObjectName(v); }
};

// Persistent object with value assignment.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent& Source) { AssignError(Source); }

protected:
    [[noreturn]] void AssignError(const TPersistent&) const {
        throw EConvertError(QStringLiteral("Cannot assign this object"));
    }
};

class TCollectionBase;

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollectionBase* ACollection) : FCollection(ACollection) {}
    TCollectionBase* Collection() const { return FCollection; }
    int Index() const;

private:
    TCollectionBase* FCollection;
};

// Untyped part of a collection: update nesting and the owner.
class TCollectionBase : public TPersistent {
public:
    explicit TCollectionBase(QObject* AOwner) : FOwner(AOwner) {}
    QObject* GetOwner() const { return FOwner; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() {
        if (FUpdateCount > 0) --FUpdateCount;
    }
    int UpdateCount() const { return FUpdateCount; }
    virtual int Count() const = 0;
    virtual int IndexOf(const TCollectionItem* Item) const = 0;

private:
    QObject* FOwner;
    int FUpdateCount = 0;
};

inline int TCollectionItem::Index() const {
    return FCollection ? FCollection->IndexOf(this) : -1;
}

// Owning collection of items of one class. Items(i) = x assigns x's values
// onto the existing item; it never replaces the object.
template <class T> class TCollection : public TCollectionBase {
public:
    explicit TCollection(QObject* AOwner) : TCollectionBase(AOwner) {}
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    T* Add() {
        BeginUpdate();
        FItems.push_back(std::make_unique<T>(this));
        EndUpdate();
        return FItems.back().get();
    }
    int Count() const override { return int(FItems.size()); }
    T* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    T* operator[](int Index) const { return Items(Index); }
    void SetItems(int Index, const T& Value) { Items(Index)->Assign(Value); }
    void Clear() {
        BeginUpdate();
        FItems.clear();
        EndUpdate();
    }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    int IndexOf(const TCollectionItem* Item) const override {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == Item) return int(i);
        return -1;
    }
    void Assign(const TPersistent& Source) override {
        auto* src = dynamic_cast<const TCollection<T>*>(&Source);
        if (!src) AssignError(Source);
        if (src == this) return;
        BeginUpdate();
        FItems.clear();
        for (const auto& it : src->FItems) Add()->Assign(*it);
        EndUpdate();
    }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

} // namespace QVX

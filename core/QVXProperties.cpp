#include <QVExport/core/QVXProperties.h>

#include <QMetaEnum>
#include <QMetaProperty>

namespace QVX {

QString UnescapeC(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar n = s[++i];
        switch (n.unicode()) {
        case u't':
            out += u'\t';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'0':
            out += QChar(0);
            break;
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'\'':
            out += u'\'';
            break;
        case u'x':
        case u'u': {
            const int len = n == u'x' ? 2 : 4;
            bool ok = false;
            const uint code = s.mid(i + 1, len).toUInt(&ok, 16);
            if (ok && s.mid(i + 1, len).size() == len) {
                out += QChar(char16_t(code));
                i += len;
            } else {
                out += u'\\';
                out += n;
            }
            break;
        }
        default:
            out += u'\\';
            out += n;
        }
    }
    return out;
}

static QVariant ConvertText(const QMetaProperty& p, const QString& name, const QString& text) {
    auto fail = [&](const QString& why) -> QVariant {
        throw EQVXPropertyError(
            QStringLiteral("Invalid value \"%1\" for %2: %3").arg(text, name, why));
    };
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        bool ok = false;
        int v = text.trimmed().toInt(&ok);
        if (ok) {
            // A number must be a value of the type: a key's value, or for a
            // set a combination of its keys' bits.
            if (e.isFlag()) {
                uint mask = 0;
                for (int i = 0; i < e.keyCount(); ++i) mask |= uint(e.value(i));
                ok = v >= 0 && (uint(v) & ~mask) == 0;
            } else {
                ok = e.valueToKey(v) != nullptr;
            }
        } else {
            if (e.isFlag()) {
                QStringList keys = text.split(u',', Qt::SkipEmptyParts);
                for (QString& k : keys) k = k.trimmed();
                v = keys.isEmpty() ? 0 : e.keysToValue(keys.join(u'|').toLatin1(), &ok);
                if (keys.isEmpty()) ok = true;
            } else {
                v = e.keyToValue(text.trimmed().toLatin1(), &ok);
            }
        }
        if (!ok) {
            QStringList names;
            for (int i = 0; i < e.keyCount(); ++i) names << QString::fromLatin1(e.key(i));
            return fail(QStringLiteral("expected one of ") + names.join(QStringLiteral(", ")));
        }
        return v;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool: {
        const QString t = text.trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"yes") return true;
        if (t == u"false" || t == u"0" || t == u"no") return false;
        return fail(QStringLiteral("expected true or false"));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong v = text.trimmed().startsWith(QLatin1String("0x"))
                                ? text.trimmed().mid(2).toLongLong(&ok, 16)
                                : text.trimmed().toLongLong(&ok);
        if (!ok) return fail(QStringLiteral("expected a whole number"));
        return v;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) return fail(QStringLiteral("expected a number"));
        return v;
    }
    case QMetaType::QChar: {
        const QString u = UnescapeC(text);
        if (u.size() > 1) return fail(QStringLiteral("expected one character"));
        return u.isEmpty() ? QChar(0) : u[0];
    }
    case QMetaType::QStringList:
        return UnescapeC(text).split(u'\n');
    case QMetaType::QString:
        return UnescapeC(text);
    default:
        return fail(QStringLiteral("this property cannot be set from text"));
    }
}

void SetPublishedProperty(TQVXCustomBaseComponent& C, const QString& Name, const QString& Text) {
    const int dot = Name.indexOf(u'.');
    if (dot > 0) {
        const auto ref = C.PublishedGadget(Name.left(dot));
        const QString prop = Name.mid(dot + 1);
        if (!ref.Object)
            throw EQVXPropertyError(QStringLiteral("Unknown property \"%1\".").arg(Name));
        const int i = ref.Meta->indexOfProperty(prop.toLatin1());
        if (i < 0) throw EQVXPropertyError(QStringLiteral("Unknown property \"%1\".").arg(Name));
        const QMetaProperty p = ref.Meta->property(i);
        QVariant v = ConvertText(p, Name, Text);
        if (!p.isWritable() || !p.writeOnGadget(ref.Object, v))
            throw EQVXPropertyError(QStringLiteral("Cannot set the property \"%1\".").arg(Name));
        return;
    }
    const QMetaObject* mo = C.metaObject();
    const int i = mo->indexOfProperty(Name.toLatin1());
    if (i < 0) throw EQVXPropertyError(QStringLiteral("Unknown property \"%1\".").arg(Name));
    const QMetaProperty p = mo->property(i);
    QVariant v = ConvertText(p, Name, Text);
    if (!p.isWritable() || !p.write(&C, v))
        throw EQVXPropertyError(QStringLiteral("Cannot set the property \"%1\".").arg(Name));
}

} // namespace QVX

namespace QVX {

namespace {

// The inverse of UnescapeC for texts shown to users.
QString EscapeC(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u'\t':
            out += QLatin1StringView("\\t");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        case u'\r':
            out += QLatin1StringView("\\r");
            break;
        case 0:
            out += QLatin1StringView("\\0");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out;
}

QString ValueText(const QMetaProperty& p, const QVariant& v) {
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const int n = v.toInt();
        if (e.isFlag()) return QString::fromLatin1(e.valueToKeys(n)).replace(u'|', u',');
        const char* key = e.valueToKey(n);
        return key ? QString::fromLatin1(key) : QString::number(n);
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Float:
        return QString::number(v.toFloat(), 'g', 9);
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QChar: {
        const QChar c = v.toChar();
        return c.isNull() ? QString() : EscapeC(QString(c));
    }
    case QMetaType::QStringList:
        return EscapeC(v.toStringList().join(u'\n'));
    case QMetaType::QString:
        return EscapeC(v.toString());
    default:
        return v.toString();
    }
}

QString TypeName(const QMetaProperty& p) {
    if (p.isEnumType()) return p.enumerator().isFlag() ? u"set"_qs : u"enumeration"_qs;
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QStringLiteral("integer");
    case QMetaType::Float:
    case QMetaType::Double:
        return QStringLiteral("number");
    case QMetaType::QChar:
        return QStringLiteral("character");
    case QMetaType::QStringList:
        return QStringLiteral("lines");
    case QMetaType::QString:
        return QStringLiteral("text");
    default:
        return {};
    }
}

bool Settable(const QMetaProperty& p) {
    return p.isWritable() && p.isStored() && !TypeName(p).isEmpty() &&
           qstrcmp(p.name(), "objectName") != 0;
}

void AddInfo(std::vector<TPublishedPropertyInfo>& out, const QMetaProperty& p,
             const QString& name) {
    TPublishedPropertyInfo info{name, TypeName(p), {}};
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        for (int k = 0; k < e.keyCount(); ++k) info.Values << QString::fromLatin1(e.key(k));
    }
    out.push_back(std::move(info));
}

} // namespace

QString PublishedPropertyText(TQVXCustomBaseComponent& C, const QString& Name) {
    const int dot = Name.indexOf(u'.');
    if (dot > 0) {
        const auto ref = C.PublishedGadget(Name.left(dot));
        const int i = ref.Meta ? ref.Meta->indexOfProperty(Name.mid(dot + 1).toLatin1()) : -1;
        if (i < 0) throw EQVXPropertyError(QStringLiteral("Unknown property \"%1\".").arg(Name));
        const QMetaProperty p = ref.Meta->property(i);
        return ValueText(p, p.readOnGadget(ref.Object));
    }
    const int i = C.metaObject()->indexOfProperty(Name.toLatin1());
    if (i < 0) throw EQVXPropertyError(QStringLiteral("Unknown property \"%1\".").arg(Name));
    const QMetaProperty p = C.metaObject()->property(i);
    return ValueText(p, p.read(&C));
}

std::vector<TPublishedPropertyInfo> PublishedProperties(TQVXCustomBaseComponent& C) {
    std::vector<TPublishedPropertyInfo> out;
    const QMetaObject* mo = C.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (Settable(p)) AddInfo(out, p, QString::fromLatin1(p.name()));
    }
    for (const QString& g : C.PublishedGadgetNames()) {
        const auto ref = C.PublishedGadget(g);
        if (!ref.Meta) continue;
        for (int i = 0; i < ref.Meta->propertyCount(); ++i) {
            const QMetaProperty p = ref.Meta->property(i);
            if (Settable(p)) AddInfo(out, p, g + u'.' + QString::fromLatin1(p.name()));
        }
    }
    return out;
}

void CheckPublishedValues(TQVXCustomBaseComponent& C) {
    auto check = [](const QMetaProperty& p, const QVariant& value, const QString& name) {
        if (!p.isEnumType() || p.enumerator().isFlag()) return;
        const QMetaEnum e = p.enumerator();
        bool ok = false;
        const int v = value.toInt(&ok);
        if (ok && e.valueToKey(v)) return;
        QStringList names;
        for (int i = 0; i < e.keyCount(); ++i) names << QString::fromLatin1(e.key(i));
        throw EQVXInvalidPropertyException(
            QStringLiteral("Invalid value %1 for %2: expected one of %3")
                .arg(value.toString(), name, names.join(u", "_qs)));
    };
    const QMetaObject* m = C.metaObject();
    for (int i = 0; i < m->propertyCount(); ++i) {
        const QMetaProperty p = m->property(i);
        if (p.isReadable()) check(p, p.read(&C), QString::fromLatin1(p.name()));
    }
    for (const QString& g : C.PublishedGadgetNames()) {
        const auto ref = C.PublishedGadget(g);
        if (!ref.Object || !ref.Meta) continue;
        for (int i = 0; i < ref.Meta->propertyCount(); ++i) {
            const QMetaProperty p = ref.Meta->property(i);
            if (p.isReadable())
                check(p, p.readOnGadget(ref.Object), g + u'.' + QString::fromLatin1(p.name()));
        }
    }
}

} // namespace QVX

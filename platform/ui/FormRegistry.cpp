/*
 * Keeps a process-wide map from upper-cased class names to form factories and builds forms from it
 * on request. Adding, removing and looking up all upper-case the name first, so any spelling
 * reaches the same entry, while the spelling first registered is the one handed back. Creating a
 * form stamps that spelling on it as a property, which classOf reads later.
 */
#include "platform/ui/FormRegistry.h"

#include <QMap>
#include <QWidget>

namespace {
struct Entry {
    QString className;
    FormRegistry::Factory factory;
};

// Keyed by the upper-cased name. A function-local static: registrars of other
// translation units run before main() in no fixed order.
QMap<QString, Entry>& registry()
{
    static QMap<QString, Entry> map;
    return map;
}
} // namespace

bool FormRegistry::add(const QString& className, Factory factory)
{
    const QString key = className.toUpper();
    // An empty factory is refused here, so create can call the stored one without testing it.
    if (className.isEmpty() || !factory || registry().contains(key))
        return false;
    registry().insert(key, {className, std::move(factory)});
    return true;
}

void FormRegistry::remove(const QString& className)
{
    registry().remove(className.toUpper());
}

QString FormRegistry::find(const QString& className)
{
    const auto it = registry().constFind(className.toUpper());
    return it == registry().constEnd() ? QString() : it->className;
}

QStringList FormRegistry::classes()
{
    QStringList out;
    for (const Entry& e : registry())
        out << e.className;
    return out;
}

QWidget* FormRegistry::create(const QString& className)
{
    const auto it = registry().constFind(className.toUpper());
    if (it == registry().constEnd())
        return nullptr;
    QWidget* form = it->factory();
    if (!form)
        return nullptr;
    form->setProperty("formClass", it->className);
    if (form->objectName().isEmpty()) {
        const QString& name = it->className;
        // Only a leading T is cut, in either case: TFrmUsers becomes FrmUsers, while a class
        // called FrmUsers keeps its name whole.
        form->setObjectName(name.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) ? name.mid(1) : name);
    }
    return form;
}

QString FormRegistry::classOf(const QWidget* form)
{
    if (!form)
        return {};
    const QVariant v = form->property("formClass");
    if (v.isValid())
        return v.toString();
    return QString::fromLatin1(form->metaObject()->className());
}

#pragma once
// The forms the main menu can open, by class name; the menu creates "T" + item name.
// Each forms library has one registration function that adds its classes
// (FormRegistry::add<TFrmUsers>()), and the programs call those functions at start-up,
// so what a program can open is what it asked for, with nothing left to the linker.
// Names compare ignoring case. A registered form that is created gets its class name
// as the property "formClass" and, unless it set one, the object name of the class
// without its leading "T" (TFrmProduct -> "FrmProduct"), the name the menu looks for
// among the open windows. UI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class FormRegistry final
{
public:
    using Factory = std::function<QWidget*()>;

    // False (and nothing changed) when a class of that name, in any case, exists.
    static bool add(const QString& className, Factory factory);
    // Registers Form under its own class name, made without a parent. A second call
    // for the same class changes nothing, so registration functions may run twice.
    template <class Form>
    static bool add()
    {
        static_assert(QtPrivate::HasQ_OBJECT_Macro<Form>::Value, "a registered form declares Q_OBJECT");
        return add(QString::fromLatin1(Form::staticMetaObject.className()), [] { return static_cast<QWidget*>(new Form); });
    }
    static void remove(const QString& className);
    // The registered spelling of the class, empty when unknown.
    static QString find(const QString& className);
    static QStringList classes();
    // A new form of the class, without parent; nullptr when unknown.
    static QWidget* create(const QString& className);
    // The class a form was registered under (its "formClass"), else its C++ class.
    static QString classOf(const QWidget* form);
};

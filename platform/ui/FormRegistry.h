#pragma once
// The forms the main menu can open, by class name. Each form unit registers its class
// once at program start with TIVRA_REGISTER_FORM; the menu then creates "T" + item
// name. Names compare ignoring case. A registered form that is created gets its
// class name as the property "formClass" and, unless it set one, the object name of
// the class without its leading "T" (TFrmProduct -> "FrmProduct"), the name the menu
// looks for among the open windows. Registration runs before main(); everything else
// on the UI thread.
//
// Static libraries drop object files nobody references, registrars included: a
// program links its form libraries whole ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>).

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
    static void remove(const QString& className);
    // The registered spelling of the class, empty when unknown.
    static QString find(const QString& className);
    static QStringList classes();
    // A new form of the class, without parent; nullptr when unknown.
    static QWidget* create(const QString& className);
    // The class a form was registered under (its "formClass"), else its C++ class.
    static QString classOf(const QWidget* form);
};

struct FormRegistrar {
    FormRegistrar(const char* className, FormRegistry::Factory factory)
    {
        FormRegistry::add(QString::fromLatin1(className), std::move(factory));
    }
};

#define TIVRA_REGISTER_FORM(Class) \
    static const FormRegistrar Class##Registrar_(#Class, [] { return static_cast<QWidget*>(new Class); })

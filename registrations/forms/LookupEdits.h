#pragma once
// The code fields of a registration window or dialog that hold codes of other tables
// (a city, a bank, a salesman): digits only, F9 and their button open the lookup's
// search, and Enter checks the typed code through the module, which writes the
// description; a refused or failed check is shown and the field keeps the focus.
// A value member of its window, over controls the window owns; UI thread only.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class BitButton;
class DBEdit;
class FieldPanel;
class QPushButton;
class QWidget;
class RegistrationModule;

// A code edit, its search button and the read-only edits of what it looked up.
struct LookupRow {
    DBEdit* code = nullptr;
    BitButton* button = nullptr;
    QList<DBEdit*> shown;
};

class LookupEdits final
{
public:
    LookupEdits(QWidget* window, RegistrationModule* module);

    // `edit` is bound to the code field of one of the module's lookups.
    void add(DBEdit* edit, QPushButton* button = nullptr);
    // Lays a lookup row out on `panel` at `row`: the captioned code edit in column 0,
    // the button in column 1 and one display edit per (name, field) from column 2.
    LookupRow addRow(FieldPanel& panel, const QString& editName, const QString& label, const QString& field,
                     const QString& buttonName, const QList<QPair<QString, QString>>& shown, int row);
    bool contains(const QWidget* control) const { return m_fields.contains(control); }
    // Enter in the field; false when the code was refused.
    bool check(DBEdit* edit);
    // F9 or the button: the chosen code goes into the record.
    void search(DBEdit* edit);

private:
    QWidget* m_window;
    RegistrationModule* m_module;
    QHash<const QWidget*, QString> m_fields;
};

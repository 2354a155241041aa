#pragma once
// Lays out data-aware controls on a panel (the data area of a registration, a page of
// tabs, the body of a detail dialog): a grid in which each control sits below its
// caption, every control bound to one data source. A value type over widgets it does
// not own: the controls become children of the panel. UI thread only.

#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBEdit.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class BitButton;
class DBCheckBox;
class DBComboBox;
class DBCurrencyEdit;
class DBDateEdit;
class DBMemo;
class DBRadioGroup;
class DBSecretEdit;
class DBSpinEdit;
class DataSource;
class QGridLayout;
class QLabel;
class QTabWidget;
class QWidget;

// A grid's columns from (field, title) pairs, in order; the titles are UTF-8.
QList<DBGridColumn> GridColumns(std::initializer_list<std::pair<const char*, const char*>> columns);

// The field a data-aware control is bound to; empty for any other widget.
QString BoundField(const QWidget* control);
// The control inside `area` bound to `field`, nullptr when none.
QWidget* ControlOfField(const QWidget* area, const QString& field);
// Focuses `control`, bringing forward each page of tabs it lies on up to `window` (a
// radio group focuses its checked button, or its first).
void FocusOnItsPage(QWidget* control, const QWidget* window);
// Makes `edit` show its field without taking input or the focus; returns it.
DBEdit* ShowOnly(DBEdit* edit);
// A new page of `tabs` named `name` under `caption`, for a FieldPanel of its own.
QWidget* AddTabPage(QTabWidget* tabs, const QString& name, const QString& caption);

class FieldPanel final
{
public:
    FieldPanel(QWidget* panel, DataSource* source);

    QWidget* panel() const { return m_panel; }
    DataSource* dataSource() const { return m_source; }
    // The panel's grid, made on first use.
    QGridLayout* grid();

    // A label above a bound control at (row, column); a null label leaves none.
    DBEdit* addEdit(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1,
                    DBEdit::CharCase charCase = DBEdit::CharCase::Normal);
    DBCheckBox* addCheckBox(const QString& name, const QString& caption, const QString& field, const QString& checked,
                            const QString& unchecked, int row, int column, int span = 1);
    DBComboBox* addComboBox(const QString& name, const QString& label, const QString& field, const QStringList& items,
                            int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBRadioGroup* addRadioGroup(const QString& name, const QString& caption, const QString& field, const QStringList& items,
                                int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBMemo* addMemo(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1);
    DBCurrencyEdit* addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                    int span = 1);
    DBDateEdit* addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column);
    // A read-only edit showing what the record does not write (a looked-up name).
    DBEdit* addDisplayEdit(const QString& name, const QString& field, int row, int column, int span = 1);
    // A secret shown masked and written protected (DBSecretEdit).
    DBSecretEdit* addSecretEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                int span = 1);
    // A number from `minimum` to `maximum` in steps of `step` (DBSpinEdit).
    DBSpinEdit* addSpinEdit(const QString& name, const QString& label, const QString& field, int minimum, int maximum,
                            int step, int row, int column);
    // A small search button beside a code field.
    BitButton* addSearchButton(const QString& name, int row, int column);
    // Any other control, with its caption.
    QWidget* place(QWidget* control, const QString& label, int row, int column, int span = 1);

    QLabel* labelFor(QWidget* control) const { return m_labels.value(control); }

private:
    QWidget* m_panel;
    DataSource* m_source;
    QGridLayout* m_grid = nullptr;
    QHash<QWidget*, QLabel*> m_labels;
};

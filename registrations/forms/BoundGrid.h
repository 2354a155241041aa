#pragma once
// Builds a page of labelled data-aware controls on a grid: each control sits under
// its caption at (row, column) and is bound to a field of the builder's data source.
// The registration windows and the company's dialogs lay their pages out with it;
// the grid and the source can change between pages (a tab of a nested dataset).
// The controls belong to the grid's widget; the builder owns nothing. UI thread only.

#include "platform/ui/BitButton.h"
#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/DBEdit.h"

#include <QHash>
#include <QString>
#include <QStringList>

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

// The field a data-aware control is bound to; empty for any other widget.
QString BoundFieldName(const QWidget* control);

class BoundGrid final
{
public:
    BoundGrid(QGridLayout* grid = nullptr, DataSource* source = nullptr);

    QGridLayout* grid() const { return m_grid; }
    DataSource* source() const { return m_source; }
    void setGrid(QGridLayout* grid) { m_grid = grid; }
    void setSource(DataSource* source) { m_source = source; }

    DBEdit* addEdit(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1,
                    DBEdit::CharCase charCase = DBEdit::CharCase::Normal);
    DBCheckBox* addCheckBox(const QString& name, const QString& caption, const QString& field, const QString& checked,
                            const QString& unchecked, int row, int column);
    // A list kept as its text unless `storage` says otherwise.
    DBComboBox* addComboBox(const QString& name, const QString& label, const QString& field, const QStringList& items,
                            int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBRadioGroup* addRadioGroup(const QString& name, const QString& caption, const QString& field, const QStringList& items,
                                int row, int column, int span = 1, const ChoiceStorage& storage = {});
    DBMemo* addMemo(const QString& name, const QString& label, const QString& field, int row, int column, int span = 1);
    DBCurrencyEdit* addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                    int span = 1);
    DBDateEdit* addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column);
    // A secret shown masked and written protected (DBSecretEdit).
    DBSecretEdit* addSecretEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                int span = 1);
    // A number from `minimum` to `maximum` in steps of `step`.
    DBSpinEdit* addSpinEdit(const QString& name, const QString& label, const QString& field, int minimum, int maximum,
                            int step, int row, int column);
    // A small search button beside a code field.
    BitButton* addSearchButton(const QString& name, int row, int column);
    // Any control under its caption (none for a null label).
    QWidget* place(QWidget* control, const QString& label, int row, int column, int span = 1);
    QLabel* labelFor(QWidget* control) const { return m_labels.value(control); }

private:
    QWidget* page() const;

    QGridLayout* m_grid;
    DataSource* m_source;
    QHash<QWidget*, QLabel*> m_labels;
};

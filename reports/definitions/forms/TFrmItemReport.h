#pragma once
// "Filtro": one filter of a report definition being edited: its caption, the column
// it filters on, its type, the table of the column and, for a search, the column the
// search returns (shown for "PESQUISA" only). Choosing a table lists its columns for
// the return column and clears it. Gravar keeps the row (in memory, written with the
// definition) when the filter's checks pass, in their order; Cancelar, Sair, Escape
// or closing drop what the row was given. Made on the stack by the definition
// window for one modal showing; UI thread only.

#include "registrations/forms/TFrmDetailDialog.h"

class DBComboBox;
class DBEdit;
class DBLookupComboBox;
class QLabel;
class RegistrationModule;
class TDmReport;

class TFrmItemReport final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `filters` runs the filter registration, its row in insert or edit.
    TFrmItemReport(RegistrationModule* filters, TDmReport* reports, QWidget* parent = nullptr);

    DBEdit* dbeName;
    DBEdit* dbeFilter;
    DBComboBox* dbcDataType;
    DBLookupComboBox* dbltable;
    QLabel* lblReturnLockup;
    DBLookupComboBox* dblReturnLockup;

public slots:
    void dbcDataTypeChange();
    void dbltableExit();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;

private:
    RegistrationModule* m_filters;
    TDmReport* m_reports;
};

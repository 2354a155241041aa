#pragma once
// Base of the fixed reports' filter windows: an MDI child with the company (its code
// filled from the system parameter COMPANY when the window shows), the start and end
// dates of the period, the report's own filters below them, "&Imprimir", "&Sair" and
// the status bar. Enter moves to the next control, and in a lookup's code checks the
// code; Escape does nothing. Built on the back office's window base for its MDI
// frame and its guarded handlers, without its title bar and its Escape. A report
// window adds its lookup fields with addLookupField, each on the controls it names,
// redefines sBtnPrintClick and prints through PrintFixed, whose refusals name a
// field that FieldControl resolves to its control. Frees itself when closed; UI
// thread only.

#include "core/forms/TFrmPadrao.h"
#include "reports/ReportFilters.h"
#include "reports/forms/ReportLookupEdits.h"

class ClientDataSet;
class DBDateEdit;
class FixedReport;
class QGridLayout;
class QLabel;
class QLineEdit;

class TFrmPadraoReport1 : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmPadraoReport1(QWidget* parent = nullptr);

    QLabel* lblEmpresa;
    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    QLabel* lblInicial;
    DBDateEdit* dtEmitionStart;
    QLabel* lblFinal;
    DBDateEdit* dtEmitionEnd;
    BitButton* sBtnPrint;

    // The filters as the window holds them now.
    virtual ReportFilterValues FilterValues() const;
    // The control of a filter field (kCompanyField, the period's ends, the lookup
    // fields' names); null for a field the window does not show.
    virtual QWidget* FieldControl(const QString& field) const;
    ReportLookupEdits& lookups() { return m_lookups; }

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    virtual void sBtnPrintClick();

protected:
    // The next row of the filter area: a lookup field of the table on its controls.
    void addLookupField(const ReportLookupField& field, const ReportLookupControls& controls);
    // The next row of the filter area: any control, with its caption.
    void addFilterRow(QWidget* control, const QString& caption = QString());
    QWidget* filterArea() const;
    // The print pattern for `report` over the connection module's company rows, the
    // hourglass on the window, the preview on the screen (or the spreadsheet opened by
    // the desktop's program for it), the preparation's notice shown before; its outcome
    // shown and returned. What fails to open or lay out reaches the handler's guard.
    Outcome PrintFixed(FixedReport& report, const ReportFilterValues& filters);

private:
    ReportLookupEdits m_lookups;
    QGridLayout* m_grid;
    int m_nextRow = 2;
};

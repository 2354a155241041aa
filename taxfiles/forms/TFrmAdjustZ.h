#pragma once
// "Ajuste Redução Z": one Z reduction corrected, added or inactivated over the
// registrations' cdsReadAdZ and its rate rows (ZReductionAdjustment does the work).
// The header is enabled only while a reduction is being added or changed; "Data Ecf"
// is typed apart from the dataset. A new reduction takes its printer from the map row
// it was opened on. Closes with `accepted()` true after a save or an inactivation.
// Shown modally by the map; UI thread.

#include "core/forms/TFrmPadraoCad1.h"
#include "taxfiles/ZReductionAdjustment.h"

#include <functional>

class DBCheckBox;
class DBGrid;
class DataSource;
class QTabWidget;
class TDmBasic;

class TFrmAdjustZ final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    TFrmAdjustZ(DbConnection& connection, TDmBasic& basic, const ZReductionAdjustment::Printer& printer,
                const QString& ecfDate, QWidget* parent = nullptr);

    QLineEdit* edtDataEcf;
    DBCheckBox* chkInativo;
    QTabWidget* pgcDados;
    DBGrid* grdAlqta;
    BitButton* btnAlterarAlqta;

    bool accepted() const { return m_accepted; }

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnDeleteClick() override;
    void btnCancelClick() override;
    void btnAlterarAlqtaClick();

signals:
    void closedWithOk();

private:
    void finish();

    TDmBasic& m_basic;
    ZReductionAdjustment m_adjustment;
    ZReductionAdjustment::Printer m_printer;
    DataSource* m_reduction;
    DataSource* m_rates;
    bool m_accepted = false;
};

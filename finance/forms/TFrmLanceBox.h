#pragma once
// "Lançamento de Caixa": the cash entries typed by hand (a sale, a withdrawal or a
// supply with its payment form, value, company and user), stored in LANCEBOX by the
// finance module (CashEntries.h), listed by date and user on the page "Dados" with
// their sums per type and payment form below. The page "Lançamento" is enabled
// while an entry is new or being changed. Opened from the menu item FrmLanceBox;
// frees itself when closed; UI thread only.

#include "core/forms/TFrmPadraoCad1.h"
#include "finance/CashEntries.h"
#include "finance/forms/CodeLookups.h"

class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DBRadioGroup;
class QComboBox;
class QTabWidget;

class TFrmLanceBox final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmLanceBox(QWidget* parent = nullptr);
    ~TFrmLanceBox() override;

    DBDateEdit* dtLancto;
    QComboBox* cbUser;
    QTabWidget* pgcLanceBox;
    QWidget* tbsLacto;
    QWidget* tbsDados;
    QLineEdit* edtCopId;
    QLineEdit* edtCopName;
    QLineEdit* edtUsuId;
    QLineEdit* edtUsuLogin;
    QLineEdit* edtPayId;
    QLineEdit* edtPayDesc;
    QLineEdit* edtValue;
    DBRadioGroup* rgType;
    DBGrid* dbgLanceBox;
    DBGrid* dbgSummary;
    ClientDataSet* cdsEntries;
    ClientDataSet* cdsSummary;

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnDeleteClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnSearchClick() override;

private:
    void editing(bool on);
    void clearEntry();
    bool list();
    int chosenUser() const;

    CodeLookups m_lookups;
    finance::CashEntry m_entry;
};

#pragma once
// One rule of a fiscal figure ("Itens da Figura"): company, type, origin and
// destination states and CFOP at the top (fixed once the rule exists); the page
// "Imposto(s)" with finality, ICMS situation, credit switch and Simples situation
// (which follows the situation and the credit), rates, reductions, margin, ISS, the
// fiscal printer's code (shown for the fiscal-printer finality only) and the message;
// the page "  Difal   " with the interstate sharing. Gravar keeps the rule (in memory,
// written with the figure) and closes; a refused rule warns with its field focused,
// its page in front, and stays; a failure shows its error and stays; Cancelar, Sair or
// closing drop the rule's changes. Made on the stack by the figure form for one modal
// showing; UI thread only.

#include "registrations/forms/TFrmDetailDialog.h"

class DBComboBox;
class DBEdit;
class DBRadioGroup;
class QLabel;
class QTabWidget;
class TDmFiguraFiscal;

class TFrmItemFiguraFiscalProduct final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `figures` has its current rule in insert or edit.
    TFrmItemFiguraFiscalProduct(TDmFiguraFiscal* figures, QWidget* parent = nullptr);

    DBEdit* dbeCompanyId;
    BitButton* btnCompany;
    DBEdit* dbeCompanyName;
    DBComboBox* dbcTypeFigure;
    DBComboBox* dbcUfHome;
    DBComboBox* dbcDestination;
    DBEdit* dbeCfopId;
    BitButton* btnCfop;
    DBEdit* dbeCfopCode;
    DBEdit* dbeCfopDescription;
    QTabWidget* pcItens;
    QWidget* tsImposto;
    QWidget* tsDifal;
    DBComboBox* dbcFinality;
    DBComboBox* dbcOperation;
    DBRadioGroup* dbrCreditFiscal;
    DBComboBox* dbcCsosn;
    QLabel* lblTribEcf;
    DBComboBox* dbcTribEcf;
    DBEdit* DBEdit5;
    DBComboBox* dbIcmsInterestadual;
    DBComboBox* dbIcmsPartilha;

public slots:
    void btnCompanyClick();
    void btnCfopClick();
    void dbcFinalityClick();
    void dbcOperationExit();
    void dbrCreditFiscalClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;

private:
    void search(const QString& field, DBEdit* edit);
    bool checkCode(DBEdit* edit);
    void showCsosnChoices();

    TDmFiguraFiscal* m_figures;
};

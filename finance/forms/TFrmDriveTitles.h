#pragma once
// "Manutenção de Titulos": one title's charges, due date, customer, instalment label,
// note and boleto state, edited on the current row of the title set and applied
// with it. A boleto title's resend counter rises when its due date or a charge
// changes (a new boleto number); a title already at the bank (it has a digitable
// line) takes only its anticipated mode until the line is cleared with Delete. A
// paid title opens read-only. Modal, owned by its caller; UI thread.

#include "finance/TitleMaintenance.h"
#include "finance/forms/CodeLookups.h"

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBMemo;
class DBRadioGroup;
class DataSource;
class QFrame;
class QLabel;
class QSpinBox;

class TFrmDriveTitles final : public QDialog
{
    Q_OBJECT

public:
    TFrmDriveTitles(TDmAccReceivable& dm, QWidget* parent = nullptr);

    QFrame* pnDados;
    DBCurrencyEdit* rxdValueJuro;
    DBCurrencyEdit* rxdValueMulta;
    DBCurrencyEdit* rxdValueAcrescimo;
    DBCurrencyEdit* rxdValueDiscount;
    DBDateEdit* dtVencimento;
    QLineEdit* dbePeop;
    BitButton* btnPeoId;
    QLineEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* dbeNumparc;
    DBDateEdit* DBDateEdit2;
    DBEdit* DBEdit24;
    DBMemo* DBRichEdit1;
    DBRadioGroup* dbgDuplicateImp;
    QLabel* lblReenvio;
    QSpinBox* SeReenvio;
    DBEdit* DBEdit3;
    DBRadioGroup* rgDuplicateAntecipada;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;

    // The charges as the dialog showed them once the title's interest was refreshed.
    TitleCharges OpenValues;

public slots:
    void FormShow();
    void btnPostClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool customerChanged();

    TDmAccReceivable& m_dm;
    DataSource* m_source;
    CodeLookups m_lookups;
    int m_storedResend = 0;
    bool m_shown = false;
};

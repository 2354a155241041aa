#pragma once
// The payables window's dialogs, made by the window, shown modally and freed: the
// full settlement "Baixa Integral" (TFrmBaixaAccountPayable: payment date, payment
// form, bank account, operation type and note, checked in that order) and the
// adjustment of one instalment "Manutenção de Titulos" (TFrmDriveTitlesBuy: discount,
// addition, due and payment dates and note of an unpaid payable; a refused change is
// said and the dialog stays). UI thread only.

#include "finance/PayableSettlement.h"
#include "finance/TDMAccPayble.h"
#include "finance/forms/CodeLookups.h"

#include <QDialog>

class BitButton;
class DBDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TFrmBaixaAccountPayable final : public QDialog
{
    Q_OBJECT

public:
    TFrmBaixaAccountPayable(DbConnection& connection, const QString& note, QWidget* parent = nullptr);

    QLabel* lblValue;
    QLineEdit* rcValueBaixa;
    DBDateEdit* dtPgto;
    QLineEdit* edtCodigo;
    QLineEdit* edtFormDesc;
    QLineEdit* edtContBanc;
    QLineEdit* edtDescConta;
    QLineEdit* edtIdTypeOperation;
    QLineEdit* edtDescTypeOperation;
    QPlainTextEdit* reObs;
    BitButton* btnPost;
    BitButton* btnCancel;

    finance::PayableSettlementInput Input() const;

public slots:
    void btnPostClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DbConnection& m_connection;
    CodeLookups m_lookups;
};

class TFrmDriveTitlesBuy final : public QDialog
{
    Q_OBJECT

public:
    TFrmDriveTitlesBuy(TDMAccPayble& dm, int acpId, QWidget* parent = nullptr);

    QFrame* pnDados;
    QLineEdit* edtSupplier;
    QLineEdit* edtTitulo;
    QLineEdit* edtParcela;
    QLineEdit* edtEmission;
    QLineEdit* edtTotal;
    QLineEdit* edtDiscount;
    QLineEdit* edtAcresc;
    DBDateEdit* dtVencto;
    DBDateEdit* dtPgto;
    QPlainTextEdit* reObs;
    BitButton* btnPost;
    BitButton* btnCancel;

public slots:
    void btnPostClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDMAccPayble& m_dm;
    finance::PayableEntry m_payable;
};

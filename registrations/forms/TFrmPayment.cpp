/*
 * Sets up the payment-method registration and keeps optional parts of the screen in step with the
 * record. Timer1Timer shows the bank account controls only while billets are generated, then calls
 * dbDebitCreditClick, which does the same for the card rate group. It runs at construction, from
 * RecordShown and on each field change of the main dataset. The instalment grid reads a second
 * dataset of the same TDmPayment, and a double click there opens TFrmPaymentDetail on it.
 */
#include "registrations/forms/TFrmPayment.h"

#include "registrations/TDmPayment.h"
#include "registrations/forms/TFrmPaymentDetail.h"

#include "core/forms/FormGuard.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace registrations {

// Takes the connection from the current session, so a session has to exist before the form is
// made. The module given to the base must be a TDmPayment, since DmPayment() relies on that.
TFrmPayment::TFrmPayment(QWidget* parent)
    : TFrmRegistration(new TDmPayment(CurrentSession().connection()), parent)
{
    setWindowTitle(QStringLiteral("Forma de Pagamento"));
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Forma de Pamento"), QStringLiteral("PAY_DESCRIPTION"),
                             0, 0, 3, DBEdit::CharCase::Upper);
    dbeDescription->setCharLimit(50);
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("PAY_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 0, 3);
    dbeQtdeParcel = addEdit(QStringLiteral("dbeQtdeParcel"), QStringLiteral("Qtde de Parcelas"), QStringLiteral("PAY_QTDEPARCEL"), 1, 0);
    dbeIntBillet =
        addEdit(QStringLiteral("dbeIntBillet"), QStringLiteral("Intervalos entre parcelas"), QStringLiteral("PAY_INTBILLET"), 1, 1);
    dbeParcelJros = addEdit(QStringLiteral("dbeParcelJros"), QStringLiteral("Juros a partir "), QStringLiteral("PAY_PARCELJROS"), 1, 2);
    // A bare label with no field: it completes the text around the entry to its left, reading as
    // "Juros a partir", the number, "Parcela".
    fields().place(new QLabel(QStringLiteral("Parcela"), pnDados), QString(), 1, 3);
    dbePercJros = addEdit(QStringLiteral("dbePercJros"), QStringLiteral("Juro %"), QStringLiteral("PAY_PERCJROS"), 2, 0);
    dbeEcf = addEdit(QStringLiteral("dbeEcf"), QStringLiteral("Cod. ECF"), QStringLiteral("PAY_ECF"), 2, 1);
    for (DBEdit* number : {dbeQtdeParcel, dbeIntBillet, dbeParcelJros, dbePercJros, dbeEcf})
        InstallCodeField(number);

    cbGerBillet = addCheckBox(QStringLiteral("cbGerBillet"), QStringLiteral("Gera Boleto"), QStringLiteral("PAY_GERBILLET"),
                              QStringLiteral("S"), QStringLiteral("N"), 3, 0);
    dbeIdBanco = addEdit(QStringLiteral("dbeIdBanco"), QStringLiteral("Conta"), QStringLiteral("BAN_ID"), 3, 1);
    // The label is kept so that Timer1Timer can hide it with the controls it belongs to.
    lblConta = labelFor(dbeIdBanco);
    btnBanco = addSearchButton(QStringLiteral("btnBanco"), 3, 2);
    dbeAccount = addEdit(QStringLiteral("dbeAccount"), QString(), QStringLiteral("BAN_ACCOUNT"), 3, 3);
    dbeAccount->setFieldReadOnly(true);
    dbeAccount->setFocusPolicy(Qt::NoFocus);
    addLookupField(dbeIdBanco, btnBanco);

    cbCheckLimit = addCheckBox(QStringLiteral("cbCheckLimit"), QStringLiteral("Valida Limite"), QStringLiteral("PAY_CHECKLIMIT"),
                               QStringLiteral("S"), QStringLiteral("N"), 4, 0);
    cbVinculado = addCheckBox(QStringLiteral("cbVinculado"), QStringLiteral("Vinculado"), QStringLiteral("PAY_VINCULADO"),
                              QStringLiteral("S"), QStringLiteral("N"), 4, 1);
    cbType = addCheckBox(QStringLiteral("cbType"), QStringLiteral("Vinculado a Saídas"), QStringLiteral("PAY_TYPE"), QStringLiteral("S"),
                         QStringLiteral("N"), 4, 2);
    cbType->setVisible(false);
    // This switch stores 1 and 0, while the other yes/no switches here store S and N, so code
    // reading PAY_TEF must not compare it with S.
    cbTef = addCheckBox(QStringLiteral("cbTef"), QStringLiteral("TEF"), QStringLiteral("PAY_TEF"), QStringLiteral("1"),
                        QStringLiteral("0"), 4, 3);

    dbDebitCredit = addCheckBox(QStringLiteral("dbDebitCredit"), QStringLiteral("Cartão - Débito / Crédito"),
                                QStringLiteral("PAY_CREDITDEBIT"), QStringLiteral("S"), QStringLiteral("N"), 5, 0);
    gbCartao = new QGroupBox(pnDados);
    gbCartao->setObjectName(QStringLiteral("gbCartao"));
    // The group gets a panel of its own, so its rate sits at cell 0,0 inside the box, yet it
    // shares the main data source and follows the same record. Hiding the group hides the rate
    // with it.
    FieldPanel card(gbCartao, dataSource());
    dbeTaxa = card.addCurrencyEdit(QStringLiteral("dbeTaxa"), QStringLiteral("Taxa %"), QStringLiteral("PAY_TAXCREDITDEBIT"), 0, 0);
    fields().place(gbCartao, QString(), 5, 1);

    gbMovimenta = new QGroupBox(QStringLiteral(" Movimenta "), pnDados);
    gbMovimenta->setObjectName(QStringLiteral("gbMovimenta"));
    FieldPanel movement(gbMovimenta, dataSource());
    cbInput = movement.addCheckBox(QStringLiteral("cbInput"), QStringLiteral("Entrada"), QStringLiteral("PAY_INPUT"),
                                   QStringLiteral("S"), QStringLiteral("N"), 0, 0);
    cbOutput = movement.addCheckBox(QStringLiteral("cbOutput"), QStringLiteral("Sáida"), QStringLiteral("PAY_OUTPUT"),
                                    QStringLiteral("S"), QStringLiteral("N"), 0, 1);
    cbFinancial = movement.addCheckBox(QStringLiteral("cbFinancial"), QStringLiteral("Financeiro"), QStringLiteral("PAY_FINANCIAL"),
                                       QStringLiteral("S"), QStringLiteral("N"), 0, 2);
    // The box starts at column 2 and spans two columns, beside the card group in column 1 of the
    // same row.
    fields().place(gbMovimenta, QString(), 5, 2, 2);

    // The instalment rows: kept, as no step of the registration makes them.
    pnBillet = new QFrame(pnDados);
    pnBillet->setObjectName(QStringLiteral("pnBillet"));
    DBGrid1 = new DBGrid(pnBillet);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The instalments live in a dataset of their own and so need a separate DataSource. The form
    // is its parent and deletes it.
    auto* billets = new DataSource(this, DmPayment()->cdsPaymentxBillet);
    billets->setObjectName(QStringLiteral("dsPaymentxBillet"));
    DBGrid1->setDataSource(billets);
    DBGrid1->setColumns({{QStringLiteral("PAB_PARCEL"), QStringLiteral("Parcela")},
                         {QStringLiteral("PAB_BILLETINT"), QStringLiteral("Intervalos")},
                         {QStringLiteral("PAB_PARCELJROS"), QStringLiteral("Juros (%)")}});
    (new QHBoxLayout(pnBillet))->addWidget(DBGrid1);
    fields().place(pnBillet, QString(), 6, 0, 4);
    pnBillet->setVisible(false);

    ConnectGuarded(dbDebitCredit, &QCheckBox::clicked, this, &TFrmPayment::dbDebitCreditClick);
    ConnectGuarded(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmPayment::DBGrid1DblClick);
    // What the screen shows follows the record at once, wherever a switch changed.
    connect(module()->dataSet(), &ClientDataSet::fieldChanged, this, Guarded(this, QStringLiteral("Timer1"), [this] { Timer1Timer(); }));
    setFirstControl(dbeDescription);
    // Brings the screen into its proper state at once, without waiting for a record to be shown or
    // a field to change.
    Timer1Timer();
    resize(720, 460);
}

// The cast is not checked at run time. It holds because the constructor gives the base a
// TDmPayment; another kind of module there would make each use of this pointer undefined.
TDmPayment* TFrmPayment::DmPayment() const
{
    return static_cast<TDmPayment*>(module());
}

// Shows the card rate only when a record is there and its debit/credit switch is S. HasRecord is
// tested first, so the field is not read without a record.
void TFrmPayment::dbDebitCreditClick()
{
    gbCartao->setVisible(module()->HasRecord() && module()->Text(QStringLiteral("PAY_CREDITDEBIT")).trimmed() == QLatin1String("S"));
}

// Works out the visibility of both optional parts from the record, not from the check boxes. It
// only shows and hides, so a bank account already in the record stays there when billets are
// switched off.
void TFrmPayment::Timer1Timer()
{
    // S, with or without padding, shows the bank controls; N, an empty value or no record hides
    // them.
    const bool boleto = module()->HasRecord() && module()->Text(QStringLiteral("PAY_GERBILLET")).trimmed() == QLatin1String("S");
    for (QWidget* w : std::initializer_list<QWidget*>{lblConta, dbeIdBanco, btnBanco, dbeAccount})
        w->setVisible(boleto);
    dbDebitCreditClick();
}

// Another record can bring other switch values, so the optional parts are worked out again here.
void TFrmPayment::RecordShown()
{
    Timer1Timer();
}

void TFrmPayment::DBGrid1DblClick()
{
    // The instalment row must be open for editing before the dialog is made; if the module
    // declines, nothing is shown.
    if (!DmPayment()->StartBilletEdit())
        return;
    // The dialog gets the same module and so works on the row just opened. It lives on the stack,
    // and exec() blocks until it is closed.
    TFrmPaymentDetail dialog(DmPayment(), this);
    dialog.exec();
}

} // namespace registrations

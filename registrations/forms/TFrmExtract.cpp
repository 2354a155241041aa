/*
 * Shows the credit movements already loaded in cdsPeopleCredit with their balance, and lets the
 * user add a credit or correct one. The add button and the double click each fill a ManualCredit
 * and hand it to runCredit, which shows the dialog, calls the reload callback and sums again. The
 * grid, the balance, the double click and the print all take the same dataset of the TDmBasic,
 * which is held by reference and must outlive the dialog.
 */
#include "registrations/forms/TFrmExtract.h"

#include "registrations/CustomerCredit.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/CreditStatementPrint.h"
#include "registrations/forms/TFrmAddCredit.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Index name that runCredit looks for and drops before a reload.
const QString kDescending = QStringLiteral("Desc");

} // namespace

TFrmExtract::TFrmExtract(TDmBasic& basic, std::function<void()> reload, QWidget* parent)
    : QDialog(parent)
    , DBGrid1(new DBGrid(this))
    , rcTotal(new QLineEdit(this))
    , btnSair(new BitButton(QStringLiteral("&Sair"), this))
    , BitBtn1(new BitButton(QStringLiteral("Adicionar"), this))
    , btnImprimir(new BitButton(QStringLiteral("Im&primir"), this))
    , m_basic(basic)
    , m_reload(std::move(reload))
    , m_source(new DataSource(this, basic.cdsPeopleCredit))
{
    setObjectName(QStringLiteral("FrmExtract"));
    setWindowTitle(QStringLiteral("Extrato Crédito"));
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    rcTotal->setObjectName(QStringLiteral("rcTotal"));
    btnSair->setObjectName(QStringLiteral("btnSair"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    rcTotal->setReadOnly(true);
    rcTotal->setAlignment(Qt::AlignRight);

    DBGrid1->setDataSource(m_source);
    // The grid's own title sort stays off because titleClicked is connected to DBGrid1TitleClick,
    // which does the sorting here.
    DBGrid1->setSortOnTitleClick(false);
    DBGrid1->setColumns({{QStringLiteral("Id"), QStringLiteral("Código")},
                         {QStringLiteral("Data Movimento"), QString()},
                         {QStringLiteral("Nro Cupom"), QString()},
                         {QStringLiteral("Pedido"), QString()},
                         {QStringLiteral("Forma de Pagto"), QString()},
                         {QStringLiteral("Tipo"), QString()},
                         {QStringLiteral("Valor"), QString(), -1, true, QStringLiteral(",0.00")}});

    auto* total = new QHBoxLayout;
    total->addStretch();
    total->addWidget(new QLabel(QStringLiteral("Saldo"), this));
    total->addWidget(rcTotal);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btnImprimir);
    buttons->addStretch();
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(total);
    layout->addLayout(buttons);

    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmExtract::BitBtn1Click);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmExtract::btnImprimirClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(DBGrid1, &QAbstractItemView::doubleClicked, this, &TFrmExtract::DBGrid1DblClick);
    ConnectGuarded(DBGrid1, &DBGrid::titleClicked, this, &TFrmExtract::DBGrid1TitleClick);
    // The movements are expected to be loaded before the dialog is made, so the balance can be
    // summed at once.
    showTotal();
    resize(720, 420);
}

// Sums from the rows now in the dataset and keeps no total of its own, so it has to be called
// again after each reload.
void TFrmExtract::showTotal()
{
    rcTotal->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), CreditStatementBalance(*m_basic.cdsPeopleCredit)));
}

// Takes the credit by value because the customer and the user are filled in here. The caller sets
// the key and the date, and for a correction also the payment and the value.
void TFrmExtract::runCredit(ManualCredit credit, const QString& paymentDescription)
{
    ClientDataSet& customer = *m_basic.cdsPeople;
    credit.customerId = customer.FieldByName(QStringLiteral("PEO_ID"))->asInteger();
    credit.userId = CurrentSession().user().id;
    TFrmAddCredit dialog(m_basic.connection(), credit, customer.FieldByName(QStringLiteral("PEO_NAME"))->asString(),
                         paymentDescription, this);
    // Without an accepted dialog the sort order, the rows and the balance stay as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    ClientDataSet& statement = *m_basic.cdsPeopleCredit;
    // The title sort is undone before the reload: first the named index, if there is one, then the
    // index fields. The fresh rows thus do not come in under the order of an earlier title click.
    if (statement.IndexNames().contains(kDescending))
        statement.DeleteIndex(kDescending);
    statement.SetIndexFieldNames(QString());
    // An empty std::function throws when called, so a caller may leave out the callback.
    if (m_reload)
        m_reload();
    // Has to follow the reload, or the balance would still be that of the old rows.
    showTotal();
}

void TFrmExtract::BitBtn1Click()
{
    ManualCredit credit;
    // This key marks the credit as a new one; a correction carries the id of its movement instead.
    credit.creditId = kNewCreditKey;
    // The day comes from the database server, not from this machine. The text must be day, month,
    // year: 05/03/2024 is read as 5 March.
    credit.date = QDate::fromString(DateTimeServer(m_basic.connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    runCredit(credit, QString());
}

// Lets a movement through to the dialog only after a chain of checks. Those that fail end quietly,
// except the closed cash day, which tells the user why.
void TFrmExtract::DBGrid1DblClick()
{
    ClientDataSet& statement = *m_basic.cdsPeopleCredit;
    if (!statement.Active() || statement.IsEmpty())
        return;
    const int id = statement.FieldByName(QStringLiteral("Id"))->asInteger();
    ClientDataSet& credits = *m_basic.cdsAddCreditPeople;
    // The movement must also be found by its id in cdsAddCreditPeople; one that is only in the
    // statement cannot be corrected here.
    if (!credits.Active() || !credits.Locate(QStringLiteral("ODX_ID"), id))
        return;
    // The text is trimmed first, since padding spaces would make the comparison fail.
    if (statement.FieldByName(QStringLiteral("Tipo"))->asString().trimmed() != QLatin1String("CREDITO"))
        return;
    const QDate date = statement.FieldByName(QStringLiteral("Data Movimento"))->asDate();
    // The date checked is that of the movement, not today's: a credit of a closed cash day stays
    // as it is.
    if (CashDayIsClosed(date)) {
        MsgWarning(ClosedCashDayMessage(date));
        return;
    }
    ManualCredit credit;
    // The existing id, with the date, payment and value of the row, makes the dialog start from
    // the stored credit.
    credit.creditId = id;
    credit.date = date;
    credit.paymentCode = statement.FieldByName(QStringLiteral("PAY_ID"))->asString();
    credit.value = statement.FieldByName(QStringLiteral("Valor"))->asMoney();
    runCredit(credit, statement.FieldByName(QStringLiteral("Forma de Pagto"))->asString());
}

void TFrmExtract::DBGrid1TitleClick(int column)
{
    SortOnTitleClick(DBGrid1, column);
}

void TFrmExtract::btnImprimirClick()
{
    PreviewTextDocument(CreditStatementDocument(*m_basic.cdsPeopleCredit), this);
}

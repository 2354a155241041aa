/*
 * Shows the stock movements of one product with its balance per company, and starts the operations
 * that change them. Enter on a typed code resolves it to the key in m_productId, which loading,
 * the period search, the adjustments, zeroing and printing then read; 0 means no product. load()
 * refills both grids from the session's connection. The search dialog merely fills in the code, so
 * Enter must follow it. The debit and credit dialogs end in an emptied window, while zeroing
 * reloads the product if there is one.
 */
#include "stock/forms/TFrmDriveStockAdjust.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/db/DbConnection.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/ProgramLocale.h"
#include "stock/StockAdjustment.h"
#include "stock/StockMovementListing.h"
#include "stock/StockMovements.h"
#include "stock/forms/StockFormHelpers.h"
#include "stock/forms/StockGrid.h"
#include "stock/forms/TFrmAdjustStock.h"
#include "platform/ui/CodeField.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Key as text of at least five characters: 42 gives "00042", while 1234567 stays whole because
// rightJustified does not cut by default.
QString padded(const QVariant& key)
{
    // Without this a null key would turn into an empty string and be padded to "00000", which
    // reads like a real document number.
    if (!key.isValid() || key.isNull())
        return {};
    return key.toString().rightJustified(5, QLatin1Char('0'));
}

} // namespace

// The widgets get pnDados or a group box as parent, so Qt frees them with the window. The public
// pointers have no value until this runs, and the connections come last because they need the
// finished buttons.
TFrmDriveStockAdjust::TFrmDriveStockAdjust(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmDriveStockAdjust"));
    setWindowTitle(QStringLiteral("Manutenção de Estoque"));
    resize(1100, 650);

    auto* layout = new QVBoxLayout(pnDados);
    auto* product = new QHBoxLayout;
    product->addWidget(new QLabel(QStringLiteral("Produto"), pnDados));
    edtCodigo = new QLineEdit(pnDados);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setMaxLength(14);
    MakeUpperCase(edtCodigo);
    product->addWidget(edtCodigo);
    cbCodigoBarra = new QCheckBox(QStringLiteral("EAN"), pnDados);
    cbCodigoBarra->setObjectName(QStringLiteral("cbCodigoBarra"));
    // Ticked at the start: a code is taken as a bar code until the user, or the product search,
    // unticks it.
    cbCodigoBarra->setChecked(true);
    product->addWidget(cbCodigoBarra);
    btnSearchProduct = new BitButton(QStringLiteral("F9 - Pesquisar "), pnDados);
    btnSearchProduct->setObjectName(QStringLiteral("btnSearchProduct"));
    product->addWidget(btnSearchProduct);
    edtDescProduct = new QLineEdit(pnDados);
    edtDescProduct->setObjectName(QStringLiteral("edtDescProduct"));
    edtDescProduct->setReadOnly(true);
    edtDescProduct->setFocusPolicy(Qt::NoFocus);
    product->addWidget(edtDescProduct, 1);
    layout->addLayout(product);

    dbgMovimentacao = NewStockGrid(pnDados, "dbgMovimentacao",
                           {"Movimentação", "Qtde", "Tipo", "Entrada / NF-e", "Ped. Compra", "Saída / NF-e", "Ped. Venda",
                            "Ecf", "Ajuste", "Empresa"});
    dbgMovimentacao->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(dbgMovimentacao, 1);

    auto* bottom = new QHBoxLayout;
    auto* summary = new QGroupBox(QStringLiteral("Resumo"), pnDados);
    auto* summaryLayout = new QVBoxLayout(summary);
    dbgResumo = NewStockGrid(summary, "dbgResumo", {"Empresa", "Crédito", "Débito", "Total"});
    // Unsorted, so row i stays where showSummary() writes it; the movement grid sorts and needs
    // the switch in load().
    dbgResumo->setSortingEnabled(false);
    dbgResumo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    summaryLayout->addWidget(dbgResumo);
    bottom->addWidget(summary, 1);
    auto* period = new QGroupBox(QStringLiteral("Movimentações"), pnDados);
    auto* periodLayout = new QHBoxLayout(period);
    dtStartMov = new DBDateEdit(period);
    dtStartMov->setObjectName(QStringLiteral("dtStartMov"));
    periodLayout->addWidget(dtStartMov);
    periodLayout->addWidget(new QLabel(QStringLiteral("à"), period));
    dtEndMov = new DBDateEdit(period);
    dtEndMov->setObjectName(QStringLiteral("dtEndMov"));
    periodLayout->addWidget(dtEndMov);
    btnPesqMov = new BitButton(QStringLiteral("..."), period);
    btnPesqMov->setObjectName(QStringLiteral("btnPesqMov"));
    periodLayout->addWidget(btnPesqMov);
    bottom->addWidget(period);
    layout->addLayout(bottom);

    // The captions carry accents and must be decoded as UTF-8; the object names are plain ASCII.
    const auto button = [this](const char* name, const char* caption) {
        return addButton(QString::fromLatin1(name), QString::fromUtf8(caption));
    };
    btnZerar = button("btnZerar", "Zerar Estoque");
    btnAjusteSaida = button("btnAjusteSaida", "Ajuste de S&aída");
    btnAjusteEntrada = button("btnAjusteEntrada", "Ajuste de &Entrada");
    btnImprimir = button("btnImprimir", "&Imprimir");

    // Clicks alone are wired here. F9 and Enter reach the same slots through FormKeyDown.
    ConnectGuarded(btnSearchProduct, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnSearchProductClick);
    ConnectGuarded(btnPesqMov, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnPesqMovClick);
    ConnectGuarded(btnZerar, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnZerarClick);
    ConnectGuarded(btnAjusteSaida, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnAjusteSaidaClick);
    ConnectGuarded(btnAjusteEntrada, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnAjusteEntradaClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmDriveStockAdjust::btnImprimirClick);
}

// Asked of the session at each call and not stored, so a connection set there later is the one
// used.
DbConnection& TFrmDriveStockAdjust::db() const
{
    return CurrentSession().connection();
}

// Takes F9 and Enter on the product code before the base class sees them, setting key to 0 to mark
// them as used. Focus and key are read before the base handler runs, so the last test still
// concerns the field where Enter was pressed, even if that handler moves the focus or changes the
// key.
void TFrmDriveStockAdjust::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if (key == Qt::Key_F9 && focus == edtCodigo) {
        key = 0;
        btnSearchProductClick();
        return;
    }
    const bool enter = IsEnterKey(key);
    if (enter && focus == edtCodigo) {
        key = 0;
        edtCodigoReturn();
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
    // Enter on the end date acts like btnPesqMov; on the start date it gets the base handling
    // alone.
    if (enter && focus == dtEndMov)
        btnPesqMovClick();
}

// Resolves the typed code and loads the product. A blank code leaves the present product loaded. A
// failed lookup drops it, so that a debit or credit cannot go to a product other than the one
// typed.
void TFrmDriveStockAdjust::edtCodigoReturn()
{
    if (edtCodigo->text().trimmed().isEmpty())
        return;
    const OutcomeWith<int> found = FindStockProduct(db(), edtCodigo->text(), cbCodigoBarra->isChecked());
    if (!found.ok()) {
        clearProduct();
        MsgError(found.message);
        edtCodigo->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Must be set before load(), which takes the product from this member.
    m_productId = found.value;
    load();
}

// Puts the chosen product's code in the field, with the focus there so that Enter loads it. A
// dialog left without a row changes nothing.
void TFrmDriveStockAdjust::btnSearchProductClick()
{
    SearchFilters filters;
    filters.CompanyFilter = StockCountCompany(db());
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Produto"), skProduct, filters);
    if (row.isEmpty())
        return;
    edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    // The search returns a product key, which would be looked up as a bar code if this stayed
    // ticked.
    cbCodigoBarra->setChecked(false);
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

// Refills both grids for m_productId. The default arguments are invalid dates, meaning no period.
// The summary receives no dates, so a period narrows the movements but not the balances below
// them.
void TFrmDriveStockAdjust::load(const QDate& from, const QDate& to)
{
    edtDescProduct->setText(Description(db(), QStringLiteral("PRODUCT"), QStringLiteral("PRD_DESCRIPTION"),
                                        QStringLiteral("PRD_ID"), m_productId));
    const QList<StockMovementRow> rows = StockMovements(db(), m_productId, from, to);
    // With sorting on, filling a cell of the sorted column could move the row at once, and its
    // remaining cells would land in another row.
    dbgMovimentacao->setSortingEnabled(false);
    dbgMovimentacao->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const StockMovementRow& r = rows[i];
        // " - ", spaces included, marks a movement without adjustment. Any other text counts as
        // one and blanks both invoice cells, while the order cells are still filled.
        const bool adjustment = r.adjust != QLatin1String(" - ");
        // The ten values follow the order of the headers given in the constructor, so a column
        // added there needs its value here. The closing list holds the index of the quantity
        // column.
        FillStockGridRow(dbgMovimentacao, i, i,
                         {r.date.toString(QStringLiteral("dd/MM/yyyy")), FormatAmount(r.quantity, 3),
                          r.direction == QLatin1String("C") ? QStringLiteral("Entrada") : QStringLiteral("Saída"),
                          adjustment ? QString() : padded(r.purchaseInvoice), padded(r.purchaseOrder),
                          adjustment ? QString() : padded(r.salesInvoice), padded(r.salesOrder), r.coupon.toString(),
                          r.adjust, padded(r.company)},
                         {1});
    }
    // Switching it back on sorts the new rows at once by the header's current column.
    dbgMovimentacao->setSortingEnabled(true);
    showSummary();
}

// Writes one row per company holding the product, with credit, debit and total to three decimals.
// The name takes a lookup per row; a company without one appears by its number.
void TFrmDriveStockAdjust::showSummary()
{
    const QList<CompanyStock> companies = StockByCompany(db(), m_productId);
    dbgResumo->setRowCount(int(companies.size()));
    for (int i = 0; i < companies.size(); ++i) {
        const CompanyStock& c = companies[i];
        const QString name = CompanyName(db(), QString::number(c.companyId));
        FillStockGridRow(dbgResumo, i, i,
                         {name.isEmpty() ? QString::number(c.companyId) : name, FormatAmount(c.credit, 3),
                          FormatAmount(c.debit, 3), FormatAmount(c.total(), 3)},
                         {1, 2, 3});
    }
}

// Returns to the state without product. The code field is left alone: edtCodigoReturn() keeps the
// mistyped code for correction, whereas adjust() empties it.
void TFrmDriveStockAdjust::clearProduct()
{
    m_productId = 0;
    edtDescProduct->clear();
    dbgMovimentacao->setRowCount(0);
    dbgResumo->setRowCount(0);
}

// A period needs both dates. With a start date and no end date the whole list is loaded, not an
// open-ended period.
void TFrmDriveStockAdjust::btnPesqMovClick()
{
    if (m_productId == 0)
        return;
    const QDate from = dtStartMov->value();
    const QDate to = dtEndMov->value();
    if (from.isValid() && to.isValid())
        load(from, to);
    else
        load();
}

// Common ending of the debit and credit buttons. The dialog lives on the caller's stack, and
// exec() returns once it is closed, so the reference stays valid throughout.
void TFrmDriveStockAdjust::adjust(QDialog& dialog)
{
    dialog.exec();
    // Whatever the dialog's answer, the browser starts again from an empty product.
    clearProduct();
    edtCodigo->clear();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmDriveStockAdjust::btnAjusteSaidaClick()
{
    // A product whose description came back empty is refused as well, since the dialog is given
    // that text along with the key.
    if (m_productId == 0 || edtDescProduct->text().isEmpty())
        return;
    TFrmAdjustStockDebit dialog(db(), m_productId, edtDescProduct->text(), this);
    adjust(dialog);
}

void TFrmDriveStockAdjust::btnAjusteEntradaClick()
{
    if (m_productId == 0 || edtDescProduct->text().isEmpty())
        return;
    TFrmAdjustStockCredit dialog(db(), m_productId, edtDescProduct->text(), this);
    adjust(dialog);
}

// Password, company and confirmation come in this order, and a refusal at any of them returns
// before ZeroStock. Unlike the other actions it has no guard on m_productId: 0 is a valid choice
// here and means all products of the company.
void TFrmDriveStockAdjust::btnZerarClick()
{
    if (!AskSupervisorPassword(this, db(), CurrentSession().user().login, true))
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputCompany"));
    input.setWindowTitle(QStringLiteral("Empresa"));
    input.setLabelText(QStringLiteral("Informe o Codigo da Empresa "));
    input.setTextValue(QStringLiteral("1"));
    // A blank company is treated like a cancelled dialog.
    if (input.exec() != QDialog::Accepted || input.textValue().trimmed().isEmpty())
        return;
    const QString what = m_productId > 0 ? QStringLiteral(" [ Produto ") + edtDescProduct->text() + QStringLiteral(" ]")
                                         : QStringLiteral("todo");
    if (!MsgConfirm(QStringLiteral("Deseja realmente zerar ") + what + QStringLiteral(" estoque ?")))
        return;
    ShowOutcome(this, ZeroStock(db(), input.textValue(), m_productId));
    // Reloads whatever the outcome was; without a product the grids have nothing to refresh.
    if (m_productId > 0)
        load();
}

void TFrmDriveStockAdjust::btnImprimirClick()
{
    if (m_productId == 0)
        return;
    // The rows the grid shows: the period only when both of its dates are filled.
    const bool period = dtStartMov->value().isValid() && dtEndMov->value().isValid();
    TextDocument doc;
    // The movements are queried again and not read from the grid, so a sort chosen on the header
    // does not reach the listing.
    PrintStockMovements(doc, QString::number(m_productId).rightJustified(5, QLatin1Char('0')), edtDescProduct->text(),
                        period ? StockMovements(db(), m_productId, dtStartMov->value(), dtEndMov->value())
                               : StockMovements(db(), m_productId));
    PreviewTextDocument(doc, this);
}

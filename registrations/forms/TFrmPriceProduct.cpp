/*
 * Edits one price row through two panels: a read-only one over the product's data set and one over
 * the row itself. Company and supplier codes pass through checkParty whether they were typed,
 * picked in a search or, for the company, already there on opening; it gives the message and
 * decides where the focus goes. Calculating, posting and dropping the row are left to
 * ProductPrices, and the window shows what comes back. The real markup is not a bound field, so it
 * is refreshed by hand after showing and after each calculation.
 */
#include "registrations/forms/TFrmPriceProduct.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductPrices.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The base is built before m_products is set, so its argument has to come from the parameter. The
// window keeps a bare pointer and does not take the service over, which must therefore outlive it.
TFrmPriceProduct::TFrmPriceProduct(ProductService* products, QWidget* parent)
    : TFrmDetailDialog(products->prices().rows(), parent)
    , m_products(products)
{
    setObjectName(QStringLiteral("FrmPriceProduct"));
    setWindowTitle(QStringLiteral("Tabela de Preço"));
    auto* layout = new QVBoxLayout(pnDados);

    // What the product brings, read only.
    auto* top = new QGroupBox(pnDados);
    top->setObjectName(QStringLiteral("pnProduct"));
    layout->addWidget(top);
    // The head needs a data source of its own because these fields belong to the product, while
    // the panel further down works on the row source.
    FieldPanel head(top, new DataSource(this, products->product()));
    // Each entry is object name, label, field, row, column and span. The figure's description has
    // an empty label because it continues its code: code in column 1,0 and description from 1,1
    // over three columns.
    const QList<std::tuple<const char*, const char*, const char*, int, int, int>> shown{
        {"dbeProduct", "Produto", "PRD_DESCRIPTION", 0, 0, 4}, {"dbeFigure", "Figura Fiscal", "FGA_ID", 1, 0, 1},
        {"dbeFigureDesc", "", "FGA_DESCRIPTION", 1, 1, 3},      {"dbePis", "PIS %", "PRD_PIS", 2, 0, 1},
        {"dbeCofins", "COFINS %", "PRD_COFINS", 2, 1, 1},       {"dbeIpiSaida", "IPI Saída", "PRD_IPI", 2, 2, 1},
        {"dbePriceSale", "Preço Venda", "PRD_PRICESALE", 2, 3, 1}};
    // Labels are read as UTF-8 because of their accents; object and field names are plain ASCII,
    // for which Latin-1 is enough.
    for (const auto& [name, label, field, row, column, span] : shown) {
        DBEdit* e = head.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column, span);
        e->setFieldReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    // The figure's rates are the suggestion's business; these boxes only keep their
    // place on the screen.
    for (const auto& [name, label, column] : {std::tuple{"edtIcmsCompra", "ICMS Compra", 0}, {"edtIcmsVenda", "ICMS Venda", 1}}) {
        auto* e = new QLineEdit(top);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        head.place(e, QString::fromUtf8(label), 3, column);
    }

    auto* rowBox = new QWidget(pnDados);
    layout->addWidget(rowBox, 1);
    FieldPanel f(rowBox, rowSource());
    dbeIdCompany = f.addEdit(QStringLiteral("dbeIdCompany"), QStringLiteral("Empresa"), QStringLiteral("COP_ID"), 0, 0);
    btnIdCompany = f.addSearchButton(QStringLiteral("btnIdCompany"), 0, 1);
    f.addDisplayEdit(QStringLiteral("dbeCompanyName"), QStringLiteral("COP_NAME"), 0, 2, 2);
    // With the Text kind there is no list of codes to supply, unlike the Values kind, which needs
    // one code for each caption.
    ChoiceStorage byText;
    byText.kind = ChoiceStorage::Text;
    f.addComboBox(QStringLiteral("dbcUfDestino"), QStringLiteral("Destino"), QStringLiteral("PRP_UFDESTINO"), PriceStates(), 0, 4, 1, byText);
    dbeSupId = f.addEdit(QStringLiteral("dbeSupId"), QStringLiteral("Fornecedor"), QStringLiteral("SUP_ID"), 1, 0);
    btnSupId = f.addSearchButton(QStringLiteral("btnSupId"), 1, 1);
    f.addDisplayEdit(QStringLiteral("dbeSupName"), QStringLiteral("SUP_NAME"), 1, 2, 2);
    f.addComboBox(QStringLiteral("dbcUfOrigem"), QStringLiteral("Origem"), QStringLiteral("PRP_UFORIGEM"), PriceStates(), 1, 4, 1, byText);

    const QList<std::tuple<const char*, const char*, const char*, int, int>> amounts{
        {"dbePriceCust", "Custo Fornecedor", "PRP_PRICECUST", 2, 0}, {"dbeFrete", "Frete", "PRP_FRETE", 2, 1},
        {"dbeDespaces", "Desp. Acessoria", "PRP_DESPACES", 2, 2},     {"dbeIcmsFont", "ICMS Subst. Tributária", "PRP_ICMSFONT", 2, 3},
        {"dbeIpiEntrada", "IPI Entrada", "PRP_IPIENTRADA", 2, 4},    {"dbeBonif", "Desconto", "PRP_BONIF", 3, 0},
        {"dbePercMarkup", "Markup", "PRP_PERCMARKUP", 3, 1},        {"dbePercMargin", "Margem", "PRP_PERCMARGIN", 3, 2}};
    for (const auto& [name, label, field, row, column] : amounts)
        f.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
    // The suggestions are built like the amounts above but disabled, so that they can be seen and
    // not typed over.
    const QList<std::tuple<const char*, const char*, const char*, int, int>> results{
        {"dbePriceRep", "Custo Reposição", "PRP_PRICEREP", 4, 0},      {"dbeCustMer", "Custo Mercadoria", "PRP_CUSTMER", 4, 1},
        {"dbePriceMargZero", "Preço Mrg Zero", "PRP_PRICEMARGZERO", 4, 2}, {"dbeMarkupSug", "Sug. Venda Markup", "PRP_MARKUP", 4, 3},
        {"dbeMarginSug", "Sug. Venda Margem", "PRP_MARGIN", 4, 4}};
    for (const auto& [name, label, field, row, column] : results) {
        QWidget* e = f.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
        e->setEnabled(false);
    }
    f.addDateEdit(QStringLiteral("dtValidate"), QStringLiteral("Última Alteração"), QStringLiteral("PRP_VALIDATE"), 5, 0);
    f.addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("PRP_STATUS"), QStringLiteral("I"),
                  QStringLiteral("A"), 5, 1);
    // A plain edit, since this figure comes from MarkupReal() and has no field in the row to bind
    // to. It changes when showMarkupReal runs, not as the clerk types.
    edtMarkupReal = new QLineEdit(rowBox);
    edtMarkupReal->setObjectName(QStringLiteral("edtMarkupReal"));
    edtMarkupReal->setReadOnly(true);
    edtMarkupReal->setFocusPolicy(Qt::NoFocus);
    f.place(edtMarkupReal, QStringLiteral("Markup Real"), 5, 2);
    btnCalculaPrice = new QPushButton(QStringLiteral("Calcular Preço"), rowBox);
    btnCalculaPrice->setObjectName(QStringLiteral("btnCalculaPrice"));
    f.place(btnCalculaPrice, QString(), 5, 4);

    // The code field's own handler and the button beside it lead to the same search, each wrapped
    // by the form guard.
    InstallCodeField(dbeIdCompany, Guarded(this, QStringLiteral("dbeIdCompany"), [this] { btnIdCompanyClick(); }));
    InstallCodeField(dbeSupId, Guarded(this, QStringLiteral("dbeSupId"), [this] { btnSupIdClick(); }));
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmPriceProduct::btnIdCompanyClick);
    ConnectGuarded(btnSupId, &QPushButton::clicked, this, &TFrmPriceProduct::btnSupIdClick);
    ConnectGuarded(btnCalculaPrice, &QPushButton::clicked, this, &TFrmPriceProduct::btnCalculaPriceClick);
    resize(820, 480);
}

// With a company already in the row, a passed check moves the focus on to the supplier, so the
// clerk starts there; a refused one leaves it on the company. An empty row starts at the company
// with no check and no message. The base goes first, so that its own show work is done before the
// focus is set.
void TFrmPriceProduct::showEvent(QShowEvent* event)
{
    TFrmDetailDialog::showEvent(event);
    showMarkupReal();
    // The company the row starts with is looked up as if it had been typed.
    if (!dbeIdCompany->text().trimmed().isEmpty())
        checkParty(dbeIdCompany);
    else
        dbeIdCompany->setFocus(Qt::OtherFocusReason);
}

// An absent value blanks the box, which keeps "no figure" apart from a real markup of zero; that
// one is still written as a number.
void TFrmPriceProduct::showMarkupReal()
{
    const std::optional<Money> real = m_products->prices().MarkupReal();
    edtMarkupReal->setText(real ? FormatAmount(*real, 4) : QString());
}

// Expects one of the two code edits; anything but dbeIdCompany is checked as a supplier. A refusal
// gives a warning and a failure an error, and both hold the focus on the edit. Any other result
// moves on in entry order: company to supplier, supplier to "Calcular Preço".
bool TFrmPriceProduct::checkParty(DBEdit* edit)
{
    ProductPrices& prices = m_products->prices();
    const RegistrationResult r = edit == dbeIdCompany ? prices.CheckCompany(edit->text()) : prices.CheckSupplier(edit->text());
    if (r.kind == RegistrationResult::Refused)
        MsgWarning(r.message);
    else if (r.kind == RegistrationResult::Failed)
        MsgError(r.text());
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    (edit == dbeIdCompany ? static_cast<QWidget*>(dbeSupId) : static_cast<QWidget*>(btnCalculaPrice))->setFocus(Qt::OtherFocusReason);
    return true;
}

// An empty map means nothing was picked, and the row then keeps its code. `field` and `edit` must
// name the same column, because the pick is written to the field and then checked through the
// edit's text.
void TFrmPriceProduct::search(const QString& caption, int kind, const QString& field, DBEdit* edit)
{
    const QVariantMap row = RunSearchDialog(this, caption, kind);
    if (!row.isEmpty()) {
        // The field is set before the check, which reads the code back from the edit.
        m_products->prices().rows()->FieldByName(field)->setValue(row.value(QStringLiteral("Codigo")));
        checkParty(edit);
    }
    // Runs last on purpose: checkParty may have moved the focus on, and after a search it belongs
    // on the searched code again.
    edit->setFocus(Qt::OtherFocusReason);
}

void TFrmPriceProduct::btnIdCompanyClick()
{
    search(QStringLiteral("Consulta Empresa"), skCompany, QStringLiteral("COP_ID"), dbeIdCompany);
}

void TFrmPriceProduct::btnSupIdClick()
{
    search(QStringLiteral("Consulta Fornecedor"), skSupplier, QStringLiteral("SUP_ID"), dbeSupId);
}

// Clearing the focus gives the control being typed in its focus-out before Calculate reads the
// row; the ancestor test leaves controls of other windows alone. The markup is refreshed after a
// refusal or failure too.
void TFrmPriceProduct::btnCalculaPriceClick()
{
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_products->prices().Calculate();
    if (r.kind == RegistrationResult::Refused)
        MsgWarning(r.message);
    else if (r.kind == RegistrationResult::Failed)
        MsgError(r.text());
    showMarkupReal();
}

// A result can be ok and still carry a message; that one is shown here and the row counts as
// saved. Results that are not ok go back to the caller without a message from this method.
RegistrationResult TFrmPriceProduct::SaveRow()
{
    RegistrationResult r = m_products->prices().PostRow();
    // A suggestion that could not be made is told, and the row is kept as typed.
    if (r.ok() && !r.message.isEmpty())
        MsgWarning(r.message);
    return r;
}

void TFrmPriceProduct::CancelRow()
{
    m_products->prices().CancelRow();
}

// Return and the keypad's Enter on a filled company or supplier code run the check in place of the
// base's key handling; setting key to 0 marks it as used. On an empty code the key goes to the
// base like any other.
void TFrmPriceProduct::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (focus == dbeIdCompany || focus == dbeSupId)
        && !static_cast<DBEdit*>(focus)->text().trimmed().isEmpty()) {
        key = 0;
        checkParty(static_cast<DBEdit*>(focus));
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}

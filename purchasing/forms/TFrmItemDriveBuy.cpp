#include "purchasing/forms/TFrmItemDriveBuy.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/TDmDriveBuy.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

QString rateText(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

} // namespace

TFrmItemDriveBuy::TFrmItemDriveBuy(TDmDriveBuy& module, ProductService& products, QWidget* parent)
    : QDialog(parent), m_dm(module), m_entry(module, products)
{
    setObjectName(QStringLiteral("FrmItemDriveBuy"));
    setWindowTitle(QStringLiteral("Item de Entrada"));
    setModal(true);
    dsItemDriveBuy = new DataSource(this, module.cdsItemDriveBuy);
    dsItemDriveBuy->setObjectName(QStringLiteral("dsItemDriveBuy"));
    dsPriceProduct = new DataSource(this, module.cdsPriceProduct);
    dsPriceProduct->setObjectName(QStringLiteral("dsPriceProduct"));

    auto* itemBox = new QGroupBox(QStringLiteral(" Item "), this);
    auto* grid = new QGridLayout(itemBox);
    const auto place = [grid, itemBox](QWidget* w, const QString& caption, int row, int column, int span = 1) {
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(caption, itemBox), row * 2, column, 1, span);
        grid->addWidget(w, row * 2 + 1, column, 1, span);
    };
    const auto edit = [itemBox](const char* name, DataSource* source, const char* field, bool readOnly = false) {
        auto* e = new DBEdit(itemBox);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        if (readOnly) {
            e->setFieldReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    const auto amount = [](QWidget* parent, const char* name, DataSource* source, const char* field, int decimals,
                           bool readOnly = false) {
        auto* e = new DBCurrencyEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        e->setDecimals(decimals);
        if (readOnly)
            e->dataLink()->setReadOnly(true);
        return e;
    };
    const auto searchButton = [this, itemBox](const char* name) {
        auto* b = new BitButton(QString(), itemBox);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    dbePrdBarCode = edit("dbePrdBarCode", dsItemDriveBuy, "PRD_BARCODE");
    place(dbePrdBarCode, QStringLiteral("EAN"), 0, 0, 2);
    dbeProduct = edit("dbeProduct", dsItemDriveBuy, "PRD_ID");
    place(dbeProduct, QStringLiteral("Produto"), 0, 2);
    btnProduct = searchButton("btnProduct");
    place(btnProduct, QString(), 0, 3);
    dbeDescProduct = edit("dbeDescProduct", dsItemDriveBuy, "PRD_DESCRIPTION", true);
    place(dbeDescProduct, QString(), 0, 4, 4);
    dbeReference = edit("dbeReference", dsItemDriveBuy, "PDS_ID");
    place(dbeReference, QStringLiteral("Ref. Fornecedor"), 1, 0);
    btnReference = searchButton("btnReference");
    place(btnReference, QString(), 1, 1);
    dbeReferenceText = edit("dbeReferenceText", dsItemDriveBuy, "PDS_IDSUP", true);
    dbeReferenceText->setFocusPolicy(Qt::StrongFocus);
    place(dbeReferenceText, QString(), 1, 2, 2);
    dbeCfop = edit("dbeCfop", dsItemDriveBuy, "CFO_ID");
    place(dbeCfop, QStringLiteral("CFOP"), 1, 4);
    btnCfop = searchButton("btnCfop");
    place(btnCfop, QString(), 1, 5);
    dbeCfopCode = edit("dbeCfopCode", dsItemDriveBuy, "CFO_CODE", true);
    place(dbeCfopCode, QString(), 1, 6);
    dbeCfopDescription = edit("dbeCfopDescription", dsItemDriveBuy, "CFO_DESCRIPTION", true);
    place(dbeCfopDescription, QString(), 1, 7);

    dbeQuantidy = amount(itemBox, "dbeQuantidy", dsItemDriveBuy, "IDB_QUANTIDY", 3);
    place(dbeQuantidy, QStringLiteral("Quantidade"), 2, 0);
    dbcValueUnit = amount(itemBox, "dbcValueUnit", dsItemDriveBuy, "IDB_VALUEUNIT", 2, true);
    place(dbcValueUnit, QStringLiteral("Custo Fornecedor"), 2, 1, 2);
    dbcValueTot = amount(itemBox, "dbcValueTot", dsItemDriveBuy, "IDB_VALUETOT", 2);
    place(dbcValueTot, QStringLiteral("Valor Total"), 2, 3, 2);
    cbTypeValue = new QComboBox(itemBox);
    cbTypeValue->setObjectName(QStringLiteral("cbTypeValue"));
    cbTypeValue->addItems({QStringLiteral("Valor"), QStringLiteral("Percentual")});
    place(cbTypeValue, QStringLiteral("Tipo Lançamento"), 2, 5);
    dbeCst = edit("dbeCst", dsItemDriveBuy, "IDB_CST");
    dbeCst->setCharLimit(3);
    place(dbeCst, QStringLiteral("CST"), 2, 6);

    dbcDiscount = amount(itemBox, "dbcDiscount", dsItemDriveBuy, "IDB_VALUEUNITDISCOUNT", 2);
    place(dbcDiscount, QStringLiteral("Desconto"), 3, 0);
    dbcFreight = amount(itemBox, "dbcFreight", dsItemDriveBuy, "IDB_VALUEUNITFRETE", 2);
    place(dbcFreight, QStringLiteral("Frete"), 3, 1);
    dbcExpenses = amount(itemBox, "dbcExpenses", dsItemDriveBuy, "IDB_VALUEUNITDESPACES", 2);
    place(dbcExpenses, QStringLiteral("Desp. Acessoria"), 3, 2);
    dbcIcmsSt = amount(itemBox, "dbcIcmsSt", dsItemDriveBuy, "IDB_VALUEUNITICMSFONT", 2);
    place(dbcIcmsSt, QStringLiteral("ICMS ST"), 3, 3);
    dbcBaseSt = amount(itemBox, "dbcBaseSt", dsItemDriveBuy, "IDB_BCST", 2);
    place(dbcBaseSt, QStringLiteral("BC ST"), 3, 4);
    dbcIpiEntry = amount(itemBox, "dbcIpiEntry", dsItemDriveBuy, "IDB_VALUEUNITIPIENTR", 2);
    place(dbcIpiEntry, QStringLiteral("IPI Entrada"), 3, 5);
    dbcIcmsRate = amount(itemBox, "dbcIcmsRate", dsItemDriveBuy, "IDB_ALIQICMS", 2);
    place(dbcIcmsRate, QStringLiteral("Aliquota ICMS"), 3, 6);

    auto* costBox = new QGroupBox(QStringLiteral(" Formação de Custo "), this);
    auto* costs = new QGridLayout(costBox);
    int slot = 0;
    const auto cost = [costs, costBox, &slot](QWidget* w, const QString& caption) {
        costs->addWidget(new QLabel(caption, costBox), (slot / 6) * 2, slot % 6);
        costs->addWidget(w, (slot / 6) * 2 + 1, slot % 6);
        ++slot;
    };
    const auto shown = [costBox](const char* name) {
        auto* e = new QLineEdit(costBox);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    dbcBonus = amount(costBox, "dbcBonus", dsPriceProduct, "PRP_BONIF", 4, true);
    cost(dbcBonus, QStringLiteral("Desconto"));
    dbcPriceFreight = amount(costBox, "dbcPriceFreight", dsPriceProduct, "PRP_FRETE", 4, true);
    cost(dbcPriceFreight, QStringLiteral("Frete"));
    dbcPriceExpenses = amount(costBox, "dbcPriceExpenses", dsPriceProduct, "PRP_DESPACES", 4, true);
    cost(dbcPriceExpenses, QStringLiteral("Desp. Acessoria"));
    dbcPriceSt = amount(costBox, "dbcPriceSt", dsPriceProduct, "PRP_ICMSFONT", 4, true);
    cost(dbcPriceSt, QStringLiteral("ICMS Subst. Tributária"));
    dbcPriceIpi = amount(costBox, "dbcPriceIpi", dsPriceProduct, "PRP_IPIENTRADA", 4, true);
    cost(dbcPriceIpi, QStringLiteral("IPI Entrada"));
    dbcAdditional = amount(costBox, "dbcAdditional", dsItemDriveBuy, "IDB_VALUEUNITDESPADIC", 2);
    cost(dbcAdditional, QStringLiteral("Desp. Adicional"));
    dbcSupplierCost = amount(costBox, "dbcSupplierCost", dsPriceProduct, "PRP_PRICECUST", 4, true);
    cost(dbcSupplierCost, QStringLiteral("Custo Fornecedor"));
    dbcReplacement = amount(costBox, "dbcReplacement", dsPriceProduct, "PRP_PRICEREP", 4, true);
    cost(dbcReplacement, QStringLiteral("Custo Reposição"));
    dbcZeroMargin = amount(costBox, "dbcZeroMargin", dsPriceProduct, "PRP_PRICEMARGZERO", 2, true);
    cost(dbcZeroMargin, QStringLiteral("Preço Mrg Zero"));
    dbcMerchandise = amount(costBox, "dbcMerchandise", dsPriceProduct, "PRP_CUSTMER", 2, true);
    cost(dbcMerchandise, QStringLiteral("Custo Mercadoria"));
    dbcMarkupPrice = amount(costBox, "dbcMarkupPrice", dsPriceProduct, "PRP_MARKUP", 2, true);
    cost(dbcMarkupPrice, QStringLiteral("Sug. Venda Markup"));
    dbcMarginPrice = amount(costBox, "dbcMarginPrice", dsPriceProduct, "PRP_MARGIN", 2, true);
    cost(dbcMarginPrice, QStringLiteral("Sug. Venda Margem"));
    dbcSalePrice = amount(costBox, "dbcSalePrice", dsPriceProduct, "PRD_PRICESALE", 2, true);
    cost(dbcSalePrice, QStringLiteral("Preço Venda"));
    dbcExitIpi = amount(costBox, "dbcExitIpi", dsItemDriveBuy, "IDB_IPI", 2, true);
    cost(dbcExitIpi, QStringLiteral("IPI Saída"));
    dbcPis = amount(costBox, "dbcPis", dsItemDriveBuy, "IDB_PIS", 2, true);
    cost(dbcPis, QStringLiteral("PIS"));
    dbcCofins = amount(costBox, "dbcCofins", dsItemDriveBuy, "IDB_COFINS", 2, true);
    cost(dbcCofins, QStringLiteral("Cofins"));
    edtIcmsCompra = shown("edtIcmsCompra");
    cost(edtIcmsCompra, QStringLiteral("ICMS Compra"));
    edtIcmsVenda = shown("edtIcmsVenda");
    cost(edtIcmsVenda, QStringLiteral("ICMS Venda"));
    edtMarkupReal = shown("edtMarkupReal");
    cost(edtMarkupReal, QStringLiteral("Markup Real"));
    ceMargMarkup = amount(costBox, "ceMargMarkup", dsPriceProduct, "PRP_PERCMARKUP", 2);
    cost(ceMargMarkup, QStringLiteral("Markup"));
    ceMargin = amount(costBox, "ceMargin", dsPriceProduct, "PRP_PERCMARGIN", 2);
    cost(ceMargin, QStringLiteral("Margem"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnCancel, btnSair}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(itemBox);
    layout->addWidget(costBox);
    layout->addLayout(buttons);

    for (QLineEdit* code : {static_cast<QLineEdit*>(dbeProduct), static_cast<QLineEdit*>(dbeReference),
                            static_cast<QLineEdit*>(dbeCfop)})
        InstallCodeField(code);
    ConnectGuarded(btnProduct, &QPushButton::clicked, this, [this] { searchProduct(); });
    ConnectGuarded(btnReference, &QPushButton::clicked, this, [this] { searchReference(); });
    ConnectGuarded(btnCfop, &QPushButton::clicked, this, [this] { searchCfop(); });
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmItemDriveBuy::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(cbTypeValue, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_entry.SetTypeIndex(index);
        answer(m_entry.CostKey(false));
    });
    for (QWidget* w : {static_cast<QWidget*>(dbePrdBarCode), static_cast<QWidget*>(dbeQuantidy),
                       static_cast<QWidget*>(dbcValueTot)})
        w->installEventFilter(this);
    new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(e); });
        return used;
    });
    resize(860, 480);
}

void TFrmItemDriveBuy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        m_entry.Show();
        cbTypeValue->setCurrentIndex(m_entry.TypeIndex());
        showRates();
        dbePrdBarCode->setFocus(Qt::OtherFocusReason);
    });
}

void TFrmItemDriveBuy::showRates()
{
    edtIcmsCompra->setText(rateText(m_entry.PurchaseRate()));
    edtIcmsVenda->setText(rateText(m_entry.SaleRate()));
    edtMarkupReal->setText(rateText(m_entry.MarkupReal()));
}

bool TFrmItemDriveBuy::answer(const Outcome& outcome)
{
    showRates();
    return ShowOutcome(this, outcome);
}

bool TFrmItemDriveBuy::costField(QWidget* w) const
{
    for (QWidget* c : {static_cast<QWidget*>(cbTypeValue), static_cast<QWidget*>(dbcDiscount),
                       static_cast<QWidget*>(dbcFreight), static_cast<QWidget*>(dbcExpenses),
                       static_cast<QWidget*>(dbcIcmsSt), static_cast<QWidget*>(dbcBaseSt),
                       static_cast<QWidget*>(dbcIpiEntry), static_cast<QWidget*>(dbcIcmsRate)})
        if (w == c)
            return true;
    return false;
}

bool TFrmItemDriveBuy::priceCostField(QWidget* w) const
{
    for (QWidget* c : {static_cast<QWidget*>(dbcBonus), static_cast<QWidget*>(dbcPriceFreight),
                       static_cast<QWidget*>(dbcPriceExpenses), static_cast<QWidget*>(dbcPriceSt),
                       static_cast<QWidget*>(dbcPriceIpi), static_cast<QWidget*>(ceMargin),
                       static_cast<QWidget*>(dbcAdditional)})
        if (w == c)
            return true;
    return false;
}

// What a field's value is once it is left, so the rules read what was typed.
static void commitTyped(QWidget* w)
{
    if (auto* amount = qobject_cast<DBCurrencyEdit*>(w))
        amount->clearFocus();
    else if (auto* text = qobject_cast<DBEdit*>(w))
        text->clearFocus();
}

bool TFrmItemDriveBuy::keyPressed(QKeyEvent* e)
{
    QWidget* focus = focusWidget();
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (e->key() == Qt::Key_F9) {
        if (focus == dbeProduct)
            searchProduct();
        else if (focus == dbeReference)
            searchReference();
        else if (focus == dbeCfop)
            searchCfop();
        else
            return false;
        return true;
    }
    if (!isEnter(e)) {
        // Every other key in a cost field spreads the costs again once it landed.
        if (costField(focus))
            QMetaObject::invokeMethod(this, Guarded(this, QStringLiteral("CostKeyUp"), [this] { answer(m_entry.CostKey(false)); }),
                                      Qt::QueuedConnection);
        return false;
    }
    if (!focus)
        return EnterMovesFocus(this, e);
    commitTyped(focus);
    const auto thenNext = [&](const Outcome& r, QWidget* next) {
        if (answer(r)) {
            if (next)
                next->setFocus(Qt::OtherFocusReason);
            else
                FocusNextControl(this);
        }
        return true;
    };
    if (focus == dbeProduct)
        return dbeProduct->text().trimmed().isEmpty() ? EnterMovesFocus(this, e) : thenNext(m_entry.ProductEntered(), dbeCfop);
    if (focus == dbeReference)
        return dbeReference->text().trimmed().isEmpty() ? EnterMovesFocus(this, e)
                                                        : thenNext(m_entry.ReferenceEntered(), dbeReferenceText);
    if (focus == dbeCfop)
        return dbeCfop->text().trimmed().isEmpty() ? EnterMovesFocus(this, e) : thenNext(m_entry.CfopEntered(), nullptr);
    if (focus == dbcValueUnit) {
        m_entry.UnitCostEntered();
        return thenNext(Outcome(), dbeCst);
    }
    if (focus == dbcValueTot) {
        m_entry.TotalEntered();
        return thenNext(Outcome(), nullptr);
    }
    if (costField(focus))
        return thenNext(m_entry.CostKey(true), nullptr);
    if (focus == dbeCst)
        return thenNext(m_entry.CstEntered(), nullptr);
    if (focus == ceMargMarkup)
        return thenNext(m_entry.FormCost(), nullptr);
    if (priceCostField(focus))
        return thenNext(m_entry.PriceCostEntered(), nullptr);
    return EnterMovesFocus(this, e);
}

bool TFrmItemDriveBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && isVisible()) {
        if (watched == dbePrdBarCode && !dbePrdBarCode->text().trimmed().isEmpty())
            RunGuarded(this, QStringLiteral("dbePrdBarCodeExit"), [this] { answer(m_entry.BarcodeLeft(dbePrdBarCode->text())); });
        else if (watched == dbeQuantidy)
            RunGuarded(this, QStringLiteral("dbeQuantidyExit"), [this] {
                m_entry.QuantityLeft();
                showRates();
            });
        else if (watched == dbcValueTot)
            RunGuarded(this, QStringLiteral("dbcValueTotExit"), [this] {
                m_entry.TotalEntered();
                showRates();
            });
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmItemDriveBuy::searchProduct()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("COP_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta produto"), skProduct, filters);
    if (!row.isEmpty())
        m_dm.cdsItemDriveBuy->FieldByName(QStringLiteral("PRD_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    dbeProduct->setFocus(Qt::OtherFocusReason);
}

// The reference search shows the product's bar code as its code; the product is
// taken by the reference picked.
void TFrmItemDriveBuy::searchReference()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("SUP_DOC"))->asString().trimmed();
    const QVariantMap row =
        RunSearchDialog(this, QStringLiteral("Consulta Referência Fornecedor"), skProductReference, filters);
    if (!row.isEmpty() && answer(m_entry.ReferenceChosen(row.value(QStringLiteral("Referencia")).toString()))) {
        dbeReferenceText->setFocus(Qt::OtherFocusReason);
        return;
    }
    dbeReference->setFocus(Qt::OtherFocusReason);
}

void TFrmItemDriveBuy::searchCfop()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("TPT_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta CFOP - Natureza Operação"), skCfopTypeOperation, filters);
    if (!row.isEmpty()) {
        m_dm.cdsItemDriveBuy->FieldByName(QStringLiteral("CFO_ID"))->setValue(row.value(QStringLiteral("Codigo")));
        answer(m_entry.CfopEntered());
    }
    dbeCfop->setFocus(Qt::OtherFocusReason);
}

void TFrmItemDriveBuy::btnPostClick()
{
    if (QWidget* focus = focusWidget())
        commitTyped(focus);
    const Outcome r = m_entry.PostItem();
    showRates();
    if (r.ok()) {
        ShowOutcome(this, r);
        accept();
        return;
    }
    ShowOutcome(this, r);
}

void TFrmItemDriveBuy::reject()
{
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] { m_entry.Cancel(); });
    QDialog::reject();
}

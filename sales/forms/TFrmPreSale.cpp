#include "sales/forms/TFrmPreSale.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/ProgramLocale.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/devices/scale/ScaleReadTask.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/PreSaleMail.h"
#include "sales/forms/TFrmPreSalePayment.h"
#include "sales/forms/TFrmPromotion.h"
#include "sales/forms/TFrmTradeOf.h"
#include "sales/presale/PreSaleCommands.h"
#include "sales/presale/PreSaleCoupons.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"
#include "sales/presale/PreSalePrinting.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* box(QWidget* parent, const char* name, bool right = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    if (right)
        e->setAlignment(Qt::AlignRight);
    return e;
}

DBEdit* fieldEdit(QWidget* parent, const char* name, DataSource* source, const char* field, bool readOnly)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    if (readOnly) {
        e->setFieldReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

QString number(Money v, int decimals = 2)
{
    return FormatAmount(v, decimals);
}

} // namespace

TFrmPreSale::TFrmPreSale(QWidget* parent)
    : TFrmPadraoCad1(parent)
{
    setWindowTitle(QStringLiteral("Pre - Venda"));
    const Session& session = CurrentSession();
    m_sale = std::make_unique<TDmOrderSale>(session.connection());
    m_buy = std::make_unique<TDmOrderBuy>(session.connection());
    m_counter = std::make_unique<PreSaleCounter>(*m_sale, *m_buy, PreSaleUser{session.user().id, session.user().login});
    m_order = new DataSource(this, m_sale->cdsOrderSale);
    m_item = new DataSource(this, m_sale->cdsItemOrderSale);
    m_payments = new DataSource(this, m_sale->cdsOrderSalexPayment);

    btnInsert->setText(QStringLiteral("F3 - Novo"));
    btnDelete->setText(QStringLiteral("F6 - Excluir"));
    btnPost->setText(QStringLiteral("F8 - Gravar"));
    btnCancel->setText(QStringLiteral("F5 - Cancelar"));
    btnEdit->hide();
    btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("Reimprimir"));
    btnPrint->hide();
    btnPromotion = addButton(QStringLiteral("btnPromotion"), QStringLiteral("Cupom Promocional"));
    btnFinalize = addButton(QStringLiteral("btnFinalize"), QStringLiteral("Finalizar Comanda"));
    InstallCodeField(edtCodigo, [this] { btnSearchClick(); });
    pnComand = new QLabel(pnConsulta);
    pnComand->setObjectName(QStringLiteral("pnComand"));
    pnConsulta->layout()->addWidget(pnComand);
    StatusBar1->hide();
    auto* status = new PanelStatusBar({250, 400, 200}, this);
    status->setObjectName(QStringLiteral("stbPreSale"));
    layout()->addWidget(status);

    // header
    auto* header = new QGridLayout;
    dbeIdCompany = fieldEdit(pnDados, "dbeIdCompany", m_order, "COP_ID", false);
    dbeIdCompany->setCharLimit(3);
    dbeCompanyName = fieldEdit(pnDados, "dbeCompanyName", m_order, "COP_NAME", true);
    DBEdit4 = fieldEdit(pnDados, "DBEdit4", m_order, "CITCOMPANY", true);
    DBEdit3 = fieldEdit(pnDados, "DBEdit3", m_order, "CITUF", true);
    dbePeop = fieldEdit(pnDados, "dbePeop", m_order, "PEO_ID", false);
    dbePeopName = fieldEdit(pnDados, "dbePeopName", m_order, "PEO_NAME", true);
    dbeIdSalesMan = fieldEdit(pnDados, "dbeIdSalesMan", m_order, "SLM_ID", false);
    dbeNameSales = fieldEdit(pnDados, "dbeNameSales", m_order, "SLM_NAME", true);
    dbeDvbId = fieldEdit(pnDados, "dbeDvbId", m_order, "ODB_ID", false);
    dbeDvbId->setCharLimit(5);
    btnIdCompra = new BitButton(QStringLiteral("..."), pnDados);
    btnIdCompra->setObjectName(QStringLiteral("btnIdCompra"));
    btnIdCompra->setFocusPolicy(Qt::NoFocus);
    dbcVlrTotal = box(pnDados, "dbcVlrTotal");
    dbcVlrTotal->setFocusPolicy(Qt::NoFocus);
    for (DBEdit* key : {dbeIdCompany, dbePeop, dbeIdSalesMan, dbeDvbId})
        InstallCodeField(key, [this, key] {
            if (key == dbeIdCompany)
                keyField(int(TSearchKind::skCompany));
            else if (key == dbePeop)
                keyField(int(TSearchKind::skPeople));
            else if (key == dbeIdSalesMan)
                keyField(int(TSearchKind::skSalesMan));
        });
    int row = 0;
    const auto line = [&](const QString& caption, std::initializer_list<QWidget*> widgets) {
        header->addWidget(new QLabel(caption, pnDados), row, 0);
        int column = 1;
        for (QWidget* w : widgets)
            header->addWidget(w, row, column++);
        ++row;
    };
    line(QStringLiteral("Empresa"), {dbeIdCompany, dbeCompanyName, DBEdit4, DBEdit3});
    line(QStringLiteral("Cliente"), {dbePeop, dbePeopName});
    line(QStringLiteral("Vendedor"), {dbeIdSalesMan, dbeNameSales});
    line(QStringLiteral("Troca"), {dbeDvbId, btnIdCompra, dbcVlrTotal});

    // item panel
    pnItem = new QGroupBox(pnDados);
    pnItem->setObjectName(QStringLiteral("pnItem"));
    rbEAN = new QRadioButton(QStringLiteral("EAN"), pnItem);
    rbEAN->setObjectName(QStringLiteral("rbEAN"));
    rbEAN->setChecked(true);
    rbEAN->setFocusPolicy(Qt::NoFocus);
    rbCodigo = new QRadioButton(QStringLiteral("Código"), pnItem);
    rbCodigo->setObjectName(QStringLiteral("rbCodigo"));
    rbCodigo->setFocusPolicy(Qt::NoFocus);
    dbeCodigoProduto = new QLineEdit(pnItem);
    dbeCodigoProduto->setObjectName(QStringLiteral("dbeCodigoProduto"));
    dbeDescription = fieldEdit(pnItem, "dbeDescription", m_item, "PRD_DESCRIPTION", true);
    dbeQuantidy = new QLineEdit(pnItem);
    dbeQuantidy->setObjectName(QStringLiteral("dbeQuantidy"));
    dbeQuantidy->setMaxLength(5);
    dbeQuantidy->setAlignment(Qt::AlignRight);
    dbcValueUnit = new QLineEdit(pnItem);
    dbcValueUnit->setObjectName(QStringLiteral("dbcValueUnit"));
    dbcValueUnit->setAlignment(Qt::AlignRight);
    dbeTotItem = box(pnItem, "dbeTotItem");
    dbeTotItem->setFocusPolicy(Qt::NoFocus);
    auto* itemLayout = new QGridLayout(pnItem);
    itemLayout->addWidget(rbEAN, 0, 0);
    itemLayout->addWidget(rbCodigo, 0, 1);
    itemLayout->addWidget(dbeCodigoProduto, 1, 0, 1, 2);
    itemLayout->addWidget(dbeDescription, 1, 2, 1, 3);
    itemLayout->addWidget(new QLabel(QStringLiteral("Qtde"), pnItem), 2, 0);
    itemLayout->addWidget(dbeQuantidy, 2, 1);
    itemLayout->addWidget(new QLabel(QStringLiteral("Vlr Unit."), pnItem), 2, 2);
    itemLayout->addWidget(dbcValueUnit, 2, 3);
    itemLayout->addWidget(dbeTotItem, 2, 4);

    pnScale = new QFrame(pnDados);
    pnScale->setObjectName(QStringLiteral("pnScale"));
    pbScale = new QProgressBar(pnScale);
    pbScale->setObjectName(QStringLiteral("pbScale"));
    lblScale = new QLabel(pnScale);
    lblScale->setObjectName(QStringLiteral("lblScale"));
    btnCancelScale = new BitButton(QStringLiteral("Cancelar Leitura"), pnScale);
    btnCancelScale->setObjectName(QStringLiteral("btnCancelScale"));
    auto* scaleLayout = new QHBoxLayout(pnScale);
    scaleLayout->addWidget(lblScale);
    scaleLayout->addWidget(pbScale);
    scaleLayout->addWidget(btnCancelScale);
    pnScale->hide();

    // totals and grids
    edtTotalDescto = box(pnDados, "edtTotalDescto");
    edtTotlProduto = box(pnDados, "edtTotlProduto");
    edtQtdeTotal = box(pnDados, "edtQtdeTotal");
    rcTroco = box(pnDados, "rcTroco");
    for (QLineEdit* e : {edtTotalDescto, edtTotlProduto, edtQtdeTotal, rcTroco})
        e->setFocusPolicy(Qt::NoFocus);
    dgbPayment = new DBGrid(pnDados);
    dgbPayment->setObjectName(QStringLiteral("dgbPayment"));
    dgbPayment->setFocusPolicy(Qt::NoFocus);
    dgbPayment->setDataSource(m_payments);
    dgbPayment->setColumns({{QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Pagamento"), 150},
                            {QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("Parcela"), 50},
                            {QStringLiteral("OSP_VALUEBUY"), QStringLiteral("Valor"), 80}});
    dbgProdutos = new QTableWidget(0, 6, pnDados);
    dbgProdutos->setObjectName(QStringLiteral("dbgProdutos"));
    dbgProdutos->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Código"), QStringLiteral("Descrição"),
                                            QStringLiteral("Qtde"), QStringLiteral("Vlr Unit."), QStringLiteral("Vlr Total")});
    const int widths[] = {47, 83, 195, 55, 81, 71};
    for (int c = 0; c < 6; ++c)
        dbgProdutos->setColumnWidth(c, widths[c]);
    dbgProdutos->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgProdutos->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBMemo1 = new QPlainTextEdit(pnDados);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(50);
    edtTotalVenda = box(pnDados, "edtTotalVenda");
    edtTotalVenda->setFocusPolicy(Qt::NoFocus);
    QFont big = edtTotalVenda->font();
    big.setPointSize(big.pointSize() * 2);
    edtTotalVenda->setFont(big);

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Descto"), pnDados), 0, 0);
    totals->addWidget(edtTotalDescto, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Produto"), pnDados), 1, 0);
    totals->addWidget(edtTotlProduto, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Qtde Total"), pnDados), 2, 0);
    totals->addWidget(edtQtdeTotal, 2, 1);
    totals->addWidget(new QLabel(QStringLiteral("Troco"), pnDados), 3, 0);
    totals->addWidget(rcTroco, 3, 1);
    totals->addWidget(dgbPayment, 4, 0, 1, 2);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(dbgProdutos);
    left->addWidget(DBMemo1);
    middle->addLayout(left, 3);
    middle->addLayout(totals, 1);
    auto* data = new QVBoxLayout(pnDados);
    data->addLayout(header);
    data->addWidget(pnItem);
    data->addWidget(pnScale);
    data->addLayout(middle);
    data->addWidget(new QLabel(QStringLiteral("Total"), pnDados));
    data->addWidget(edtTotalVenda);

    ConnectGuarded(rbEAN, &QRadioButton::toggled, this, [this](bool on) { m_counter->CodeByEan = on; });
    ConnectGuarded(dbeCodigoProduto, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            dbeCodigoProduto->setText(t.toUpper());
    });
    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmPreSale::reprint);
    ConnectGuarded(btnIdCompra, &QPushButton::clicked, this, &TFrmPreSale::exchange);
    ConnectGuarded(btnPromotion, &QPushButton::clicked, this, &TFrmPreSale::promotion);
    ConnectGuarded(btnFinalize, &QPushButton::clicked, this, &TFrmPreSale::finalizeCommand);
    ConnectGuarded(btnCancelScale, &QPushButton::clicked, this, [this] {
        if (m_weighing)
            m_weighing->cancel();
    });
    btnDelete->setEnabled(false);
    refresh();
}

TFrmPreSale::~TFrmPreSale()
{
    // The reads stop before the scale and the modules go.
    m_weighing.reset();
}

void TFrmPreSale::FormShow()
{
    TFrmPadraoCad1::FormShow();
    m_counter->ClearScreen();
    refresh();
}

void TFrmPreSale::FormCloseQuery(bool& canClose)
{
    TFrmPadraoCad1::FormCloseQuery(canClose);
    if (canClose && m_weighing && m_weighing->isRunning())
        m_weighing->cancel();
}

void TFrmPreSale::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    QWidget* focus = focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (ctrl) {
        switch (key) {
        case Qt::Key_P: reprint(); key = 0; return;
        case Qt::Key_T: exchange(); key = 0; return;
        case Qt::Key_E: exportPreSale(); key = 0; return;
        case Qt::Key_R:
            if (m_counter->PrintVisible && ResendOrder(*m_sale))
                refresh();
            key = 0;
            return;
        case Qt::Key_I:
            if (m_counter->Parameter(QStringLiteral("SERVICENFSE")) == QLatin1String("1"))
                MsgConfirm(QStringLiteral("Deseja Gerar Nota Fiscal de Serviço ?"));
            key = 0;
            return;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_F3: key = 0; if (btnInsert->isEnabled() || m_counter->Keying()) btnInsertClick(); return;
    case Qt::Key_F4:
        key = 0;
        if (dbeCodigoProduto->isEnabled() && pnItem->isEnabled()) {
            m_counter->EnableQuantity();
            refresh();
        }
        return;
    case Qt::Key_F5: key = 0; if (btnCancel->isEnabled()) btnCancelClick(); return;
    case Qt::Key_F6: key = 0; if (btnDelete->isEnabled()) btnDeleteClick(); return;
    case Qt::Key_F7: key = 0; deleteItem(); return;
    case Qt::Key_F8: key = 0; if (btnPost->isEnabled()) btnPostClick(); return;
    case Qt::Key_F9:
        if (focus == dbeQuantidy && m_counter->IsWeighedItem) {
            key = 0;
            startWeighing();
        }
        return;
    default: break;
    }
    if (enter) {
        if (focus == dbeCodigoProduto) {
            key = 0;
            codeEntered();
            return;
        }
        if (focus == dbeQuantidy || focus == dbcValueUnit) {
            key = 0;
            quantityEntered();
            return;
        }
        if (focus == edtCodigo) {
            key = 0;
            loadTyped();
            return;
        }
        if (focus == dbgProdutos) {
            key = 0;
            btnPost->setFocus(Qt::OtherFocusReason);
            return;
        }
        const struct {
            QWidget* edit;
            PreSaleKey kind;
        } keys[] = {{dbeIdCompany, PreSaleKey::Company}, {dbePeop, PreSaleKey::Customer},
                    {dbeIdSalesMan, PreSaleKey::Salesman}, {dbeDvbId, PreSaleKey::Voucher}};
        for (const auto& k : keys) {
            if (focus == k.edit && !static_cast<QLineEdit*>(k.edit)->text().trimmed().isEmpty()) {
                key = 0;
                const PreSaleStep step = m_counter->KeyEntered(k.kind);
                refresh();
                focusNamed(step.focus);
                return;
            }
        }
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
}

void TFrmPreSale::btnInsertClick()
{
    const bool wasKeying = m_counter->Keying();
    const PreSaleStep step = m_counter->NewPreSale();
    if (step.ok && !wasKeying) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    refresh();
    focusNamed(step.focus);
}

void TFrmPreSale::btnCancelClick()
{
    if (m_weighing && m_weighing->isRunning())
        return;
    const PreSaleStep step = m_counter->CancelPreSale();
    if (step.ok) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    refresh();
    focusNamed(step.focus.isEmpty() ? QStringLiteral("edtCodigo") : step.focus);
}

void TFrmPreSale::btnDeleteClick()
{
    const PreSaleStep step = DeletePreSale(*m_counter, [this] {
        return AskSupervisorPassword(this, m_sale->Connection(), CurrentSession().user().login, true);
    });
    if (step.ok) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    refresh();
    focusNamed(step.focus.isEmpty() ? QStringLiteral("edtCodigo") : step.focus);
}

void TFrmPreSale::btnPostClick()
{
    if (m_weighing && m_weighing->isRunning())
        return;
    PreSalePosting posting(*m_counter);
    const bool pending = !dbeCodigoProduto->text().trimmed().isEmpty() && dbeQuantidy->isEnabled();
    if (pending) {
        const std::optional<Money> q = ParseAmount(dbeQuantidy->text());
        if (q && m_sale->cdsItemOrderSale->State() != DataSetState::Browse)
            m_sale->cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(*q);
    }
    const PreSalePosting::Preparation p = posting.Prepare(pending);
    refresh();
    if (!p.proceed) {
        focusNamed(p.focus);
        return;
    }
    PreSalePosting::Result result;
    if (p.needsPayment) {
        PreSalePayment payment(*m_sale);
        payment.SaleTotal = p.saleTotal;
        payment.CustomerName = m_sale->cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
        TFrmPreSalePayment dialog(payment, *m_sale, this);
        if (p.discountLocked)
            dialog.lockDiscount();
        if (dialog.exec() != QDialog::Accepted) {
            posting.PaymentCancelled();
            refresh();
            focusNamed(QStringLiteral("dbeCodigoProduto"));
            return;
        }
        result = posting.Complete(&payment);
    } else {
        result = posting.Complete(nullptr);
    }
    if (result.saved) {
        edtCodigo->setText(QString::number(result.orderId));
        btnPrint->show();
        PrintAfterPosting(*m_counter, {});
    }
    refresh();
    focusNamed(result.focus);
}

void TFrmPreSale::btnSearchClick()
{
    if (m_counter->Keying())
        return;
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Pedido de Venda"), int(TSearchKind::skPreSale));
    if (row.isEmpty())
        return;
    m_counter->PreSaleCompanyId = row.value(QStringLiteral("Empresa")).toInt();
    m_counter->IsReprint = QStringLiteral("S");
    edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    loadTyped();
}

void TFrmPreSale::keyField(int kind)
{
    if (!m_counter->Keying())
        return;
    QString caption;
    DBEdit* edit = nullptr;
    PreSaleKey key = PreSaleKey::Company;
    if (kind == int(TSearchKind::skCompany)) {
        caption = QStringLiteral("Consulta Empresa");
        edit = dbeIdCompany;
    } else if (kind == int(TSearchKind::skPeople)) {
        caption = QStringLiteral("Consulta Clientes");
        edit = dbePeop;
        key = PreSaleKey::Customer;
    } else {
        caption = QStringLiteral("Consulta Vendedor");
        edit = dbeIdSalesMan;
        key = PreSaleKey::Salesman;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind);
    if (row.isEmpty())
        return;
    edit->field()->setAsInteger(row.value(QStringLiteral("Codigo")).toInt());
    const PreSaleStep step = m_counter->KeyEntered(key);
    refresh();
    focusNamed(step.ok ? step.focus : edit->objectName());
}

void TFrmPreSale::loadTyped()
{
    const QString typed = edtCodigo->text().trimmed();
    if (typed.isEmpty() || m_counter->Keying())
        return;
    btnPrint->hide();
    if (m_counter->LoadPreSale(typed.toInt())) {
        btnPrint->show();
        fillGrid();
    }
    refresh();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmPreSale::codeEntered()
{
    const QString code = dbeCodigoProduto->text().trimmed();
    if (code.isEmpty() || !m_counter->ItemPanelEnabled)
        return;
    const PreSaleItemStep step = m_counter->EnterCode(code);
    if (step.needsWeighing) {
        refreshItem();
        startWeighing();
        return;
    }
    afterItemStep(step.posted, step.focus);
}

void TFrmPreSale::quantityEntered()
{
    ClientDataSet* items = m_sale->cdsItemOrderSale;
    if (items->State() == DataSetState::Browse)
        return;
    const std::optional<Money> q = ParseAmount(dbeQuantidy->text());
    if (q)
        items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(*q);
    if (dbcValueUnit->isEnabled()) {
        if (const std::optional<Money> unit = ParseAmount(dbcValueUnit->text()))
            items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))->setAsMoney(*unit);
    }
    if (focusWidget() == dbeQuantidy && dbcValueUnit->isEnabled()) {
        refreshItem();
        dbcValueUnit->setFocus(Qt::OtherFocusReason);
        return;
    }
    afterItemStep(m_counter->PriceLeft(), QStringLiteral("dbeCodigoProduto"));
}

void TFrmPreSale::afterItemStep(bool posted, const QString& focus)
{
    if (posted) {
        dbeCodigoProduto->clear();
        appendPostedRow();
    }
    refresh();
    focusNamed(focus);
}

void TFrmPreSale::startWeighing()
{
    if (m_weighing && m_weighing->isRunning())
        return;
    // A shorter plan for the screen's own weighing would be the shop's choice; the
    // defaults give a settling scale its time.
    m_weighing = std::make_unique<ScaleReadTask>(m_counter->Scale());
    pbScale->setRange(0, 1);
    pbScale->setValue(0);
    lblScale->setText(QStringLiteral("Lendo a balança..."));
    pnScale->show();
    pnItem->setEnabled(false);
    connect(m_weighing.get(), &ScaleReadTask::progress, this, [this](int attempt, int attempts, const QString& text) {
        pbScale->setRange(0, attempts);
        pbScale->setValue(attempt);
        lblScale->setText(text);
    });
    connect(m_weighing.get(), &ScaleReadTask::finished, this,
            Guarded(this, QStringLiteral("ScaleRead"), [this] { weighingFinished(); }));
    m_weighing->start();
    btnCancelScale->setFocus(Qt::OtherFocusReason);
}

void TFrmPreSale::weighingFinished()
{
    const ScaleWeighResult result = m_weighing->result();
    pnScale->hide();
    pnItem->setEnabled(true);
    const PreSaleItemStep step = m_counter->WeighingDone(result);
    afterItemStep(step.posted, step.focus);
}

void TFrmPreSale::deleteItem()
{
    if (!m_counter->Keying() || btnInsert->isEnabled())
        return;
    const int row = dbgProdutos->currentRow();
    QTableWidgetItem* cell = row >= 0 ? dbgProdutos->item(row, 0) : nullptr;
    if (!cell || cell->text().isEmpty() || focusWidget() != dbgProdutos) {
        MsgWarning(QStringLiteral("Selecione o Item a ser Cancelado!"));
        dbgProdutos->setFocus(Qt::OtherFocusReason);
        return;
    }
    const PreSaleStep step = m_counter->DeleteItem(cell->text().toInt());
    if (step.ok)
        fillGrid();
    refresh();
    focusNamed(step.focus);
}

void TFrmPreSale::exchange()
{
    TradeVoucher trade(*m_sale, *m_buy, CurrentSession().user().id);
    const bool keying = m_counter->Keying();
    if (keying)
        trade.ExchangeId = kPreSalePlaceholder;
    TFrmTradeOf form(trade, this);
    if (form.exec() == QDialog::Accepted && keying && m_counter->Keying()) {
        ClientDataSet* order = m_sale->cdsOrderSale;
        order->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(trade.ExchangeId);
        order->FieldByName(QStringLiteral("ODB_VALUETOTGERAL"))->setAsMoney(trade.ExchangeValue);
        m_counter->VoucherMadeHere = trade.ExchangeId;
        refresh();
        focusNamed(QStringLiteral("dbeCodigoProduto"));
    }
    if (m_sale->cdsPrintTrade->Active())
        m_sale->cdsPrintTrade->Close();
}

void TFrmPreSale::reprint()
{
    if (!m_counter->PrintVisible || m_counter->Keying())
        return;
    ReprintPreSale(*m_counter, edtCodigo->text().trimmed().toInt(), {});
    fillGrid();
    refresh();
}

void TFrmPreSale::exportPreSale()
{
    if (!m_sale->cdsOrderSale->Active() || m_sale->cdsOrderSale->IsEmpty())
        return;
    OfferPreSaleMail(this, *m_sale);
}

void TFrmPreSale::promotion()
{
    if (m_counter->Keying() || !CanPrintPromotionCoupons(*m_counter))
        return;
    TFrmPromotion dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintPromotionCoupons(*m_counter, dialog.participant(), dialog.telephone());
    refresh();
}

void TFrmPreSale::finalizeCommand()
{
    if (m_counter->Keying() || !CanCloseCommand(*m_counter))
        return;
    PreSalePayment payment(*m_sale);
    payment.SaleTotal = m_counter->Totalize().total;
    payment.CustomerName = m_sale->cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
    TFrmPreSalePayment dialog(payment, *m_sale, this);
    dialog.setCommandClosing();
    if (dialog.exec() == QDialog::Accepted && CloseCommand(*m_counter, payment))
        fillGrid();
    refresh();
}

void TFrmPreSale::appendPostedRow()
{
    const PreSaleGridRow r = m_counter->GridRow(m_counter->PostedRow);
    if (r.item == 0)
        return;
    int row = -1;
    for (int i = 0; i < dbgProdutos->rowCount(); ++i)
        if (dbgProdutos->item(i, 0) && dbgProdutos->item(i, 0)->text().toInt() == r.item)
            row = i;
    if (row < 0) {
        row = dbgProdutos->rowCount();
        dbgProdutos->insertRow(row);
    }
    const QString cells[] = {QString::number(r.item), r.code, r.description, r.quantity, r.unitPrice, r.total};
    for (int c = 0; c < 6; ++c)
        dbgProdutos->setItem(row, c, new QTableWidgetItem(cells[c]));
}

void TFrmPreSale::fillGrid()
{
    const QList<PreSaleGridRow> rows = m_counter->GridRows();
    dbgProdutos->setRowCount(0);
    for (const PreSaleGridRow& r : rows) {
        const int row = dbgProdutos->rowCount();
        dbgProdutos->insertRow(row);
        const QString cells[] = {QString::number(r.item), r.code, r.description, r.quantity, r.unitPrice, r.total};
        for (int c = 0; c < 6; ++c)
            dbgProdutos->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

void TFrmPreSale::refreshItem()
{
    ClientDataSet* items = m_sale->cdsItemOrderSale;
    const bool current = items->Active() && !items->IsEmpty();
    const auto money = [&](const char* n) {
        return current ? FieldMoney(items->FieldByName(QString::fromLatin1(n))) : Money();
    };
    dbeQuantidy->setText(current ? number(money("IOS_QUANTIDY"), 3) : QString());
    dbcValueUnit->setText(current ? number(money("IOS_VALUEUNIT"), 3) : QString());
    dbeTotItem->setText(current ? number(money("VALUETOTITEM")) : QString());
}

void TFrmPreSale::showTotals()
{
    const PreSaleTotals t = m_counter->Totals;
    const bool any = m_sale->cdsOrderSale->Active() && (m_counter->Keying() || !m_sale->cdsOrderSale->IsEmpty());
    edtTotalDescto->setText(any ? number(t.discount) : QString());
    edtTotlProduto->setText(any ? number(t.products) : QString());
    edtQtdeTotal->setText(any ? number(t.quantity) : QString());
    edtTotalVenda->setText(any ? number(t.total) : QString());
    const auto header = [this](const char* n) { return m_sale->cdsOrderSale->FieldByName(QString::fromLatin1(n)); };
    rcTroco->setText(any ? number(FieldMoney(header("ODS_VLRTROCO"))) : QString());
    dbcVlrTotal->setText(any ? number(FieldMoney(header("ODB_VALUETOTGERAL"))) : QString());
    DBMemo1->setPlainText(any ? header("ODS_OBS")->asString() : QString());
}

void TFrmPreSale::refresh()
{
    if (!m_counter->Caption.isEmpty())
        setWindowTitle(m_counter->Caption);
    auto* status = findChild<PanelStatusBar*>(QStringLiteral("stbPreSale"));
    for (int i = 0; i < 3; ++i)
        status->setPanelText(i, m_counter->Status[i]);
    pnComand->setText(m_counter->CommandText);
    if (!m_counter->Keying() && !m_counter->PrintVisible)
        dbgProdutos->setRowCount(0);
    pnItem->setEnabled(m_counter->ItemPanelEnabled && !(m_weighing && m_weighing->isRunning()));
    rbEAN->setChecked(m_counter->CodeByEan);
    rbCodigo->setChecked(!m_counter->CodeByEan);
    dbeQuantidy->setEnabled(m_counter->QuantityEnabled);
    dbcValueUnit->setEnabled(m_counter->PriceEditable);
    btnPrint->setVisible(m_counter->PrintVisible && !m_counter->Keying());
    refreshItem();
    m_counter->Totalize();
    showTotals();
    syncButtons();
}

void TFrmPreSale::syncButtons()
{
    const bool keying = m_counter->Keying();
    btnInsert->setEnabled(!keying);
    btnPost->setEnabled(keying);
    btnCancel->setEnabled(keying);
    btnSearch->setEnabled(!keying);
    btnDelete->setEnabled(!keying && m_counter->PrintVisible);
    btnPromotion->setEnabled(!keying && m_counter->PrintVisible);
    btnFinalize->setEnabled(!keying && m_counter->PrintVisible);
    pnDados->setEnabled(true);
}

void TFrmPreSale::focusNamed(const QString& name)
{
    if (name.isEmpty())
        return;
    if (auto* w = findChild<QWidget*>(name))
        FocusControl(w);
}

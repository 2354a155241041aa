/*
 * Builds the product window and turns its buttons and keys into calls on ProductService, whose
 * results it shows as messages, focus moves and locked or enabled controls. Most fields are bound
 * to the registration module's record; the price grid has a source of its own. Loading, inserting,
 * editing, saving and deleting run through the service, and the price, reference and tax dialogs
 * get the same service, so they work on the product open here. followEditing ties the detail
 * panels to the edit state, and m_posting keeps the NCM check on leaving the field out of a
 * running save.
 */
#include "registrations/forms/TFrmProduct.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductPrices.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/forms/TFrmDriveStock.h"
#include "registrations/forms/TFrmImpost.h"
#include "registrations/forms/TFrmPriceProduct.h"
#include "registrations/forms/TFrmReferenceSupplier.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The codes stand in the order of the captions they belong to: with captions "Fixo", "Porcentagem"
// and codes F, P, the second choice stands for P. Reordering one list without the other would
// change what stored records mean.
ChoiceStorage storedAs(const QStringList& codes)
{
    ChoiceStorage s;
    s.kind = ChoiceStorage::Values;
    s.values = codes;
    return s;
}

// For lists whose shown text is itself the stored value, such as packagings and states; no codes
// are set.
ChoiceStorage byText()
{
    ChoiceStorage s;
    s.kind = ChoiceStorage::Text;
    return s;
}

// Qt reports the main key and the keypad's key as two codes, and both must count.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Makes the service over the shared product data module and passes it on; the other constructor
// takes ownership.
TFrmProduct::TFrmProduct(QWidget* parent)
    : TFrmProduct(new ProductService(DmProduct()), parent)
{
}

// The service must be given on the heap, since it becomes a child of the window. The base is built
// first, so its module is taken from the parameter and not from m_products, which is not set yet.
TFrmProduct::TFrmProduct(ProductService* products, QWidget* parent)
    : TFrmRegistration(products->module(), parent)
    , m_products(products)
{
    // From here on the service is destroyed with the window, which is why the destructor has
    // nothing to delete.
    m_products->setParent(this);
    setWindowTitle(QStringLiteral("Produto"));
    FieldPanel& f = fields();
    const auto upper = DBEdit::CharCase::Upper;

    dbeBarCode = f.addEdit(QStringLiteral("dbeBarCode"), QStringLiteral("EAN"), QStringLiteral("PRD_BARCODE"), 0, 0);
    dbeBarCode->setCharLimit(15);
    dbeNumNcm = f.addEdit(QStringLiteral("dbeNumNcm"), QStringLiteral("NCM"), QStringLiteral("PRD_NCM"), 0, 1);
    dbeNumNcm->setCharLimit(8);
    dbeIdFiscal = f.addEdit(QStringLiteral("dbeIdFiscal"), QStringLiteral("Cód. Fiscal"), QStringLiteral("PRD_CODFISCAL"), 0, 2);
    // Column 3 with a span of 5 fills the row up to column 7. The panel is laid out on eight
    // columns, which the tabs and the stock label span in full.
    dbeDescription = f.addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("PRD_DESCRIPTION"), 0, 3, 5, upper);
    dbeDescription->setCharLimit(50);
    dbeDescRed = f.addEdit(QStringLiteral("dbeDescRed"), QStringLiteral("Descrição Reduzida"), QStringLiteral("PRD_DESCRIPRED"), 1, 0, 3, upper);
    dbeDescRed->setCharLimit(20);
    f.addEdit(QStringLiteral("dbeMark"), QStringLiteral("Marca"), QStringLiteral("PRD_MARK"), 1, 3, 2, upper)->setCharLimit(30);
    f.addEdit(QStringLiteral("dbeDayValid"), QStringLiteral("Validade"), QStringLiteral("PRD_DAYVALID"), 1, 5);
    f.addEdit(QStringLiteral("dbeCest"), QStringLiteral("CEST"), QStringLiteral("PRD_CEST"), 1, 6)->setCharLimit(7);

    // The codes of the classification, the fiscal figure and the genre, each with
    // its search button and the description it looked up.
    auto lookupRow = [&](const char* edit, const char* label, const char* field, const char* button, const char* shownName,
                         const char* shown, int row, int column) {
        // One lookup takes four columns: code, button, then a description two wide. Started at
        // column 0 it fills 0 to 3 and started at 4 it fills 4 to 7, so two fit in a row; the
        // genre's leaves 4 to 7 to the packaging and origin boxes.
        DBEdit* code = f.addEdit(QString::fromLatin1(edit), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
        BitButton* search = f.addSearchButton(QString::fromLatin1(button), row, column + 1);
        f.addDisplayEdit(QString::fromLatin1(shownName), QString::fromLatin1(shown), row, column + 2, 2);
        // Hands code and button to the base as a pair. The session, group, sub group, figure and
        // genre buttons get no click connection of their own in this constructor.
        addLookupField(code, search);
        return code;
    };
    dbeSessionId = lookupRow("dbeSessionId", "Sessão", "SSP_ID", "btnSession", "dbeSessionDesc", "SSP_DESCRIPTION", 2, 0);
    dbeGroupId = lookupRow("dbeGroupId", "Grupo", "GRP_ID", "btnGroup", "dbeGroupDesc", "GRP_DESCRIPTION", 2, 4);
    dbeSubGroupId = lookupRow("dbeSubGroupId", "Sub Grupo", "SBG_ID", "btnSubGroup", "dbeSubGroupDesc", "SBG_DESCRIPTION", 3, 0);
    dbeFigureId = lookupRow("dbeFigureId", "Figura Fiscal", "FGA_ID", "btnFigure", "dbeFigureDesc", "FGA_DESCRIPTION", 3, 4);
    dbeGeneroId = lookupRow("dbeGeneroId", "Genero", "PRG_ID", "btnGenero", "dbeGeneroDesc", "PRG_DESCRIPTION", 4, 0);

    dbcEmbBuy = f.addComboBox(QStringLiteral("dbcEmbBuy"), QStringLiteral("Emb. Compra"), QStringLiteral("PRD_EMBBUY"), ProductPackagings(),
                              4, 4, 1, byText());
    dbcEmbSale = f.addComboBox(QStringLiteral("dbcEmbSale"), QStringLiteral("Emb. Venda"), QStringLiteral("PRD_EMBSALE"),
                               ProductPackagings(), 4, 5, 1, byText());
    // Captions and codes are both drawn from ProductOrigins(), which keeps their positions in
    // step.
    dbcOrigem = f.addComboBox(QStringLiteral("dbcOrigem"), QStringLiteral("Origem"), QStringLiteral("PRD_ORIGEM"),
                              Captions(ProductOrigins()), 4, 6, 2, storedAs(Codes(ProductOrigins())));

    const QString yes = QStringLiteral("S");
    const QString no = QStringLiteral("N");
    f.addCheckBox(QStringLiteral("cbPesado"), QStringLiteral(" Pesado / Fração "), QStringLiteral("PRD_PESADO"), yes, no, 5, 0);
    f.addCheckBox(QStringLiteral("cbTiket"), QStringLiteral("Etiqueta"), QStringLiteral("PRD_TIKET"), yes, no, 5, 1);
    f.addCheckBox(QStringLiteral("cbControlStock"), QStringLiteral(" Controla Estoque "), QStringLiteral("PRD_CONTROLSTOCK"), yes, no, 5, 2);
    f.addCheckBox(QStringLiteral("cbService"), QStringLiteral("Serviço"), QStringLiteral("PRD_SERVICE"), yes, no, 5, 3);
    f.addEdit(QStringLiteral("dbeGarantia"), QStringLiteral("Garantia"), QStringLiteral("PRD_GARANTIA"), 5, 4);
    f.addCurrencyEdit(QStringLiteral("dbeStockMin"), QStringLiteral("Estoque Mínimo"), QStringLiteral("PRD_STOCKMIN"), 5, 5);
    f.addCurrencyEdit(QStringLiteral("dbeStockMax"), QStringLiteral("Estoque Máximo"), QStringLiteral("PRD_STOCKMAX"), 5, 6);

    // The last number is the column; all eight amounts share row 6.
    const QList<std::tuple<const char*, const char*, const char*, int>> amounts{
        {"dbeMarkup", "Markup", "PRD_MARKUP", 0},         {"dbeMargem", "Margem", "PRD_MRGLUCRO", 1},
        {"dbePriceSale", "Preço Venda", "PRD_PRICESALE", 2}, {"dbeIpi", "% IPI", "PRD_IPI", 3},
        {"dbePis", "% PIS", "PRD_PIS", 4},                {"dbeCofins", "% COFINS", "PRD_COFINS", 5},
        {"dbeIpiReturn", "% IPI Dev", "PRD_IPIRETURN", 6}, {"dbeCommission", "% Comissão", "PRD_COMMISSION", 7}};
    for (const auto& [name, label, field, column] : amounts)
        f.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), 6, column);

    dbrDiscount = f.addRadioGroup(QStringLiteral("dbrDiscount"), QStringLiteral(" Desconto "), QStringLiteral("PRD_TYPEDISCOUNT"),
                                  {QStringLiteral("Fixo"), QStringLiteral("Porcentagem")}, 7, 0, 2,
                                  storedAs({QStringLiteral("F"), QStringLiteral("P")}));
    f.addCurrencyEdit(QStringLiteral("dbeValueDiscount"), QStringLiteral("Desconto"), QStringLiteral("PRD_VALUEDISCOUNT"), 7, 2);
    f.addCurrencyEdit(QStringLiteral("dbePrPromotion"), QStringLiteral("Preço Oferta"), QStringLiteral("PRD_PRPROMOTION"), 7, 3);
    f.addDateEdit(QStringLiteral("dtValidatePromotion"), QStringLiteral("Valida da Oferta"), QStringLiteral("PRD_DTPROMOTION"), 7, 4);
    f.addCurrencyEdit(QStringLiteral("dbeQtdePromotion"), QStringLiteral("Qtde Oferta"), QStringLiteral("PRD_QTDEPROMOTION"), 7, 5);
    f.addEdit(QStringLiteral("dbePsoLiquido"), QStringLiteral("Peso Líquido"), QStringLiteral("PRD_PSOLIQUIDO"), 7, 6);
    f.addEdit(QStringLiteral("dbePsoBruto"), QStringLiteral("Peso Bruto"), QStringLiteral("PRD_PSOBRUTO"), 7, 7);

    pgProduct = new QTabWidget(pnDados);
    pgProduct->setObjectName(QStringLiteral("pgProduct"));
    f.place(pgProduct, QString(), 8, 0, 8);

    // "Preço": the rows per company and supplier.
    tsPrice = new QWidget;
    tsPrice->setObjectName(QStringLiteral("tsPrice"));
    auto* priceLayout = new QVBoxLayout(tsPrice);
    pnPrice = new QFrame(tsPrice);
    pnPrice->setObjectName(QStringLiteral("pnPrice"));
    auto* priceButtons = new QHBoxLayout(pnPrice);
    // Tight margins: the window must fit a 1366x768 screen.
    priceButtons->setContentsMargins(0, 0, 0, 0);
    priceLayout->setContentsMargins(6, 6, 6, 6);
    btnEditar = new QPushButton(QStringLiteral("Alterar"), pnPrice);
    btnEditar->setObjectName(QStringLiteral("btnEditar"));
    btnInserirItem = new QPushButton(QStringLiteral("Inserir"), pnPrice);
    btnInserirItem->setObjectName(QStringLiteral("btnInserirItem"));
    btnExcluir = new QPushButton(QStringLiteral("Excluir"), pnPrice);
    btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    for (QPushButton* b : {btnEditar, btnInserirItem, btnExcluir})
        priceButtons->addWidget(b);
    priceButtons->addStretch(1);
    priceLayout->addWidget(pnPrice);
    dbProduct = new DBGrid(tsPrice);
    dbProduct->setObjectName(QStringLiteral("dbProduct"));
    // The price rows are a data set apart from the product record, so the grid cannot use the
    // form's dataSource().
    auto* prices = new DataSource(this, DmProduct().cdsPriceProduct);
    prices->setObjectName(QStringLiteral("dsPriceProduct"));
    dbProduct->setDataSource(prices);
    dbProduct->setColumns(GridColumns({{"STATUS", "Status"}, {"SUP_NAME", "Fornecedor"}, {"DT_COMPRA", "Data Compra"},
                                       {"PRP_PRICECUST", "Preço Compra"}, {"PRP_PRICEREP", "Preço Rep."}, {"PRP_MARKUP", "Sug. Markup"},
                                       {"PRP_MARGIN", "Sug. Margem"}, {"DVB_NUMBER", "Nota"}, {"ODB_NUMBER", "Pedido"}}));
    priceLayout->addWidget(dbProduct, 1);
    // The page was made without a parent; addTab gives it to the tab widget, which then owns it.
    // The other pages are handed over in the same way.
    pgProduct->addTab(tsPrice, QStringLiteral("Preço"));

    // " Controlado ": controlled medicines.
    tsControlado = new QWidget;
    tsControlado->setObjectName(QStringLiteral("tsControlado"));
    auto* controlledLayout = new QVBoxLayout(tsControlado);
    pnControlado = new QFrame(tsControlado);
    pnControlado->setObjectName(QStringLiteral("pnControlado"));
    controlledLayout->addWidget(pnControlado);
    // Bound to the form's own source, so these fields are edited and saved as part of the product
    // record, though they sit on a page of their own.
    FieldPanel controlled(pnControlado, dataSource());
    DBEdit* ms = controlled.addEdit(QStringLiteral("dbeRegMs"), QStringLiteral("Registro MS"), QStringLiteral("PRD_REGMS"), 0, 0);
    // Thirteen places in groups of 1, 4, 4, 3 and 1, set apart by dots and a dash, with an
    // underscore for a place not yet filled.
    ms->setEditMask(QStringLiteral("9.9999.9999.999-9;0;_"));
    controlled.addEdit(QStringLiteral("dbeLot"), QStringLiteral("Lote"), QStringLiteral("PRD_LOT"), 0, 1, 1, upper)->setCharLimit(30);
    controlled.addDateEdit(QStringLiteral("dtDateValid"), QStringLiteral("Validade"), QStringLiteral("PRD_DATEVALID"), 0, 2);
    dbcClassTherapeutic = controlled.addComboBox(QStringLiteral("dbcClassTherapeutic"), QStringLiteral("Classe Terapêutica"),
                                                 QStringLiteral("PRD_CLASSTHERAP"), Captions(TherapeuticClasses()), 1, 0, 1,
                                                 storedAs(Codes(TherapeuticClasses())));
    controlled.addEdit(QStringLiteral("dbePrinActive"), QStringLiteral("Princípio Ativo"), QStringLiteral("PRD_PRINACTIVE"), 1, 1, 2, upper)
        ->setCharLimit(30);
    pgProduct->addTab(tsControlado, QStringLiteral(" Controlado "));

    // "ANP": fuels.
    tsAnp = new QWidget;
    tsAnp->setObjectName(QStringLiteral("tsAnp"));
    FieldPanel anp(tsAnp, dataSource());
    dbUF = anp.addComboBox(QStringLiteral("dbUF"), QStringLiteral("UF"), QStringLiteral("PRD_UFANP"), AnpStates(), 0, 0, 1, byText());
    anp.addEdit(QStringLiteral("dbeCodAnp"), QStringLiteral("Código ANP"), QStringLiteral("PRD_CODANP"), 0, 1);
    anp.addEdit(QStringLiteral("dbeDesAnp"), QStringLiteral("Descrição ANP"), QStringLiteral("PRD_DESANP"), 0, 2, 2, upper)->setCharLimit(50);
    pgProduct->addTab(tsAnp, QStringLiteral("ANP"));

    // "Anotações": a page of its own, so that the window fits a small screen.
    tsNote = new QWidget;
    tsNote->setObjectName(QStringLiteral("tsNote"));
    dbObs = new DBMemo(tsNote);
    dbObs->setObjectName(QStringLiteral("dbObs"));
    dbObs->setDataSource(dataSource());
    dbObs->setDataField(QStringLiteral("PRD_NOTE"));
    (new QVBoxLayout(tsNote))->addWidget(dbObs);
    pgProduct->addTab(tsNote, QStringLiteral("Anotações"));

    lblStock = new QLabel(pnDados);
    lblStock->setObjectName(QStringLiteral("lblStock"));
    f.place(lblStock, QString(), 10, 0, 8);

    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral("Mov. Estque"));
    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("&Ref. Fornecedor"));
    btnImposto = addButton(QStringLiteral("btnImposto"), QStringLiteral("&Imposto"));

    // The NCM takes digits only and is looked up on Enter and when it is left.
    InstallCodeField(dbeNumNcm, Guarded(this, QStringLiteral("dbeNumNcm"), [this] {
                         // The search writes its pick into the record, so it is not offered while
                         // the product is merely shown.
                         if (!module()->IsEditing())
                             return;
                         SearchFilters filters;
                         // The record's session code goes along as the key filter of the search.
                         filters.KeyFilter = module()->Text(QStringLiteral("SSP_ID"));
                         const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta NCM"), skNcm, filters);
                         // Closing the search without a pick gives an empty row, and the NCM typed
                         // before stays.
                         if (!row.isEmpty())
                             module()->SetValue(QStringLiteral("PRD_NCM"), row.value(QStringLiteral("NCM")).toString());
                         dbeNumNcm->setFocus(Qt::OtherFocusReason);
                     }));
    // Qt emits editingFinished on Enter as well as on leaving the field. The focus test lets
    // through the leaving alone, because FormKeyDown deals with Enter and would otherwise have the
    // code checked twice.
    connect(dbeNumNcm, &QLineEdit::editingFinished, this, Guarded(this, QStringLiteral("dbeNumNcmExit"), [this] {
                if (!dbeNumNcm->hasFocus())
                    dbeNumNcmExit();
            }));

    // The discount kind is the clerk's to choose only where fixed discounts are allowed.
    dbrDiscount->setEnabled(m_products->Parameter(QStringLiteral("ACTIVEDISCOUNTFIXED")) != QLatin1String("0"));

    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmProduct::btnInserirItemClick);
    ConnectGuarded(btnEditar, &QPushButton::clicked, this, &TFrmProduct::btnEditarClick);
    ConnectGuarded(btnExcluir, &QPushButton::clicked, this, &TFrmProduct::btnExcluirClick);
    ConnectGuarded(BitBtn3, &QPushButton::clicked, this, &TFrmProduct::BitBtn3Click);
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmProduct::BitBtn1Click);
    ConnectGuarded(btnImposto, &QPushButton::clicked, this, &TFrmProduct::btnImpostoClick);
    // Having the window as context object ends the connection when the window goes, even if the
    // data set lives longer.
    connect(m_products->product(), &ClientDataSet::stateChanged, this, [this] { followEditing(); });
    setFirstControl(dbeDescription);
    pgProduct->setCurrentWidget(tsPrice);
    // The signal tells of later changes alone, so the starting state is applied by hand.
    followEditing();
    resize(1000, 690);
}

TFrmProduct::~TFrmProduct() = default;

// pnPrice holds the three row buttons and not the grid, so price rows can still be looked through
// while the product is not being edited. The module is asked each time and no flag is kept that
// could go stale.
void TFrmProduct::followEditing()
{
    const bool editing = module()->IsEditing();
    for (QWidget* w : std::initializer_list<QWidget*>{pnPrice, dbObs, pnControlado})
        w->setEnabled(editing);
}

// Sets the panels again for the record now shown, without relying on the state signal.
void TFrmProduct::RecordShown()
{
    followEditing();
}

// An empty style sheet takes the colours off again, so one call with false undoes the lock
// completely. Inserting and a good save unlock the field; editing sets it by what the service says
// about the product.
void TFrmProduct::lockFiscalCode(bool locked)
{
    dbeIdFiscal->setReadOnly(locked);
    // A fiscal code already on documents is shown as fixed.
    dbeIdFiscal->setStyleSheet(locked ? QStringLiteral("background-color: silver; color: blue;") : QString());
}

// Whether taxes are offered is asked at each showing and not once at construction, so the button
// follows the current answer.
void TFrmProduct::FormShow()
{
    TFrmRegistration::FormShow();
    lblStock->setVisible(false);
    btnImposto->setEnabled(m_products->TaxesOffered());
}

// A failed read is logged without a message, and the focus goes back to the code for another try.
// Other results, refusals included, go to showLoad. In both cases the price page comes to the
// front.
void TFrmProduct::edtCodigoKeyDown()
{
    const RegistrationResult r = m_products->LoadByCode(edtCodigo->text());
    if (r.kind == RegistrationResult::Failed) {
        // A product that cannot be read is the day log's; the clerk just sees none.
        WriteLog(QStringLiteral("Erro ao carregar Produto: ") + r.reason);
        edtCodigo->setFocus(Qt::OtherFocusReason);
    } else {
        showLoad(r);
    }
    pgProduct->setCurrentWidget(tsPrice);
}

// The insert is started first and its warnings are held back until the code box, the fiscal code
// and the tabs are ready, so the clerk reads them over the new record. The warnings do not stop
// the insert.
void TFrmProduct::btnInsertClick()
{
    const QList<RegistrationResult> warnings = m_products->StartInsert();
    edtCodigo->clear();
    lockFiscalCode(false);
    pgProduct->setCurrentWidget(tsPrice);
    for (const RegistrationResult& w : warnings)
        showResult(w);
    // Set after the warnings, as a message box takes the focus while it is open.
    dbeBarCode->setFocus(Qt::OtherFocusReason);
}

// When the edit cannot start, nothing on the screen changes. The lock is worked out once the edit
// is open, for the product at hand. The reference and tax buttons call this too, to open the edit
// before their dialogs.
void TFrmProduct::btnEditClick()
{
    if (!m_products->StartEdit())
        return;
    edtCodigo->clear();
    lockFiscalCode(m_products->FiscalCodeLocked());
    FocusControl(dbeDescription);
}

// First the control being typed in is left, so that its text reaches the record; then the service
// saves. If that does not succeed, the message is shown and the focus goes by the control left
// before, with the edit still in the clerk's hands. After a good save the fiscal code is unlocked
// and AfterSave runs before the focus is settled.
void TFrmProduct::btnPostClick()
{
    // Leaving the NCM field here would set off its check on exit. The flag covers just this step,
    // and Save then checks the NCM in its turn, so the clerk is not told twice.
    m_posting = true;
    // A QPointer turns null if the control is destroyed during the save, so the later focus call
    // does not get a dangling pointer.
    const QPointer<QWidget> typedIn = leaveTypedControl();
    m_posting = false;
    ProductSaveOptions options;
    // The question is handed over as a callback: the service decides whether it comes up, and the
    // window supplies the message box.
    options.confirmBarcode = [] { return MsgConfirm(QStringLiteral("Deseja gerar Código de Barra ?")); };
    const RegistrationResult r = m_products->Save(options);
    if (!r.ok()) {
        showResult(r);
        keepFocusAfterSave(typedIn, false);
        return;
    }
    // Read before AfterSave, which may leave the form on something other than the saved record.
    const QString code = m_products->Text(QStringLiteral("PRD_ID"));
    lockFiscalCode(false);
    AfterSave();
    keepFocusAfterSave(typedIn, true, code);
}

// Four gates in a fixed order: a record that is not being edited, the supervisor's password, the
// confirmation, then the delete itself. A no at any of them ends it with the product untouched; a
// delete that does not succeed is shown.
void TFrmProduct::btnDeleteClick()
{
    if (!m_products->HasRecord() || m_products->IsEditing())
        return;
    if (!AskSupervisorPassword(this, m_products->connection(), CurrentSession().user().login))
        return;
    if (!MsgConfirm(module()->declaration().deleteQuestion))
        return;
    const RegistrationResult r = m_products->Delete();
    if (!r.ok())
        showResult(r);
}

// Refused and Failed both show their message and bring the focus back to the NCM; any other result
// counts as passed. It reads the edit's text and not the field, so it judges what is on the
// screen.
bool TFrmProduct::checkNcm()
{
    const RegistrationResult r = m_products->CheckNcm(dbeNumNcm->text());
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        showResult(r);
        dbeNumNcm->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Clicking Gravar moves the focus to btnPost before its click handler can set m_posting, so both
// tests are needed: the focus test for the mouse, the flag for a save started while the focus is
// still in the field.
void TFrmProduct::dbeNumNcmExit()
{
    // Gravar checks the NCM itself, in its turn among the others.
    if (m_posting || QApplication::focusWidget() == btnPost)
        return;
    if (module()->IsEditing())
        checkNcm();
}

// Keys used here are set to 0 and do not reach the base. Enter on the NCM checks it and goes on to
// the description if it passes; outside an edit the key is taken and nothing else happens.
void TFrmProduct::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if (isEnter(key) && focus == dbeNumNcm) {
        key = 0;
        if (module()->IsEditing() && checkNcm())
            dbeDescription->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The constructor keeps no pointer to the promotion date, so it is known by its object name;
    // renaming it there would end this jump to Gravar.
    if (isEnter(key) && focus && focus->objectName() == QLatin1String("dtValidatePromotion")) {
        key = 0;
        btnPost->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Delete takes the ANP state back.
    if (key == Qt::Key_Delete && focus == dbUF && module()->IsEditing()) {
        key = 0;
        module()->Field(QStringLiteral("PRD_UFANP"))->clear();
        return;
    }
    TFrmRegistration::FormKeyDown(key, shift);
}

// The price row must already be in insert or edit, which both callers see to first. exec() returns
// once the dialog is closed, so the dialog can live on the stack.
void TFrmProduct::runPriceDialog()
{
    TFrmPriceProduct dialog(m_products, this);
    dialog.exec();
}

// Refusals and failures are shown; any other result that is not ok ends without a message, and the
// dialog opens on ok alone.
void TFrmProduct::btnInserirItemClick()
{
    const RegistrationResult r = m_products->prices().StartRow();
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        showResult(r);
        return;
    }
    if (r.ok())
        runPriceDialog();
}

// EditRow answers false when there is no row to edit, and then no dialog opens.
void TFrmProduct::btnEditarClick()
{
    if (m_products->prices().EditRow())
        runPriceDialog();
}

void TFrmProduct::btnExcluirClick()
{
    m_products->prices().RetireRow();
}

// This dialog gets the data module and not the service, and opening it neither asks for a record
// nor starts an edit, unlike the two below.
void TFrmProduct::BitBtn3Click()
{
    TFrmDriveStock dialog(&m_products->data(), this);
    dialog.exec();
}

// Needs a record whose description is more than blanks. Since the edit may be started here, the
// product can still be in edit after the dialog closes, and Gravar or a cancel has to end it.
void TFrmProduct::BitBtn1Click()
{
    if (!m_products->HasRecord() || m_products->Text(QStringLiteral("PRD_DESCRIPTION")).trimmed().isEmpty())
        return;
    // The references are written with the product: opening them starts its edit.
    if (!m_products->IsEditing())
        btnEditClick();
    TFrmReferenceSupplier dialog(m_products, this);
    dialog.exec();
}

// Same conditions as the references: a described product, put into edit first if it is not yet,
// because the dialog works through the same service on the open record.
void TFrmProduct::btnImpostoClick()
{
    if (!m_products->HasRecord() || m_products->Text(QStringLiteral("PRD_DESCRIPTION")).trimmed().isEmpty())
        return;
    if (!m_products->IsEditing())
        btnEditClick();
    TFrmImpost dialog(m_products, this);
    dialog.exec();
}

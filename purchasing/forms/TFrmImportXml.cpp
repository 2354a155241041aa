/*
 * Takes a supplier's NF-e from an XML file to a validated purchase that can be imported.
 * LoadXmlFile has m_import read the document into three datasets, and the tabs show them through
 * data sources. btnValidadorClick then checks the items under the chosen operation type. Products
 * not found can be registered together by btnProductSpeedClick, which validates again by itself,
 * or singly from their grid, after which the user validates again. Only an accepted import closes
 * the dialog with OK. Loading another file withdraws the permission to import, so load, validate
 * and import must follow in that order.
 */
#include "purchasing/forms/TFrmImportXml.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/forms/TFrmSplashNfe.h"
#include "core/helpers/TextLayout.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/system/gui/FormHelpers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFont.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/QuickProductRegistration.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/XmlPurchaseImport.h"
#include "purchasing/forms/TFrmProductSpeed.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"
#include "registrations/forms/FieldPanel.h"
#include "registrations/forms/TFrmProduct.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a scope
// keeps it balanced on early returns and exceptions as well.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Grid repaints held while the rows change underneath.
struct FrozenGrid {
    QWidget* grid;
    explicit FrozenGrid(QWidget* g) : grid(g) { grid->setUpdatesEnabled(false); }
    // Turning updates on again makes Qt repaint the grid, so the user sees the finished rows in
    // one step. The destructor does this even when the work in between throws.
    ~FrozenGrid() { grid->setUpdatesEnabled(true); }
};

// Read-only edits also refuse the focus, so the Tab order holds only fields in which something can
// be typed.
QLineEdit* plainEdit(QWidget* parent, const char* name, bool readOnly)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

BitButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new BitButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without this Enter in an edit could click a button, since push buttons in a QDialog are
    // auto-default. keyPressed decides what Enter does here.
    b->setAutoDefault(false);
    return b;
}

// The small button beside a code field that opens its search.
BitButton* searchButton(QWidget* parent, const char* name)
{
    BitButton* b = button(parent, name, QString());
    b->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The button takes no focus, so clicking it does not pull the focus out of the code field
    // beside it, and Tab passes it by.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(28);
    return b;
}

// A page of display fields: (field, caption) in a grid of `columns`; the panel for
// what else the page shows below them.
FieldPanel showFields(QWidget* page, DataSource* source, std::initializer_list<std::pair<const char*, const char*>> fields,
                      int columns = 3)
{
    FieldPanel panel(page, source);
    int i = 0;
    for (const auto& [field, caption] : fields) {
        // The fields are laid out row by row from their index: with 3 columns the eighth field has
        // i = 7 and lands in row 2, column 1. The object name is "dbe" plus the field name, so
        // SUP_NAME, shown on two pages, gives two controls with the same name; look one up from
        // its own page. Captions are read as UTF-8 because they carry accents.
        ShowOnly(panel.addEdit(QStringLiteral("dbe") + QString::fromLatin1(field), QString::fromUtf8(caption),
                               QString::fromLatin1(field), i / columns, i % columns))
            ->setMinimumWidth(260);
        ++i;
    }
    return panel;
}

// Binds an edit to a field purely for display. ShowOnly hands the edit back, so the call can stand
// directly inside an addWidget.
DBEdit* displayEdit(QWidget* parent, DataSource* source, const char* name, const char* field)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    return ShowOnly(e);
}

const QString kNotFoundTitle = QStringLiteral("Produto(s) não Encontrado(s)");

} // namespace

TFrmImportXml::TFrmImportXml(TDmDriveBuy& module, QWidget* parent)
    : QDialog(parent)
    , m_products(std::make_unique<ProductService>(DmProduct()))
    , m_import(std::make_unique<XmlPurchaseImport>(module, DmSupplier()))
{
    setObjectName(QStringLiteral("FrmImportXml"));
    setWindowTitle(QStringLiteral("XML"));
    setModal(true);
    resize(1000, 640);
    // The data sources must exist before the build methods run, because the grids and fields are
    // bound to them as they are created.
    dsNFE = new DataSource(this, m_import->cdsNFE);
    dsNFE->setObjectName(QStringLiteral("dsNFE"));
    dsIntemNFE = new DataSource(this, m_import->cdsIntemNFE);
    dsIntemNFE->setObjectName(QStringLiteral("dsIntemNFE"));
    dsValidateProduct = new DataSource(this, m_import->cdsValidateProduct);
    dsValidateProduct->setObjectName(QStringLiteral("dsValidateProduct"));
    // The build methods fetch this layout through layout() and cast it to QVBoxLayout, so it has
    // to be created first and keep that type. The order of the three calls is the order from top
    // to bottom: header, pages, buttons.
    auto* layout = new QVBoxLayout(this);
    Q_UNUSED(layout);
    buildHeader();
    buildPages();
    buildButtons();
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(key); });
        return used;
    });
    pgDados->setCurrentIndex(0);
}

// m_import is destroyed with the members, before the QObject base deletes the child data sources.
// They are detached here so that they do not outlive their datasets while still pointing at them.
TFrmImportXml::~TFrmImportXml()
{
    for (DataSource* s : {dsNFE, dsIntemNFE, dsValidateProduct})
        s->setDataSet(nullptr);
}

void TFrmImportXml::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnHeader"));
    auto* grid = new QGridLayout(header);
    grid->addWidget(new QLabel(QStringLiteral("Caminho Arquivo"), header), 0, 0);
    edtPathFile = plainEdit(header, "edtPathFile", true);
    grid->addWidget(edtPathFile, 0, 1, 1, 4);
    btnPathFile = button(header, "btnPathFile", QStringLiteral("&Localizar"));
    grid->addWidget(btnPathFile, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Chave"), header), 1, 0);
    edtKeyAccess = plainEdit(header, "edtKeyAccess", true);
    grid->addWidget(edtKeyAccess, 1, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Tipo Operação"), header), 2, 0);
    edtCodTypeOperation = plainEdit(header, "edtCodTypeOperation", false);
    edtCodTypeOperation->setMaximumWidth(80);
    // The search is wrapped in the form guard here because it is handed over as a plain callback
    // and does not pass through ConnectGuarded.
    InstallCodeField(edtCodTypeOperation, Guarded(this, QStringLiteral("edtCodTypeOperation"), [this] { searchTypeOperation(); }));
    // The dialog watches this field for the loss of focus; eventFilter then refreshes the
    // description beside it.
    edtCodTypeOperation->installEventFilter(this);
    grid->addWidget(edtCodTypeOperation, 2, 1);
    btnTypeOperation = searchButton(header, "btnTypeOperation");
    grid->addWidget(btnTypeOperation, 2, 2);
    edtTypeOperationDesc = plainEdit(header, "edtTypeOperationDesc", true);
    grid->addWidget(edtTypeOperationDesc, 2, 3, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fornecedor"), header), 3, 0);
    grid->addWidget(displayEdit(header, dsNFE, "dbeSupId", "SUP_ID"), 3, 1);
    // displayEdit was called inside addWidget and no pointer was kept, so the edit is fetched back
    // from its grid cell to be narrowed.
    grid->itemAtPosition(3, 1)->widget()->setMaximumWidth(80);
    grid->addWidget(displayEdit(header, dsNFE, "dbeSupName", "SUP_NAME"), 3, 2, 1, 3);
    cbValidSupplier = new QCheckBox(QStringLiteral("Valida Fornecedor"), header);
    cbValidSupplier->setObjectName(QStringLiteral("cbValidSupplier"));
    // Read when a product not found is double-clicked: the state goes to ProductOfRow, which looks
    // for a product that may already match the row.
    cbValidSupplier->setChecked(true);
    grid->addWidget(cbValidSupplier, 3, 5);
    lblNotice = new QLabel(header);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->setStyleSheet(QStringLiteral("color: #a05000;"));
    lblNotice->setVisible(false);
    grid->addWidget(lblNotice, 4, 0, 1, 6);
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
    ConnectGuarded(btnPathFile, &QPushButton::clicked, this, &TFrmImportXml::btnPathFileClick);
    ConnectGuarded(btnTypeOperation, &QPushButton::clicked, this, [this] { searchTypeOperation(); });
}

void TFrmImportXml::buildPages()
{
    pgDados = new QTabWidget(this);
    pgDados->setObjectName(QStringLiteral("pgDados"));
    pgDados->setDocumentMode(true);
    static_cast<QVBoxLayout*>(layout())->addWidget(pgDados, 1);
    tsNfe = AddTabPage(pgDados, QStringLiteral("tsNfe"), QStringLiteral("NFe"));
    FieldPanel document = showFields(tsNfe, dsNFE,
                                     {{"SUP_NAME", "Emitente"}, {"COP_NAME", "Destinatário"}, {"DVB_NUMBER", "Número"},
                                      {"DVS_SERIE", "Série"}, {"DVB_DATE", "Data Emissão"}, {"DVB_VALUETOTGERAL", "Valor Total"},
                                      {"DVB_MOTIVO", "Situação"}, {"DVB_NUMBERPROT", "Protocolo"}});
    // The eight fields above fill rows 0 to 2 at three per row, so the memo starts at row 3 and
    // spans all three columns. A tenth field would need the memo moved down.
    document.addMemo(QStringLiteral("dbmObs"), QStringLiteral("Informações Complementares"), QStringLiteral("DVB_OBS"), 3, 0, 3)
        ->setReadOnly(true);
    tsIssuer = AddTabPage(pgDados, QStringLiteral("tsIssuer"), QStringLiteral("Emitente"));
    showFields(tsIssuer, dsNFE,
               {{"SUP_DOC", "CNPJ / CPF"}, {"SUP_NAME", "Razão Social"}, {"SUP_FANTASY", "Fantasia"},
                {"SUP_INSESTADUAL", "Insc. Estadual"}, {"SUP_INSMUNIC", "Insc. Municipal"}, {"SUP_CNAE", "CNAE"},
                {"SUP_ADDRESS", "Endereço"}, {"SUP_NEIGHBOR", "Bairro"}, {"SUP_CEP", "CEP"}, {"CIT_NAME", "Cidade"},
                {"CIT_UF", "UF"}, {"SUP_TELEPHONE1", "Telefone"}});
    tsRecipient = AddTabPage(pgDados, QStringLiteral("tsRecipient"), QStringLiteral("Destinatário"));
    showFields(tsRecipient, dsNFE,
               {{"COP_DOC", "CNPJ / CPF"}, {"COP_NAME", "Razão Social"}, {"COP_INSCESTADUAL", "Insc. Estadual"},
                {"COP_ADDRESS", "Endereço"}, {"COP_NEIGHBOR", "Bairro"}, {"COP_CEP", "CEP"}, {"COP_CIT", "Cidade"},
                {"COP_UF", "UF"}, {"COP_TELEPHONE1", "Telefone"}});

    tsProducts = AddTabPage(pgDados, QStringLiteral("tsProducts"), QStringLiteral("Produto / Serviço"));
    auto* products = new QVBoxLayout(tsProducts);
    DBGrid1 = new DBGrid(tsProducts);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(dsIntemNFE);
    // The grid's own sorting is switched off because titleClicked is connected below to
    // SortOnTitleClick; with both active one click would be handled twice.
    DBGrid1->setSortOnTitleClick(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    QList<DBGridColumn> lines = GridColumns(
        {{"PRD_ID", "Código"}, {"IDB_COD", "Código Referência"}, {"IDB_EAN", "EAN"}, {"IDB_CFOP", "CFOP"}, {"IDB_NCM", "NCM"},
         {"IDB_CST", "CST"}, {"IDB_DESCRIPTION", "Descrição"}, {"IDB_QTDE", "Qtde"}, {"IDB_VLRUNIT", "Valor Unitário"},
         {"IDB_VLRDESC", "Vlr Desconto"}, {"IDB_VLRTOT", "Valor Total"}, {"IDB_MARGIN", "Margem"}, {"IDB_MARKUP", "Markup"},
         {"IDB_PRSALE", "Prç Venda"}, {"IDB_VALUEUNITIPIENTR", "Valor IPI"}, {"IDB_VALUEUNITICMSFONT", "Vlr Icms ST"},
         {"IDB_BCICMS", "Vlr Base Icms"}, {"IDB_VALUEUNITDESPACES", "Desp. Acess"}});
    // Widths match the columns by position, 18 of each: the seventh, 260, belongs to
    // IDB_DESCRIPTION. The loop runs over the columns, so a column added without a width would
    // read past the end of this array.
    const int lineWidths[] = {55, 110, 110, 45, 75, 40, 260, 70, 90, 85, 85, 60, 60, 75, 75, 80, 90, 80};
    for (int i = 0; i < lines.size(); ++i)
        lines[i].width = lineWidths[i];
    DBGrid1->setColumns(lines);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu Qt builds the pop-up menu from the actions added to the widget, so
    // addAction is what makes an entry appear, in the order of the calls.
    const auto action = [](QWidget* owner, const char* name, const QString& text) {
        auto* a = new QAction(text, owner);
        a->setObjectName(QString::fromLatin1(name));
        owner->addAction(a);
        return a;
    };
    acCopyReference = action(DBGrid1, "acCopyReference", QStringLiteral("Copiar Código Referência"));
    acCopyEan = action(DBGrid1, "acCopyEan", QStringLiteral("Copiar EAN"));
    acPrintList = action(DBGrid1, "acPrintList", QStringLiteral("Imprimir Listagem"));
    products->addWidget(DBGrid1);

    tsTotals = AddTabPage(pgDados, QStringLiteral("tsTotals"), QStringLiteral("Totais"));
    showFields(tsTotals, dsNFE,
               {{"DVB_VALUEBCICMS", "Base Calc. ICMS"}, {"DVB_VALUEICMS", "Valor ICMS"}, {"DVB_VALUEBCST", "Base Calc. ST"},
                {"DVB_VALUEST", "Valor ST"}, {"DVB_VALUEFCPST", "Valor FCP ST"}, {"DVB_VALUETOTAL", "Valor Produtos"},
                {"DVB_VALUEFRETE", "Valor Frete"}, {"DVB_VALUESEGURO", "Valor Seguro"}, {"DVB_VALUEOUTRO", "Outras Despesas"},
                {"DVB_VALUETOTIPI", "Valor IPI"}, {"DVB_VALUETOTII", "Valor II"}, {"DVB_VALUETOTPIS", "Valor PIS"},
                {"DVB_VALUETOTCOFINS", "Valor COFINS"}, {"DVB_VALUETOTDISC", "Desconto"}, {"DVB_VALUETOTNFE", "Valor NF-e"}});
    tsTransport = AddTabPage(pgDados, QStringLiteral("tsTransport"), QStringLiteral("Transporte"));
    showFields(tsTransport, dsNFE,
               {{"DVB_MODFRETE", "Modalidade do Frete"}, {"DVB_QUANTIDY", "Quantidade"}, {"DVB_ESPECIE", "Espécie"},
                {"DVB_PESOLIQ", "Peso Líquido"}, {"DVB_PESOBRUT", "Peso Bruto"}});
    tsBilling = AddTabPage(pgDados, QStringLiteral("tsBilling"), QStringLiteral("Cobrança"));
    showFields(tsBilling, dsNFE,
               {{"DVB_VALUELIG", "Valor Líquido"}, {"DVB_NRODUP", "Duplicata"}, {"DVB_VENCTO", "Vencimento"},
                {"DVB_VALUEDUP", "Valor Duplicata"}});

    tsNotFound = AddTabPage(pgDados, QStringLiteral("tsNotFound"), QStringLiteral("Produtos não Encontrados"));
    auto* notFound = new QVBoxLayout(tsNotFound);
    cbMarkAll = new QCheckBox(QStringLiteral("Marcar Todos"), tsNotFound);
    cbMarkAll->setObjectName(QStringLiteral("cbMarkAll"));
    notFound->addWidget(cbMarkAll);
    DBGrid2 = new DBGrid(tsNotFound);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setDataSource(dsValidateProduct);
    DBGrid2->setSortOnTitleClick(false);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    QList<DBGridColumn> missing = GridColumns({{"X", " X "}, {"IDB_COD", "Referência"}, {"IDB_EAN", "EAN"},
                                              {"IDB_CFOP", "CFOP"}, {"IDB_QUANTIDY", "Qtde"}, {"IDB_VLRUNIT", "Vlr Unitário"},
                                              {"IDB_DESCRIPTION", "Descrição"}, {"IDB_MRKP", "Markup"}, {"IDB_NCM", "NCM"},
                                              {"IDB_MARGIN", "Margem"}});
    // Ten widths for ten columns, again matched by position. The mark column X comes first and is
    // the narrowest.
    const int widths[] = {30, 110, 120, 50, 70, 90, 260, 70, 80, 70};
    for (int i = 0; i < missing.size(); ++i)
        missing[i].width = widths[i];
    missing[0].alignment = Qt::AlignCenter;
    DBGrid2->setColumns(missing);
    DBGrid2->setContextMenuPolicy(Qt::ActionsContextMenu);
    acCopyReferenceNotFound = action(DBGrid2, "acCopyReferenceNotFound", QStringLiteral("Copiar Código Referência"));
    acCopyEanNotFound = action(DBGrid2, "acCopyEanNotFound", QStringLiteral("Copiar EAN"));
    acLocateReference = action(DBGrid2, "acLocateReference", QStringLiteral("Localizar Referência"));
    notFound->addWidget(DBGrid2);

    ConnectGuarded(acCopyReference, &QAction::triggered, this, [this] { copy(dsIntemNFE, "IDB_COD"); });
    ConnectGuarded(acCopyEan, &QAction::triggered, this, [this] { copy(dsIntemNFE, "IDB_EAN"); });
    ConnectGuarded(acPrintList, &QAction::triggered, this, [this] { printList(); });
    ConnectGuarded(acCopyReferenceNotFound, &QAction::triggered, this, [this] { copy(dsValidateProduct, "IDB_COD"); });
    ConnectGuarded(acCopyEanNotFound, &QAction::triggered, this, [this] { copy(dsValidateProduct, "IDB_EAN"); });
    ConnectGuarded(acLocateReference, &QAction::triggered, this, [this] { locateReference(); });
    // A double click deals with one missing product in the full product form, while the quick
    // registration works on the marked rows.
    ConnectGuarded(DBGrid2, &QAbstractItemView::doubleClicked, this, &TFrmImportXml::DBGrid2DblClick);
    ConnectGuarded(cbMarkAll, &QCheckBox::toggled, this, [this](bool on) { markAll(on); });
    // The grid pointer is captured by value, since the loop variable is gone by the time a title
    // is clicked.
    for (DBGrid* g : {DBGrid1, DBGrid2})
        ConnectGuarded(g, &DBGrid::titleClicked, this, [g](int column) { SortOnTitleClick(g, column, true); });
    // Display formats are applied at a page change and not during loading. SetFloatDisplayFormats
    // returns at once when they are already set or no items are loaded, so running it at each
    // change costs little.
    ConnectGuarded(pgDados, &QTabWidget::currentChanged, this, [this] { SetFloatDisplayFormats(); });
}

void TFrmImportXml::buildButtons()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnButtons"));
    auto* row = new QHBoxLayout(bar);
    btnValidador = button(bar, "btnValidador", QStringLiteral("Validar Produto"));
    btnProductSpeed = button(bar, "btnProductSpeed", QStringLiteral("Cadastro Rápido"));
    // The quick registration has nothing to work on before a validation has found missing
    // products; afterValidation shows the button when their count is above 0.
    btnProductSpeed->setVisible(false);
    btnImport = button(bar, "btnImport", QStringLiteral("Importar Entrada"));
    btnImport->setEnabled(false);
    for (BitButton* b : {btnValidador, btnProductSpeed, btnImport})
        row->addWidget(b);
    row->addStretch(1);
    auto* labels = new QVBoxLayout;
    bar->setMinimumWidth(600);
    lblTotalProducts = new QLabel(bar);
    lblTotalProducts->setObjectName(QStringLiteral("lblTotalProducts"));
    lblTotalProducts->setVisible(false);
    lblNotFound = new QLabel(bar);
    lblNotFound->setObjectName(QStringLiteral("lblNotFound"));
    lblNotFound->setVisible(false);
    for (QLabel* l : {lblTotalProducts, lblNotFound})
        l->setMinimumWidth(260);
    labels->addWidget(lblTotalProducts);
    labels->addWidget(lblNotFound);
    row->addLayout(labels);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    ConnectGuarded(btnValidador, &QPushButton::clicked, this, &TFrmImportXml::btnValidadorClick);
    ConnectGuarded(btnProductSpeed, &QPushButton::clicked, this, &TFrmImportXml::btnProductSpeedClick);
    ConnectGuarded(btnImport, &QPushButton::clicked, this, &TFrmImportXml::btnImportClick);
}

QString TFrmImportXml::TypeOperationDescription() const
{
    return edtTypeOperationDesc->text();
}

// Tells ShowOutcome which control belongs to the field named in an outcome. The operation type is
// the one field that can be keyed here; other names give nullptr, as there is no control to
// correct.
QWidget* TFrmImportXml::controlOf(const QString& field) const
{
    if (field == QLatin1String("TPT_ID"))
        return edtCodTypeOperation;
    return nullptr;
}

void TFrmImportXml::btnPathFileClick()
{
    QFileDialog dialog(this, QStringLiteral("Selecione a NFE"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("XML"));
    dialog.setNameFilters({QStringLiteral("Arquivos NFE (*.XML *.xml)"), QStringLiteral("Arquivos XML (*.XML *.xml)"),
                           QStringLiteral("Todos os Arquivos (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The first page is selected before loading, so the new document is seen from its start. A
    // page change at this point may still format the former datasets, which does no harm because
    // LoadXmlFile clears the flag afterwards.
    pgDados->setCurrentIndex(0);
    const QString path = dialog.selectedFiles().first();
    edtPathFile->setText(path);
    WaitCursor wait;
    LoadXmlFile(path);
}

// Reads the document and returns the window to its state before validation. The key and the
// supplier notice are shown before the outcome is examined, so they are visible for a refused file
// too. On success the focus goes to the operation type, the next thing the user has to give. False
// means the reason was already shown.
bool TFrmImportXml::LoadXmlFile(const QString& path)
{
    // The formats belong to the fields of the loaded datasets, so a new file needs them applied
    // again at the next page change.
    m_formatsSet = false;
    const Outcome r = m_import->LoadXmlFile(path);
    btnImport->setEnabled(false);
    btnProductSpeed->setVisible(false);
    lblNotFound->setVisible(false);
    edtKeyAccess->setText(m_import->AccessKey());
    lblNotice->setText(m_import->SupplierNotice());
    lblNotice->setVisible(!m_import->SupplierNotice().isEmpty());
    if (!r.ok()) {
        lblTotalProducts->setVisible(false);
        ShowOutcome(this, r, [this](const QString& field) { return controlOf(field); });
        // A failure on the supplier gets a second, specific warning after the general message;
        // other failures show only the general one.
        if (r.failed() && r.field == QLatin1String("SUP_ID"))
            MsgWarning(XmlPurchaseImport::kSupplierMissing);
        return false;
    }
    lblTotalProducts->setText(QStringLiteral(" Total de Produtos: ") + QString::number(m_import->cdsIntemNFE->RecordCount()));
    lblTotalProducts->setVisible(true);
    edtCodTypeOperation->setFocus(Qt::OtherFocusReason);
    return true;
}

// Checks the typed code with the import. After a refusal the warning is shown, the focus returns
// to the code and the description beside it is left alone; it changes only for an accepted code.
bool TFrmImportXml::typeOperationEntered()
{
    const OutcomeWith<QString> r = m_import->TypeOperationEntered(edtCodTypeOperation->text());
    if (!r.ok()) {
        MsgWarning(r.message);
        edtCodTypeOperation->setFocus(Qt::OtherFocusReason);
        return false;
    }
    edtTypeOperationDesc->setText(r.value);
    return true;
}

void TFrmImportXml::searchTypeOperation()
{
    SearchFilters filters;
    filters.KeyFilter = QStringLiteral("1");
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Tipo de Operação"), skTypeOperation, filters);
    // A code picked from the search needs only its description, so the check with its warning is
    // not run here. An empty row means nothing was chosen, and both fields keep their text.
    if (!row.isEmpty()) {
        edtCodTypeOperation->setText(row.value(QStringLiteral("Codigo")).toString());
        edtTypeOperationDesc->setText(m_import->TypeOperationDescription(edtCodTypeOperation->text()));
    }
    edtCodTypeOperation->setFocus(Qt::OtherFocusReason);
}

// Returns true when the key is consumed. The order of the tests matters: Enter in the operation
// type must be caught before the general Enter movement at the end, because it may go on only with
// an accepted code and then jumps straight to the validation button.
bool TFrmImportXml::keyPressed(QKeyEvent* key)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && focus == edtCodTypeOperation) {
        if (!edtCodTypeOperation->text().trimmed().isEmpty() && typeOperationEntered())
            btnValidador->setFocus(Qt::OtherFocusReason);
        // Enter is consumed even when the code is empty or refused, so the focus does not slip to
        // the next control.
        return true;
    }
    if (key->key() == Qt::Key_Space && focus == DBGrid2) {
        toggleMark();
        return true;
    }
    // Ctrl+L is taken on each page but searches only on the page of products not found. The
    // modifiers are compared exactly, so Ctrl+Shift+L is not matched.
    if (key->key() == Qt::Key_L && key->modifiers() == Qt::ControlModifier) {
        if (pgDados->currentWidget() == tsNotFound)
            locateReference();
        return true;
    }
    // Enter on a button or a grid is left to that control and must not be turned into a focus
    // move.
    if (enter && (qobject_cast<QPushButton*>(focus) || qobject_cast<DBGrid*>(focus)))
        return false;
    return enter && EnterMovesFocus(this, key);
}

// Refreshes the description when the operation type loses the focus by Tab, mouse or another
// window, without any warning. The event is still passed to the base class, since the filter only
// observes it and the edit must handle its own loss of focus.
bool TFrmImportXml::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtCodTypeOperation && event->type() == QEvent::FocusOut)
        RunGuarded(this, QStringLiteral("edtCodTypeOperationExit"), [this] {
            edtTypeOperationDesc->setText(m_import->TypeOperationDescription(edtCodTypeOperation->text()));
        });
    return QDialog::eventFilter(watched, event);
}

// Validates the items under the operation type and opens the import when all are accepted. Loaded
// items and a code are required first, each with its own warning. Products not found are no error
// message here: the window just turns to their page, where they can be registered before
// validating again.
void TFrmImportXml::btnValidadorClick()
{
    if (!m_import->HasItems()) {
        MsgWarning(QStringLiteral("XML nao carregado na tela!"));
        return;
    }
    const QString code = edtCodTypeOperation->text().trimmed();
    if (code.isEmpty()) {
        MsgWarning(QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
        edtCodTypeOperation->setFocus(Qt::OtherFocusReason);
        return;
    }
    typeOperationEntered();
    Outcome r;
    {
        // The inner block ends before any result is shown. Leaving it removes the splash, restores
        // the cursor and lets the grid repaint, so a message box does not open under a wait cursor
        // or over a frozen grid.
        FrozenGrid frozen(DBGrid1);
        WaitCursor wait;
        TFrmSplashNfe splash(this);
        splash.setMaximum(m_import->cdsIntemNFE->RecordCount());
        splash.showOver();
        // Validate reports its progress through this callback, which refers to the local splash
        // and is therefore valid only during the call. The maximum comes with each report and
        // replaces the item count set above.
        r = m_import->Validate(code, [&splash](int position, int maximum) {
            splash.setMaximum(maximum);
            splash.setPosition(position);
        });
    }
    // Runs for each outcome, before the branches below, so the buttons and the missing count match
    // the latest validation even when it was refused.
    afterValidation();
    if (r.kind == Outcome::NotFound) {
        pgDados->setCurrentWidget(tsNotFound);
        return;
    }
    if (!r.ok()) {
        ShowOutcome(this, r, [this](const QString& field) { return controlOf(field); });
        return;
    }
    btnImport->setEnabled(true);
    btnImport->setFocus(Qt::OtherFocusReason);
}

// Brings the buttons and labels in line with the missing count, for example 3 missing shows the
// quick registration and the count, 0 hides both. Whether the import is allowed is asked of
// m_import and not worked out here.
void TFrmImportXml::afterValidation()
{
    const int missing = m_import->NotFoundCount();
    btnProductSpeed->setVisible(missing > 0);
    lblNotFound->setVisible(missing > 0);
    lblNotFound->setText(QStringLiteral(" Produtos não Encontrado(s): ") + QString::number(missing));
    btnImport->setEnabled(m_import->ImportEnabled());
    // Clearing the box would emit toggled and run markAll over the fresh list. With the signals
    // blocked that does not happen, so the caption, normally set by markAll, has to be reset by
    // hand.
    cbMarkAll->blockSignals(true);
    cbMarkAll->setChecked(false);
    cbMarkAll->setText(QStringLiteral("Marcar Todos"));
    cbMarkAll->blockSignals(false);
}

// A refusal is shown with the focus on its field, and success closes the dialog with OK. An
// outcome that is neither leaves the dialog open without a message.
void TFrmImportXml::btnImportClick()
{
    const Outcome r = m_import->ImportClicked(edtCodTypeOperation->text(), edtTypeOperationDesc->text());
    if (r.refused()) {
        ShowOutcome(this, r, [this](const QString& field) { return controlOf(field); });
        return;
    }
    if (r.ok())
        accept();
}

// Registers the marked products with common values asked for once. The steps run from the cheapest
// refusal to the real work: whether it can start, the values, no product form open, then the
// registration. At the end the validation runs again, so registered products leave the list and
// the import may open.
void TFrmImportXml::btnProductSpeedClick()
{
    QuickProductRegistration quick(*m_import, *m_products);
    const Outcome start = quick.CanStart();
    if (!start.ok()) {
        ShowOutcome(this, start);
        return;
    }
    TFrmProductSpeed dialog(quick, this);
    dialog.Start(quick.Defaults());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The registration window works on the same product module.
    if (IsFormOpen<TFrmProduct>()) {
        MsgWarning(QStringLiteral("Feche o cadastro de produto antes do cadastro rápido!"));
        return;
    }
    QList<Outcome> failures;
    {
        FrozenGrid frozen(DBGrid2);
        WaitCursor wait;
        // The failures are collected and shown only after this block, once the cursor and the grid
        // are back to normal. One product that fails therefore does not interrupt the run with a
        // message.
        failures = quick.RegisterMarked(dialog.Values());
    }
    for (const Outcome& failed : failures)
        ShowOutcome(this, failed);
    // Run after failures as well, because some of the marked products may have been registered.
    btnValidadorClick();
}

// Opens the product form for the current missing row. Nothing happens while a product form is
// already open, when nothing is missing, or when the row has no reference code.
void TFrmImportXml::DBGrid2DblClick()
{
    if (IsFormOpen<TFrmProduct>() || m_import->NotFoundCount() == 0)
        return;
    if (m_import->cdsValidateProduct->FieldByName(QStringLiteral("IDB_COD"))->asString().trimmed().isEmpty())
        return;
    QuickProductRegistration quick(*m_import, *m_products);
    const int product = quick.ProductOfRow(cbValidSupplier->isChecked());
    // The form is a child of this modal dialog, as Qt would block input to an unrelated window.
    // The Window flag still gives it a window of its own despite the parent.
    auto* form = new TFrmProduct(this);
    form->setWindowFlag(Qt::Window);
    form->show();
    // Zero means that no matching product was found: a new one is started, filled from the row,
    // and the focus put on its description. Otherwise the existing product is loaded by its code
    // and put in edit, as if the user had keyed the code.
    if (product == 0) {
        form->btnInsert->click();
        const Outcome filled = quick.FillNewProduct(form->products());
        if (!filled.ok())
            ShowOutcome(form, filled);
        TFrmProduct::FocusControl(form->dbeDescription);
    } else {
        form->edtCodigo->setText(QString::number(product));
        form->edtCodigoKeyDown();
        form->btnEdit->click();
    }
}

// Copies one field of the current row to the clipboard. A missing, closed or empty dataset leaves
// the clipboard as it was.
void TFrmImportXml::copy(DataSource* source, const char* field)
{
    ClientDataSet* rows = source->dataSet();
    if (!rows || !rows->Active() || rows->IsEmpty())
        return;
    QApplication::clipboard()->setText(rows->FieldByName(QString::fromLatin1(field))->asString());
}

void TFrmImportXml::locateReference()
{
    if (m_import->NotFoundCount() == 0)
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputReference"));
    input.setWindowTitle(QStringLiteral("Localizar Referência"));
    input.setLabelText(QStringLiteral("Codigo de Referência"));
    if (input.exec() != QDialog::Accepted)
        return;
    m_import->LocateReference(input.textValue().trimmed());
    // The focus goes back to the grid so that Space can mark the located row at once.
    DBGrid2->setFocus(Qt::OtherFocusReason);
}

void TFrmImportXml::toggleMark()
{
    ClientDataSet* rows = m_import->cdsValidateProduct;
    if (rows->IsEmpty())
        return;
    DataField* mark = rows->FieldByName(QStringLiteral("X"));
    rows->Edit();
    // The trim turns a blank mark into an empty text, the same value markAll writes for an
    // unmarked row.
    mark->setAsString(ToggleSelection(mark->asString()).trimmed());
    rows->Post();
}

// Marks or clears each row of the missing list. The caption changes before the empty check, so it
// follows the box even with no rows. Each row needs its own Edit and Post, and the cursor ends on
// the first row, not on the one selected before.
void TFrmImportXml::markAll(bool on)
{
    ClientDataSet* rows = m_import->cdsValidateProduct;
    cbMarkAll->setText(on ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    if (rows->IsEmpty())
        return;
    // The loop moves the dataset's cursor through all rows, and without the freeze the grid would
    // repaint along the way.
    FrozenGrid frozen(DBGrid2);
    DataField* mark = rows->FieldByName(QStringLiteral("X"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        rows->Edit();
        mark->setAsString(on ? QStringLiteral("X") : QString());
        rows->Post();
    }
    rows->First();
}

void TFrmImportXml::SetFloatDisplayFormats()
{
    // When no items are loaded the flag stays false, so the formats are still applied at the first
    // page change after a file has been read.
    if (m_formatsSet || !m_import->HasItems())
        return;
    // Only money and float fields get the format with three decimals; texts and whole numbers such
    // as codes keep theirs.
    for (ClientDataSet* rows : {m_import->cdsNFE, m_import->cdsIntemNFE, m_import->cdsValidateProduct})
        for (int i = 0; i < rows->FieldCount(); ++i)
            if (rows->Fields(i)->type() == FieldType::Money || rows->Fields(i)->type() == FieldType::Float)
                rows->Fields(i)->setDisplayFormat(QStringLiteral(",0.000"));
    m_formatsSet = true;
}

// Prints the products not found, although the menu entry belongs to the item grid; with none
// missing it does nothing.
void TFrmImportXml::printList()
{
    ClientDataSet* rows = m_import->cdsValidateProduct;
    if (m_import->NotFoundCount() == 0)
        return;
    // The report keeps a pointer to this pipeline. Declared first, it is destroyed last, so it is
    // there for as long as the report.
    DataSetPipeline list(*rows);
    Report r(QStringLiteral("ppNotFound"));
    r.setDocumentName(kNotFoundTitle);
    r.setPipeline(&list);
    ReportBand& header = r.pageHeader().setHeight(16);
    header.addLabel({0, 0, 190, 7}, kNotFoundTitle).setFont(ReportFont().withBold().withSize(12)).setAlignment(Qt::AlignHCenter);
    // One table places both the titles and the fields, so they stay aligned. Each column starts
    // one unit after the end of the one before: the first ends at 30 and the second starts at 31,
    // and the last ends at 175 + 15 = 190, the width of the title label.
    const struct {
        const char* field;
        const char* title;
        double x;
        double width;
    } columns[] = {{"IDB_COD", "Referência", 0, 30},   {"IDB_EAN", "EAN", 31, 30},     {"IDB_NCM", "NCM", 62, 20},
                   {"IDB_DESCRIPTION", "Descrição", 83, 75}, {"IDB_MRKP", "Markup", 159, 15}, {"IDB_MARGIN", "Margem", 175, 15}};
    for (const auto& c : columns)
        header.addLabel({c.x, 10, c.width, 5}, QString::fromUtf8(c.title)).setFont(ReportFont().withBold());
    ReportBand& row = r.detail().setHeight(5);
    for (const auto& c : columns) {
        ReportElement& e = row.addField({c.x, 0, c.width, 4.5}, QString::fromLatin1(c.field));
        // The two numeric columns are aligned to the right so that their digits line up; the
        // others keep the default alignment.
        if (qstrcmp(c.field, "IDB_MRKP") == 0 || qstrcmp(c.field, "IDB_MARGIN") == 0)
            e.setAlignment(Qt::AlignRight);
    }
    ReportBand& footer = r.pageFooter().setHeight(6);
    // The three parts read together as "2 de 5": the page number is aligned right against the
    // word, and the total follows after it.
    footer.addSystemValue({150, 1, 12, 4}, SystemValue::PageNumber).setAlignment(Qt::AlignRight);
    footer.addLabel({163, 1, 8, 4}, QStringLiteral("de")).setAlignment(Qt::AlignHCenter);
    footer.addSystemValue({172, 1, 12, 4}, SystemValue::PageCount);
    PrintReport(r, {.device = ReportDevice::Screen, .parent = this});
}

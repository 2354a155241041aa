/*
 * Shows the invoices and counter sales the shop issued, and runs the work done on them: searching,
 * marking, printing, mailing, XML recovery and voiding of unused numbers. A search reads the
 * filter fields once and fills two independent lists, the invoices through m_dm and the counter
 * sales through cdsSaleEcf. Rows are picked by an "X" in their own dataset, and the bulk actions
 * work from those marks. The voided-number list is loaded separately and needs a company code. A
 * small dialog asks for the status to set by hand on one invoice, after a supervisor password.
 */
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "core/conexao/TDmConexao.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "invoicing/DocumentRecovery.h"
#include "invoicing/TDmDriveSale.h"
#include "invoicing/forms/BrowserLookups.h"
#include "invoicing/forms/IssuedDocumentList.h"
#include "invoicing/forms/IssuedDocumentPrints.h"
#include "invoicing/PeriodExport.h"
#include "pos/SaleDocuments.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/TFrmDataTicket.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/maintenance/EmailComposer.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/report/ReportError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DataSetChain.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <iterator>
#include <tuple>

namespace {

// Processed invoices of the last search whose cancellation was started; kept until
// the next search of any window.
QString& pendingCancel()
{
    // A function-local static is built on first use, and one string serves the whole program. A
    // search in a second window therefore replaces the numbers that the mail export of the first
    // window will ask about.
    static QString numbers;
    return numbers;
}

// An array passed as a pointer loses its length, so the caller hands over the number of rows with
// std::size. The text goes through fromUtf8 because both field names and titles hold accented
// letters such as "Saída".
QList<DBGridColumn> columnsOf(const char* const (*list)[2], int count)
{
    QList<DBGridColumn> out;
    for (int i = 0; i < count; ++i) {
        DBGridColumn c;
        c.fieldName = QString::fromUtf8(list[i][0]);
        c.title = QString::fromUtf8(list[i][1]);
        out << c;
    }
    return out;
}

// The first text of a pair is the dataset's field name, the second the title on screen. Titles can
// be reworded freely, but "Codigo", "Empresa", "Venda", "NF-E", "Valor Total" and "X" are also
// read by name in the handlers below. Those handlers read further fields that have no column here,
// such as "Chave" and "COP_DOC".
const char* const kNfeColumns[][2] = {
    {"X", "X"},
    {"Codigo", "Código"},
    {"Venda", "Venda"},
    {"Saída", "Saída"},
    {"Cliente", "Cliente"},
    {"CNPJ/CPF", "CNPJ/CPF"},
    {"NF-E", "NF-E"},
    {"Forma Pgto", "Forma de Pgto"},
    {"Valor Total", "Valor Total"},
    {"Valor Produto", "Total Produto(s)"},
    {"Valor ICMS", "Valor ICMS"},
    {"Valor ICMS ST", "Valor ICMS ST"},
    {"Valor IPI", "Valor IPI"},
    {"Empresa", "Empresa"},
    {"Justificativa", "Justificativa"},
};

// Same pair layout as the invoice columns. "X", "PST_ID", "POS_ID" and "VALOR_TOTAL" are also used
// by name when rows are marked, summed or opened, so a renamed field must be changed there as
// well.
const char* const kEcfColumns[][2] = {
    {"X", "X "},
    {"PST_ID", "Terminal"},
    {"POS_NUMBER", "Nro Nota"},
    {"POS_SERIE", "Série"},
    {"PEO_NAME", "Consumidor"},
    {"SYS_DATE", "Data"},
    {"POS_DATEHOUR", "Data Hora"},
    {"POS_CANCEL", "Cancelada"},
    {"VALOR_TOTAL", "Vlr Cupom"},
    {"POS_VLRRECEBIDO", "Vlr Recebido"},
    {"POS_VLRRTROCO", "Vlr Troco"},
    {"POS_KEYACCESS", "Chave"},
    {"POS_DATEHRCANCEL", "Data Cancelamento"},
    {"POS_INUTILIZED", "Aut."},
    {"POS_NUMBERINUTIL", "NFC-e Inut"},
    {"POS_SERIEINUTIL", "Série Inut"},
    {"POS_DATEHRINUTIL", "Data Inut"},
    {"POS_ID", "PosId"},
    {"POS_MFEMODEEMISSION", "Emissão"},
    {"POS_TYPEEQPT", "Eqpto"},
    {"USU_LOGIN", "Usuário"},
};

// The object name must match the member's name, since nothing else ties the two together. A
// read-only edit also gets no focus by Tab or click, so the keyboard goes from one code field to
// the next without stopping at the descriptions.
QLineEdit* lineEdit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

DBDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new DBDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

const char* const kVoidedColumns[][2] = {
    {"X", " X "}, {"DVS_NUMBER", "Venda"}, {"NFI_SERIE", "Série"}, {"NFI_MODEL", "Modelo"}, {"STATUS", "Status"},
};

// Applying the saved columns on first show and choosing them from the menu both pass this name
// together with the user's id. If the two calls used different names, a user's choice would not be
// found again on the next opening.
const QString kGridName = QStringLiteral("GRIDCONSULTSALE");

// Trimming matters for fields padded with blanks: a mark stored as "X " still equals "X" when
// btnNfeClick collects the marked rows.
QString fieldText(ClientDataSet& rows, const char* name)
{
    return rows.FieldByName(QString::fromLatin1(name))->asString().trimmed();
}

} // namespace

// Neither radio button is ticked at the start, so the user has to choose. The caller fills the
// three read-only edits before exec() and afterwards reads only the radio buttons; nothing is
// stored here.
TFrmConfirmStatusNfe::TFrmConfirmStatusNfe(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfirmStatusNfe"));
    setWindowTitle(QStringLiteral("Confirmar Status Nf-e"));
    auto* layout = new QVBoxLayout(this);
    edtNroNfe = lineEdit(this, "edtNroNfe", true);
    edtKeyAccess = lineEdit(this, "edtKeyAccess", true);
    dtData = lineEdit(this, "dtData", true);
    for (QLineEdit* e : {edtNroNfe, edtKeyAccess, dtData})
        layout->addWidget(e);
    rgStatus = new QGroupBox(QStringLiteral(" Status NF-e "), this);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    auto* choices = new QHBoxLayout(rgStatus);
    rbProcessed = new QRadioButton(QStringLiteral("Processado"), rgStatus);
    rbCancelled = new QRadioButton(QStringLiteral("Cancelado"), rgStatus);
    choices->addWidget(rbProcessed);
    choices->addWidget(rbCancelled);
    layout->addWidget(rgStatus);
    auto* buttons = new QHBoxLayout;
    btnGravar = new BitButton(QStringLiteral("&Gravar"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnSair);
    layout->addLayout(buttons);
    // The reminder hangs on clicked, which a change made by code through setChecked does not emit.
    // It therefore appears when the user picks a status, and again on a second click on the same
    // button.
    for (QRadioButton* b : {rbProcessed, rbCancelled})
        ConnectGuarded(b, &QRadioButton::clicked, this, [] {
            MsgInformation(QStringLiteral("Toda NF-e com pendência, deve ser confirmada no site do Sefaz antes de "
                                          "Atualizar o novo Status no sistema!"));
        });
    // The dialog is accepted only with one of the two buttons ticked. AlterarStatusNFe1Click
    // relies on this: it tests only rbCancelled and takes the other case as processed.
    ConnectGuarded(btnGravar, &QPushButton::clicked, this, [this] {
        if (!rbProcessed->isChecked() && !rbCancelled->isChecked()) {
            MsgWarning(QStringLiteral("Selecione o Tipo do Status !"));
            return;
        }
        accept();
    });
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns a reference to the string shared by all windows, so its content changes with the next
// search. A caller that needs the numbers for longer has to keep its own copy.
const QString& TFrmNfeEmitidaSaida::PendingCancelNumbers()
{
    return pendingCancel();
}

// The order of construction matters in places: the data sources must exist before the grids are
// bound to them, and the tab signals are connected after the tabs have been added, so that adding
// a tab does not start a load. Lists stay unopened here; the default filter values are set on the
// first show.
TFrmNfeEmitidaSaida::TFrmNfeEmitidaSaida(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(std::make_unique<TDmDriveSale>(CurrentSession().connection()))
{
    // Voiding needs the shared connection module. Without it m_voiding stays null, and the search,
    // the voided list, the manual entry and the voiding button each test for that before using it.
    if (DmConexao)
        m_voiding = std::make_unique<NumberVoiding>(*m_dm, *DmConexao);
    setObjectName(QStringLiteral("FrmNfeEmitidaSaida"));
    setWindowTitle(QStringLiteral("Mov. Saída  -> NF-e / NFC-e"));
    // Closing the window deletes it, so it must be created with new, and callers may not use their
    // pointer after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);

    // The chain needs some SQL when it is built, so it gets the text for an empty filter and the
    // parameters are dropped. searchPointSale replaces the text and binds the real parameters
    // before the first Open.
    QVariantMap noParams;
    cdsSaleEcf = MakeDataSetChain(this, CurrentSession().connection(), QStringLiteral("SaleEcf"),
                                  PointSaleDocumentsSql({}, noParams), sqqSaleEcf, dspSaleEcf);
    m_nfeSource = new DataSource(this, m_dm->cdsConsultSale);
    m_ecfSource = new DataSource(this, cdsSaleEcf);
    m_voidedSource = new DataSource(this, m_dm->cdsNfInutilized);

    auto* layout = new QVBoxLayout(pnDados);
    auto* pnConsulta = new QWidget(pnDados);
    pnConsulta->setObjectName(QStringLiteral("pnConsulta"));
    auto* grid = new QGridLayout(pnConsulta);
    edtEmpId = lineEdit(pnConsulta, "edtEmpId");
    edtDescEmp = lineEdit(pnConsulta, "edtDescEmp", true);
    edtCodigo = lineEdit(pnConsulta, "edtCodigo");
    edtPessoaDesc = lineEdit(pnConsulta, "edtPessoaDesc", true);
    edtCodTypeOperation = lineEdit(pnConsulta, "edtCodTypeOperation");
    edtTypeOperationDesc = lineEdit(pnConsulta, "edtTypeOperationDesc", true);
    // The loop leaves row at 3, one past the three code lines. The group boxes then take row 3 and
    // the options line row 4, so another code line added to the loop moves both down by itself.
    int row = 0;
    for (const auto& [label, code, description] :
         {std::tuple{"Empresa", edtEmpId, edtDescEmp}, std::tuple{"Cliente", edtCodigo, edtPessoaDesc},
          std::tuple{"Tipo de Operação", edtCodTypeOperation, edtTypeOperationDesc}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnConsulta), row, 0);
        code->setMaximumWidth(90);
        grid->addWidget(code, row, 1);
        grid->addWidget(description, row, 3, 1, 2);
        ++row;
    }
    // The position in this array is also the grid row: entry 0 lands beside the company, entry 1
    // beside the customer and entry 2 beside the operation type. The order must stay the same as
    // in the loop above.
    const struct {
        const char* name;
        void (TFrmNfeEmitidaSaida::*search)();
    } searches[] = {{"btnIdCompany", &TFrmNfeEmitidaSaida::searchCompany},
                    {"btnPeoId", &TFrmNfeEmitidaSaida::searchCustomer},
                    {"btnTypeOperation", &TFrmNfeEmitidaSaida::searchTypeOperation}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new BitButton(QString(), pnConsulta);
        b->setObjectName(QString::fromLatin1(searches[i].name));
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        // Without focus of its own, a click on the search button leaves the cursor in the edit
        // where the user was typing.
        b->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(b, i, 2);
        ConnectGuarded(b, &QPushButton::clicked, this, searches[i].search);
    }

    auto* issue = new QGroupBox(QStringLiteral("  Emissão "), pnConsulta);
    auto* issueLayout = new QHBoxLayout(issue);
    dtBuyIni = dateEdit(issue, "dtBuyIni");
    dtBuyFin = dateEdit(issue, "dtBuyFin");
    cbTrans = new QCheckBox(QStringLiteral("Transmissão"), issue);
    cbTrans->setObjectName(QStringLiteral("cbTrans"));
    issueLayout->addWidget(dtBuyIni);
    issueLayout->addWidget(dtBuyFin);
    issueLayout->addWidget(cbTrans);
    auto* exit = new QGroupBox(QStringLiteral(" Saída "), pnConsulta);
    auto* exitLayout = new QHBoxLayout(exit);
    dtSaleIni = dateEdit(exit, "dtSaleIni");
    dtSaleFin = dateEdit(exit, "dtSaleFin");
    exitLayout->addWidget(dtSaleIni);
    exitLayout->addWidget(dtSaleFin);
    auto* nfe = new QGroupBox(QStringLiteral(" NF-e "), pnConsulta);
    auto* nfeLayout = new QHBoxLayout(nfe);
    cbStatusNfe = new QComboBox(nfe);
    cbStatusNfe->setObjectName(QStringLiteral("cbStatusNfe"));
    // The order of the entries is part of the logic: filter() and other handlers cast the index
    // plus one to IssuedNfeStatus. The preselected "Processado" is index 1 and so becomes 2;
    // inserting an entry in the middle would shift the meaning of those after it.
    cbStatusNfe->addItems({QStringLiteral("A Processar"), QStringLiteral("Processado"),
                           QStringLiteral("Cancelada \\ Denagada")});
    cbStatusNfe->setCurrentIndex(1);
    edtNfe = lineEdit(nfe, "edtNfe");
    nfeLayout->addWidget(cbStatusNfe);
    nfeLayout->addWidget(edtNfe);
    auto* ecf = new QGroupBox(QStringLiteral(" NFC-e / Sat "), pnConsulta);
    auto* ecfLayout = new QHBoxLayout(ecf);
    cbStatus = new QComboBox(ecf);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    // As with the invoice status, index plus one is cast to the enum, here "Processado" from 0 to
    // 1. The event filter lets Delete clear this box, which gives index -1 and so the value 0.
    cbStatus->addItems({QStringLiteral("Processado"), QStringLiteral("Off Line"), QStringLiteral("Cancelada")});
    cbStatus->setCurrentIndex(0);
    cbStatus->installEventFilter(this);
    edtSerie = lineEdit(ecf, "edtSerie");
    edtNroEcf = lineEdit(ecf, "edtNroEcf");
    ecfLayout->addWidget(cbStatus);
    ecfLayout->addWidget(edtSerie);
    ecfLayout->addWidget(edtNroEcf);
    grid->addWidget(issue, row, 0, 1, 2);
    grid->addWidget(exit, row, 2);
    grid->addWidget(nfe, row, 3);
    grid->addWidget(ecf, row, 4);
    cbXmlZip = new QCheckBox(QStringLiteral("Compactado"), pnConsulta);
    cbXmlZip->setObjectName(QStringLiteral("cbXmlZip"));
    cbXmlZip->setChecked(true);
    cbPdf = new QCheckBox(QStringLiteral("PDF"), pnConsulta);
    cbPdf->setObjectName(QStringLiteral("cbPdf"));
    cbPrint = new QCheckBox(QStringLiteral("Imprimir"), pnConsulta);
    cbPrint->setObjectName(QStringLiteral("cbPrint"));
    // The box is hidden, yet btnNfeClick still reads it: ticked sends the printed forms to the
    // printer, unticked writes them as PDF files.
    cbPrint->setChecked(true);
    cbPrint->setVisible(false);
    auto* options = new QHBoxLayout;
    options->addWidget(cbXmlZip);
    options->addWidget(cbPdf);
    options->addStretch(1);
    grid->addLayout(options, row + 1, 0, 1, 5);
    layout->addWidget(pnConsulta);

    pgcConsult = new QTabWidget(pnDados);
    pgcConsult->setObjectName(QStringLiteral("pgcConsult"));
    tsNfe = new QWidget(pgcConsult);
    tsNfe->setObjectName(QStringLiteral("tsNfe"));
    tsNfce = new QWidget(pgcConsult);
    tsNfce->setObjectName(QStringLiteral("tsNfce"));
    pgcConsult->addTab(tsNfe, QStringLiteral("NF-E"));
    pgcConsult->addTab(tsNfce, QStringLiteral("NFC-E / Sat "));
    layout->addWidget(pgcConsult, 1);
    pgcNfe = new QTabWidget(tsNfe);
    pgcNfe->setObjectName(QStringLiteral("pgcNfe"));
    (new QVBoxLayout(tsNfe))->addWidget(pgcNfe);
    tsDados = new QWidget(pgcNfe);
    tsDados->setObjectName(QStringLiteral("tsDados"));
    tsInutilizada = new QWidget(pgcNfe);
    tsInutilizada->setObjectName(QStringLiteral("tsInutilizada"));
    pgcNfe->addTab(tsDados, QStringLiteral("Dados"));
    pgcNfe->addTab(tsInutilizada, QStringLiteral("NF-e Inutilizada(s)"));

    // Builds one list page and hands the new widgets back through the reference parameters, which
    // are the form's own members. It serves the invoice and the counter-sale pages; the
    // voided-number grid is set up apart, as it has no totals panel and its double click behaves
    // differently.
    const auto page = [this](QWidget* tab, DBGrid*& g, const char* gridName, DataSource* source, QWidget*& panel,
                             const char* panelName, QLabel*& totals, const char* totalsName, QLabel*& marked,
                             const char* markedName) {
        auto* v = new QVBoxLayout(tab);
        g = new DBGrid(tab);
        g->setObjectName(QString::fromLatin1(gridName));
        g->setDataSource(source);
        // The grid's own sorting is switched off because the titleClicked handler below does the
        // sorting.
        g->setSortOnTitleClick(false);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->installEventFilter(this);
        v->addWidget(g, 1);
        panel = new QWidget(tab);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto* p = new QVBoxLayout(panel);
        totals = new QLabel(panel);
        totals->setObjectName(QString::fromLatin1(totalsName));
        marked = new QLabel(panel);
        marked->setObjectName(QString::fromLatin1(markedName));
        p->addWidget(totals);
        p->addWidget(marked);
        v->addWidget(panel);
        // The lambdas run long after this call has returned, so they take the grid pointer by
        // value and not through the reference parameter.
        DBGrid* self = g;
        ConnectGuarded(g, &QAbstractItemView::doubleClicked, this, [this, self] { toggle(self); });
        ConnectGuarded(g, &DBGrid::titleClicked, this, [self](int column) { SortOnTitleClick(self, column); });
    };
    page(tsDados, dbgConsultSale, "dbgConsultSale", m_nfeSource, pnTotalNfe, "pnTotalNfe", lblTotalizadorNfe,
         "lblTotalizadorNfe", lblQtde, "lblQtde");
    page(tsNfce, dbgConsultEcf, "dbgConsultEcf", m_ecfSource, pnTotalNfce, "pnTotalNfce", lblTotalNfce,
         "lblTotalNfce", lblQtdeNfce, "lblQtdeNfce");
    pmConsultSale = new QMenu(this);
    pmConsultSale->setObjectName(QStringLiteral("pmConsultSale"));
    QAction* confirmStatus = pmConsultSale->addAction(QStringLiteral("Confimar Status NFe"));
    confirmStatus->setObjectName(QStringLiteral("AlterarStatusNFe1"));
    ConnectGuarded(confirmStatus, &QAction::triggered, this, &TFrmNfeEmitidaSaida::AlterarStatusNFe1Click);
    BaixarXML1 = pmConsultSale->addAction(QStringLiteral("Baixar XML"));
    BaixarXML1->setObjectName(QStringLiteral("BaixarXML1"));
    ConnectGuarded(BaixarXML1, &QAction::triggered, this, &TFrmNfeEmitidaSaida::BaixarXML1Click);
    tsLogXml = new QWidget(pgcConsult);
    tsLogXml->setObjectName(QStringLiteral("tsLogXml"));
    rcXml = new QTextEdit(tsLogXml);
    rcXml->setObjectName(QStringLiteral("rcXml"));
    rcXml->setReadOnly(true);
    rcXml->setLineWrapMode(QTextEdit::NoWrap);
    (new QVBoxLayout(tsLogXml))->addWidget(rcXml);
    pgcConsult->addTab(tsLogXml, QStringLiteral("Log Recupera XML"));
    // With a custom policy Qt sends only a signal and opens no menu itself. The position arrives
    // in the grid's own coordinates and has to be mapped to the screen before popup().
    dbgConsultSale->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgConsultSale, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmConsultSale->popup(dbgConsultSale->mapToGlobal(at)); });
    QAction* columns = pmConsultSale->addAction(QStringLiteral("Definir Colunas"));
    columns->setObjectName(QStringLiteral("DefinirColunas1"));
    ConnectGuarded(columns, &QAction::triggered, this, &TFrmNfeEmitidaSaida::DefinirColunas1Click);
    dbgConsultSale->setColumns(columnsOf(kNfeColumns, int(std::size(kNfeColumns))));

    dbgInutilizada = new DBGrid(tsInutilizada);
    dbgInutilizada->setObjectName(QStringLiteral("dbgInutilizada"));
    dbgInutilizada->setDataSource(m_voidedSource);
    dbgInutilizada->setSortOnTitleClick(false);
    dbgInutilizada->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgInutilizada->installEventFilter(this);
    dbgInutilizada->setColumns(columnsOf(kVoidedColumns, int(std::size(kVoidedColumns))));
    (new QVBoxLayout(tsInutilizada))->addWidget(dbgInutilizada);
    ConnectGuarded(dbgInutilizada, &QAbstractItemView::doubleClicked, this, [this] {
        // With "Marca Todos" ticked a double click always marks.
        ClientDataSet& rows = *m_dm->cdsNfInutilized;
        // Clearing the mark first means the toggle that follows finds an unmarked row and sets it.
        // Without this step a double click on a marked row would take the mark away even with the
        // box ticked. The Space key calls toggle directly and does not pass through here.
        if (rows.Active() && !rows.IsEmpty() && cbMarca->isChecked()) {
            rows.Edit();
            rows.FieldByName(QStringLiteral("X"))->setAsString(QString());
            rows.Post();
        }
        toggle(dbgInutilizada);
    });
    ConnectGuarded(dbgInutilizada, &DBGrid::titleClicked, this,
                   [this](int column) { SortOnTitleClick(dbgInutilizada, column); });
    pmInutilizada = new QMenu(this);
    pmInutilizada->setObjectName(QStringLiteral("pmInutilizada"));
    QAction* addNumber = pmInutilizada->addAction(QStringLiteral("Adicionar NF-e"));
    addNumber->setObjectName(QStringLiteral("AdicionarNFe1"));
    ConnectGuarded(addNumber, &QAction::triggered, this, &TFrmNfeEmitidaSaida::AdicionarNFe1Click);
    dbgInutilizada->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgInutilizada, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmInutilizada->popup(dbgInutilizada->mapToGlobal(at)); });
    // Runs on a change in either direction, so turning to the voided numbers reloads them with the
    // company code typed at that moment. The search covers the other case, when that tab is
    // already in front and no change is signalled.
    ConnectGuarded(pgcNfe, &QTabWidget::currentChanged, this, [this] { LoadVoidedNumbers(); });
    dbgConsultEcf->setColumns(columnsOf(kEcfColumns, int(std::size(kEcfColumns))));
    pmConsultEcf = new QMenu(this);
    pmConsultEcf->setObjectName(QStringLiteral("pmConsultEcf"));
    QAction* saleData = pmConsultEcf->addAction(QStringLiteral("Dados do Cupom"));
    saleData->setObjectName(QStringLiteral("DadosdoCupom1"));
    // Shown in the menu; the grid's key filter answers F10.
    saleData->setShortcut(Qt::Key_F10);
    // Limited to its own widget, the shortcut does not take F10 away from the rest of the window.
    saleData->setShortcutContext(Qt::WidgetShortcut);
    ConnectGuarded(saleData, &QAction::triggered, this, &TFrmNfeEmitidaSaida::DadosdoCupom1Click);
    dbgConsultEcf->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgConsultEcf, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmConsultEcf->popup(dbgConsultEcf->mapToGlobal(at)); });
    // The panel starts hidden and appears once there are counter sales: the search shows it when
    // it turns to that tab, and each change of the main tab checks again.
    pnTotalNfce->setVisible(false);

    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnImprimir = addButton(QStringLiteral("btnImprimir"), QStringLiteral("Im&primir"));
    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("Rec. &XML"));
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::BitBtn1Click);
    btnNfe = addButton(QStringLiteral("btnNfe"), QStringLiteral("&Danfe"));
    btnNfe->setToolTip(QStringLiteral("Imprimir &Danfe"));
    btnSendEmail = addButton(QStringLiteral("btnSendEmail"), QStringLiteral("Enviar E-mail"));
    btnInutil = addButton(QStringLiteral("btnInutil"), QStringLiteral("Inutilizar"));
    gProcess = new QProgressBar(this);
    gProcess->setObjectName(QStringLiteral("gProcess"));
    gProcess->setVisible(false);
    cbMarca = new QCheckBox(QStringLiteral("Marcar Todos"), this);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbMarca);
    bottom->addWidget(gProcess, 1);
    layout->addLayout(bottom);

    // The filter's refusals name the field each code edit holds.
    const QList<QPair<QLineEdit*, const char*>> fields{{edtEmpId, "COP_ID"},   {edtCodigo, "PEO_ID"},
                                                       {edtCodTypeOperation, "TPT_ID"}, {edtNfe, "DVS_NUMBER"},
                                                       {edtSerie, "POS_SERIE"}, {edtNroEcf, "POS_NUMBER"}};
    for (const auto& [edit, field] : fields)
        edit->setProperty("field", QString::fromLatin1(field));
    // Nine digits at most keep the number within an int: 999999999 is below 2147483647, so toInt()
    // in LoadVoidedNumbers cannot overflow on typed input. An empty field is allowed. A validator
    // checks typing only; text put in by setText, such as the stored company code, is not held to
    // it.
    for (QLineEdit* code : {edtEmpId, edtCodigo, edtCodTypeOperation, edtNfe, edtSerie, edtNroEcf})
        code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), code));
    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::btnSeachClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::btnImprimirClick);
    ConnectGuarded(btnNfe, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::btnNfeClick);
    ConnectGuarded(btnSendEmail, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::btnSendEmailClick);
    ConnectGuarded(btnInutil, &QPushButton::clicked, this, &TFrmNfeEmitidaSaida::btnInutilClick);
    // Connected to clicked and not toggled, so that only the user's own click marks or unmarks the
    // lists. The search unticks the box by code and must not start this handler.
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmNfeEmitidaSaida::cbMarcaClick);
    // Only emptying the field clears the description. While another code is being typed the old
    // description stays until Enter or a search replaces it. textEdited is not emitted by setText,
    // so filling the field from the search dialog does not come through here.
    connect(edtCodTypeOperation, &QLineEdit::textEdited, edtTypeOperationDesc, [this](const QString& text) {
        if (text.trimmed().isEmpty())
            edtTypeOperationDesc->clear();
    });
    connect(pgcConsult, &QTabWidget::currentChanged, this, [this] {
        pnTotalNfce->setVisible(cdsSaleEcf->Active() && !cdsSaleEcf->IsEmpty());
    });
}

// Defined here, where the includes above make the module types complete; a unique_ptr needs the
// complete type to delete what it holds.
TFrmNfeEmitidaSaida::~TFrmNfeEmitidaSaida() = default;

// Qt sends a show event each time the window reappears, so m_shown limits the defaults to the
// first one. The flag is set before the work starts: a failure inside is not tried again, and
// filters the user has changed are not overwritten later.
void TFrmNfeEmitidaSaida::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Guarded(this, QStringLiteral("FormShow"), [this] {
        DbConnection& db = CurrentSession().connection();
        // The COMPANY system parameter comes first, with the session's company id passed as the
        // default. If the text is blank after trimming, both edits stay as they are and no query
        // is run.
        edtEmpId->setText(
            GetSystemParameter(db, QStringLiteral("COMPANY"), QString::number(CurrentSession().company().id)).trimmed());
        if (!edtEmpId->text().isEmpty())
            describe(edtEmpId, edtDescEmp, QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"));
        // The default issue period is the whole previous month. On 15 March 2024 the first of the
        // month less one day is 29 February, giving 1 to 29 February. In January the step back
        // also changes the year: from 1 January 2024 it gives 1 to 31 December 2023.
        const QDate firstOfMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const QDate lastOfPrevious = firstOfMonth.addDays(-1);
        dtBuyIni->setDate(QDate(lastOfPrevious.year(), lastOfPrevious.month(), 1));
        dtBuyFin->setDate(lastOfPrevious);
        ApplyGridColumns(db, dbgConsultSale, kGridName, QString::number(CurrentSession().user().id));
    })();
}

void TFrmNfeEmitidaSaida::closeEvent(QCloseEvent* event)
{
    m_dm->cdsConsultSale->Close();
    TFrmPadrao::closeEvent(event);
}

// Receives the keys of the three grids and of the counter-sale status box before they do.
// Returning true stops the key there, so Space does not also reach the grid's own selection
// handling; everything else goes on to the base class.
bool TFrmNfeEmitidaSaida::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A drop-down list offers no way back to "no choice", so Delete sets index -1. filter()
        // turns that into status 0.
        if (watched == cbStatus && key == Qt::Key_Delete) {
            cbStatus->setCurrentIndex(-1);
            return true;
        }
        if (key == Qt::Key_F10 && watched == dbgConsultEcf) {
            Guarded(this, QStringLiteral("DadosdoCupom1"), [this] { DadosdoCupom1Click(); })();
            return true;
        }
        // The cast to DBGrid is valid because the condition has just compared watched with the
        // three grid members. The trailing () runs the callable that Guarded returns.
        if (key == Qt::Key_Space && (watched == dbgConsultSale || watched == dbgConsultEcf || watched == dbgInutilizada)) {
            Guarded(this, QStringLiteral("toggle"), [this, watched] { toggle(static_cast<DBGrid*>(watched)); })();
            return true;
        }
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// The key comes by reference, and setting it to 0 marks it as used up. F9 opens the search that
// belongs to the focused code field; with the focus elsewhere it goes to the base class unchanged.
void TFrmNfeEmitidaSaida::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F9) {
        QWidget* at = focusWidget();
        if (at == edtEmpId)
            searchCompany();
        else if (at == edtCodigo)
            searchCustomer();
        else if (at == edtCodTypeOperation)
            searchTypeOperation();
        else
            return TFrmPadrao::FormKeyDown(key, shift);
        key = 0;
        return;
    }
    // Enter looks up the description of the focused code field. For customer and operation type
    // the key then continues to the base class; for the company it stops here, since the focus is
    // moved by hand to the description.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const struct {
            QLineEdit* code;
            QLineEdit* description;
            const char* sql;
        } lookups[] = {
            {edtEmpId, edtDescEmp, "SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"},
            {edtCodigo, edtPessoaDesc, "SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = :ID"},
            {edtCodTypeOperation, edtTypeOperationDesc,
             "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND TPT_STATUS = 'A'"},
        };
        for (const auto& l : lookups)
            if (focusWidget() == l.code) {
                describe(l.code, l.description, QString::fromLatin1(l.sql));
                if (l.code == edtEmpId) {
                    key = 0;
                    edtDescEmp->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// The queries passed in must have exactly one parameter, named :ID, and select the description.
// The same texts stand in FormKeyDown and in the search methods, so a change to one has to be made
// in both places.
void TFrmNfeEmitidaSaida::describe(QLineEdit* code, QLineEdit* description, const QString& sql)
{
    DescribeCode(code, description, sql);
}

// Takes a snapshot of the input fields, so one search uses the same values for both lists even if
// a field changes meanwhile. The casts depend on the order of the combo entries: the invoice box
// runs from 1 to 3, while the counter-sale box can also give 0 when cleared.
IssuedFilter TFrmNfeEmitidaSaida::filter() const
{
    IssuedFilter f;
    f.nfeStatus = static_cast<IssuedNfeStatus>(cbStatusNfe->currentIndex() + 1);
    f.company = edtEmpId->text();
    f.customer = edtCodigo->text();
    f.typeOperation = edtCodTypeOperation->text();
    f.nfeNumber = edtNfe->text();
    f.issueFrom = dtBuyIni->value();
    f.issueTo = dtBuyFin->value();
    f.exitFrom = dtSaleIni->value();
    f.exitTo = dtSaleFin->value();
    f.byTransmission = cbTrans->isChecked();
    f.ecfStatus = static_cast<IssuedEcfStatus>(cbStatus->currentIndex() + 1);
    f.ecfSerie = edtSerie->text();
    f.ecfNumber = edtNroEcf->text();
    return f;
}

// Checks the filter before touching anything, so a refused filter leaves the old lists, totals and
// marks on screen. Other handlers call this method to refresh after a change, and it therefore
// tries to return to the row the user was on.
void TFrmNfeEmitidaSaida::btnSeachClick()
{
    const IssuedFilter f = filter();
    const Outcome checked = CheckIssuedFilter(f);
    if (!checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pgcConsult->setCurrentWidget(tsNfe);
    // setChecked does not emit clicked, so cbMarcaClick does not run and the caption has to be
    // reset by hand on the next line.
    cbMarca->setChecked(false);
    cbMarca->setText(QStringLiteral("Marcar Todos"));
    lblTotalizadorNfe->clear();
    lblQtde->clear();
    ClientDataSet& list = *m_dm->cdsConsultSale;
    // The row number must be read before the search reloads the list. It is used again only if the
    // new list is long enough: from row 7, a result of 10 rows returns to row 7, while one of 5
    // rows is left where the search put it.
    const int recNo = list.Active() && !list.IsEmpty() ? list.RecNo() : 1;
    dbgConsultSale->setEnabled(false);
    dbgConsultEcf->setEnabled(false);
    // Cleared before the search and filled again only on success, so the mail export cannot ask
    // about numbers from an earlier list after a search that did not succeed. m_summary is emptied
    // for the same reason.
    pendingCancel().clear();
    const OutcomeWith<IssuedNfeSummary> found = SearchIssuedNfe(*m_dm, f);
    m_summary = found.ok() ? found.value : IssuedNfeSummary{};
    if (found.ok()) {
        pendingCancel() = m_summary.pendingCancelNumbers;
        lblTotalizadorNfe->setText(IssuedNfeTotalsText(m_summary));
        updateMarkedInfo();
        // Missing numbers are followed up only when voiding is available and the search reported
        // gaps. The model and series come from the list's current row, so this has to wait until
        // the list is loaded.
        if (m_voiding && !m_summary.gaps.empty()) {
            const Outcome gaps = m_voiding->CheckNumberGaps(m_summary.gaps, f.company, currentModel());
            if (!gaps.message.isEmpty() || gaps.failed())
                ShowOutcome(this, gaps);
        }
        if (pgcNfe->currentWidget() == tsInutilizada)
            LoadVoidedNumbers();
    }
    // Called whatever the invoice search returned, since the counter sales have their own query
    // and dataset. One list can be filled while the other is empty.
    searchPointSale(f);
    if (found.ok() && !list.IsEmpty() && recNo <= list.RecordCount())
        list.SetRecNo(recNo);
    dbgConsultSale->setEnabled(true);
    dbgConsultEcf->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Invoices have priority: the counter-sale tab comes to the front only if no invoice was found
    // and there are sales to show. With both lists empty the invoice tab, selected at the start,
    // stays in front.
    if (list.Active() && !list.IsEmpty()) {
        pgcConsult->setCurrentWidget(tsNfe);
        pnTotalNfe->setVisible(true);
    } else if (cdsSaleEcf->Active() && !cdsSaleEcf->IsEmpty()) {
        pgcConsult->setCurrentWidget(tsNfce);
        pnTotalNfce->setVisible(true);
    }
}

// The dataset is closed and its old parameters removed before the new text is set, because the
// parameters depend on which filters are filled in. PointSaleDocumentsSql puts them into params
// along with building the text, so it must run before the loop that binds them.
void TFrmNfeEmitidaSaida::searchPointSale(const IssuedFilter& f)
{
    lblTotalNfce->clear();
    lblQtdeNfce->clear();
    try {
        QVariantMap params;
        cdsSaleEcf->Close();
        cdsSaleEcf->ClearParams();
        cdsSaleEcf->SetCommandText(PointSaleDocumentsSql(f, params));
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            cdsSaleEcf->SetParam(it.key(), it.value());
        cdsSaleEcf->Open();
        // Totalling walks through the rows and moves the cursor, so First() puts it back at the
        // top before the grid is used again.
        lblTotalNfce->setText(PointSaleTotalsText(WalkPointSaleDocuments(*cdsSaleEcf)));
        cdsSaleEcf->First();
        updateMarkedInfoNfce();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Search NFE Emitidas: ") + QString::fromUtf8(e.what()));
    }
}

// Picks the dataset by grid; a grid that is neither the invoice nor the voided list counts as the
// counter-sale one, so a fourth grid would need its own case. Nothing happens on a closed or empty
// list. The voided numbers have no label of marked rows, hence no update for them.
void TFrmNfeEmitidaSaida::toggle(DBGrid* grid)
{
    ClientDataSet& rows = grid == dbgConsultSale   ? *m_dm->cdsConsultSale
                          : grid == dbgInutilizada ? *m_dm->cdsNfInutilized
                                                   : *cdsSaleEcf;
    if (!rows.Active() || rows.IsEmpty())
        return;
    ToggleRowMark(rows);
    if (grid == dbgConsultSale)
        updateMarkedInfo();
    else if (grid == dbgConsultEcf)
        updateMarkedInfoNfce();
}

// Recounts the whole list after each change instead of adding and subtracting, so the label cannot
// drift from the marks. The name of the value field differs between the two lists: "Valor Total"
// here, "VALOR_TOTAL" for the counter sales.
void TFrmNfeEmitidaSaida::updateMarkedInfo()
{
    lblQtde->setText(MarkedInfoText(CountMarked(*m_dm->cdsConsultSale, QStringLiteral("Valor Total"))));
}

void TFrmNfeEmitidaSaida::updateMarkedInfoNfce()
{
    lblQtdeNfce->setText(MarkedInfoText(CountMarked(*cdsSaleEcf, QStringLiteral("VALOR_TOTAL"))));
}

// Marks or clears both lists together, whichever tab is in front. The voided numbers are left out
// on purpose of the loop: there the ticked box only changes what a double click does.
void TFrmNfeEmitidaSaida::cbMarcaClick()
{
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    for (ClientDataSet* rows : {m_dm->cdsConsultSale, cdsSaleEcf})
        MarkAllRows(*rows, all);
    updateMarkedInfo();
    updateMarkedInfoNfce();
}

// The preview opens only when PrintDocumentList returns true; otherwise the still unused document
// is simply dropped.
void TFrmNfeEmitidaSaida::btnImprimirClick()
{
    TextDocument doc;
    if (PrintDocumentList(doc, *m_dm->cdsConsultSale,
                          IssuedListTitle(static_cast<IssuedNfeStatus>(cbStatusNfe->currentIndex() + 1))))
        PreviewTextDocument(doc, this, [this](const QString& message) { MsgError(message); });
}

// Works on the current row, not on the marked ones. The supervisor password comes before the
// dialog, and cancelling either step leaves the invoice untouched.
void TFrmNfeEmitidaSaida::AlterarStatusNFe1Click()
{
    ClientDataSet& list = *m_dm->cdsConsultSale;
    if (!list.Active() || list.IsEmpty() || !DmConexao)
        return;
    DbConnection& db = CurrentSession().connection();
    const QString login = CurrentSession().user().login;
    if (!AskSupervisorPassword(this, db, login))
        return;
    TFrmConfirmStatusNfe dialog(this);
    dialog.edtNroNfe->setText(list.FieldByName(QStringLiteral("NF-E"))->asString());
    dialog.edtKeyAccess->setText(list.FieldByName(QStringLiteral("Chave"))->asString());
    dialog.dtData->setText(list.FieldByName(QStringLiteral("Venda"))->value().toDate().toString(QStringLiteral("dd/MM/yyyy")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The company is taken from the row and not from the filter, which may be empty. Testing
    // rbCancelled alone is enough, as the dialog cannot be accepted without a choice.
    const Outcome done = ConfirmNfeStatus(*m_dm, *DmConexao, list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                                          list.FieldByName(QStringLiteral("Empresa"))->asInteger(),
                                          dialog.rbCancelled->isChecked() ? ManualNfeStatus::Cancelled
                                                                          : ManualNfeStatus::Processed,
                                          login);
    if (!done.message.isEmpty() || !done.ok())
        ShowOutcome(this, done);
    // The new status may take the invoice out of the filtered list, so the search is run again,
    // also after an outcome that was not ok.
    btnSeachClick();
}

// Sends the list's marked documents through the recovery and shows the returned lines in the log
// tab. The log is emptied first, so after a failure it does not show lines from an earlier run.
// The wait cursor is taken off before a message can open.
void TFrmNfeEmitidaSaida::BitBtn1Click()
{
    ClientDataSet& list = *m_dm->cdsConsultSale;
    if (!list.Active() || list.IsEmpty() || !DmConexao)
        return;
    rcXml->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DocumentRecovery recovery(*DmConexao);
    const OutcomeWith<QStringList> sent = recovery.ResendMarked(*m_dm);
    QApplication::restoreOverrideCursor();
    if (!sent.ok()) {
        ShowOutcome(this, sent);
        return;
    }
    rcXml->setPlainText(sent.value.join(QLatin1Char('\n')));
    pgcConsult->setCurrentWidget(tsLogXml);
}

// Fetches the XML of the current row only, with key, company and company document all read from
// that row. A failure is shown with date and time and ends the method; other outcomes go to
// ShowOutcome at the end. The log tab is filled and brought forward only when text came back, so
// otherwise the earlier log stays.
void TFrmNfeEmitidaSaida::BaixarXML1Click()
{
    ClientDataSet& list = *m_dm->cdsConsultSale;
    if (!list.Active() || list.IsEmpty() || !DmConexao)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DocumentRecovery recovery(*DmConexao);
    const OutcomeWith<QString> got =
        recovery.DownloadNfe(CurrentSession().connection(), list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                             list.FieldByName(QStringLiteral("Empresa"))->asInteger(),
                             list.FieldByName(QStringLiteral("Chave"))->asString(),
                             list.FieldByName(QStringLiteral("COP_DOC"))->asString());
    QApplication::restoreOverrideCursor();
    if (got.failed()) {
        MsgError(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - ") +
                 QStringLiteral("Erro: ") + got.text());
        return;
    }
    if (!got.value.isEmpty()) {
        rcXml->setPlainText(got.value);
        pgcConsult->setCurrentWidget(tsLogXml);
    }
    ShowOutcome(this, got);
}

// Shared by the three searches. An empty row means nothing was chosen, and code and description
// then keep their values. The focus returns to the code field in both cases, so the user can go on
// typing there.
void TFrmNfeEmitidaSaida::searchCode(const QString& caption, int kind, const SearchFilters& filters, QLineEdit* code,
                                     QLineEdit* description, const QString& sql)
{
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    if (!row.isEmpty()) {
        code->setText(row.value(QStringLiteral("Codigo")).toString());
        describe(code, description, sql);
    }
    code->setFocus(Qt::OtherFocusReason);
}

void TFrmNfeEmitidaSaida::searchCompany()
{
    searchCode(QStringLiteral("Consulta Empresa"), skCompany, {}, edtEmpId, edtDescEmp,
               QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"));
}

void TFrmNfeEmitidaSaida::searchCustomer()
{
    searchCode(QStringLiteral("Consulta Clientes"), skPeople, {}, edtCodigo, edtPessoaDesc,
               QStringLiteral("SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = :ID"));
}

// The lookup accepts only types with status 'A', the same condition as on Enter, so both ways of
// filling the field find a description for the same codes.
void TFrmNfeEmitidaSaida::searchTypeOperation()
{
    SearchFilters filters;
    filters.KeyFilter = QStringLiteral("-1,2");
    searchCode(QStringLiteral("Consulta Tipo de Operação"), skTypeOperation, filters, edtCodTypeOperation,
               edtTypeOperationDesc,
               QStringLiteral("SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND TPT_STATUS = 'A'"));
}

// Must pass the same grid name and user id as showEvent, which applies the stored layout on the
// next opening.
void TFrmNfeEmitidaSaida::DefinirColunas1Click()
{
    ChooseGridColumns(this, CurrentSession().connection(), dbgConsultSale, kGridName,
                      QString::number(CurrentSession().user().id));
}

// Model and series of the list's current row stand for the whole list when gaps are checked or
// numbers are voided. With no row, both texts are empty and the methods that receive them have to
// deal with that.
VoidingModel TFrmNfeEmitidaSaida::currentModel() const
{
    ClientDataSet& list = *m_dm->cdsConsultSale;
    if (!list.Active() || list.IsEmpty())
        return {};
    return {fieldText(list, "TNF_TEMPLATE"), fieldText(list, "TNF_SERIE")};
}

// The modules are built on the first call and kept, so opening further sales does not build them
// again. m_ecf has to come first, because TerminalModules is built on a reference to it.
void TFrmNfeEmitidaSaida::DadosdoCupom1Click()
{
    if (!cdsSaleEcf->Active() || cdsSaleEcf->IsEmpty())
        return;
    if (!m_terminals) {
        m_ecf = std::make_unique<TDmBasicEcf>(CurrentSession().connection(), TDmBasicEcf::Variant::BackOffice);
        m_terminals = std::make_unique<TerminalModules>(*m_ecf);
    }
    // The terminal is the one that recorded the sale, read from the row. If its module cannot be
    // had, the outcome is shown and no window opens. When ShowSaleData returns true the lists are
    // searched again.
    const int terminalId = cdsSaleEcf->FieldByName(QStringLiteral("PST_ID"))->asInteger();
    const OutcomeWith<TDmBasicEcf*> module = m_terminals->of(terminalId);
    if (!module.ok()) {
        ShowOutcome(this, module);
        return;
    }
    // The sale's own company: the company filter may be empty or name another one.
    if (ShowSaleData(this, *module.value, cdsSaleEcf->FieldByName(QStringLiteral("POS_ID"))->asInteger(), terminalId,
                     cdsSaleEcf->FieldByName(QStringLiteral("COP_ID"))->asInteger(), DataTicketProgram::BackOffice))
        btnSeachClick();
}

// Called after a search, a tab change, a manual entry and a voiding run, so it has to cope with
// any state of the list, including closed. It takes the company from the edit and not from the
// last search.
void TFrmNfeEmitidaSaida::LoadVoidedNumbers()
{
    ClientDataSet& voided = *m_dm->cdsNfInutilized;
    // Resets the order a click on a column title may have left, both as a named index and as a
    // field list, before the rows are loaded afresh.
    if (voided.Active()) {
        voided.SetIndexName(QString());
        voided.SetIndexFieldNames(QString());
    }
    // toInt() gives 0 for an empty or non-numeric text, so the test for a positive number covers
    // both. Closing the list keeps the previous company's numbers from staying on screen.
    const int company = edtEmpId->text().trimmed().toInt();
    // Without a company there is no list to show.
    if (!m_voiding || company <= 0) {
        m_dm->cdsNfInutilized->Close();
        return;
    }
    m_voiding->LoadVoidedNumbers(company, FirstNumber(), LastNumber());
}

void TFrmNfeEmitidaSaida::AdicionarNFe1Click()
{
    if (!m_voiding)
        return;
    // Calling with two empty texts yields the refusal to be shown, so its wording stays with the
    // other voiding rules. The lambda gives ShowOutcome the company field as the one concerned.
    if (edtEmpId->text().trimmed().isEmpty()) {
        ShowOutcome(this, m_voiding->AddNumberByHand(QString(), QString()), [this](const QString&) { return edtEmpId; });
        return;
    }
    bool ok = false;
    const QString number = QInputDialog::getText(this, QStringLiteral("Inutilização"),
                                                 QStringLiteral("Informe o Nuúmero da NF-e"), QLineEdit::Normal,
                                                 QString(), &ok);
    // Cancel and a blank entry both end here without a message. After any other entry the list is
    // reloaded, whether or not the number was accepted.
    if (!ok || number.trimmed().isEmpty())
        return;
    const Outcome added = m_voiding->AddNumberByHand(edtEmpId->text(), number);
    if (!added.ok())
        ShowOutcome(this, added);
    LoadVoidedNumbers();
}

// Voids the marked numbers for the company typed in the filter, with the model and series of the
// current invoice row. The list is reloaded before the outcome is shown, so the user reads the
// message with the new states behind it.
void TFrmNfeEmitidaSaida::btnInutilClick()
{
    if (!m_voiding)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dbgInutilizada->setEnabled(false);
    // The guard frees grid and cursor on each way out, also when an exception is thrown.
    const auto restore = qScopeGuard([this] {
        dbgInutilizada->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
    const Outcome voided = m_voiding->VoidMarkedNumbers(edtEmpId->text(), currentModel());
    LoadVoidedNumbers();
    // The wait cursor is lifted while the message is open and then set again, because the guard
    // takes one off at the end. Qt keeps override cursors on a stack, so each set needs its own
    // restore.
    if (voided.kind != Outcome::Nothing) {
        QApplication::restoreOverrideCursor();
        ShowOutcome(this, voided, [this](const QString&) { return edtEmpId; });
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

// Prints each marked invoice or saves it as a PDF. The printed form is offered only while the
// status box stands on "Processado", which is index 1 and so 2 after adding one. Without marked
// rows nothing happens.
void TFrmNfeEmitidaSaida::btnNfeClick()
{
    ClientDataSet& list = *m_dm->cdsConsultSale;
    if (!list.Active() || list.IsEmpty())
        return;
    if (cbStatusNfe->currentIndex() + 1 != int(IssuedNfeStatus::Processed)) {
        MsgWarning(QStringLiteral("Reimpressão de NF-E somente Processado!"));
        return;
    }
    // The folder is named from the start of the issue period or, if that date is empty, from the
    // start of the exit period.
    const QDate day = dtBuyIni->value().isValid() ? dtBuyIni->value() : dtSaleIni->value();
    const QString folder = IssuedDanfeFolder(day);
    const bool toPrinter = cbPrint->isChecked();
    struct Row {
        int id, company;
        QString number;
    };
    // The ids are collected first, so the slow printing loop works on its own copy and does not
    // depend on the list's cursor.
    QList<Row> rows;
    ForEachListRow(list, [&] {
        if (fieldText(list, "X") == QLatin1String("X"))
            rows << Row{list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                        list.FieldByName(QStringLiteral("Empresa"))->asInteger(), fieldText(list, "NF-E")};
    });
    if (rows.isEmpty())
        return;
    // The folder is created only for PDF output. mkpath also succeeds when the folder is already
    // there, so a second run for the same period goes through.
    if (!toPrinter && !QDir().mkpath(folder)) {
        MsgError(QStringLiteral("Erro ao criar diretorio para salvar a(s) NF-E "));
        return;
    }
    // The invoice tree is loaded in a module of its own, so the list stays as it is.
    TDmDriveSale invoices(CurrentSession().connection());
    QStringList failed;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const Row& r : rows) {
        // Each invoice has its own try block: one that fails is noted with its number, and the
        // rest are still printed. The errors appear together in one message at the end.
        try {
            ReportPrintSettings settings;
            settings.parent = this;
            if (toPrinter) {
                settings.device = ReportDevice::Printer;
            } else {
                settings.device = ReportDevice::Pdf;
                // An invoice numbered 1234 is written to 1234.PDF in the folder.
                settings.fileName = folder + QLatin1Char('/') + r.number + QStringLiteral(".PDF");
            }
            PrintIssuedInvoice(invoices, r.id, r.company, settings);
        } catch (const std::exception& e) {
            failed << QStringLiteral("NF-e %1: ").arg(r.number) + QString::fromUtf8(e.what());
        }
    }
    QApplication::restoreOverrideCursor();
    if (!failed.isEmpty())
        MsgError(failed.join(QLatin1Char('\n')));
    if (!toPrinter)
        MsgWarning(QStringLiteral("NF-E Salva no Diretório: ") + folder);
}

// The export runs on the UI thread, so events must be processed here or the gauge would not
// repaint. User input is held back meanwhile, so a click cannot start a second export inside the
// first. With a total of 0, Qt shows the bar as a busy indicator.
void TFrmNfeEmitidaSaida::progress(int done, int total)
{
    gProcess->setMaximum(total);
    gProcess->setValue(done);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Exports the files of both lists into a mail folder and then opens the mail dialog with that
// folder attached. Each step can end the method early, and the scope guards do the tidying on each
// of these exits. Guards run in reverse order of declaration, so MarkNoticeDone comes before
// CleanUp.
void TFrmNfeEmitidaSaida::btnSendEmailClick()
{
    PeriodExportOptions options;
    options.nfeStatus = static_cast<IssuedNfeStatus>(cbStatusNfe->currentIndex() + 1);
    options.ecfStatus = static_cast<IssuedEcfStatus>(cbStatus->currentIndex() + 1);
    options.issueFrom = dtBuyIni->value();
    options.exitFrom = dtSaleIni->value();
    options.zip = cbXmlZip->isChecked();
    options.pdf = cbPdf->isChecked();
    options.pendingCancelNumbers = PendingCancelNumbers();

    PeriodExport run(CurrentSession().connection(), ExportMailFolder(QDate::currentDate()));
    // The PDF writer keeps a reference to this module, so it must live as long as exports run.
    // Being separate from m_dm, it can load invoices without disturbing the list being exported.
    TDmDriveSale invoices(CurrentSession().connection());
    run.SetPdfWriter([&invoices](const ExportPdfJob& job) { WriteIssuedPdf(invoices, job); });
    run.SetProgress([this](int done, int total) { progress(done, total); });
    // Whatever happens from here on, the folders are emptied and the gauge hidden.
    const auto cleanUp = qScopeGuard([this, &run] {
        run.CleanUp();
        gProcess->setVisible(false);
    });
    if (const Outcome prepared = run.Prepare(); !prepared.ok()) {
        ShowOutcome(this, prepared);
        return;
    }
    Confirmations answers;
    // Asked before any file is written, and a "no" ends the run. The accepted question is put into
    // answers, which goes to ExportNfe along with the options.
    if (!options.pendingCancelNumbers.isEmpty() && m_dm->cdsConsultSale->Active() &&
        !m_dm->cdsConsultSale->IsEmpty()) {
        const QString question = PeriodExport::PendingCancelQuestion(options.pendingCancelNumbers);
        if (!MsgConfirm(question))
            return;
        answers.add(question);
    }
    gProcess->setValue(0);
    gProcess->setVisible(true);
    bool exported = false;
    {
        StatusBar1->setPanelText(1, QStringLiteral("Gerando NF-e ... "));
        dbgConsultSale->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const OutcomeWith<int> nfe = run.ExportNfe(*m_dm->cdsConsultSale, options, answers);
        // Cursor and grid are put back before the result is looked at, so an error message does
        // not open under the wait cursor.
        QApplication::restoreOverrideCursor();
        dbgConsultSale->setEnabled(true);
        if (nfe.failed()) {
            ShowOutcome(this, nfe);
            return;
        }
        if (nfe.ok())
            StatusBar1->setPanelText(0, nfe.message);
        // Counts exported documents, not success: a run that went well but found nothing leaves
        // the flag false. The counter sales can still set it, and only if both lists gave nothing
        // does the method end without a mail.
        exported = nfe.value > 0;
    }
    {
        StatusBar1->setPanelText(1, QStringLiteral("Gerando NFC-e ... "));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const OutcomeWith<int> nfce = run.ExportCounterSales(*cdsSaleEcf, options);
        QApplication::restoreOverrideCursor();
        if (nfce.failed()) {
            ShowOutcome(this, nfce);
            return;
        }
        if (nfce.ok())
            StatusBar1->setPanelText(1, nfce.message);
        exported = exported || nfce.value > 0;
    }
    // Documents that could not be exported are listed here, but they do not stop the mail for the
    // others.
    if (!run.problems().isEmpty())
        MsgWarning(QStringLiteral("Documentos não exportados:\n") + run.problems().join(QLatin1Char('\n')));
    if (!exported)
        return;
    // Declared only once something was exported, so earlier exits do not touch the notice. From
    // here on it runs on leaving the method, whatever the mail dialog returns.
    const auto notice = qScopeGuard([this, &run] {
        const Outcome marked = run.MarkNoticeDone();
        if (marked.failed())
            MsgError(marked.message);
    });
    // Loads the mail data of the session's company, not of the filter's, before the dialog is
    // built and the accountant's address is read.
    if (DmConexao) {
        const int company = CurrentSession().company().id;
        DmConexao->LoadCompanyMail(company);
    }
    TFrmSendEmail dialog(this);
    dialog.TypeEmail = options.zip ? ekNfeIssuedZip : ekNfeIssuedList;
    dialog.PathAttach = run.mailFolder();
    // The address is added by hand only if this kind of mail does not go to the accountant anyway,
    // which avoids sending it twice.
    if (DmConexao && DmConexao->cdsContador->Active() && !DmConexao->cdsContador->IsEmpty()) {
        const QString accountant = fieldText(*DmConexao->cdsContador, "COU_EMAIL");
        if (!accountant.isEmpty() && !KindGoesToAccountant(dialog.TypeEmail))
            dialog.reSendTo->append(accountant);
    }
    // Without the connection module or a loaded company the name is empty, and the subject then
    // begins with the dash.
    const QString fantasy =
        DmConexao && !DmConexao->cdsCompany->IsEmpty() ? fieldText(*DmConexao->cdsCompany, "COP_FANTASY") : QString();
    dialog.edtSubject->setText(fantasy + QStringLiteral("- Relação de Nf-e de Saída do Período ") + dtBuyIni->text() +
                               QStringLiteral(" à ") + dtBuyFin->text());
    if (dialog.exec() == QDialog::Accepted)
        MsgWarning(QStringLiteral("E-mail enviado com sucesso!"));
}

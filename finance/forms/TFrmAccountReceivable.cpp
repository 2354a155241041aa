/*
 * Drives a search window over receivables: search() turns the fields into a filter, brings in the
 * interest rate, opens the query in the shared data module and rebuilds the totals and button
 * states. Marks are kept in the dataset and their sum in m_selectedTotal, which toggleCurrent
 * adjusts and recomputeSelected recounts. Settlement, boleto runs, duplicates and title
 * maintenance start from those rows. Actions that change titles call search() again, which drops
 * the marks and goes to the first row, so they remember a position or key beforehand and return to
 * it.
 */
#include "finance/forms/TFrmAccountReceivable.h"

#include "finance/BoletoRun.h"
#include "finance/DiscountSync.h"
#include "finance/ReceivableSettlement.h"
#include "finance/TDmAccReceivable.h"
#include "finance/forms/MarkedList.h"
#include "finance/forms/TFrmBaixaParcialxIntegral.h"
#include "finance/forms/TFrmPrintBillet.h"
#include "finance/forms/TFrmDriveTitles.h"
#include "finance/forms/TFrmRemessa.h"
#include "finance/ReceivableDuplicates.h"
#include "finance/TitleMaintenance.h"
#include "finance/forms/ReceivablesListing.h"
#include "core/printing/TradeDuplicate.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"
#include "platform/textprint/TextPrintPreview.h"
#include "finance/forms/TFrmRelationOrderXDriveSale.h"

#include "core/bank/BoletoPage.h"
#include "core/base/DayLog.h"
#include "core/conexao/TDmConexao.h"
#include "core/maintenance/EmailComposer.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/ReportError.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

using finance::WaitCursor;
using finance::ToggleMark;
using finance::MarkAll;
using finance::ChooseGridColumns;
using finance::CheckDateWhenLeft;

namespace {

// The same name is used when FormShow applies the saved columns and when Colunas1Click changes
// them; they must not differ.
const QString kGridName = QStringLiteral("GRIDRECEIVABLE");
const QString kNothingSettled = QStringLiteral("Nenhum a registro baixado");

DbConnection& connection()
{
    return CurrentSession().connection();
}

// The code enters the lookup as a number, so text that is not numeric is looked up as 0. extra is
// a further SQL condition and has to bring its own leading " AND", as the operation type row does.
QString describe(const char* table, const char* column, const char* key, const QString& code, const char* extra = "")
{
    return Description(connection(), QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(key),
                       code.toInt(), QString::fromLatin1(extra));
}

// Serves both as the description of the bank row and as the source of the account in filter(). No
// matching row and a database error both give an empty string, which filter() refuses as an
// invalid account; only the error is logged.
QString bankAccountNumber(const QString& code)
{
    try {
        const QVariant v = connection().queryValue(QStringLiteral("SELECT BAN_ACCOUNT FROM BANK WHERE BAN_ID = :ID"),
                                                   {{QStringLiteral("ID"), code.toInt()}});
        return v.isValid() ? v.toString().trimmed() : QString();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao validar conta ") + e.message());
        return QString();
    }
}

// Gives 0 for blank or non-numeric text, so an empty optional field reaches the filter as 0.
int number(const QLineEdit* e)
{
    return e->text().trimmed().toInt();
}

// Limits the entry to ten characters and installs the code field behaviour; the five number fields
// of the window are made through it.
QLineEdit* digitsEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(10);
    InstallCodeField(e);
    return e;
}


// Deletes the PDFs directly in the folder and leaves other files and subfolders alone. A folder
// that does not exist yields an empty list, so nothing happens.
void removePdfs(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        dir.remove(name);
}

// Why the company's mail settings cannot send (CheckMailSettings' answer).
QString mailSettingsGap(int check)
{
    // The default branch answers each code other than 1, 2 and 3. Code 0 means the settings are
    // complete, and mailBoletos does not call this function for it.
    switch (check) {
    case 1:
        return QStringLiteral("sem e-mail do remetente");
    case 2:
        return QStringLiteral("sem servidor de e-mail");
    case 3:
        return QStringLiteral("sem senha do e-mail");
    default:
        return QStringLiteral("sem usuário do e-mail");
    }
}

} // namespace

// Works on the module returned by DmAccReceivable() and does not own it. The dataset therefore
// outlives the window, and what is connected to it here has to be undone in the destructor.
TFrmAccountReceivable::TFrmAccountReceivable(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(DmAccReceivable())
    , m_source(new DataSource(this, DmAccReceivable().cdsSearchAccReceivable))
    , m_lookups(this)
{
    setObjectName(QStringLiteral("frmAccountReceivable"));
    setWindowTitle(QStringLiteral("Contas a Receber"));
    auto* grid = new QGridLayout;
    // Captures locals by reference, so it is usable only inside the constructor. The lookup
    // function passed as how is moved into the stored row and may be called later, which is why
    // the ones passed below capture nothing.
    const auto lookup = [&](const CodeRowNames& names, int row, std::function<QString(const QString&)> how,
                            const QString& invalid = QString(), const SearchFilters& filters = {}) -> CodeRow& {
        return m_lookups.add(pnDados, grid, row, names, std::move(how), invalid, filters);
    };
    CodeRow& company = lookup({"Empresa", "edtEmpId", "btnIdCompany", "edtDescEmp", "COP_ID", "Consulta Empresa", skCompany},
                                 0, [](const QString& c) { return describe("COMPANY", "COP_NAME", "COP_ID", c); });
    company.label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    edtEmpId = company.code;
    edtDescEmp = company.description;
    CodeRow& customer = lookup({"Cliente", "edtCodigo", "btnPeoId", "edtPessoaDesc", "PEO_ID", "Consulta Clientes", skPeople},
                                  1, [](const QString& c) { return describe("PEOPLE", "PEO_NAME", "PEO_ID", c); });
    edtCodigo = customer.code;
    edtPessoaDesc = customer.description;
    CodeRow& payment =
        lookup({"F de Pagto", "edtCodigoPayId", "btnPayment", "edtPaymentDesc", "PAY_ID", "Consulta Forma de Pagamento", skPayment},
               2, [](const QString& c) { return describe("PAYMENT", "PAY_DESCRIPTION", "PAY_ID", c); });
    edtCodigoPayId = payment.code;
    edtPaymentDesc = payment.description;
    SearchFilters typeFilters;
    typeFilters.KeyFilter = QStringLiteral("2,4,5");
    typeFilters.FinanFilter = QStringLiteral("S");
    CodeRow& type = lookup({"Tp Operação", "edtCodTypeOperation", "btnTypeOperation", "edtTypeOperationDesc", "TPT_ID",
                               "Consulta Tipo de Operação", skTypeOperation},
                              3,
                              [](const QString& c) {
                                  // The extra condition restricts the lookup to types with status
                                  // A, so the code of another type finds no description.
                                  return describe("TYPEOPERATION", "TPT_DESCRIPTION", "TPT_ID", c, " AND TPT_STATUS = 'A'");
                              },
                              QString(), typeFilters);
    edtCodTypeOperation = type.code;
    edtTypeOperationDesc = type.description;
    // The description of this row is the account number itself, not a name, because filter()
    // searches by account number and shows it in the same field.
    CodeRow& bank = lookup({"Conta", "edtContBanc", "btnContBanc", "edtDescConta", "BAN_ID", "Consulta Conta", skBankAccount}, 4,
                              bankAccountNumber, QStringLiteral("Conta Bancária invalida!"));
    edtContBanc = bank.code;
    edtDescConta = bank.description;

    // Takes the two members as references to pointers and assigns them, so a range is created and
    // placed in columns 7 and 8 by one call.
    const auto dates = [&](const char* label, const char* start, const char* end, int row, DBDateEdit*& a, DBDateEdit*& b) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, 6);
        a = new DBDateEdit(pnDados);
        a->setObjectName(QString::fromLatin1(start));
        b = new DBDateEdit(pnDados);
        b->setObjectName(QString::fromLatin1(end));
        grid->addWidget(a, row, 7);
        grid->addWidget(b, row, 8);
    };
    dates("  Emissão ", "dtEmitionStart", "dtEmitionEnd", 0, dtEmitionStart, dtEmitionEnd);
    dates("  Vencimento ", "dtVenctoStart", "dtVenctoEnd", 1, dtVenctoStart, dtVenctoEnd);
    dates("  Pagamento ", "dtPgtoStart", "dtPgtoEnd", 2, dtPgtoStart, dtPgtoEnd);
    // Uses two grid columns, the label at column and the edit beside it: "Pedido" at 8 puts its
    // edit in column 9, clear of "NF-E" in 6 and 7.
    const auto plain = [&](const char* label, const char* name, int row, int column) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, column);
        QLineEdit* e = digitsEdit(pnDados, name);
        grid->addWidget(e, row, column + 1);
        return e;
    };
    edtNfe = plain("NF-E", "edtNfe", 3, 6);
    edtOrder = plain("Pedido", "edtOrder", 3, 8);
    edtCmdNro = plain("Número", "edtCmdNro", 4, 6);
    edtTitulo = plain("Titulo", "edtTitulo", 4, 8);
    edtCpFiscal = plain("Nro ECF", "edtCpFiscal", 5, 6);

    rgStatus = new DBRadioGroup(QStringLiteral(" Status "), pnDados);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    // Button order equals ReceivableStatus: filter() casts the index to it, and search() uses the
    // same value to pick its caption.
    rgStatus->setItems({QStringLiteral("À Vencer"), QStringLiteral("Vencido(s)"), QStringLiteral("Pagos")}, 3);
    rgStatus->button(0)->setChecked(true);
    rgType = new DBRadioGroup(QStringLiteral(" Tipo de Cobrança "), pnDados);
    rgType->setObjectName(QStringLiteral("rgType"));
    // Index 0, Boleto, is tested by number in filter(), BtnCobrancaClick and AgruparBoletas1Click,
    // so the order of these two items must not change without them.
    rgType->setItems({QStringLiteral("Boleto"), QStringLiteral("Outros")}, 2);
    rgType->button(1)->setChecked(true);
    cbJuros = new QCheckBox(QStringLiteral("Juro(s)"), pnDados);
    cbJuros->setObjectName(QStringLiteral("cbJuros"));
    cbJuros->setChecked(true);
    cbAntecipada = new QCheckBox(QStringLiteral("Antecipada"), pnDados);
    cbAntecipada->setObjectName(QStringLiteral("cbAntecipada"));
    // Hidden at first because the collection type starts on "Outros"; the rgType handler below
    // shows the box when Boleto is chosen.
    cbAntecipada->hide();
    grid->addWidget(rgStatus, 5, 0, 1, 4);
    grid->addWidget(rgType, 6, 0, 1, 4);
    grid->addWidget(cbJuros, 6, 6);
    grid->addWidget(cbAntecipada, 6, 7);

    cbMarca = new QCheckBox(QStringLiteral("Marca Todos"), pnDados);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    dbgReceivable = new DBGrid(pnDados);
    dbgReceivable->setObjectName(QStringLiteral("dbgReceivable"));
    dbgReceivable->setDataSource(m_source);
    dbgReceivable->setSortOnTitleClick(false);
    dbgReceivable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Field and title pairs in their initial order. The titles are decoded as UTF-8 for their
    // accents, the field names as Latin-1; X is the mark column.
    const char* const columns[][2] = {
        {"X", ""}, {"ACR_SYSDATE", "Lancamento"}, {"ODS_ID", "Pedido"}, {"ODS_NUMBER", "Cmd / Nro"},
        {"DVS_NUMBER", "NF-E"}, {"POS_CCF", "ECF"}, {"PEO_NAME", "Razão Social"}, {"PEO_FANTASY", "Fantasia"},
        {"ACR_DATEVENCTO", "Vencimento"}, {"PAY_DESCRIPTION", "Forma de Pagto"}, {"ACR_DATEPAYMENT", "Pagamento"},
        {"ACR_GROUPED", "Titulo"}, {"ACR_NUMBERPARC", "Parcela"}, {"ACR_DATEREDUCTION", "Baixa"},
        {"ACR_VALUE", "Valor Titulo"}, {"ACR_VALUEJURO", "Juro(s)"}, {"ACR_VALUEDISCOUNT", "Desconto"},
        {"ACR_VALUEDOWNLOADED", "Valor Baixado"}, {"TOTAL", "Total"}, {"ACR_REMDESCTO", "Antecipada"},
        {"PAY_GERBILLET", "Boleto"}, {"ACR_PRINTBILLET", "Impresso"}, {"AGB_NUMBER", "Banco"}, {"USU_LOGIN", "Usuário"},
    };
    QList<DBGridColumn> gridColumns;
    for (const auto& c : columns) {
        DBGridColumn column;
        column.fieldName = QString::fromLatin1(c[0]);
        column.title = QString::fromUtf8(c[1]);
        // The prefix catches ACR_VALUE as well as the interest, discount and downloaded amounts,
        // so a new money column named in the same way gets two decimals without further code.
        if (column.fieldName.startsWith(QLatin1String("ACR_VALUE")) || column.fieldName == QLatin1String("TOTAL"))
            column.displayFormat = QStringLiteral(",0.00");
        gridColumns << column;
    }
    dbgReceivable->setColumns(gridColumns);
    dbgReceivable->installEventFilter(this);
    dbgReceivable->setContextMenuPolicy(Qt::CustomContextMenu);

    ppGrid = new QMenu(this);
    ppGrid->setObjectName(QStringLiteral("ppGrid"));
    BaixaParcial1 = ppGrid->addAction(QStringLiteral("Baixa Parcial"));
    BaixaParcial1->setObjectName(QStringLiteral("BaixaParcial1"));
    // Stays hidden until searchAfterScroll finds the cursor on a row without a payment date.
    BaixaParcial1->setVisible(false);
    AgruparBoletas1 = ppGrid->addAction(QStringLiteral("Agrupar Boletas"));
    AgruparBoletas1->setObjectName(QStringLiteral("AgruparBoletas1"));
    Colunas1 = ppGrid->addAction(QStringLiteral("Definir Colunas"));
    Colunas1->setObjectName(QStringLiteral("Colunas1"));
    NotasRelacionadas1 = ppGrid->addAction(QStringLiteral("Notas Relacionadas"));
    NotasRelacionadas1->setObjectName(QStringLiteral("NotasRelacionadas1"));
    connect(dbgReceivable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppGrid->popup(dbgReceivable->viewport()->mapToGlobal(at)); });
    ConnectGuarded(BaixaParcial1, &QAction::triggered, this, &TFrmAccountReceivable::BaixaParcial1Click);
    ConnectGuarded(Colunas1, &QAction::triggered, this, &TFrmAccountReceivable::Colunas1Click);
    ConnectGuarded(NotasRelacionadas1, &QAction::triggered, this, &TFrmAccountReceivable::NotasRelacionadas1Click);

    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(grid);
    layout->addWidget(cbMarca);
    layout->addWidget(dbgReceivable, 1);

    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnClosing = addButton(QStringLiteral("btnClosing"), QStringLiteral("Baixa &Integral"));
    BtnCobranca = addButton(QStringLiteral("BtnCobranca"), QStringLiteral("&Cobrança "));
    btnAdjust = addButton(QStringLiteral("btnAdjust"), QStringLiteral("&Manut. de Titulos"));
    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("&Remessa"));
    BitBtn1->setTag(0);
    BitBtn1->hide();
    btnImprimir = addButton(QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir"));

    StatusBar1->hide();
    stbTotals = new PanelStatusBar({0, 260, 400}, this);
    stbTotals->setObjectName(QStringLiteral("stbTotals"));
    // Depends on the base window having a QVBoxLayout; the cast itself checks nothing.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(stbTotals);

    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmAccountReceivable::btnSeachClick);
    ConnectGuarded(btnClosing, &QPushButton::clicked, this, &TFrmAccountReceivable::btnClosingClick);
    ConnectGuarded(BtnCobranca, &QPushButton::clicked, this, &TFrmAccountReceivable::BtnCobrancaClick);
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmAccountReceivable::BitBtn1Click);
    ConnectGuarded(btnAdjust, &QPushButton::clicked, this, &TFrmAccountReceivable::btnAdjustClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmAccountReceivable::btnImprimirClick);
    ConnectGuarded(AgruparBoletas1, &QAction::triggered, this, &TFrmAccountReceivable::AgruparBoletas1Click);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmAccountReceivable::cbMarcaClick);
    ConnectGuarded(dbgReceivable, &QAbstractItemView::doubleClicked, this, &TFrmAccountReceivable::toggleCurrent);
    // Clicking the title of the mark column does nothing; the other titles sort the list.
    ConnectGuarded(dbgReceivable, &DBGrid::titleClicked, this, [this](int column) {
        if (dbgReceivable->columnField(column) != QLatin1String("X"))
            SortOnTitleClick(dbgReceivable, column);
    });
    // Each time Boleto is chosen the box appears unticked, so an earlier choice does not slip into
    // the next search.
    ConnectGuarded(rgType, &DBRadioGroup::clicked, this, [this](int index) {
        cbAntecipada->setVisible(index == 0);
        if (index == 0)
            cbAntecipada->setChecked(false);
    });
    // Keeps the partial settlement entry of the menu in step with the cursor, however it moves,
    // including the moves made by code.
    connect(m_dm.cdsSearchAccReceivable, &ClientDataSet::scrolled, this, [this] { searchAfterScroll(); });
    CheckDateWhenLeft(this, dtEmitionStart, "Data Emissão Inicial Inválida");
    CheckDateWhenLeft(this, dtEmitionEnd, "Data Emissão Final Inválida");
    CheckDateWhenLeft(this, dtVenctoStart, "Data Vencimento Inicial Inválida");
    CheckDateWhenLeft(this, dtVenctoEnd, "Data Vencimento Final Inválida");
    showSelected();
    resize(1100, 640);
}

// The shared dataset survives this window. Disconnecting before Close stops a scroll signal raised
// by the closing from calling searchAfterScroll on a window being destroyed.
TFrmAccountReceivable::~TFrmAccountReceivable()
{
    m_dm.cdsSearchAccReceivable->disconnect(this);
    m_dm.cdsSearchAccReceivable->Close();
}

// Presets the company from the system parameter and restores the user's columns. Both need the
// database, so a closed connection ends the method after the base call.
void TFrmAccountReceivable::FormShow()
{
    TFrmPadrao::FormShow();
    if (!connection().isOpen())
        return;
    edtEmpId->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()));
    // Runs the lookup as Enter would, so the preset company gets its description. The focus moves
    // to the first date only afterwards.
    if (!edtEmpId->text().trimmed().isEmpty())
        m_lookups.enter(edtEmpId);
    dtEmitionStart->setFocus(Qt::OtherFocusReason);
    ApplyGridColumns(connection(), dbgReceivable, kGridName, QString::number(CurrentSession().user().id));
}

void TFrmAccountReceivable::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Masking out the keypad modifier makes both Enter keys count, while a press with Shift, Ctrl
    // or Alt is left to the base window.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (enter && m_lookups.enter(focusWidget())) {
        key = 0;
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Space toggles the mark of the current row, under the guard. Returning true ends the event here,
// so the grid does not act on the same key.
bool TFrmAccountReceivable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgReceivable && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        RunGuarded(this, QStringLiteral("dbgReceivableKeyDown"), [this] { toggleCurrent(); });
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

// Maps a field name from an outcome to its control, so that btnClosingClick can let ShowOutcome
// point at the field concerned.
QWidget* TFrmAccountReceivable::fieldControl(const QString& field) const
{
    return FindFieldControl(this, field);
}

// Reads the controls into a filter, or refuses with the name of the field at fault. It is not
// const in effect either: a bank code is looked up again, and the account found is written to the
// description.
OutcomeWith<ReceivableFilter> TFrmAccountReceivable::filter()
{
    ReceivableFilter f;
    if (edtEmpId->text().trimmed().isEmpty())
        return {Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O Campo da empresa deve ser preenchido!"))};
    f.companyId = number(edtEmpId);
    f.customerId = number(edtCodigo);
    f.status = static_cast<ReceivableStatus>(qMax(0, rgStatus->itemIndex()));
    f.emission = {dtEmitionStart->value(), dtEmitionEnd->value()};
    f.due = {dtVenctoStart->value(), dtVenctoEnd->value()};
    f.payment = {dtPgtoStart->value(), dtPgtoEnd->value()};
    // Ten digits can exceed an int, whose largest value is 2147483647, so 3000000000 needs the
    // 64-bit conversion. The coupon number below is read in the same way.
    f.invoiceNumber = edtNfe->text().trimmed().toLongLong();
    f.orderId = number(edtOrder);
    f.orderNumber = number(edtCmdNro);
    f.paymentId = number(edtCodigoPayId);
    f.operationTypeId = number(edtCodTypeOperation);
    f.titleNumber = number(edtTitulo);
    f.couponNumber = edtCpFiscal->text().trimmed().toLongLong();
    // The search takes the account number, not the code typed. A code that leads to no account is
    // refused here, so a mistyped one does not pass for an empty field and run without that
    // condition.
    if (!edtContBanc->text().trimmed().isEmpty()) {
        f.bankAccount = bankAccountNumber(edtContBanc->text().trimmed());
        edtDescConta->setText(f.bankAccount);
        if (f.bankAccount.isEmpty())
            return {Outcome::Refusal(QStringLiteral("BAN_ID"), QStringLiteral("Conta Bancária invalida!"))};
    }
    f.collection = rgType->itemIndex() == 0 ? CollectionKind::Billet : CollectionKind::Others;
    f.anticipated = cbAntecipada->isChecked();
    f.interest = cbJuros->isChecked();
    return {Outcome::Success(), f};
}

// Returns false when the filter is refused or the query fails, and callers go looking for a row
// only on true. A refusal comes before the reset below, so the former list and its marked total
// stay consistent.
bool TFrmAccountReceivable::search()
{
    OutcomeWith<ReceivableFilter> f = filter();
    if (!f.ok()) {
        ShowOutcome(this, f);
        return false;
    }
    // The marks disappear with the old rows, so the box, the caption and the total are cleared
    // together. setChecked emits no clicked signal, so cbMarcaClick stays out of it.
    cbMarca->setChecked(false);
    cbMarca->setText(QStringLiteral("Marca Todos"));
    m_selectedTotal = Money();
    showSelected();
    const WaitCursor wait;
    // Runs before the query on each search, so whatever it writes is in place when the rows are
    // read.
    UpdateDiscountOrderSale(connection(), QString::number(f.value.companyId));
    // Without a usable daily rate the search still goes ahead, only without interest and with a
    // warning. The flag is turned off in this filter alone; the checkbox stays ticked and the next
    // search tries again.
    if (f.value.interest) {
        const OutcomeWith<Money> rate = ReadRiseDay(connection(), f.value.companyId);
        if (rate.ok()) {
            f.value.rate = rate.value;
        } else {
            f.value.interest = false;
            MsgWarning(rate.message);
        }
    }
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    // Covers both building the statement and opening it. On failure the totals panel is emptied so
    // the figures of the previous search do not linger, and the detail goes to the log.
    try {
        const SqlWithParams statement = BuildReceivableSearch(f.value);
        m_dm.OpenSearch(statement.sql, statement.params);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gerar Consulta: ") + QString::fromUtf8(e.what()));
        stbTotals->setPanelText(2, QString());
        return false;
    }
    // fourth is the closing figure of the panel: the amount received for paid titles, otherwise
    // the row total. Open rows with totals of 100.00 and 250.00 give 350.00. rowAmount and
    // recomputeSelected follow the same rule, so marked and listed totals are comparable.
    Money value, interest, discount, fourth;
    const bool paid = f.value.status == ReceivableStatus::Paid;
    for (const ReceivableRow& r : m_dm.SearchRows()) {
        value += r.value;
        interest += r.interest;
        fourth += paid ? r.received : r.total;
    }
    // The discount is summed from the dataset field, where null counts as no discount. The walk
    // leaves the cursor at the end, which is one reason for the First() further down.
    for (s.First(); !s.Eof(); s.Next()) {
        const DataField* d = s.FieldByName(QStringLiteral("ACR_VALUEDISCOUNT"));
        if (!d->isNull())
            discount += d->asMoney();
    }
    // Indexed by the status, so the texts must keep the order of the rgStatus buttons.
    const char* const kinds[] = {" - Valor à Vencer: ", " - Valor Vencido(s): ", " - Valor Pago(s): "};
    QString text = QStringLiteral("Total Titulo(s):") + FormatPanelAmount(value) + QStringLiteral(" - Total Juro(s):")
                   + FormatPanelAmount(interest) + QStringLiteral(" - Total Desconto(s):") + FormatPanelAmount(discount)
                   + QString::fromUtf8(kinds[int(f.value.status)]) + FormatPanelAmount(fourth);
    if (!s.IsEmpty())
        text += QStringLiteral(" / %1 Registros").arg(s.RecordCount());
    stbTotals->setPanelText(2, text);
    // A reversal is offered only when paid rows were found and the search named an invoice, order
    // or title number. A paid search by dates or customer alone keeps "&Baixa".
    const bool reversal = !s.IsEmpty() && paid
                          && (!edtNfe->text().trimmed().isEmpty() || !edtOrder->text().trimmed().isEmpty()
                              || !edtTitulo->text().trimmed().isEmpty());
    // This caption is more than a label: btnClosingClick compares it with "&Estorno" before it
    // reverses anything, so the text has to be changed in both places.
    btnClosing->setText(reversal ? QStringLiteral("&Estorno") : QStringLiteral("&Baixa"));
    s.First();
    // Called directly as well, so the menu entry is right even when First() has nowhere to move,
    // as in an empty result.
    searchAfterScroll();
    return true;
}

// A slot for the button that drops the result; code that needs to know whether the list was
// refreshed calls search() itself.
void TFrmAccountReceivable::btnSeachClick()
{
    search();
}

// What one row contributes to the marked total: the received amount while "Pagos" is chosen,
// otherwise the title's total. It must agree with recomputeSelected, or toggling a row after
// marking everything would leave a remainder.
Money TFrmAccountReceivable::rowAmount() const
{
    const ReceivableRow r = m_dm.CurrentSearchRow();
    return rgStatus->itemIndex() == int(ReceivableStatus::Paid) ? r.received : r.total;
}

void TFrmAccountReceivable::showSelected()
{
    // Only the magnitude is shown; m_selectedTotal keeps its sign for the next addition or
    // subtraction.
    stbTotals->setPanelText(1, QStringLiteral("Total Marcado(s): ") + FormatPanelAmount(m_selectedTotal.abs()));
}

// ToggleMark reports the state after the change, so the amount of the current row is added or
// taken off without a rescan. Marking 80.00 and 20.00 gives 100.00; clearing the 20.00 gives
// 80.00.
void TFrmAccountReceivable::toggleCurrent()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return;
    if (ToggleMark(s))
        m_selectedTotal += rowAmount();
    else
        m_selectedTotal -= rowAmount();
    showSelected();
}

// Recounts from the rows' own flags. The status is read once before the loop, so one rule applies
// to the entire sum.
void TFrmAccountReceivable::recomputeSelected()
{
    m_selectedTotal = Money();
    const bool paid = rgStatus->itemIndex() == int(ReceivableStatus::Paid);
    for (const ReceivableRow& r : m_dm.SearchRows())
        if (r.marked)
            m_selectedTotal += paid ? r.received : r.total;
    showSelected();
}

// With no rows to mark, the tick is taken back. Otherwise isChecked already holds the new state,
// because clicked arrives after the change.
void TFrmAccountReceivable::cbMarcaClick()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty()) {
        cbMarca->setChecked(false);
        return;
    }
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    MarkAll(s, all);
    // The marked total follows the marks, not the rows visited.
    recomputeSelected();
}

// Partial settlement is offered only for a row whose payment date is empty. The checks for an
// open, non-empty list come first, so no row is read when there is none.
void TFrmAccountReceivable::searchAfterScroll()
{
    const ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    BaixaParcial1->setVisible(s.Active() && !s.IsEmpty() && !m_dm.CurrentSearchRow().paymentDate.isValid());
}

// After a settlement the list may be shorter, so the position is limited to the last row: 15
// becomes 10 when ten rows remain.
void TFrmAccountReceivable::restoreRow(int recNo)
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return;
    s.SetRecNo(qMin(recNo, s.RecordCount()));
}

// Settles the marked titles, or reverses them when the status group is on "Pagos". In both cases
// the rows are passed with their marked flags, and the outcome decides whether the list is read
// again.
void TFrmAccountReceivable::btnClosingClick()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty()) {
        MsgWarning(kNothingSettled);
        return;
    }
    // Taken before anything moves the cursor, since the new search ends on the first row.
    const int recNo = s.RecNo();
    const int userId = CurrentSession().user().id;
    ReceivableSettlement settlement(m_dm, CashDayIsClosed, userId);
    OutcomeWith<SettlementReport> result;
    if (rgStatus->itemIndex() != int(ReceivableStatus::Paid)) {
        if (!MsgConfirm(QStringLiteral("Confirma a baixa do(s) registro(s) selecionado(s) ?")))
            return;
        // The false argument opens the dialog for full settlement; BaixaParcial1Click passes true
        // to the same dialog. It is shown the current row, while the settlement below receives the
        // rows of the whole list.
        TFrmBaixaParcialxIntegral dialog(connection(), m_dm.CurrentSearchRow(), false, CashDayIsClosed, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        result = settlement.SettleInFull(m_dm.SearchRows(), dialog.Input());
    } else {
        // The supervisor's consent is asked first. Even with it, the reversal goes on only if the
        // last search set the "&Estorno" caption and the user confirms.
        if (!AskSupervisorPassword(this, connection(), CurrentSession().user().login)) {
            MsgWarning(kNothingSettled);
            return;
        }
        if (btnClosing->text() != QLatin1String("&Estorno")
            || !MsgConfirm(QStringLiteral("Confirma a Estorno do(s) registro(s) selecionado(s) ?")))
            return;
        result = settlement.Reverse(m_dm.SearchRows());
    }
    // The lambda lets a refusal that names a field be tied to the matching control of this window.
    ShowOutcome(this, result, [this](const QString& f) { return fieldControl(f); });
    // A run with failures also reads the list again, since other titles may have been changed
    // before or after the failing one. A plain refusal leaves both counts empty and keeps the list
    // and its marks.
    if (result.value.done > 0 || !result.value.failures.isEmpty()) {
        search();
        restoreRow(recNo);
    }
}

// Makes sure the current row is marked and hands out a copy of it; false means there is no row. A
// row already marked is not toggled, as that would clear it.
bool TFrmAccountReceivable::markCurrent(ReceivableRow& row)
{
    const ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return false;
    if (!m_dm.CurrentSearchRow().marked)
        toggleCurrent();
    // Read again after the toggle, so the copy carries the mark. Being a copy, it stays usable
    // after a new search has replaced the dataset's rows.
    row = m_dm.CurrentSearchRow();
    return true;
}

void TFrmAccountReceivable::BaixaParcial1Click()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    ReceivableRow row;
    if (!markCurrent(row))
        return;
    TFrmBaixaParcialxIntegral dialog(connection(), row, true, CashDayIsClosed, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ReceivableSettlement settlement(m_dm, CashDayIsClosed, CurrentSession().user().id);
    const Outcome done = settlement.SettlePartially(row, dialog.Input());
    ShowOutcome(this, done);
    // The search runs whether or not the settlement succeeded, so the list shows what is stored.
    // Id and instalment together lead back to the title, since the position may have shifted.
    if (search())
        s.Locate(QStringLiteral("IDACR;ACR_NUMBERPARC"), QVariantList{row.id, row.instalment});
}

void TFrmAccountReceivable::Colunas1Click()
{
    ChooseGridColumns(this, connection(), dbgReceivable, kGridName);
}

void TFrmAccountReceivable::NotasRelacionadas1Click()
{
    const ReceivableRow row = m_dm.CurrentSearchRow();
    // A title without an order has no related invoices to show, so the menu entry does nothing.
    // The same holds when the query below finds none.
    if (row.orderId <= 0)
        return;
    m_dm.OpenOrderInvoices(row.orderId, 0, row.companyId);
    if (m_dm.cdsOrderXDriveSale->IsEmpty())
        return;
    TFrmRelationOrderXDriveSale dialog(m_dm.cdsOrderXDriveSale, this);
    dialog.exec();
}

// The collection type chosen now decides, not the one used in the last search: Boleto starts the
// boleto run, otherwise trade duplicates are printed.
void TFrmAccountReceivable::BtnCobrancaClick()
{
    if (rgType->itemIndex() == 0)
        runBoletos();
    else
        printDuplicates();
}

// Builds the duplicates from the search rows and previews them on screen. Building may move the
// cursor, so the row is restored at the end, after an exception too.
void TFrmAccountReceivable::printDuplicates()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return;
    const int recNo = s.RecNo();
    try {
        // The company comes from the current row and must be open before the report, which reads
        // it through its own pipeline.
        m_dm.OpenCompany(m_dm.CurrentSearchRow().companyId);
        const DuplicateBuild build = BuildDuplicates(m_dm);
        if (build.filled > 0) {
            // The pipelines are declared before the report that points to them; locals are
            // destroyed in reverse order, so the report goes first.
            DataSetPipeline duplicates(*m_dm.cdsDuplicate);
            DataSetPipeline lines(*m_dm.cdsItemDuplicate);
            DataSetPipeline company(*m_dm.cdsCompany);
            Report report(QStringLiteral("ppFatura"));
            report.setDocumentName(QStringLiteral("Fatura / Duplicata"));
            report.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
            report.setPipeline(&duplicates, QStringLiteral("duplicates"));
            report.addPipeline(QStringLiteral("company"), &company);
            DeclareTradeDuplicate(report, lines);
            PrintReport(report, {.device = ReportDevice::Screen, .parent = this});
        }
        // Listed even when other duplicates were printed, so the user learns which titles were
        // left out of the preview.
        if (!build.leftOut.isEmpty())
            MsgWarning(QStringLiteral("Duplicata(s) não impressa(s):\n") + build.leftOut.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar BtnCobrancaClick ") + QString::fromUtf8(e.what()));
        MsgError(QString::fromUtf8(e.what()));
    }
    restoreRow(recNo);
}

void TFrmAccountReceivable::btnImprimirClick()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return;
    const auto status = static_cast<ReceivableStatus>(qMax(0, rgStatus->itemIndex()));
    // Failures arrive by two routes: building the listing or opening the preview may throw, while
    // a failure reported by the preview comes through the callback. Both are logged and shown.
    try {
        PreviewTextDocument(ReceivablesListing(s, status), this, [](const QString& failure) {
            WriteLog(QStringLiteral("Erro ao imprimir a listagem: ") + failure);
            MsgError(failure);
        });
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao imprimir a listagem: ") + QString::fromUtf8(e.what()));
        MsgError(QStringLiteral("Não foi possível imprimir a listagem.\n") + QString::fromUtf8(e.what()));
    }
}

// Prints or mails the boletos, marks their titles as printed and saves the remittance. The PDF
// folder is emptied at both ends, so it holds only the files of the current run.
void TFrmAccountReceivable::runBoletos()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    if (!s.Active() || s.IsEmpty())
        return;
    const int recNo = s.RecNo();
    const QString folder = ProgramFile(QStringLiteral("Boleto"));
    // Becomes true once the checks have passed. Before that nothing has been touched, so a refusal
    // or an early exception leaves the list and its marks as they were.
    bool ran = false;
    try {
        m_dm.OpenCompany(m_dm.CurrentSearchRow().companyId);
        // The run carries a single bank for its layout and remittance, so the rows are checked for
        // that before the folder is cleared or the dialog opened.
        const Outcome single = CheckSingleBank(m_dm);
        if (!single.ok()) {
            ShowOutcome(this, single);
            return;
        }
        ran = true;
        QDir().mkpath(folder);
        removePdfs(folder);
        // The mail settings are loaded for the company in the search field. Without a connection
        // module mailBoletos falls back to code 2 and reports the boletos as unsent.
        if (DmConexao)
            DmConexao->LoadCompanyMail(number(edtEmpId));
        TFrmPrintBillet choice(m_dm.cdsBillet, this);
        if (choice.exec() == QDialog::Accepted) {
            const bool email = choice.sendsEmail();
            // The date is taken from the database server, so a wrong clock on the workstation does
            // not affect the boletos. RDB$DATABASE is Firebird's one-row system table.
            const QDate today = connection().queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
            const OutcomeWith<BoletoRun> run = BuildBoletos(m_dm, today);
            if (!run.ok()) {
                ShowOutcome(this, run);
            } else {
                // Collects the titles to be marked as printed. Mailing returns only the boletos
                // that got as far as the mail window; the screen route takes those of every item
                // once the preview call has returned.
                QList<int> done;
                if (email) {
                    done = mailBoletos(run.value, folder);
                } else {
                    BoletoPrint print(run.value.bank, run.value.boletos(), ProgramFile(QStringLiteral("Bancos")));
                    PrintReport(print.report(), {.device = ReportDevice::Screen, .parent = this});
                    for (const BoletoRunItem& item : run.value.items)
                        done << item.markedTitles;
                }
                // A failure here is shown but does not stop the remittance from being saved; the
                // two steps report separately.
                const Outcome marked = MarkBoletosPrinted(connection(), done);
                if (!marked.ok())
                    ShowOutcome(this, marked);
                const OutcomeWith<QString> saved = SaveRunRemittance(connection(), run.value, ProgramFile(QStringLiteral("Remessa")));
                if (!saved.ok())
                    ShowOutcome(this, saved);
            }
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar BtnCobrancaClick ") + QString::fromUtf8(e.what()));
        MsgError(QString::fromUtf8(e.what()));
    }
    // From here on the cleanup and the new search also happen after a cancelled dialog or an
    // exception, because part of the work may already be stored.
    if (!ran)
        return;
    removePdfs(folder);
    search();
    restoreRow(recNo);
}

// Opens one mail window per boleto with its PDF attached and returns the titles handled. Those
// that could not be prepared are gathered with the reason and shown in a single warning at the
// end.
QList<int> TFrmAccountReceivable::mailBoletos(const BoletoRun& run, const QString& folder)
{
    QList<int> sent;
    // 0 means the settings are complete. Without a connection module the answer is 2, which
    // mailSettingsGap words as no mail server.
    const int check = DmConexao ? DmConexao->CheckMailSettings() : 2;
    QStringList unsent;
    const QString fantasy =
        m_dm.cdsCompany->Active() ? m_dm.cdsCompany->FieldByName(QStringLiteral("COP_FANTASY"))->asString().trimmed() : QString();
    for (const BoletoRunItem& item : run.items) {
        const QString title = item.boleto.title.title + QStringLiteral(" (") + item.customerName + QLatin1Char(')');
        // The settings are the same for the whole run, so with a gap no PDF is made and each
        // boleto is listed with that reason.
        if (check != 0) {
            unsent << title + QStringLiteral(": ") + mailSettingsGap(check);
            continue;
        }
        const QString file = QDir(folder).filePath(item.pdfName);
        BoletoPrint print(run.bank, {item.boleto}, ProgramFile(QStringLiteral("Bancos")));
        // Only a report failure is handled per boleto, and the loop goes on with the next. Another
        // kind of exception leaves the method and ends in the handler of runBoletos.
        try {
            RenderReportPdf(print.report(), file);
        } catch (const ReportError& e) {
            unsent << title + QStringLiteral(": ") + e.message();
            continue;
        }
        TFrmSendEmail mail(this);
        mail.reSendTo->setPlainText(item.email);
        mail.TypeEmail = ekBoleto;
        // The folder and the file name are given separately, so the name added to cbAnexo must be
        // the one the PDF was just written under.
        mail.PathAttach = folder;
        mail.edtSubject->setText(QStringLiteral("Cobrança [ ") + fantasy + QStringLiteral(" ] Vencimento: ")
                                 + DisplayFormat::DateText(item.boleto.title.dueDate));
        mail.cbAnexo->addItem(item.pdfName);
        mail.exec();
        // The file has to exist while the window is open, so it is removed only after exec
        // returns.
        QFile::remove(file);
        sent << item.markedTitles;
    }
    if (!unsent.isEmpty())
        MsgWarning(QStringLiteral("Boleto(s) não enviado(s) por e-mail, a configuração de e-mail da empresa está "
                                  "incompleta ou o arquivo não foi gerado:\n")
                   + unsent.join(QLatin1Char('\n')));
    return sent;
}

void TFrmAccountReceivable::BitBtn1Click()
{
    TFrmRemessa dialog(m_dm, this);
    dialog.exec();
}

// Opens title maintenance for the current row and, once it is accepted, searches again and returns
// to that title with its mark.
void TFrmAccountReceivable::btnAdjustClick()
{
    ClientDataSet& s = *m_dm.cdsSearchAccReceivable;
    ReceivableRow row;
    if (!markCurrent(row))
        return;
    try {
        TFrmDriveTitles dialog(m_dm, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (search()) {
            // For a billet row the key to find is the id followed by the instalment: id 1234 with
            // instalment 2 gives 12342. Other rows are found by the id alone, 1234.
            const QString key = row.billet ? QString::number(row.id) + row.instalment : QString::number(row.id);
            // The new search dropped the marks, so the row found is marked again and its amount
            // enters the total. The test on marked keeps the toggle from clearing it.
            if (s.Locate(QStringLiteral("ACR_ID"), key) && !m_dm.CurrentSearchRow().marked)
                toggleCurrent();
        }
    } catch (const std::exception& e) {
        MsgError(QString::fromUtf8(e.what()));
    }
}

// Grouping applies only while Boleto is the chosen collection type; with "Outros" the menu entry
// does nothing.
void TFrmAccountReceivable::AgruparBoletas1Click()
{
    if (rgType->itemIndex() != 0)
        return;
    if (!MsgConfirm(QStringLiteral("Confirma o Agrupamento das Boletas ?")))
        return;
    // Receives the rows with their marked flags. A refusal is shown and the list stays as it is,
    // marks included; on success the search shows the grouped titles.
    const OutcomeWith<int> grouped = GroupBoletoTitles(connection(), m_dm.SearchRows());
    if (!grouped.ok()) {
        ShowOutcome(this, grouped);
        return;
    }
    search();
}

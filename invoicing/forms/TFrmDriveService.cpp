/*
 * Lays out a form with filter fields, a grid and buttons, and gives behaviour to the code fields
 * and the first display. The constructor creates the controls and the default columns; the first
 * showEvent then fills in the company and applies the column settings of the signed-in user. After
 * that the work is in FormKeyDown, where Enter on a code looks up its description in the database.
 * Code and description edits work in pairs: the first is typed, the second is filled by the
 * program.
 */
#include "invoicing/forms/TFrmDriveService.h"

#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/session/Session.h"
#include "invoicing/forms/BrowserLookups.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Makes one of two kinds of edit. A code field accepts up to nine digits, so its largest value,
// 999999999, still fits a 32-bit int, and an empty text is accepted too. A description field is
// read-only and is skipped by Tab and by mouse clicks. The validator is parented to the edit and
// is freed with it.
QLineEdit* field(QWidget* parent, const char* name, bool code)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (code)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), e));
    else {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

} // namespace

TFrmDriveService::TFrmDriveService(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmDriveService"));
    setWindowTitle(QStringLiteral("Movimentação Serviço-> NFS-e"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(pnDados);
    auto* filters = new QWidget(pnDados);
    auto* grid = new QGridLayout(filters);
    edtEmpId = field(filters, "edtEmpId", true);
    edtDescEmp = field(filters, "edtDescEmp", false);
    edtCodigo = field(filters, "edtCodigo", true);
    edtPessoaDesc = field(filters, "edtPessoaDesc", false);
    edtCodTypeOperation = field(filters, "edtCodTypeOperation", true);
    edtTypeOperationDesc = field(filters, "edtTypeOperationDesc", false);
    // One entry per code and description pair, so the three rows are placed by the same loop. The
    // edits must exist before this table is built, because it copies their pointers.
    const struct {
        const char* label;
        QLineEdit* code;
        QLineEdit* description;
    } lines[] = {{"Empresa", edtEmpId, edtDescEmp},
                 {"Cliente", edtCodigo, edtPessoaDesc},
                 {"Tipo de Operação", edtCodTypeOperation, edtTypeOperationDesc}};
    // Counts the grid rows used. After the three pairs it is 3, which is the row that takes the
    // status, issue, number and print controls below.
    int row = 0;
    for (const auto& l : lines) {
        grid->addWidget(new QLabel(QString::fromUtf8(l.label), filters), row, 0);
        l.code->setMaximumWidth(90);
        grid->addWidget(l.code, row, 1);
        grid->addWidget(l.description, row, 2, 1, 3);
        ++row;
    }
    auto* status = new QGroupBox(QStringLiteral(" Status "), filters);
    status->setObjectName(QStringLiteral("rgStatus"));
    auto* statusLayout = new QHBoxLayout(status);
    rbPending = new QRadioButton(QStringLiteral("A Processar"), status);
    rbProcessed = new QRadioButton(QStringLiteral("Processado"), status);
    rbCancelled = new QRadioButton(QStringLiteral("Canc/Denegada"), status);
    // Radio buttons with the same parent exclude each other, so checking this one as the default
    // leaves the other two unchecked.
    rbProcessed->setChecked(true);
    for (QRadioButton* b : {rbPending, rbProcessed, rbCancelled})
        statusLayout->addWidget(b);
    auto* issue = new QGroupBox(QStringLiteral("  Emissão "), filters);
    auto* issueLayout = new QHBoxLayout(issue);
    dtStart = new DBDateEdit(issue);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtEnd = new DBDateEdit(issue);
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    issueLayout->addWidget(dtStart);
    issueLayout->addWidget(dtEnd);
    auto* numbers = new QGroupBox(filters);
    auto* numbersLayout = new QGridLayout(numbers);
    edtNfe = field(numbers, "edtNfe", true);
    edtOrder = field(numbers, "edtOrder", true);
    numbersLayout->addWidget(new QLabel(QStringLiteral("NFS-E"), numbers), 0, 0);
    numbersLayout->addWidget(edtNfe, 0, 1);
    numbersLayout->addWidget(new QLabel(QStringLiteral("Pedido"), numbers), 1, 0);
    numbersLayout->addWidget(edtOrder, 1, 1);
    cbPrint = new QCheckBox(QStringLiteral("Imprimir"), filters);
    cbPrint->setObjectName(QStringLiteral("cbPrint"));
    cbPrint->setChecked(true);
    grid->addWidget(status, row, 0, 1, 2);
    grid->addWidget(issue, row, 2);
    grid->addWidget(numbers, row, 3);
    grid->addWidget(cbPrint, row, 4);
    layout->addWidget(filters);

    dbgConsultService = new DBGrid(pnDados);
    dbgConsultService->setObjectName(QStringLiteral("dbgConsultService"));
    QList<DBGridColumn> columns;
    // Each pair is the field name followed by the title on screen, and the two may differ: "NF-E"
    // is shown as "NFS-E" and "Valor Produto" as "Total Serviço(s)". Renaming a title is harmless
    // to the binding, while changing the first text changes which field the column names.
    const char* const titles[][2] = {{"X", "X"},
                                     {"Codigo", "Código"},
                                     {"Venda", "Venda"},
                                     {"Saída", "Saída"},
                                     {"Cliente", "Cliente"},
                                     {"CNPJ/CPF", "CNPJ/CPF"},
                                     {"NF-E", "NFS-E"},
                                     {"Forma Pgto", "Forma de Pgto"},
                                     {"Valor Total", "Valor Total"},
                                     {"Valor Produto", "Total Serviço(s)"},
                                     {"Empresa", "Empresa"},
                                     {"Justificativa", "Justificativa"}};
    for (const auto& t : titles) {
        DBGridColumn c;
        c.fieldName = QString::fromUtf8(t[0]);
        c.title = QString::fromUtf8(t[1]);
        columns << c;
    }
    dbgConsultService->setColumns(columns);
    layout->addWidget(dbgConsultService, 1);

    // The buttons carry no action: there is no service invoice to list yet.
    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnNfe = addButton(QStringLiteral("btnNfe"), QStringLiteral("&Imprimir "));
    btnSendEmail = addButton(QStringLiteral("btnSendEmail"), QStringLiteral("Enviar E-mail"));
    // textEdited fires for typing but not for setText, so filling the code from the program does
    // not come through here. Erasing the code, or leaving only blanks, removes the description
    // that belonged to it.
    connect(edtCodTypeOperation, &QLineEdit::textEdited, edtTypeOperationDesc, [this](const QString& text) {
        if (text.trimmed().isEmpty())
            edtTypeOperationDesc->clear();
    });
}

// The setup runs on the first display only, since a window can receive further show events, for
// example after being restored. The flag is set before the guarded block, so a failure inside it
// is not retried on the next show. Guarded returns a callable, hence the trailing call.
void TFrmDriveService::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Guarded(this, QStringLiteral("FormShow"), [this] {
        dtStart->setFocus(Qt::OtherFocusReason);
        ShowShopCompany(edtEmpId, edtDescEmp);
        // The stored layout is looked up by grid name and user id. It comes after the
        // constructor's setColumns, so the default columns are already there to be adjusted.
        ApplyGridColumns(CurrentSession().connection(), dbgConsultService, QStringLiteral("GRIDCONSULTSERVICE"),
                         QString::number(CurrentSession().user().id));
    })();
}

// On Enter, DescribeFocused gets the three code fields with their description edits and queries,
// and returns the field it dealt with. Only the company field ends the key here: zeroing it and
// returning keeps the base form from handling the same Enter again. For the other fields the key
// goes on to the base class unchanged.
void TFrmDriveService::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QLineEdit* described =
            DescribeFocused(focusWidget(), {{edtEmpId, edtDescEmp, "SELECT COP_NAME FROM COMPANY WHERE COP_ID = :ID"},
                                            {edtCodigo, edtPessoaDesc, "SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = :ID"},
                                            {edtCodTypeOperation, edtTypeOperationDesc,
                                             "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND "
                                             "TPT_STATUS = 'A'"}});
        if (described == edtEmpId) {
            key = 0;
            // A focus policy of NoFocus blocks Tab and clicks but not setFocus, so this read-only
            // edit can still receive the focus here.
            edtDescEmp->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

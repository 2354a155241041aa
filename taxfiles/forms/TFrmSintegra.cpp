/*
 * Builds a Sintegra file from the period's invoices, shows it as text and saves it when asked.
 * Processing turns the controls into a request, has it checked, asks for the responsible person
 * and then keeps the built bytes in m_content. The text box shows a converted copy, while saving
 * takes the bytes, so both come from the same run. The record ticks are tied together: the 50
 * drives the first three list items, and ticking one of those brings the 50 back.
 */
#include "taxfiles/forms/TFrmSintegra.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/params/SystemParameters.h"
#include "platform/db/DbConnection.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "registrations/TDmBasic.h"
#include "taxfiles/SintegraInvoiceFile.h"
#include "taxfiles/forms/CompanyCode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Looked up through DmBasic() on each use, so no reference is held between calls.
DbConnection& connection()
{
    return DmBasic().connection();
}

} // namespace

// Builds the screen first and connects the signals last, so that filling the record list does not
// run the handlers. The order of the items in cbFinally, rgType and clbRecord50 is part of the
// logic, since the request is made from their indexes and not from their captions.
TFrmSintegra::TFrmSintegra(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSintegra"));
    setWindowTitle(QStringLiteral("Sintegra"));
    resize(900, 600);

    auto* layout = new QVBoxLayout(pnDados);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Empresa"), pnDados), 0, 0);
    auto* company = new QHBoxLayout;
    edtEmpId = new QLineEdit(pnDados);
    edtEmpId->setObjectName(QStringLiteral("edtEmpId"));
    edtEmpId->setMaxLength(10);
    // The upper bound of 999999999 fits a 32-bit int, so a value the validator accepts converts
    // with toInt without overflow.
    edtEmpId->setValidator(new QIntValidator(0, 999999999, edtEmpId));
    InstallCodeField(edtEmpId, Guarded(this, QStringLiteral("edtEmpId"), [this] { btnIdCompanyClick(); }));
    company->addWidget(edtEmpId);
    btnIdCompany = new BitButton(QStringLiteral("..."), pnDados);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    company->addWidget(btnIdCompany);
    edtDescEmp = new QLineEdit(pnDados);
    edtDescEmp->setObjectName(QStringLiteral("edtDescEmp"));
    edtDescEmp->setReadOnly(true);
    edtDescEmp->setFocusPolicy(Qt::NoFocus);
    company->addWidget(edtDescEmp, 1);
    top->addLayout(company, 0, 1, 1, 3);

    auto* period = new QGroupBox(QStringLiteral("Período"), pnDados);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->addWidget(new QLabel(QStringLiteral("Inicial"), period));
    dtInicial = new DBDateEdit(period);
    dtInicial->setObjectName(QStringLiteral("dtInicial"));
    periodLayout->addWidget(dtInicial);
    periodLayout->addWidget(new QLabel(QStringLiteral("Final"), period));
    dtFinal = new DBDateEdit(period);
    dtFinal->setObjectName(QStringLiteral("dtFinal"));
    periodLayout->addWidget(dtFinal);
    top->addWidget(period, 1, 0, 1, 2);

    auto* finality = new QVBoxLayout;
    finality->addWidget(new QLabel(QStringLiteral("Finalidade"), pnDados));
    cbFinally = new QComboBox(pnDados);
    cbFinally->setObjectName(QStringLiteral("cbFinally"));
    cbFinally->addItems({QStringLiteral("Normal"), QStringLiteral("Retificação")});
    finality->addWidget(cbFinally);
    top->addLayout(finality, 1, 2);

    rgType = new DBRadioGroup(QStringLiteral("Tipo "), pnDados);
    rgType->setObjectName(QStringLiteral("rgType"));
    rgType->setItems({QStringLiteral("Entrada"), QStringLiteral("Saída"), QStringLiteral("Todos")}, 3);
    rgType->button(0)->setChecked(true);
    top->addWidget(rgType, 1, 3);

    top->addWidget(new QLabel(QStringLiteral("Nro NF-e"), pnDados), 2, 0);
    edtNroNfe = new QLineEdit(pnDados);
    edtNroNfe->setObjectName(QStringLiteral("edtNroNfe"));
    edtNroNfe->setValidator(new QIntValidator(0, 999999999, edtNroNfe));
    top->addWidget(edtNroNfe, 2, 1);
    layout->addLayout(top);

    pgcSettings = new QTabWidget(pnDados);
    pgcSettings->setObjectName(QStringLiteral("pgcSettings"));
    reSintegra = new QTextEdit;
    reSintegra->setObjectName(QStringLiteral("reSintegra"));
    reSintegra->setReadOnly(true);
    reSintegra->setLineWrapMode(QTextEdit::NoWrap);
    // A fixed-width font together with no wrapping keeps the positions of the records lined up
    // from one line to the next.
    reSintegra->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pgcSettings->addTab(reSintegra, QStringLiteral(" Arquivo "));
    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);
    cbRecord50 = new QCheckBox(QStringLiteral("50 - Notas Fiscais de Entrada / Saída"), settings);
    cbRecord50->setObjectName(QStringLiteral("cbRecord50"));
    settingsLayout->addWidget(cbRecord50);
    clbRecord50 = new QListWidget(settings);
    clbRecord50->setObjectName(QStringLiteral("clbRecord50"));
    // The row numbers are fixed by this order: 51 is 0, 53 is 1, 54 is 2 and 70 is 3. The
    // checked() calls, the loop in cbRecord50Click and the test on itemChanged rely on it.
    for (const char* text : {"51 - Total de Notas Fiscais quanto ao IPI", "53 - Notas Fiscais de Substituição Tributária",
                             "54 - Itens de Notas Fiscais de Entrada / Saída", "70 - Nota fiscal de Serviço de Transporte"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(text), clbRecord50);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    settingsLayout->addWidget(clbRecord50, 1);
    pgcSettings->addTab(settings, QStringLiteral(" Configuração "));
    layout->addWidget(pgcSettings, 1);

    BtnProcess = addButton(QStringLiteral("BtnProcess"), QStringLiteral("&Processar"));
    BtnPost = addButton(QStringLiteral("BtnPost"), QStringLiteral("Sa&lvar"));

    // Cancelling gives the same empty string as accepting a blank box, and BtnProcessClick stops
    // on either.
    askResponsible = [this] {
        QInputDialog input(this);
        input.setObjectName(QStringLiteral("InputResponsible"));
        input.setWindowTitle(QStringLiteral("Responsável"));
        input.setLabelText(QStringLiteral("Informe o Responsavel pelas Informações"));
        return input.exec() == QDialog::Accepted ? input.textValue() : QString();
    };
    chooseSavePath = [this] {
        QFileDialog dialog(this, QStringLiteral("Salvar Arquivo Sintegra"));
        dialog.setObjectName(QStringLiteral("svSintegra"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets txt added by the dialog.
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilters({QStringLiteral("Arquivo Texto (*.txt)"), QStringLiteral("Todos os Arquivos (*.*)")});
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };

    ConnectGuarded(BtnProcess, &QPushButton::clicked, this, &TFrmSintegra::BtnProcessClick);
    ConnectGuarded(BtnPost, &QPushButton::clicked, this, &TFrmSintegra::BtnPostClick);
    // Uses clicked, which setChecked does not emit. When ticking an item sets the 50 from code,
    // cbRecord50Click therefore does not run and the other items stay as they were.
    ConnectGuarded(cbRecord50, &QCheckBox::clicked, this, &TFrmSintegra::cbRecord50Click);
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmSintegra::btnIdCompanyClick);
    ConnectGuarded(edtEmpId, &QLineEdit::editingFinished, this, &TFrmSintegra::edtEmpIdReturn);
    ConnectGuarded(edtEmpId, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A code set or cleared from the program counts too, since textChanged follows any change
        // of the text.
        if (text.isEmpty())
            edtDescEmp->clear();
    });
    // An item that needs its documents' 50 ticks the 50 too, so the screen shows what runs.
    ConnectGuarded(clbRecord50, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Rows 0 to 2 are 51, 53 and 54; row 3, the 70, stands alone and leaves the 50 as it is.
        // Unticking an item does not touch the 50 either.
        if (clbRecord50->row(item) < 3 && item->checkState() == Qt::Checked)
            cbRecord50->setChecked(true);
    });
}

// Sets the period to the whole current month each time the form is shown: on 15 February 2024 that
// is the 1st to the 29th. The name is looked up explicitly because setText does not emit
// editingFinished. Page 1 is the settings page, as a run needs its records chosen first.
void TFrmSintegra::FormShow()
{
    TFrmPadrao::FormShow();
    const QDate today = QDate::currentDate();
    dtInicial->setDate(QDate(today.year(), today.month(), 1));
    dtFinal->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    edtEmpId->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()).trimmed());
    edtEmpIdReturn();
    pgcSettings->setCurrentIndex(1);
    cbFinally->setCurrentIndex(0);
    dtInicial->setFocus();
}

bool TFrmSintegra::checked(int item) const
{
    return clbRecord50->item(item)->checkState() == Qt::Checked;
}

// Copies the 50's state to rows 0 to 2. Clearing the 50 clears them as well, so none of them stays
// ticked without it; the 70 in row 3 is left alone.
void TFrmSintegra::cbRecord50Click()
{
    const Qt::CheckState state = cbRecord50->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < 3; ++i)
        clbRecord50->item(i)->setCheckState(state);
}

// Checks the request before asking for the responsible person, so nobody fills in the box for a
// request that is then refused.
void TFrmSintegra::BtnProcessClick()
{
    InvoiceSintegraRequest request;
    // A reference into the request: what is set on run later, such as the responsible person, is
    // seen by the build.
    SintegraRun& run = request.run;
    run.company = edtEmpId->text().trimmed().toInt();
    run.start = dtInicial->value();
    run.end = dtFinal->value();
    // Index 1, "Retificação", becomes "2"; any other index, including none selected, becomes "1".
    run.finality = cbFinally->currentIndex() == 1 ? QStringLiteral("2") : QStringLiteral("1");
    run.number = edtNroNfe->text().trimmed().toInt();
    // Falls back to purchases when neither the second nor the third button is chosen, which covers
    // index 0 and no selection.
    request.side = rgType->itemIndex() == 1   ? InvoiceSintegraRequest::Sales
                   : rgType->itemIndex() == 2 ? InvoiceSintegraRequest::Both
                                              : InvoiceSintegraRequest::Purchases;
    request.r50 = cbRecord50->isChecked();
    request.r51 = checked(0);
    request.r53 = checked(1);
    request.r54 = checked(2);
    request.r70 = checked(3);

    const FieldControls controls = [this](const QString& field) -> QWidget* {
        if (field == QLatin1String("START_DATE"))
            return dtInicial;
        if (field == QLatin1String("COMPANY"))
            return edtEmpId;
        if (field == QLatin1String("RECORDS"))
            return cbRecord50;
        return nullptr;
    };
    if (!ShowOutcome(this, CheckInvoiceSintegra(request), controls))
        return;
    // The old result goes away before the question, so a cancel or a failed build leaves nothing
    // from an earlier run to be saved by BtnPostClick.
    reSintegra->clear();
    m_content.clear();
    run.responsible = askResponsible();
    if (run.responsible.trimmed().isEmpty())
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const OutcomeWith<sintegra::SintegraFile::Built> built = BuildInvoiceSintegra(connection(), request);
    QApplication::restoreOverrideCursor();
    if (built.ok()) {
        m_content = built.value.content;
        // Only the displayed copy is changed. Content of "A\r\nB\r\n" is shown as "A\nB", without
        // an empty last line, while m_content keeps its line ends for saving.
        QString text = QString::fromLatin1(m_content);
        text.remove(QLatin1Char('\r'));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        reSintegra->setPlainText(text);
        pgcSettings->setCurrentIndex(0);
    }
    // Runs for success and failure alike, after the text is in place, so the message appears over
    // the finished result.
    ShowOutcome(this, built, controls);
}

// With no content the method returns before the question is asked. The path is requested after the
// confirmation, and an empty one ends the save with nothing written.
void TFrmSintegra::BtnPostClick()
{
    if (m_content.isEmpty() || !MsgConfirm(QStringLiteral("Deseja Salvar o Arquivo Sintegra ?")))
        return;
    const QString path = chooseSavePath();
    if (path.isEmpty())
        return;
    ShowOutcome(this, SaveInvoiceSintegra(m_content, path));
}

void TFrmSintegra::btnIdCompanyClick()
{
    SearchCompany(this, connection(), edtEmpId, edtDescEmp);
}

void TFrmSintegra::edtEmpIdReturn()
{
    ShowCompanyName(connection(), edtEmpId, edtDescEmp);
}

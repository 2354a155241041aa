/*
 * Builds a modal dialog in code and turns the marked receivable titles into a remittance file at a
 * path the user types or picks. The click handler is a chain of gates: return mode is refused, an
 * empty path opens a save dialog, the boletos are built through the caller's data module for the
 * database's date, and only a successful build is written out. A gate that fails shows its message
 * and returns, so the text area and the success box are reached only after the save reported ok.
 */
#include "finance/forms/TFrmRemessa.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "finance/BoletoRun.h"
#include "finance/TDmAccReceivable.h"
#include "platform/base/ProgramDir.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/KeyPreview.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// The data module is kept by reference, so the caller must keep it alive for as long as the
// dialog.
TFrmRemessa::TFrmRemessa(TDmAccReceivable& dm, QWidget* parent)
    : QDialog(parent)
    , edtArqRemessa(new QLineEdit(this))
    , rgTypeFile(new DBRadioGroup(QStringLiteral(" Tipo do Arquivo "), this))
    , rdgLayoutArquivoRemessa(
          new DBRadioGroup(QStringLiteral("Layout do arquivo remessa (será ignorado se o banco oferecer apenas uma opção)"), this))
    , Memo1(new QPlainTextEdit(this))
    , Button1(new BitButton(QStringLiteral("Gerar Remessa"), this))
    , btnSair(new BitButton(QStringLiteral("&Sair"), this))
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmRemessa"));
    setWindowTitle(QStringLiteral("Remessa Banco"));
    edtArqRemessa->setObjectName(QStringLiteral("edtArqRemessa"));
    rgTypeFile->setObjectName(QStringLiteral("rgTypeFile"));
    // The order matters: Button1Click tests index 1 for "Retorno".
    rgTypeFile->setItems({QStringLiteral("Remessa"), QStringLiteral("Retorno")}, 2);
    rgTypeFile->button(0)->setChecked(true);
    rdgLayoutArquivoRemessa->setObjectName(QStringLiteral("rdgLayoutArquivoRemessa"));
    rdgLayoutArquivoRemessa->setItems({QStringLiteral("CNAB240"), QStringLiteral("CNAB400"), QStringLiteral("Outro")}, 3);
    rdgLayoutArquivoRemessa->button(1)->setChecked(true);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Button1->setObjectName(QStringLiteral("Button1"));
    btnSair->setObjectName(QStringLiteral("btnSair"));

    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Nome do arquivo"), this));
    name->addWidget(edtArqRemessa, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(rgTypeFile);
    layout->addWidget(rdgLayoutArquivoRemessa);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TFrmRemessa::Button1Click);
    // Leaving answers Accepted whether or not a file was written, so the dialog's result tells the
    // caller nothing about the run.
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    InstallEnterMovesFocus(this);
    resize(560, 360);
}

void TFrmRemessa::Button1Click()
{
    if (rgTypeFile->itemIndex() == 1) {
        MsgWarning(QStringLiteral("A leitura de arquivos de retorno ainda não está disponível; nada foi processado."));
        return;
    }
    if (edtArqRemessa->text().trimmed().isEmpty()) {
        QFileDialog dialog(this, QStringLiteral("Salvar Remessa"), ProgramFile(QStringLiteral("Remessa")));
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        // Qt's own dialog is a widget of this process, which the window tests can find and drive.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("rem"));
        dialog.setNameFilters({QStringLiteral("Arquivos de Remessa (*.rem)"), QStringLiteral("Todos os Arquivos (*.*)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            MsgWarning(QStringLiteral("O caminho da geração do arquivo deve ser informado!"));
            return;
        }
        // The chosen path stays in the field, so the next click goes straight to the run without
        // asking again.
        edtArqRemessa->setText(dialog.selectedFiles().first());
    }
    const QString path = edtArqRemessa->text().trimmed();
    // The run takes its day from the database server, not from this computer's clock; RDB$DATABASE
    // has a single row, so one date comes back.
    const QDate today = m_dm.Connection().queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    const OutcomeWith<BoletoRun> run = BuildBoletos(m_dm, today);
    // Nothing marked is tested before the general failure so that it gets its own plain warning.
    if (run.kind == Outcome::Nothing) {
        MsgWarning(QStringLiteral("Nenhum título marcado; nenhum arquivo foi gravado."));
        return;
    }
    if (!run.ok()) {
        ShowOutcome(this, run);
        return;
    }
    const OutcomeWith<QString> saved = SaveRunRemittanceAs(m_dm.Connection(), run.value, path);
    if (!saved.ok()) {
        ShowOutcome(this, saved);
        return;
    }
    // The count is of boletos, not titles: three marked titles with two in one group give 2.
    Memo1->appendPlainText(QStringLiteral("%1: %2 boleto(s)").arg(saved.value).arg(run.value.items.size()));
    MsgInformation(QStringLiteral("Arquivo processado com Sucesso!"));
}

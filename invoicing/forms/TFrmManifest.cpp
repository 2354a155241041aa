/*
 * Gathers a company code, an access key, a kind and a justification on one page, sends them
 * through NfeManifestation and shows the XML that comes back on a second page. The form itself
 * checks only that the company exists, and only when Enter or the search is used on its code; the
 * rest is judged by Manifest, whose outcome can name the field concerned. Lookup and sending take
 * their connection from the current session, and sending also needs DmConexao.
 */
#include "invoicing/forms/TFrmManifest.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "invoicing/NfeManifestation.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmManifest::TFrmManifest(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmManifest"));
    setWindowTitle(QStringLiteral("Manifesto de Entrada    -> NF-e"));
    auto* layout = new QVBoxLayout(pnDados);
    pgcManifest = new QTabWidget(pnDados);
    pgcManifest->setObjectName(QStringLiteral("pgcManifest"));
    layout->addWidget(pgcManifest);
    tsDados = new QWidget(pgcManifest);
    tsDados->setObjectName(QStringLiteral("tsDados"));
    tsRetorno = new QWidget(pgcManifest);
    tsRetorno->setObjectName(QStringLiteral("tsRetorno"));
    pgcManifest->addTab(tsDados, QStringLiteral(" Dados "));
    pgcManifest->addTab(tsRetorno, QStringLiteral("Retorno"));

    auto* form = new QFormLayout(tsDados);
    auto* company = new QHBoxLayout;
    edtEmpId = new QLineEdit(tsDados);
    edtEmpId->setObjectName(QStringLiteral("edtEmpId"));
    edtEmpId->setMaximumWidth(90);
    btnIdCompany = new BitButton(QStringLiteral("..."), tsDados);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    btnIdCompany->setFocusPolicy(Qt::NoFocus);
    edtDescEmp = new QLineEdit(tsDados);
    edtDescEmp->setObjectName(QStringLiteral("edtDescEmp"));
    edtDescEmp->setReadOnly(true);
    edtDescEmp->setFocusPolicy(Qt::NoFocus);
    company->addWidget(edtEmpId);
    company->addWidget(btnIdCompany);
    company->addWidget(edtDescEmp, 1);
    form->addRow(QStringLiteral("Empresa"), company);
    edtKeyAccess = new QLineEdit(tsDados);
    edtKeyAccess->setObjectName(QStringLiteral("edtKeyAccess"));
    edtKeyAccess->setMaxLength(60);
    form->addRow(QStringLiteral("Chave de Acesso"), edtKeyAccess);
    cbManifest = new QComboBox(tsDados);
    cbManifest->setObjectName(QStringLiteral("cbManifest"));
    cbManifest->addItems(ManifestationChoices());
    // Adding items to an empty combo box selects the first; -1 undoes that, so a kind is sent only
    // if the user picked one. Until then currentText() is empty.
    cbManifest->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Manifestação"), cbManifest);
    mJustificate = new QPlainTextEdit(tsDados);
    mJustificate->setObjectName(QStringLiteral("mJustificate"));
    mJustificate->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Justificativa"), mJustificate);

    auto* answer = new QVBoxLayout(tsRetorno);
    mResposta = new QPlainTextEdit(tsRetorno);
    mResposta->setObjectName(QStringLiteral("mResposta"));
    mResposta->setReadOnly(true);
    mResposta->setLineWrapMode(QPlainTextEdit::NoWrap);
    answer->addWidget(mResposta);
    pgcManifest->setCurrentWidget(tsDados);

    btnNfe = addButton(QStringLiteral("btnNfe"), QStringLiteral("&Manifestar"));
    InstallCodeField(edtEmpId, Guarded(this, QStringLiteral("edtEmpId"), [this] { btnIdCompanyClick(); }));
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, &TFrmManifest::btnIdCompanyClick);
    ConnectGuarded(btnNfe, &QPushButton::clicked, this, &TFrmManifest::btnNfeClick);
    connect(edtEmpId, &QLineEdit::textEdited, edtDescEmp, [this](const QString& text) {
        if (text.trimmed().isEmpty())
            edtDescEmp->clear();
    });
}

void TFrmManifest::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter on the company code moves on to the key only when the company was found; otherwise the
    // focus stays for a correction. The key is zeroed and the base class is not called, so Enter
    // does nothing further.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == edtEmpId) {
        key = 0;
        if (companyEntered())
            edtKeyAccess->setFocus(Qt::OtherFocusReason);
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Looks the code up and shows the name, returning true only when there is one. The old name is
// cleared first, so a failed lookup leaves none beside a code it does not belong to.
bool TFrmManifest::companyEntered()
{
    edtDescEmp->clear();
    // toInt() gives 0 for an empty text, for letters and for a number too big for an int, such as
    // 99999999999; all of these end here without a message.
    const int id = edtEmpId->text().trimmed().toInt();
    if (id <= 0)
        return false;
    const QString name = CurrentSession()
                             .connection()
                             .queryValue(QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = :COP"),
                                         {{QStringLiteral("COP"), id}})
                             .toString()
                             .trimmed();
    // A company whose COP_NAME is blank is treated like one that does not exist.
    if (name.isEmpty()) {
        MsgWarning(QStringLiteral("Empresa não encontrada!"));
        return false;
    }
    edtDescEmp->setText(name);
    return true;
}

void TFrmManifest::btnIdCompanyClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
    if (!row.isEmpty()) {
        edtEmpId->setText(row.value(QStringLiteral("Codigo")).toString());
        companyEntered();
    }
    edtEmpId->setFocus(Qt::OtherFocusReason);
}

void TFrmManifest::btnNfeClick()
{
    if (!DmConexao)
        return;
    NfeManifestation manifestation(CurrentSession().connection(), *DmConexao);
    if (!DataFolder.isEmpty())
        manifestation.SetDataFolder(DataFolder);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Values go over as they stand: an empty company code becomes 0 and an unchosen kind an empty
    // text.
    const OutcomeWith<NfeManifestationAnswer> sent =
        manifestation.Manifest(edtEmpId->text().trimmed().toInt(), edtKeyAccess->text(), cbManifest->currentText(),
                               mJustificate->toPlainText());
    QApplication::restoreOverrideCursor();
    // The answer is shown whenever there is one, whatever the outcome says, and before the
    // message, so that it is already visible behind the box.
    if (!sent.value.xml.isEmpty()) {
        mResposta->setPlainText(PrettyXml(sent.value.xml));
        pgcManifest->setCurrentWidget(tsRetorno);
    }
    // Links the field names an outcome may carry to the controls of this form; a name not listed
    // gives null. The names must stay the same as those NfeManifestation uses.
    ShowOutcome(this, sent, [this](const QString& field) -> QWidget* {
        if (field == QLatin1String("company"))
            return edtEmpId;
        if (field == QLatin1String("key"))
            return edtKeyAccess;
        if (field == QLatin1String("kind"))
            return cbManifest;
        if (field == QLatin1String("justification"))
            return mJustificate;
        return nullptr;
    });
}

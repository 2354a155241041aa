/*
 * Shows the log-on dialog and turns the result of TDmLogon::Logon into closing, clearing or
 * staying open. The dialog does not check passwords itself: it passes the chosen database and the
 * typed texts to m_logon, which calls back through the Services functions for the splash, the
 * company data and the first administrator. Two flags carry the end of the dialog: m_closing lets
 * reject() and closeEvent() through, and m_endProgram records that the program must end. Whoever
 * closes the dialog has to set m_closing first.
 */
#include "core/logonforms/TFrmLogin.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/LogonEdits.h"
#include "core/logonforms/LogonPictures.h"
#include "core/logonforms/TFrmFirstAdministrator.h"
#include "core/logonforms/TFrmSplashDataBase.h"
#include "core/system/ProgramStarter.h"
#include "platform/dataset/DataSetError.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFrmLogin::TFrmLogin(QWidget* parent, std::optional<TDmLogon::Services> services, ZafirantaLibrary* library)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    // Only a title bar is asked for, without a close button, in line with reject() and
    // closeEvent(), which refuse to close the dialog on their own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    pnLeft = new QFrame(this);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    pnLeft->setStyleSheet(QStringLiteral("#pnLeft { background: #2f558a; } #pnLeft QLabel { color: white; }"));
    Image1 = new QLabel(pnLeft);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(LogonEmblem(120));
    Image1->setAlignment(Qt::AlignCenter);
    auto* caption1 = new QLabel(QStringLiteral("MAIS INTEGRAÇÃO PARA A  SUA GESTÃO"), pnLeft);
    auto* caption2 = new QLabel(QStringLiteral("GERENCIE TUDO POR AQUI"), pnLeft);
    QFont big = caption1->font();
    big.setBold(true);
    caption1->setFont(big);
    for (QLabel* l : {caption1, caption2}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    auto* left = new QVBoxLayout(pnLeft);
    left->addStretch();
    left->addWidget(Image1);
    left->addWidget(caption1);
    left->addWidget(caption2);
    left->addStretch();
    pnLeft->setMinimumWidth(220);

    EdtLogin = new QLineEdit(this);
    EdtLogin->setObjectName(QStringLiteral("EdtLogin"));
    MakeUpperCase(EdtLogin);
    EdtSenha = new QLineEdit(this);
    EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
    MakePasswordEdit(EdtSenha);
    cbDataBase = new QComboBox(this);
    cbDataBase->setObjectName(QStringLiteral("cbDataBase"));
    cbDataBase->setEditable(false);
    // The width follows the 30 characters set below and not the longest entry, so a long database
    // path does not stretch the window.
    cbDataBase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDataBase->setMinimumContentsLength(30);
    btnLogon = new QPushButton(QStringLiteral("Entrar"), this);
    btnLogon->setObjectName(QStringLiteral("btnLogon"));
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnLogon->setAutoDefault(false);
    btnSair->setAutoDefault(false);

    auto* fields = new QVBoxLayout;
    fields->addStretch();
    fields->addWidget(new QLabel(QStringLiteral("Usuário"), this));
    fields->addWidget(EdtLogin);
    fields->addWidget(new QLabel(QStringLiteral("Senha"), this));
    fields->addWidget(EdtSenha);
    fields->addWidget(new QLabel(QStringLiteral("Empresa"), this));
    fields->addWidget(cbDataBase);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLogon);
    buttons->addWidget(btnSair);
    fields->addSpacing(12);
    fields->addLayout(buttons);
    fields->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->addWidget(pnLeft);
    layout->addLayout(fields, 1);
    resize(560, 320);

    ConnectGuarded(btnLogon, &QPushButton::clicked, this, &TFrmLogin::btnLogonClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmLogin::btnSairClick);
    // The result starts as true, so a key whose handling breaks off inside RunGuarded counts as
    // used and is not handled a second time.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = true;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = FormKeyDown(key); });
        return used;
    });
    // The quit event goes to the application object and not to the dialog, so the filter has to be
    // installed there.
    QCoreApplication::instance()->installEventFilter(this);

    // The caller's services replace the default ones as a whole. The default ones capture this
    // dialog, so they must not be called after it is gone.
    m_logon = std::make_unique<TDmLogon>(services ? std::move(*services) : DefaultServices(), library);
    FormCreate();
}

TFrmLogin::~TFrmLogin() = default;

TDmLogon::Services TFrmLogin::DefaultServices()
{
    TDmLogon::Services s;
    // Closing and opening again makes the data set read its rows anew; without DmConexao there is
    // nothing to do.
    s.reopenCompanies = [] {
        if (!DmConexao)
            return;
        DmConexao->cdsCompany->Close();
        DmConexao->cdsCompany->Open();
    };
    s.shopCompany = []() -> SessionCompany {
        // Gives the first company row, or an empty SessionCompany when the data set is missing,
        // closed or empty, or when reading a field fails.
        if (!DmConexao || !DmConexao->cdsCompany->Active() || DmConexao->cdsCompany->IsEmpty())
            return {};
        try {
            ClientDataSet* companies = DmConexao->cdsCompany;
            companies->First();
            return {companies->FieldByName(QStringLiteral("COP_ID"))->asInteger(),
                    companies->FieldByName(QStringLiteral("COP_DOC"))->asString()};
        } catch (const DataSetError&) {
            return {};
        }
    };
    s.startProgram = [](const QString& name, const QStringList& args) { return StartProgram(name, args); };
    // The three splash functions share this one pointer, even when they are copied. The QPointer
    // turns null if the splash is destroyed earlier, for instance together with its parent.
    auto splash = std::make_shared<QPointer<TFrmSplashDataBase>>();
    s.showSplash = [this, splash](const QString& notice) {
        if (!notice.isEmpty())
            MsgWarning(notice);
        // The upgrade runs aside while the windows are repainted: the dialog takes no
        // press until it ends.
        setEnabled(false);
        *splash = new TFrmSplashDataBase(parentWidget() ? parentWidget()->window() : this);
        (*splash)->showAndPaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    // A step reported while no splash exists is dropped.
    s.upgradeStep = [splash](const QString& step) {
        if (*splash)
            (*splash)->showStep(step);
    };
    // Undoes showSplash and has to be called once for each call of it: override cursors are
    // stacked, and the dialog stays disabled until this runs. Deleting a null pointer does
    // nothing.
    s.hideSplash = [this, splash] {
        QApplication::restoreOverrideCursor();
        delete splash->data();
        setEnabled(true);
    };
    // A refusal of the previous attempt is shown before the dialog asks again. Login and password
    // are written only on acceptance, so false leaves the caller's values untouched.
    s.askFirstAdministrator = [this](QString& login, QString& password, const QString& refusal) {
        if (!refusal.isEmpty())
            MsgWarning(refusal);
        TFrmFirstAdministrator dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        login = dialog.login();
        password = dialog.password();
        return true;
    };
    return s;
}

namespace {

// A long entry is shown by its ends: laying out a text of thousands of characters in
// the list costs memory and time out of all proportion, and nobody reads it anyway.
constexpr int kShownEntryLength = 80;

QString shownEntry(const QString& entry)
{
    if (entry.size() <= kShownEntryLength)
        return entry;
    // One of the 80 characters is the ellipsis. An entry of 200 characters keeps 39 from the start
    // and 40 from the end: 39 + 1 + 40 = 80.
    const int side = (kShownEntryLength - 1) / 2;
    return entry.left(side) + QChar(0x2026) + entry.right(kShownEntryLength - 1 - side);
}

} // namespace

void TFrmLogin::FormCreate()
{
    cbDataBase->clear();
    // The list shows the shortened text, while the full entry travels as the item's data. Two
    // entries that look alike therefore still lead to different databases.
    for (const QString& entry : TDmLogon::DatabaseEntries(Config().Database))
        cbDataBase->addItem(shownEntry(entry), entry);
    // With an empty list the index stays at -1, which btnLogonClick passes on as no database.
    cbDataBase->setCurrentIndex(0);
}

QString TFrmLogin::SelectedDatabase() const
{
    // Reads the item's data, since the visible text may have been shortened.
    return cbDataBase->currentData().toString();
}

void TFrmLogin::btnLogonClick()
{
    // Stays without a value when nothing is selected, so that Logon can tell this from an entry
    // that is an empty text.
    std::optional<QString> database;
    if (cbDataBase->currentIndex() >= 0)
        database = SelectedDatabase();
    const OutcomeWith<LogonOutcome> r = m_logon->Logon(database, EdtLogin->text(), EdtSenha->text());
    // The messages come first, while the dialog is still open to own them; only then are fields
    // cleared or the dialog closed.
    ShowOutcome(this, r);
    switch (r.value) {
    case LogonOutcome::LoggedOn:
        // Set before accept(), so that a close event on the way out is not ignored.
        m_closing = true;
        accept();
        break;
    case LogonOutcome::EndProgram:
        m_endProgram = true;
        m_closing = true;
        QDialog::reject();
        break;
    case LogonOutcome::ClearFields:
        EdtLogin->clear();
        EdtSenha->clear();
        EdtLogin->setFocus();
        break;
    // Keeps the typed texts, so the user can correct them and try again.
    case LogonOutcome::Stay:
        break;
    }
}

void TFrmLogin::btnSairClick()
{
    m_endProgram = true;
    m_closing = true;
    QDialog::reject();
}

void TFrmLogin::reject()
{
    // Esc and the window manager's close: the only ways out are "Entrar" and "Sair".
    if (m_closing)
        QDialog::reject();
}

// Ignoring the event keeps the window open until one of the regular ways out has set m_closing.
void TFrmLogin::closeEvent(QCloseEvent* event)
{
    if (m_closing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

bool TFrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    // The application is quitting (end of the session, a quit asked by the program):
    // that closes the dialog as "Sair" would.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        // The filter sees the event before the application does, so the flags are set by the time
        // the windows are asked to close. The event itself is passed on.
        m_endProgram = true;
        m_closing = true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up. Esc is swallowed here, and keys other than Enter go on to
// the focused control.
bool TFrmLogin::FormKeyDown(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape)
        return true;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == EdtLogin) {
        EdtSenha->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (focus == EdtSenha) {
        // Pressing the button in code takes the same guarded path as a mouse click, and does
        // nothing while the button is disabled.
        btnLogon->click();
        return true;
    }
    // Auto-default is off for both buttons, so Enter on a focused one is turned into a click here.
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        button->click();
        return true;
    }
    // Reached from the remaining controls, such as the database list, where Enter moves on to the
    // next control.
    FocusNextControl(this);
    return true;
}

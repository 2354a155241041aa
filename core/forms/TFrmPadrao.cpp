/*
 * Builds the common window frame and passes its events to virtual handlers: clicks on Sair,
 * previewed keys, close requests and shows go through the guard first. Sair and Esc both end in
 * closeForm(), whose close comes back through closeEvent(), where FormCloseQuery() decides.
 */
#include "core/forms/TFrmPadrao.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/KeyPreview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVBoxLayout>

TFrmPadrao::TFrmPadrao(QWidget* parent)
    : QWidget(parent)
{
    // Closing also schedules the deletion, so a raw pointer to the form must not be used after a
    // close that was accepted.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Padrao"));
    resize(800, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnConsulta = new QFrame(this);
    pnConsulta->setObjectName(QStringLiteral("pnConsulta"));
    pnConsulta->setFrameShape(QFrame::StyledPanel);
    pnConsulta->setMinimumHeight(44);
    auto* top = new QHBoxLayout(pnConsulta);
    top->setContentsMargins(8, 4, 8, 4);
    lblForm = new QLabel(pnConsulta);
    lblForm->setObjectName(QStringLiteral("lblForm"));
    lblForm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont title = lblForm->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.4);
    lblForm->setFont(title);
    top->addStretch(1);
    top->addWidget(lblForm);
    layout->addWidget(pnConsulta);

    pnDados = new QFrame(this);
    pnDados->setObjectName(QStringLiteral("pnDados"));
    pnDados->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pnDados, 1);

    pnBotoes = new QFrame(this);
    pnBotoes->setObjectName(QStringLiteral("pnBotoes"));
    pnBotoes->setFrameShape(QFrame::StyledPanel);
    auto* bottom = new QHBoxLayout(pnBotoes);
    bottom->setContentsMargins(6, 6, 6, 6);
    bottom->addStretch(1);
    Panel1 = new QFrame(pnBotoes);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    m_buttonsLayout = new QHBoxLayout(Panel1);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(Panel1);
    btnSair = new BitButton(QStringLiteral("&Sair"), Panel1);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_buttonsLayout->addWidget(btnSair);
    layout->addWidget(pnBotoes);

    StatusBar1 = new PanelStatusBar({100, 50}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmPadrao::btnSairClick);
    // Connected after the first caption was set, so FormCreate() below copies that one; later
    // captions arrive by this signal.
    connect(this, &QWidget::windowTitleChanged, lblForm, &QLabel::setText);
    // The handler works on a copy of the key. When FormKeyDown() clears it, the lambda returns
    // true and the key is swallowed; if the handler throws before that, the key goes on.
    new KeyPreview(this, [this](QKeyEvent* e) {
        int key = e->key();
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { FormKeyDown(key, e->modifiers()); });
        return key == 0;
    });
    // A virtual call made in a constructor runs this class's version, not a derived one.
    FormCreate();
}

BitButton* TFrmPadrao::addButton(const QString& name, const QString& text)
{
    auto* b = new BitButton(text, Panel1);
    b->setObjectName(name);
    // Inserting at the index of btnSair keeps Sair last and the added buttons in the order of the
    // calls.
    m_buttonsLayout->insertWidget(m_buttonsLayout->indexOf(btnSair), b);
    return b;
}

void TFrmPadrao::FormCreate()
{
    lblForm->setText(windowTitle());
}

void TFrmPadrao::btnSairClick()
{
    closeForm();
}

void TFrmPadrao::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Shift+Enter or
    // Ctrl+Enter does not move the focus.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier)) {
        QKeyEvent e(QEvent::KeyPress, key, shift);
        if (EnterMovesFocus(this, &e))
            key = 0;
    } else if (key == Qt::Key_Escape) {
        key = 0;
        closeForm();
    }
}

void TFrmPadrao::FormCloseQuery(bool& canClose)
{
    canClose = true;
}

void TFrmPadrao::FormShow()
{
}

void TFrmPadrao::closeForm()
{
    // The sub-window asks the form inside it before closing, so the close query still applies on
    // this path.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

bool TFrmPadrao::FocusControl(QWidget* control)
{
    // isVisible() is also false while a parent is hidden, so a control on a tab page that is not
    // in front gives false.
    if (!control || !control->isEnabled() || !control->isVisible())
        return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

void TFrmPadrao::FocusNext()
{
    FocusNextControl(this);
}

void TFrmPadrao::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // A close query that failed keeps the window: whatever it was guarding stays.
    if (!RunGuarded(this, QStringLiteral("FormCloseQuery"), [&] { FormCloseQuery(canClose); }))
        canClose = false;
    if (!canClose)
        event->ignore();
    else
        event->accept();
}

void TFrmPadrao::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, as when a minimized window is restored, and
    // must not run FormShow() again.
    if (!event->spontaneous())
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
}

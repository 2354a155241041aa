/*
 * Runs the main window: it builds the menu bar from a table of rows, hosts the forms as MDI
 * sub-windows and watches the database connection with a timer. The constructor builds and wires
 * everything; the first show event then queues the log-on, and a successful one fills the status
 * bar and applies the user's menu rights. A menu click ends in OpenMenuItem, which raises an open
 * form, creates a registered one or starts another program. Work of other layers comes through the
 * hooks in m_services, each tested before its call, so a hook may be left unset.
 */
#include "core/shell/TFrmMenu.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/TFrmPadrao.h"
#include "core/menu/MainMenu.h"
#include "core/session/Session.h"
#include "core/shell/KillProcess.h"
#include "core/system/OperatorProof.h"
#include "core/system/ProgramStarter.h"
#include "core/system/SystemInfo.h"
#include "platform/base/ProgramDir.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/FormRegistry.h"
#include "platform/ui/ProgramLocale.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTime>
#include <QToolBar>
#include <QUrl>

#include <exception>

// Set by the constructor to the newest window, before its parts are built, so code called during
// the building can already reach it.
QPointer<TFrmMenu> FrmMenu;

namespace {
// An action without the property reads as 0, which the wiring treats as not available; 1 marks an
// item that may be opened.
int tagOf(const QAction* a)
{
    return a->property("Tag").toInt();
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The white client area with the program's emblem in the middle.
class MdiClient final : public QMdiArea
{
public:
    explicit MdiClient(QWidget* parent)
        : QMdiArea(parent)
    {
        setObjectName(QStringLiteral("ImgImage"));
        setBackground(Qt::white);
        // A window taller or wider than the client area (a small screen) is scrolled
        // into view instead of keeping its buttons out of reach.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

protected:
    // The base class paints the white background first, so the emblem must come after it. The
    // painter works on the viewport, since a scroll area's contents are drawn there and not on the
    // widget itself.
    void paintEvent(QPaintEvent* event) override
    {
        QMdiArea::paintEvent(event);
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        const QRect area = viewport()->rect();
        // The emblem takes a third of the shorter side: an area of 900 x 600 gives 200 pixels.
        // Below 40, which means a side shorter than 120, nothing is drawn.
        const int side = qMin(area.width(), area.height()) / 3;
        if (side < 40)
            return;
        // Centred, then raised by a sixth of its size to leave room for the caption below.
        const QRect emblem(area.center().x() - side / 2, area.center().y() - side / 2 - side / 6, side, side);
        QLinearGradient g(emblem.topLeft(), emblem.bottomRight());
        g.setColorAt(0, QColor(0xe8, 0xf0, 0xfa));
        g.setColorAt(1, QColor(0xc9, 0xda, 0xf0));
        QPainterPath path;
        path.addRoundedRect(emblem, side / 6.0, side / 6.0);
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0x9d, 0xb7, 0xdb), 2));
        p.drawPath(path);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(side / 2);
        p.setFont(f);
        p.setPen(QColor(0x3d, 0x6f, 0xb0));
        p.drawText(emblem, Qt::AlignCenter, QStringLiteral("T"));
        f.setPixelSize(qMax(12, side / 6));
        p.setFont(f);
        p.setPen(QColor(0x7a, 0x94, 0xb8));
        // The caption box spans the whole area, so the text stays centred under the emblem even
        // where it is wider than the emblem.
        const QRect caption(area.left(), emblem.bottom() + side / 10, area.width(), side / 4);
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Tivra"));
    }
};

// The program's emblem as window icon.
QIcon programIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2f, 0x55, 0x8a), 1.5));
    p.setBrush(QColor(0x3d, 0x6f, 0xb0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont f;
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pm);
}

// Tool-bar pictures, drawn so the bar looks the same on every desktop theme.
QIcon drawIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2f, 0x55, 0x8a), 1.4));
    draw(p);
    return QIcon(pm);
}

// Leaves the painter's brush on the title-bar colour, so a caller that draws more shapes
// afterwards must set its own brush first.
void drawWindow(QPainter& p, const QRectF& r)
{
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(QColor(0x5b, 0x8c, 0xcf));
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 3.5));
}
} // namespace

QString LogonUserText(const QString& login)
{
    return QStringLiteral("Usuário: ") + login.trimmed();
}

// Day and month names come from the program's locale, not from the desktop's. The day has two
// digits: 2 January 2026 gives "02" between the names, and "2026" at the end.
QString LogonDateText(const QDate& date)
{
    const QLocale l = ProgramLocale();
    return QStringLiteral("%1 ,  %2  de  %3  de  %4")
        .arg(l.dayName(date.dayOfWeek(), QLocale::LongFormat), date.toString(QStringLiteral("dd")),
             l.monthName(date.month(), QLocale::LongFormat), date.toString(QStringLiteral("yyyy")));
}

QString LogonServerText(const QString& database)
{
    return QStringLiteral("Server: ") + database.toUpper();
}

QString LogonVersionText(const QString& version)
{
    return QStringLiteral(" Version: ") + version;
}

TFrmMenu::TFrmMenu(Services services, QWidget* parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("FrmMenu"));
    setWindowTitle(QStringLiteral(".:: Tivra - Soluções ::."));
    FrmMenu = this;
    // An exception during the building is logged and goes no further, so it does not leave the
    // constructor.
    try {
        ApplyProgramLocale();
        setWindowIcon(programIcon());

        // Must exist before buildToolBar(), which connects its buttons directly to this area.
        mdiArea = new MdiClient(this);
        setCentralWidget(mdiArea);
        buildMenu();
        buildToolBar();

        // The four panels are user, date, server and version; ShowLogonStatus() addresses them by
        // these positions.
        StatusBar1 = new PanelStatusBar({120, 200, 550, 50}, this, Qt::AlignCenter);
        StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
        setStatusBar(StatusBar1);

        tAlert = new QTimer(this);
        tAlert->setObjectName(QStringLiteral("tAlert"));
        // One minute. The timer is only prepared here; the first activation of the window starts
        // it.
        tAlert->setInterval(60000);
        ConnectGuarded(tAlert, &QTimer::timeout, this, &TFrmMenu::tAlertTimer);

        // Needs the menus collected by buildMenu(), so it cannot come earlier.
        wireMenu();
        resize(1024, 700);
        setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Zafiranta [") + QString::fromUtf8(e.what()) + QLatin1Char(']'));
    }
}

TFrmMenu::~TFrmMenu()
{
    // The QPointer would clear itself only in the base class destructors, so it is cleared here
    // before the window is half gone. If a newer window has taken the variable over, it is left
    // alone.
    if (FrmMenu == this)
        FrmMenu = nullptr;
}

// Turns the rows into menus in a single pass. The action carries the plain row name and the menu
// widget the name with "Menu" added, so a search among actions by row name finds the entry, and
// wireMenu() can pass that name on to OpenMenuItem().
void TFrmMenu::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu*> menus;
    for (const MainMenuItem& row : MainMenuItems()) {
        if (row.isTopMenu()) {
            QMenu* top = MainMenu1->addMenu(row.caption);
            top->setObjectName(row.name + QStringLiteral("Menu"));
            top->menuAction()->setObjectName(row.name);
            top->menuAction()->setProperty("Tag", row.tag);
            menus.insert(row.name, top);
            m_topMenus.append(top);
            continue;
        }
        // The rows must list a menu before its children, because the lookup finds only menus
        // inserted by earlier rows.
        QMenu* parentMenu = menus.value(row.parent);
        QAction* action = nullptr;
        if (row.submenu) {
            QMenu* sub = parentMenu->addMenu(row.caption);
            sub->setObjectName(row.name + QStringLiteral("Menu"));
            menus.insert(row.name, sub);
            // The entry that opens the submenu is this action, so name, tag and visibility below
            // are set on what the user sees in the parent menu.
            action = sub->menuAction();
        } else if (row.isSeparator()) {
            action = parentMenu->addSeparator();
        } else {
            action = parentMenu->addAction(row.caption);
        }
        action->setObjectName(row.name);
        action->setProperty("Tag", row.tag);
        action->setVisible(row.visible);
    }
    // Sits on the bar itself and not in m_topMenus, so ApplyMenuOptions() cannot hide it: every
    // user can leave the program. It goes through close(), and so through the checks of
    // closeEvent().
    QAction* quit = MainMenu1->addAction(QStringLiteral("Sair"));
    quit->setObjectName(QStringLiteral("Sair1"));
    quit->setProperty("Tag", 1);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void TFrmMenu::buildToolBar()
{
    tbFavoritos = addToolBar(QStringLiteral("Favoritos"));
    tbFavoritos->setObjectName(QStringLiteral("tbFavoritos"));
    tbFavoritos->setMovable(false);
    tbFavoritos->setIconSize(QSize(24, 24));

    QAction* previous = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        drawWindow(p, QRectF(8, 4, 13, 11));
        p.setBrush(QColor(0x2f, 0x55, 0x8a));
        p.drawPolygon(QPolygonF({QPointF(2, 17), QPointF(9, 12), QPointF(9, 22)}));
    }), QStringLiteral("Janela anterior"));
    previous->setObjectName(QStringLiteral("ToolButton2"));
    connect(previous, &QAction::triggered, mdiArea, &QMdiArea::activatePreviousSubWindow);

    QAction* cascade = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        drawWindow(p, QRectF(2, 2, 13, 10));
        drawWindow(p, QRectF(6, 7, 13, 10));
        drawWindow(p, QRectF(10, 12, 12, 10));
    }), QStringLiteral("Cascata"));
    cascade->setObjectName(QStringLiteral("Cascata"));
    connect(cascade, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);

    QAction* horizontal = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        drawWindow(p, QRectF(2, 2, 20, 9));
        drawWindow(p, QRectF(2, 13, 20, 9));
    }), QStringLiteral("Lado a lado horizontal"));
    horizontal->setObjectName(QStringLiteral("Horizontal"));
    ConnectGuarded(horizontal, &QAction::triggered, this, &TFrmMenu::tileHorizontal);

    QAction* none = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        p.setBrush(QColor(0xf3, 0xc6, 0x3f));
        p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(14.8, 8.5), QPointF(22, 9), QPointF(16.5, 13.8),
                                 QPointF(18.2, 21), QPointF(12, 17.2), QPointF(5.8, 21), QPointF(7.5, 13.8),
                                 QPointF(2, 9), QPointF(9.2, 8.5)}));
    }), QStringLiteral("Favoritos"));
    none->setObjectName(QStringLiteral("ToolButton1"));

    QAction* calculator = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        p.setBrush(QColor(0xe9, 0xee, 0xf5));
        p.drawRoundedRect(QRectF(4, 1.5, 16, 21), 2, 2);
        p.setBrush(QColor(0xb8, 0xd8, 0xb0));
        p.drawRect(QRectF(6.5, 4, 11, 4.5));
        p.setBrush(QColor(0x2f, 0x55, 0x8a));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(6.5 + c * 4, 10.5 + r * 3.8, 2.6, 2.4));
    }), QStringLiteral("Calculadora"));
    calculator->setObjectName(QStringLiteral("ToolButton3"));
    calculator->setToolTip(QStringLiteral("Calculadora"));
    // Tries the known calculators in order and stops at the first that is found and starts. One
    // that is found but fails to start does not end the search; the warning comes when the whole
    // list has failed.
    ConnectGuarded(calculator, &QAction::triggered, this, [] {
        for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!path.isEmpty() && StartSystemProgram(path))
                return;
        }
        WriteLog(QStringLiteral("Erro ao iniciar a calculadora: nenhuma encontrada"));
        MsgWarning(QStringLiteral("Nenhuma calculadora encontrada neste computador."));
    });

    QAction* vertical = tbFavoritos->addAction(drawIcon([](QPainter& p) {
        drawWindow(p, QRectF(2, 2, 9, 20));
        drawWindow(p, QRectF(13, 2, 9, 20));
    }), QStringLiteral("Lado a lado vertical"));
    vertical->setObjectName(QStringLiteral("Vertical"));
    ConnectGuarded(vertical, &QAction::triggered, this, &TFrmMenu::tileVertical);

    // Takes up the spare width, which pushes the labels after it to the right end of the bar.
    auto* spacer = new QWidget(tbFavoritos);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbFavoritos->addWidget(spacer);

    Label1 = new QLabel(QStringLiteral("Verificar Status Web Server "), tbFavoritos);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setStyleSheet(QStringLiteral("color: #1a4f9c; text-decoration: underline; padding: 0 10px;"));
    // A QLabel has no click signal, so the mouse release is caught in eventFilter().
    Label1->installEventFilter(this);
    tbFavoritos->addWidget(Label1);

    lblKeyHd = new QLabel(tbFavoritos);
    lblKeyHd->setObjectName(QStringLiteral("lblKeyHd"));
    lblKeyHd->setStyleSheet(QStringLiteral("padding: 0 10px; color: #555;"));
    tbFavoritos->addWidget(lblKeyHd);

    // Shows a time of day, despite its name: the local clock right after log-on, then the server's
    // time at each good tick of tAlert.
    lblDate = new QLabel(tbFavoritos);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    QFont f = lblDate->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblDate->setFont(f);
    lblDate->setStyleSheet(QStringLiteral("padding: 0 12px; color: #2f558a;"));
    tbFavoritos->addWidget(lblDate);
}

// Connects each entry tagged 1 to OpenMenuItem() and hides the other entries standing directly in
// the top menus. Showing a tagged entry overrides the visibility its row gave it in buildMenu().
// Run it once, as a second run would connect the entries again and open each item twice.
void TFrmMenu::wireMenu()
{
    for (QAction* item : topLevelItems()) {
        if (tagOf(item) != 1) {
            item->setVisible(false);
            continue;
        }
        item->setVisible(true);
        // A hidden item is one the user has no right to: a shortcut or a trigger from
        // code must not open it either.
        if (!IsMainMenuSubmenuParent(item->objectName())) {
            ConnectGuarded(item, &QAction::triggered, this, [this, item] {
                if (item->isVisible())
                    OpenMenuItem(item->objectName());
            });
            continue;
        }
        // Every name that IsMainMenuSubmenuParent() accepts must have been built as a submenu,
        // since menu() is null for a plain action.
        for (QAction* inner : item->menu()->actions()) {
            if (tagOf(inner) != 1)
                continue;
            inner->setVisible(true);
            // The user's rights are applied to the outer entry alone, so the inner one must also
            // ask whether its parent is visible.
            ConnectGuarded(inner, &QAction::triggered, this, [this, item, inner] {
                if (item->isVisible() && inner->isVisible())
                    OpenMenuItem(inner->objectName());
            });
        }
    }
}

// Exact, case-sensitive search through all actions below the window, tool-bar buttons included.
// Null when no action has the name.
QAction* TFrmMenu::menuItem(const QString& name) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Returns the entries directly inside the drop-down menus, separators included, not the headings
// on the bar.
QList<QAction*> TFrmMenu::topLevelItems() const
{
    QList<QAction*> out;
    for (QMenu* top : m_topMenus)
        out += top->actions();
    return out;
}

// Joins two sources: forms framed in the MDI area, whether visible or not, and forms shown as
// windows of their own. The latter count only while visible and are told from other dialogs by
// their "formClass" property.
QList<QWidget*> TFrmMenu::openForms() const
{
    QList<QWidget*> out;
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->widget())
            out.append(sub->widget());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && !w->property("formClass").isNull())
            out.append(w);
    return out;
}

QWidget* TFrmMenu::findOpenForm(const QString& name) const
{
    for (QWidget* w : openForms())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// Matches the registered class name ignoring case, or any Qt base class of the form, so an open
// form of a derived class counts as well.
bool TFrmMenu::isFormOpen(const QString& className) const
{
    for (QWidget* w : openForms())
        if (FormRegistry::classOf(w).compare(className, Qt::CaseInsensitive) == 0
            || w->inherits(className.toLatin1().constData()))
            return true;
    return false;
}

// Opens what a menu entry stands for, by its name alone. The name with "T" in front is looked up
// as a form class: "FrmPreSale" leads to "TFrmPreSale". When no such class is registered, the name
// is compared with the few entries that start a separate program; any other name does nothing.
void TFrmMenu::OpenMenuItem(const QString& item)
{
    const QString className = FormRegistry::find(QStringLiteral("T") + item);
    if (!className.isEmpty()) {
        // One window per form: an open one is raised instead of created again. If the window of
        // that name is of another class, nothing is raised and nothing new is opened.
        if (QWidget* open = findOpenForm(item)) {
            if (isFormOpen(className))
                bringForward(open);
            return;
        }
        // The order form and the pre-sale form exclude each other; this test and the next cover
        // the two directions.
        if (sameName(item, "FrmOrderSale") && isFormOpen(QStringLiteral("TFrmPreSale"))) {
            MsgWarning(QStringLiteral("Para abrir a tela de [ Pedido de Venda ] a tela de Pre Venda precisa ser fechada!"));
            return;
        }
        if (sameName(item, "FrmPreSale") && isFormOpen(QStringLiteral("TFrmOrderSale"))) {
            MsgWarning(QStringLiteral("Para abrir a tela de [ Pré Venda ] a tela de Pedido / Orçamento precisa ser fechada!"));
            return;
        }
        if (QWidget* form = FormRegistry::create(className))
            showForm(form);
        return;
    }
    if (sameName(item, "GeradordeRelatrio")) {
        openReportProgram();
    } else if (sameName(item, "FrenteCaixa")) {
        // The database goes as chosen: a Linux path does not survive upper-casing. The
        // counter believes the user id only with the one-time proof beside it.
        const Session& session = CurrentSession();
        const QString proof = IssueOperatorProof(session.user().id);
        QStringList environment;
        if (!proof.isEmpty())
            environment << QString::fromLatin1(kOperatorProofVariable) + QLatin1Char('=') + proof;
        startProgram(QStringLiteral("TivraPdv"), {QString::number(session.user().id), session.databaseName()},
                     environment);
    } else if (sameName(item, "AtualizaVersao")) {
        // closeEvent() reads this flag, so closing the program for the update does not stop at the
        // backup question.
        Config().BACKUP = false;
        startProgram(QStringLiteral("TivraUpdate"), {QStringLiteral("Tivra")});
    }
}

void TFrmMenu::startProgram(const QString& name, const QStringList& args, const QStringList& environment)
{
    if (StartProgram(name, args, environment))
        return;
    // A click that does nothing at all reads as a frozen program.
    WriteLog(QStringLiteral("Erro ao iniciar o programa ") + ProgramFile(name));
    MsgWarning(QStringLiteral("Não foi possível iniciar o programa %1. Verifique se ele está na pasta do sistema.").arg(name));
}

// Takes over a freshly created form and shows it. A TFrmPadrao goes into a frame of the MDI area
// with the buttons its border icons grant; any other widget becomes a window of its own. The form
// deletes itself on closing, so callers must not keep the pointer.
void TFrmMenu::showForm(QWidget* form)
{
    ShowButtonsByTag(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* padrao = qobject_cast<TFrmPadrao*>(form);
    const int allIcons = TFrmPadrao::biSystemMenu | TFrmPadrao::biMinimize | TFrmPadrao::biMaximize;
    if (!padrao) {
        form->show();
        return;
    }
    // CustomizeWindowHint switches off the default title-bar buttons, so just those added below
    // appear.
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (padrao->borderIcons() & TFrmPadrao::biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (padrao->borderIcons() & TFrmPadrao::biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (padrao->borderIcons() & TFrmPadrao::biMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    // Both are read before addSubWindow(), which puts the form into a frame and may change its
    // size. WA_Resized tells whether a size was set on the form at all.
    const QSize designed = form->size();
    const bool sized = form->testAttribute(Qt::WA_Resized);
    QMdiSubWindow* sub = mdiArea->addSubWindow(form, flags);
    sub->setWindowIcon(windowIcon());
    // Removes the frame once its form is deleted, as an empty frame could stay behind otherwise.
    // It is deferred because the signal comes from inside the form's destruction.
    connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
    // Only a form with all three icons opens maximised, and only if the configuration asks for it.
    if (padrao->borderIcons() == allIcons && Config().WindowState) {
        sub->showMaximized();
    } else {
        sub->show();
        // The frame opens at the size the form was designed with, plus its border.
        if (sized && !sub->isMaximized()) {
            // Frame size minus form size is the border. With a frame of 816 x 638 around a form of
            // 800 x 600 it is 16 x 38, so a form designed as 500 x 300 gets a frame of 516 x 338,
            // unless its minimum size hint is larger.
            sub->resize(designed.expandedTo(form->minimumSizeHint()) + (sub->size() - form->size()));
            // Kept inside the client area where it fits, as the cascade may push it out.
            const QRect area = mdiArea->viewport()->rect();
            QPoint at = sub->pos();
            // In an area 1000 wide, a 600-wide window at 450 moves back to 400. A 1200-wide one
            // would give -200 and is put at 0, so that its left edge stays visible.
            at.setX(qMax(0, qMin(at.x(), area.width() - sub->width())));
            at.setY(qMax(0, qMin(at.y(), area.height() - sub->height())));
            sub->move(at);
        }
        // The MDI area maximises a newcomer when the active window is maximised; a
        // window without a maximise icon keeps its designed size all the same.
        if (!(padrao->borderIcons() & TFrmPadrao::biMaximize) && sub->isMaximized())
            sub->showNormal();
    }
    mdiArea->setActiveSubWindow(sub);
}

// A form in the MDI area has its frame as parent, and the frame must be activated; a form without
// one is raised as a desktop window.
void TFrmMenu::bringForward(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        mdiArea->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    form->raise();
    form->activateWindow();
}

// Brings stock and receivables up to date, then starts the report program. A catch-up that fails
// or throws is logged and does not stop the start; an exception in the first skips the second.
void TFrmMenu::openReportProgram()
{
    try {
        if (m_services.updatePointSaleStock && !m_services.updatePointSaleStock())
            WriteLog(QStringLiteral("Erro ao sincronizar Stock PointSale com Zafiranta..."));
        if (m_services.updateFinancialPointSale && !m_services.updateFinancialPointSale())
            WriteLog(QStringLiteral("Erro ao sincronizar Financeiro PointSale com Zafiranta..."));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar GeradordeRelatrio: ") + QString::fromUtf8(e.what()));
    }
    startProgram(QStringLiteral("ZafirantaRpt"), {QString::number(CurrentSession().user().id)});
}

void TFrmMenu::openWebServerStatus()
{
    // The address from the settings wins; the built-in one serves when none is configured.
    const QString url = m_services.webServerStatusUrl.isEmpty()
        ? QStringLiteral("https://www.nfe.fazenda.gov.br/portal/disponibilidade.aspx")
        : m_services.webServerStatusUrl;
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
    const bool opened = m_services.openUrl ? m_services.openUrl(QUrl(url)) : QDesktopServices::openUrl(QUrl(url));
    QApplication::restoreOverrideCursor();
    if (opened)
        return;
    WriteLog(QStringLiteral("Erro ao abrir a página ") + url);
    MsgWarning(QStringLiteral("Não foi possível abrir a página %1. Verifique se há um navegador instalado.").arg(url));
}

// Without a menuOptions hook the list is empty, and an empty list hides every entry under the top
// menus.
void TFrmMenu::MontaMenu(int userId)
{
    ApplyMenuOptions(m_services.menuOptions ? m_services.menuOptions(userId) : QStringList());
}

void TFrmMenu::ApplyMenuOptions(const QStringList& options)
{
    // Names must match in exact case. Separators are judged like any entry and vanish unless they
    // are listed; entries inside submenus are not touched and follow their parent.
    for (QAction* item : topLevelItems())
        item->setVisible(options.contains(item->objectName().trimmed(), Qt::CaseSensitive));
}

void TFrmMenu::ShowLogonStatus(const QString& login, const QString& database, const QString& version, const QDate& today)
{
    StatusBar1->setPanelText(0, LogonUserText(login));
    StatusBar1->setPanelText(1, LogonDateText(today));
    StatusBar1->setPanelText(2, LogonServerText(database));
    StatusBar1->setPanelText(3, LogonVersionText(version));
}

void TFrmMenu::ShowLoggedOnUser()
{
    const Session& session = CurrentSession();
    ShowLogonStatus(session.user().login, session.databaseName(), GetExeVersion());
    lblKeyHd->setText(QStringLiteral("Hard Disk: ") + GetVolumeSerial());
    // With the option off no rights are applied, and the menu stays as wireMenu() left it.
    if (session.settings().EnableMenu)
        MontaMenu(session.user().id);
    lblDate->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

// Asks the server for its time once a minute, which both refreshes the clock label and proves that
// the connection works. A closed connection, an exception from the query or an unset hook all lead
// to the reconnect at the end.
void TFrmMenu::tAlertTimer()
{
    const QString database = CurrentSession().databaseName();
    if (!CurrentSession().isLoggedOn())
        return; // nobody logged on yet: there is no connection to watch
    QString error;
    try {
        // A connection that knows it is closed has dropped as surely as one whose
        // query fails: both are reopened.
        if (m_services.isConnected && m_services.isConnected() && m_services.serverTime) {
            lblDate->setText(m_services.serverTime());
            return;
        }
        error = QStringLiteral("conexão fechada");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    WriteLog(QStringLiteral("Reconectando DataBase[") + database + QStringLiteral("] ") + error);
    // The result is not looked at: if the connection stays down, the next tick comes here again.
    if (m_services.connectDataBase)
        m_services.connectDataBase(database);
}

// Stacks the visible, not minimised windows as full-width rows, in the order of the sub-window
// list.
void TFrmMenu::tileHorizontal()
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : mdiArea->subWindowList())
        if (s->isVisible() && !s->isMinimized())
            subs.append(s);
    // Also keeps the division below from dividing by zero.
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    // Whole pixels only: 700 high and 3 windows give rows of 233, with 1 pixel left free at the
    // bottom.
    const int h = area.height() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        // A maximised window must return to its normal state before it can take its share of the
        // area.
        subs[i]->showNormal();
        subs[i]->setGeometry(0, i * h, area.width(), h);
    }
}

// The same as tileHorizontal() with columns: 1000 wide and 3 windows give columns of 333 at 0, 333
// and 666.
void TFrmMenu::tileVertical()
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : mdiArea->subWindowList())
        if (s->isVisible() && !s->isMinimized())
            subs.append(s);
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int w = area.width() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(i * w, 0, w, area.height());
    }
}

// Closing goes through two gates: every open registration form must agree, then the backup may be
// offered. The first form that refuses ends the attempt, before the backup question is asked.
void TFrmMenu::closeEvent(QCloseEvent* event)
{
    // Like the registrations' own close query: an open edit keeps everything open.
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        if (auto* form = qobject_cast<TFrmPadrao*>(sub->widget())) {
            bool canClose = true;
            // A close query that failed counts as a refusal, so an error cannot cost the user an
            // open edit.
            if (!RunGuarded(form, QStringLiteral("FormCloseQuery"), [&] { form->FormCloseQuery(canClose); }))
                canClose = false;
            if (!canClose) {
                event->ignore();
                return;
            }
        }
    }
    // The order of the tests matters: the question appears only if backup is switched on and this
    // closing has not come from a finished offer.
    if (Config().BACKUP && !m_backupOffered && MsgConfirm(QStringLiteral("Deseja fazer backup do Sistema agora ?"))) {
        event->ignore();
        RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] {
            OpenMenuItem(QStringLiteral("frmBackup"));
            // The user was closing the program: leaving the backup without a run
            // (a run ends the program itself) goes on with the closing.
            if (QWidget* backup = findOpenForm(QStringLiteral("frmBackup"))) {
                connect(backup, &QObject::destroyed, this, [this] {
                    // The signal comes while the backup form is still being destroyed. The zero
                    // timer puts the closing off until the event loop runs again and the form is
                    // gone.
                    QTimer::singleShot(0, this, [this] {
                        // Set before close(), whose closeEvent() would otherwise ask again. If a
                        // form refuses the closing, the flag is taken back, so the next attempt
                        // offers the backup anew.
                        m_backupOffered = true;
                        if (!close())
                            m_backupOffered = false;
                    });
                });
            }
        });
        return;
    }
    event->accept();
    // Ends any stray process of the schema library's name. The library is loaded in
    // process, so in practice nothing matches.
    KillProcess(QStringLiteral("libZafirantaDll.so"));
    // Ends the event loop explicitly, even if forms outside the MDI area are still open.
    QCoreApplication::quit();
}

bool TFrmMenu::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A window gets a show event each time it reappears; the flag keeps the log-on to the
        // first.
        if (!m_shown) {
            m_shown = true;
            // After the first paint, as the log-on dialog belongs over a drawn window.
            QTimer::singleShot(0, this, [this] {
                // Without a log-on hook the window just stays open with nobody logged on.
                if (!m_services.logon)
                    return;
                bool loggedOn = false;
                // A log-on that failed unforeseen has logged nobody on: the program ends.
                RunGuarded(this, QStringLiteral("FormShow"), [&] { loggedOn = m_services.logon(this); });
                if (!loggedOn) {
                    // Leaves the event loop directly, so closeEvent() with its backup question is
                    // not involved.
                    QCoreApplication::exit(0);
                    return;
                }
                // The status bar and the rights come before the afterLogon hook. Both share one
                // guard, so if the first part throws, the hook is not called.
                RunGuarded(this, QStringLiteral("FormShow"), [this] {
                    ShowLoggedOnUser();
                    if (m_services.afterLogon)
                        m_services.afterLogon();
                });
            });
        }
        break;
    case QEvent::WindowActivate:
        // The watch starts with the first activation, which may come before the log-on is
        // finished; tAlertTimer() returns early until somebody is logged on.
        if (!m_activated) {
            m_activated = true;
            tAlert->start();
        }
        break;
    default:
        break;
    }
    // The cases above only observe: every event still goes to the base class, which does the real
    // showing and activating.
    return QMainWindow::event(event);
}

bool TFrmMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        // Guarded because an exception must not pass through Qt's event delivery.
        RunGuarded(this, QStringLiteral("Label1Click"), [this] { openWebServerStatus(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

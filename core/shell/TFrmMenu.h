#pragma once
// The back office's main window: an MDI frame whose menu opens every other form by
// name ("T" + item name, through the FormRegistry), starts the sibling programs,
// applies the per-user menu, shows who is logged on and to which database, watches
// the connection once a minute and offers a backup when the program closes. One
// instance per program (FrmMenu), created after the connection module. UI thread.
//
// What the shell needs from the data layer (the log-on, the connection, the server
// clock, the user's menu rows, the counter-sales catch-ups) comes in as Services, so
// the window runs, and is tested, before and without a database. Who is logged on
// and to which database it reads from the session (core/session); the menu itself is
// the table of core/menu.

#include "platform/ui/PanelStatusBar.h"

#include <QDate>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QUrl;

class TFrmMenu : public QMainWindow
{
    Q_OBJECT

public:
    struct Services {
        // Runs the log-on dialog over the window at the first show and fills the
        // session (CurrentSession()); false ends the program.
        std::function<bool(QWidget* owner)> logon;
        // What follows once the window shows the user (certificate warning, sibling
        // programs).
        std::function<void()> afterLogon;
        // The shop connection and its server clock; serverTime may throw.
        std::function<bool()> isConnected;
        std::function<QString()> serverTime;
        std::function<bool(const QString& database)> connectDataBase;
        // USO_LONGDESC of the user's USERSXOPTIONS rows, ordered by USO_ID.
        std::function<QStringList(int userId)> menuOptions;
        // The counter-sales catch-ups run before the report program; each may throw.
        std::function<bool()> updatePointSaleStock;
        std::function<bool()> updateFinancialPointSale;
        // Page opened by "Verificar Status Web Server ".
        QString webServerStatusUrl;
        // Opens a page in the desktop's browser; false when none could. Empty: the
        // desktop services.
        std::function<bool(const QUrl& url)> openUrl;
    };

    explicit TFrmMenu(Services services = {}, QWidget* parent = nullptr);
    ~TFrmMenu() override;

    QMenuBar* MainMenu1;
    QToolBar* tbFavoritos;
    QMdiArea* mdiArea;
    QLabel* Label1;
    QLabel* lblDate;
    QLabel* lblKeyHd;
    PanelStatusBar* StatusBar1;
    QTimer* tAlert;

    // The menu item (or separator, or submenu) of that component name, exactly.
    QAction* menuItem(const QString& name) const;
    // Every item directly under a top menu, in menu order.
    QList<QAction*> topLevelItems() const;

    // The open form, MDI child or window, whose name is `name` ignoring case.
    QWidget* findOpenForm(const QString& name) const;
    // True when a form of that class, or derived from it, is open.
    bool isFormOpen(const QString& className) const;

    // Fills the status panels after log-on: user, today's date in words, database,
    // version.
    void ShowLogonStatus(const QString& login, const QString& database, const QString& version,
                         const QDate& today = QDate::currentDate());
    // The window's steps after a log-on, from the session: the status panels, the
    // terminal key, the user's menu (when the ini enables it) and the time.
    void ShowLoggedOnUser();

public slots:
    void OpenMenuItem(const QString& item);
    void MontaMenu(int userId);
    // Shows only the items named in `options` (exact, case-sensitive).
    void ApplyMenuOptions(const QStringList& options);
    void tAlertTimer();
    void tileHorizontal();
    void tileVertical();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void wireMenu();
    void showForm(QWidget* form);
    void bringForward(QWidget* form);
    void openReportProgram();
    void openWebServerStatus();
    // Starts a sibling program of the program folder; when it cannot be started the
    // user and the day log are told.
    void startProgram(const QString& name, const QStringList& args, const QStringList& environment = {});
    QList<QWidget*> openForms() const;

    Services m_services;
    QList<QMenu*> m_topMenus;
    bool m_shown = false;
    bool m_activated = false;
    // The backup offered at closing was left: the window closes without offering it
    // again.
    bool m_backupOffered = false;
};

// The one main window of the running back office; null before and after it.
extern QPointer<TFrmMenu> FrmMenu;

// The texts of the status panels after log-on (panels 0 to 3).
QString LogonUserText(const QString& login);
QString LogonDateText(const QDate& date);
QString LogonServerText(const QString& database);
QString LogonVersionText(const QString& version);

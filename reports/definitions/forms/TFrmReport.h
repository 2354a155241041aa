#pragma once
// "Relatório" (menu "Cadastro" of "Relatório"): the report definitions that the
// sibling report program runs. The definition's name and menu group in the data
// area; below it the pages "   Filtros    " (Incluir, Alterar, Excluir through
// TFrmItemReport), "Query " (the SQL text, stored in upper case) and "Permissões"
// (the users, through TFrmReportxUsers). The pages can be browsed at any time; their
// buttons and the query take input exactly while the definition is new or edited.
// Filters and users reach the database with the definition's save. Opened by the
// menu item FrmReport over the program's DmReport(); frees itself when closed.

#include "registrations/forms/TFrmRegistration.h"

#include <QPointer>

class DBGrid;
class DBMemo;
class QTabWidget;
class TDmReport;

class TFrmReport final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmReport(QWidget* parent = nullptr);
    // The program's definitions data module keeps no definition once the window is gone.
    ~TFrmReport() override;

    DBEdit* dbeDescription;
    DBComboBox* dbcTag;
    QTabWidget* pgcReport;
    QFrame* pnFilters;
    QPushButton* btnInsertFilter;
    QPushButton* btnEditFilter;
    QPushButton* btnDeleteFilter;
    DBGrid* dbgFilters;
    DBMemo* dbrQuery;
    QFrame* pnPermition;
    QPushButton* btnInsertUser;
    QPushButton* btnEditUser;
    QPushButton* btnDeleteUser;
    DBGrid* dbgUsers;

    RegistrationModule* filters() const { return m_filters; }
    RegistrationModule* users() const { return m_users; }

public slots:
    void btnInsertFilterClick();
    void btnEditFilterClick();
    void btnDeleteFilterClick();
    void btnInsertUserClick();
    void btnEditUserClick();
    void btnDeleteUserClick();

protected:
    void RecordShown() override;
    void AfterSave() override;

private:
    QFrame* buttonPanel(QWidget* page, const char* name, QPushButton*& insert, QPushButton*& edit, QPushButton*& remove,
                        const char* suffix);
    void showState();
    bool named() const;
    void runFilterDialog();
    void runUserDialog();

    TDmReport& m_reports;
    QPointer<TDmReport> m_closeOnExit;
    RegistrationModule* m_filters;
    RegistrationModule* m_users;
};

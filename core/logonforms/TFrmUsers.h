#pragma once
// The users' registration ("Usuários"): name, login, password, the inactive switch and
// the type (user, supervisor, point-of-sale operator). A stored password is never
// shown: the password field starts empty, a new text typed there replaces the stored
// one as a salted hash, and an edit that leaves it empty keeps what was stored.
// Opened by the menu item frmUsers; frees itself when closed. UI thread only.

#include "core/forms/TFrmPadraoCad1.h"

class ClientDataSet;
class DBCheckBox;
class DBEdit;
class DBRadioGroup;
class DataSource;
class SqlProvider;
class SqlQuery;

class TFrmUsers final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmUsers(QWidget* parent = nullptr);

    SqlQuery* sqqUsers;
    SqlProvider* dspUsers;
    ClientDataSet* cdsUsers;
    DataSource* dsUsers;
    DBEdit* dbeName;
    DBEdit* dbeUsers;
    QLineEdit* dbePassword;
    DBCheckBox* cbInativo;
    DBRadioGroup* dbrTypeUser;

    // Loads the active user of that key; false (and nothing shown) when none.
    bool LoadUser(int userId);

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void edtCodigoKeyDown();

private:
    bool userLoaded() const;
    bool m_inserting = false;
};

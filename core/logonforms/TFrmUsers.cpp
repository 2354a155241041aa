#include "core/logonforms/TFrmUsers.h"

#include "core/base/MessageBox.h"
#include "core/logon/PasswordHash.h"
#include "core/logonforms/LogonEdits.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlConnections.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QLabel>

#include <exception>

TFrmUsers::TFrmUsers(QWidget* parent)
    : TFrmPadraoCad1(parent)
{
    setWindowTitle(QStringLiteral("Usuários"));
    lblForm->setText(windowTitle());

    sqqUsers = new SqlQuery(this);
    sqqUsers->setObjectName(QStringLiteral("sqqUsers"));
    sqqUsers->SetConnection(&SqlConection());
    sqqUsers->SetSQL(QStringLiteral("SELECT USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER, SYS_DATE "
                                    "FROM USERS WHERE USU_ID = :USU_ID AND USU_ID <> 888888 AND USU_STATUS <> 'I'"));
    dspUsers = new SqlProvider(this);
    dspUsers->setObjectName(QStringLiteral("dspUsers"));
    dspUsers->SetDataSet(sqqUsers);
    cdsUsers = new ClientDataSet(this);
    cdsUsers->setObjectName(QStringLiteral("cdsUsers"));
    cdsUsers->SetProvider(dspUsers);
    dsUsers = new DataSource(this, cdsUsers);
    dsUsers->setObjectName(QStringLiteral("dsUsers"));

    dbeName = new DBEdit(pnDados);
    dbeName->setObjectName(QStringLiteral("dbeName"));
    dbeName->setDataSource(dsUsers);
    dbeName->setDataField(QStringLiteral("USU_NAME"));
    dbeName->setCharCase(DBEdit::CharCase::Upper);
    dbeUsers = new DBEdit(pnDados);
    dbeUsers->setObjectName(QStringLiteral("dbeUsers"));
    dbeUsers->setDataSource(dsUsers);
    dbeUsers->setDataField(QStringLiteral("USU_LOGIN"));
    dbeUsers->setCharCase(DBEdit::CharCase::Upper);
    // Not bound to USU_PASSWORD: what is stored is a hash and is never shown.
    dbePassword = new QLineEdit(pnDados);
    dbePassword->setObjectName(QStringLiteral("dbePassword"));
    MakePasswordEdit(dbePassword);
    cbInativo = new DBCheckBox(QStringLiteral("Inativo"), pnDados);
    cbInativo->setObjectName(QStringLiteral("cbInativo"));
    cbInativo->setDataSource(dsUsers);
    cbInativo->setDataField(QStringLiteral("USU_STATUS"));
    cbInativo->setValues(QStringLiteral("I"), QStringLiteral("A"));
    dbrTypeUser = new DBRadioGroup(QStringLiteral("Tipo de Usuário"), pnDados);
    dbrTypeUser->setObjectName(QStringLiteral("dbrTypeUser"));
    dbrTypeUser->setItems({QStringLiteral("Usuário"), QStringLiteral("Supervisor"), QStringLiteral("Operador")}, 3);
    ChoiceStorage byPosition;
    byPosition.kind = ChoiceStorage::Position;
    dbrTypeUser->setStorage(byPosition);
    dbrTypeUser->setDataSource(dsUsers);
    dbrTypeUser->setDataField(QStringLiteral("USU_TYPEUSER"));

    auto* grid = new QGridLayout(pnDados);
    grid->addWidget(new QLabel(QStringLiteral("Nome"), pnDados), 0, 0, 1, 3);
    grid->addWidget(dbeName, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Login"), pnDados), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Senha"), pnDados), 2, 1);
    grid->addWidget(dbeUsers, 3, 0);
    grid->addWidget(dbePassword, 3, 1);
    grid->addWidget(cbInativo, 3, 2);
    grid->addWidget(dbrTypeUser, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    resize(560, 330);
}

bool TFrmUsers::userLoaded() const
{
    return cdsUsers->Active() && !cdsUsers->IsEmpty();
}

bool TFrmUsers::LoadUser(int userId)
{
    cdsUsers->Close();
    cdsUsers->SetParam(QStringLiteral("USU_ID"), userId);
    cdsUsers->Open();
    dbePassword->clear();
    return !cdsUsers->IsEmpty();
}

void TFrmUsers::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    edtCodigo->clear();
    dbePassword->clear();
    LoadUser(0);
    cdsUsers->Append();
    cdsUsers->FieldByName(QStringLiteral("USU_STATUS"))->setAsString(QStringLiteral("A"));
    cdsUsers->FieldByName(QStringLiteral("USU_TYPEUSER"))->setAsInteger(0);
    m_inserting = true;
    dbeName->setFocus();
}

void TFrmUsers::btnEditClick()
{
    if (!userLoaded())
        return;
    TFrmPadraoCad1::btnEditClick();
    edtCodigo->clear();
    dbePassword->clear();
    dbeName->setFocus();
    cdsUsers->Edit();
}

void TFrmUsers::btnPostClick()
{
    try {
        if (dbeName->text().trimmed().isEmpty()) {
            dbeName->setFocus();
            MsgWarning(QStringLiteral("O Campo nome deve ser preenchido!"));
            return;
        }
        if (dbeUsers->text().trimmed().isEmpty()) {
            dbeUsers->setFocus();
            MsgWarning(QStringLiteral("O Campo login deve ser preenchido!"));
            return;
        }
        // An edit that leaves the field empty keeps the stored password, when there is one.
        const bool keepsPassword = !m_inserting && !cdsUsers->FieldByName(QStringLiteral("USU_PASSWORD"))->isNull()
            && !cdsUsers->FieldByName(QStringLiteral("USU_PASSWORD"))->asString().trimmed().isEmpty();
        if (dbePassword->text().isEmpty() && !keepsPassword) {
            dbePassword->setFocus();
            MsgWarning(QStringLiteral("O campo senha deve ser preenchido!"));
            return;
        }
        if (cdsUsers->State() == DataSetState::Browse)
            cdsUsers->Edit(); // a save the database refused before
        const QDate today = QDate::fromString(DateTimeServer(SqlConection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        cdsUsers->FieldByName(QStringLiteral("SYS_DATE"))->setAsDate(today.isValid() ? today : QDate::currentDate());
        DataField* id = cdsUsers->FieldByName(QStringLiteral("USU_ID"));
        if (m_inserting && (id->isNull() || id->asInteger() == 0)) {
            bool ok = false;
            const int next = NextSequence(SqlConection(), QStringLiteral("USU_ID"), &ok);
            if (!ok) {
                MsgError(QStringLiteral("Erro ao grava registro"));
                return;
            }
            id->setAsInteger(next);
        }
        if (!dbePassword->text().isEmpty()) {
            const QString hash = HashPassword(dbePassword->text());
            if (hash.isEmpty()) {
                MsgError(QStringLiteral("Erro ao grava registro"));
                return;
            }
            cdsUsers->FieldByName(QStringLiteral("USU_PASSWORD"))->setAsString(hash);
        }
        cdsUsers->Post();
        if (cdsUsers->ApplyUpdates(0) > 0) {
            MsgError(QStringLiteral("Erro ao grava registro"));
            return;
        }
        m_inserting = false;
        dbePassword->clear();
        TFrmPadraoCad1::btnPostClick();
        edtCodigo->clear();
    } catch (const std::exception& e) {
        MsgError(QString::fromUtf8(e.what()));
    }
}

void TFrmUsers::btnCancelClick()
{
    const bool editing = isEditing();
    TFrmPadraoCad1::btnCancelClick();
    if (editing) {
        try {
            if (cdsUsers->Active()) {
                cdsUsers->Cancel();
                cdsUsers->CancelUpdates();
            }
        } catch (const DataSetError&) {
        }
        cdsUsers->Close();
    }
    m_inserting = false;
    dbePassword->clear();
}

void TFrmUsers::btnDeleteClick()
{
    if (!userLoaded())
        return;
    if (!MsgConfirm(QStringLiteral("Deseja excluir este Registro? ")))
        return;
    try {
        cdsUsers->Delete();
        if (cdsUsers->ApplyUpdates(0) > 0)
            MsgError(QStringLiteral("Esse registro não pode ser excluido!"));
    } catch (const DataSetError&) {
        MsgError(QStringLiteral("Esse registro não pode ser excluido!"));
    }
    cdsUsers->Close();
}

void TFrmUsers::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Usuário"), skUsers);
    if (!row.isEmpty())
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    edtCodigo->setFocus();
}

void TFrmUsers::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool onCode = (key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() == edtCodigo;
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (onCode)
        edtCodigoKeyDown();
}

void TFrmUsers::edtCodigoKeyDown()
{
    const QString code = edtCodigo->text().trimmed();
    if (code.isEmpty() || isEditing())
        return;
    try {
        if (!LoadUser(code.toInt()))
            edtCodigo->setFocus();
    } catch (const DataSetError& e) {
        MsgError(QStringLiteral("Erro ao carregar o usuário ") + e.message());
        edtCodigo->setFocus();
    }
}

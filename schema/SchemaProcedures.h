#pragma once
// The stored procedures the library keeps in the database: the ones DropProcedure
// drops, and the creators CreatedProcedure runs, each creating one procedure from its
// text compiled into the library (schema/procedures/<NAME>.sql). Never throws:
// failures go to the day log in the lines the callers of the library look for.

#include <QString>
#include <QStringList>

#include <functional>

class SchemaSession;

struct ProcedureCreator {
    const char* creator;     // "AddSp_Sequence": its progress line
    const char* procedure;   // "SP_SEQUENCES": the text's name
    const char* failureLine; // "ERRO AO CRIAR SP_SEQUENCES( ", followed by the message and ")"
};

// The creators, each after every procedure it calls.
const QList<ProcedureCreator>& ProcedureCreators();
// The eighteen procedures dropped before an upgrade, in their order.
const QStringList& DroppedProcedures();

// A procedure's text by name; a null string when there is none.
using ProcedureTextSource = std::function<QString(const QString& procedure)>;
// The texts compiled into the library.
QString BuiltInProcedureText(const QString& procedure);

// One "DROP PROCEDURE" per name of DroppedProcedures(), each failure logged.
void DropProcedures(SchemaSession& s);
// Every creator in order with its progress line, then SP_UPDSEQUENCE run; the
// SP_AGRUPAPRODUTO creator also runs its procedure.
void CreateProcedures(SchemaSession& s, const ProcedureTextSource& texts = BuiltInProcedureText);

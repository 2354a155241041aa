/*
 * Turns an error kind, a path and an optional detail into the Portuguese message handed to the
 * base class, and keeps the kind beside it.
 */
#include "platform/spreadsheet/SheetError.h"

#include <QFileInfo>

namespace {

QString textFor(SheetError::Kind kind, const QString& name)
{
    // With no default, compilers that warn about unhandled enumerators can point out a new kind
    // without a text; a value outside the list falls through to the bare name.
    switch (kind) {
    case SheetError::Kind::NotFound:
        return QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(name);
    case SheetError::Kind::NotSpreadsheet:
        return QStringLiteral("O arquivo \"%1\" não é uma planilha do Excel (.xls ou .xlsx).").arg(name);
    case SheetError::Kind::Encrypted:
        return QStringLiteral("A planilha \"%1\" está protegida por senha. Salve-a sem senha e tente novamente.").arg(name);
    case SheetError::Kind::Corrupt:
        return QStringLiteral("O arquivo \"%1\" está corrompido ou incompleto.").arg(name);
    case SheetError::Kind::TooLarge:
        return QStringLiteral("A planilha \"%1\" é grande demais para ser importada.").arg(name);
    case SheetError::Kind::EmptySheet:
        return QStringLiteral("A primeira planilha do arquivo \"%1\" está vazia.").arg(name);
    case SheetError::Kind::HeaderOnly:
        return QStringLiteral("A planilha do arquivo \"%1\" só tem a linha de títulos: não há registros para importar.")
            .arg(name);
    }
    return name;
}

} // namespace

// Only the last part of the path is shown. The detail is appended after the name is filled in, so
// a "%1" inside it stays as written.
SheetError::SheetError(Kind kind, const QString& path, const QString& detail)
    : TivraError(textFor(kind, QFileInfo(path).fileName())
                 + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'))),
      m_kind(kind)
{
}

#include "platform/fiscal/ws/FiscalTableFiles.h"

#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QFile>

// The tables are resources of the fiscal library; naming them keeps the linker
// from leaving them out of a program.
static void initFiscalData()
{
    Q_INIT_RESOURCE(fiscal_data);
}

QByteArray ReadFiscalTableFile(const QString& fileName)
{
    initFiscalData();
    QFile file(QStringLiteral(":/fiscal/data/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                 QStringLiteral("Tabela fiscal %1 não encontrada").arg(fileName));
    return file.readAll();
}

/*
 * Builds the whole text in memory while moving the dataset's cursor, then writes it through a
 * QSaveFile, which replaces the old file only on commit.
 */
#include "core/system/DataSetCsv.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <QSaveFile>

bool DataSetToCsv(ClientDataSet& dataSet, const QString& fileName)
{
    QString text;
    const int fields = dataSet.FieldCount();
    for (int i = 0; i < fields; ++i)
        text += dataSet.Fields(i)->displayLabel() + QLatin1Char(';');
    text += QLatin1String("\r\n");
    dataSet.First();
    while (!dataSet.Eof()) {
        for (int i = 0; i < fields; ++i)
            text += dataSet.Fields(i)->displayText() + QLatin1Char(';');
        text += QLatin1String("\r\n");
        dataSet.Next();
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Compared with the UTF-8 byte count, since accented letters take more than one byte; a short
    // write is cancelled and the old file stays.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

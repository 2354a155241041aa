/*
 * Reads a company's scale export settings and turns a product list into one file of fixed-width
 * lines. WriteScaleLoadFile drives the work: it turns away kinds it does not write, groups the
 * products by item code to find clashes, builds the lines in memory through ScaleLine, and commits
 * the file before it touches the database. The clash test, the line and the stored bar code all
 * take their code from ScaleItemCode and depend on its giving the same value each time.
 */
#include "purchasing/ScaleLoadFile.h"

#include "core/base/DayLog.h"
#include "core/helpers/TextLayout.h"
#include "platform/db/DbConnection.h"
#include "purchasing/TextFileBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

OutcomeWith<ScaleFileSettings> LoadScaleFileSettings(DbConnection& db, int companyId)
{
    const DbResult r = db.query(QStringLiteral("SELECT CBL_PATHEXPORT, CBL_NAMEFILEXPORT, CBL_TYPE FROM COMPANYXBALANCE WHERE COP_ID = :COP"),
                                {{QStringLiteral("COP"), companyId}});
    ScaleFileSettings s;
    if (!r.isEmpty()) {
        s.folder = r.value(0, "CBL_PATHEXPORT").toString().trimmed();
        s.fileName = r.value(0, "CBL_NAMEFILEXPORT").toString().trimmed();
        s.kind = r.value(0, "CBL_TYPE").toInt();
    }
    // A null or non-numeric CBL_TYPE reads as 0, so this one test covers both a company without a
    // row and a row with a blank field. Kind 1 passes here and is refused only when the file is to
    // be written.
    if (s.folder.isEmpty() || s.fileName.isEmpty() || s.kind <= 0)
        return Outcome::Missing(QStringLiteral("Arquivo não parametrizado no cadastro da Empresa!"));
    return {Outcome::Success(), s};
}

// The fiscal code counts only when the trimmed bar code is empty. Bar code 2001234 gives 200123; a
// shorter code comes back as it is and is padded by ScaleLine.
QString ScaleItemCode(const ScaleProduct& p)
{
    const QString barcode = p.barcode.trimmed();
    return (barcode.isEmpty() ? p.fiscalCode.trimmed() : barcode).left(6);
}

Money ScalePrice(const ScaleProduct& p, const QDate& today)
{
    const bool promotion = p.promotionPrice > Money() || p.promotionDate.isValid();
    // The promotion's last day is included: a date equal to today still gives the promotion price.
    // A promotion price without a valid date is ignored.
    if (promotion && p.promotionDate.isValid() && p.promotionDate >= today)
        return p.promotionPrice;
    return p.salePrice;
}

QString ScaleLine(int kind, const ScaleProduct& p, const QDate& today)
{
    // The price cut to three decimals, then written in cents.
    const Money cut = Money::fromUnits(ScalePrice(p, today).units() / 10 * 10);
    const qint64 cents = cut.toScaled(2);
    const QString days = p.validityDays.trimmed();
    QString line = (p.unit.trimmed() == QLatin1String("KLG") ? QStringLiteral("010") : QStringLiteral("011"));
    line += PadCharLeft(ScaleItemCode(p), 6, QLatin1Char('0'));
    line += PadCharLeft(QString::number(cents), 6, QLatin1Char('0'));
    line += PadCharLeft(days.isEmpty() ? QStringLiteral("0") : days, 3, QLatin1Char('0'));
    line += PadCharRight(p.description, 50, QLatin1Char(' '));
    line += QStringLiteral("00") + QString(14, QLatin1Char('0'));
    line += days.isEmpty() ? QStringLiteral("01") : QStringLiteral("11");
    // Up to here the line has 3 + 6 + 6 + 3 + 50 + 2 + 14 + 2 = 86 characters; 70 more make the
    // 156 of kind 3, 60 more the 146 of kind 2.
    if (kind == 3)
        line += QString(27, QLatin1Char('0')) + QLatin1Char('1') + QString(42, QLatin1Char('0'));
    else
        line += QString(60, QLatin1Char('0'));
    return line;
}

Outcome WriteScaleLoadFile(DbConnection& db, const ScaleFileSettings& settings, const std::vector<ScaleProduct>& products, const QDate& today)
{
    if (settings.kind == 1)
        return Outcome::Refusal(QString(), QStringLiteral("A carga do tipo 1 (formato próprio da balança) não é gerada por este programa; "
                                                          "escolha o tipo 2 ou 3 no cadastro da Empresa"));
    if (settings.kind != 2 && settings.kind != 3)
        return Outcome::NothingToDo();
    if (products.empty())
        return Outcome::NothingToDo();

    // Item codes to the products that carry them; the names are only written out
    // for the codes that clash.
    QHash<QString, QList<int>> byCode;
    byCode.reserve(qsizetype(products.size()));
    for (size_t i = 0; i < products.size(); ++i)
        byCode[ScaleItemCode(products[i])].append(int(i));
    QStringList clashes;
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        // Bar codes 2001231 and 2001239 both shorten to 200123 and so share one entry with two
        // indexes.
        if (it.value().size() < 2)
            continue;
        QStringList names;
        for (int i : it.value())
            names << QStringLiteral("%1 - %2").arg(products[size_t(i)].id).arg(products[size_t(i)].description.trimmed());
        clashes << QStringLiteral("Código %1: %2").arg(it.key(), names.join(QStringLiteral(", ")));
    }
    // QHash has no fixed order; sorting keeps the message the same from run to run.
    clashes.sort();
    if (!clashes.isEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("Produtos com o mesmo código na balança; nenhum arquivo foi gerado:\n") + clashes.join(QLatin1Char('\n')));

    const QFileInfo folder(settings.folder);
    if (!folder.isDir())
        return Outcome::Failure(QStringLiteral("Erro ao gerar o arquivo da balança"), QStringLiteral("A pasta %1 não existe").arg(settings.folder));
    const QString path = QDir(settings.folder).filePath(settings.fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::Failure(QStringLiteral("Erro ao gerar o arquivo da balança"), file.errorString());
    QByteArray bytes;
    bytes.reserve(qsizetype(products.size()) * (settings.kind == 3 ? 158 : 148));
    for (const ScaleProduct& p : products) {
        bytes += ToWindows1252(ScaleLine(settings.kind, p, today));
        bytes += "\r\n";
    }
    // QSaveFile remembers a failed write and then fails in commit, so the result is tested once,
    // there.
    file.write(bytes);
    if (!file.commit())
        return Outcome::Failure(QStringLiteral("Erro ao gerar o arquivo da balança"), file.errorString());

    // The products that took their bar code from the fiscal code keep it.
    for (const ScaleProduct& p : products) {
        if (!p.barcode.trimmed().isEmpty())
            continue;
        // Each product has its own transaction: an error is logged, the next product is still
        // tried, and the outcome stays Success because the file is already in place.
        try {
            DbTransaction tx = db.begin();
            tx.execute(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = :BARCODE WHERE PRD_ID = :ID"),
                       {{QStringLiteral("BARCODE"), ScaleItemCode(p)}, {QStringLiteral("ID"), p.id}});
            tx.execute(QStringLiteral("DELETE FROM PRODUCTXTERMINAL WHERE PRD_ID = :ID"), {{QStringLiteral("ID"), p.id}});
            tx.commit();
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao gravar o código de barras do produto %1 [%2]").arg(p.id).arg(e.message()));
        }
    }
    return Outcome::Success(QStringLiteral("Arquivo gerado no diretório [") + settings.folder + QStringLiteral("] com sucesso!"));
}

/*
 * Writes and reads amounts, dates and times for one fixed locale and sets Qt up to use it.
 * FormatLocaleCurrency rounds first and passes an amount without sign to FormatAmount, which lays
 * out the digits itself from Money's plain text; reading is left to Money::parse.
 */
#include "platform/ui/ProgramLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void ApplyProgramLocale()
{
    QLocale::setDefault(ProgramLocale());
}

bool InstallProgramTranslations()
{
    // The lambda runs on the first call only and its result is kept, so a false stays false for
    // the process, even one from a call made before the application object existed.
    static bool installed = [] {
        auto* app = QCoreApplication::instance();
        if (!app)
            return false;
        // Owned by the application, as long as it runs.
        auto* translator = new QTranslator(app);
        if (!translator->load(ProgramLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

QLocale ProgramLocale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QString FormatAmount(Money value, int decimals)
{
    decimals = qBound(0, decimals, 4);
    const QString plain = value.abs().toPlain(decimals); // "1234.56"
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? plain : plain.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A point goes in where a multiple of three digits is still to come: 1234567 gets one at i
        // = 1 and at i = 4, giving 1.234.567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    if (point >= 0)
        grouped += QLatin1Char(',') + plain.mid(point + 1);
    // A value that rounds to zero shows no sign.
    const bool negative = value.isNegative() && value.rounded(decimals) != Money();
    return negative ? QLatin1Char('-') + grouped : grouped;
}

QString FormatLocaleCurrency(Money value)
{
    // Rounding comes before the sign test, so -0.001 turns into zero and reads R$0,00, without
    // parentheses.
    const Money shown = value.rounded(2);
    if (shown.isNegative())
        return QStringLiteral("(R$ %1)").arg(FormatAmount(-shown, 2));
    return QStringLiteral("R$") + FormatAmount(shown, 2);
}

std::optional<Money> ParseAmount(const QString& text)
{
    return Money::parse(text);
}

QString FormatShortDate(const QDate& date)
{
    return date.isValid() ? date.toString(QLatin1String(ShortDateFormat)) : QString();
}

QString FormatShortTime(const QTime& time)
{
    return time.isValid() ? time.toString(QLatin1String(ShortTimeFormat)) : QString();
}

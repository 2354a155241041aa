#pragma once
// The one locale of the back office: Brazilian Portuguese with the currency "R$"
// written before the amount without a blank, negative amounts in parentheses with a
// blank after the symbol, "." for thousands, "," for decimals, two currency
// decimals, dates "dd/mm/yyyy" and times "hh:mm" (24-hour). Amounts are formatted
// from the exact Money units, never through double. Pure functions; never throw.

#include "platform/base/Money.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

inline constexpr const char* ShortDateFormat = "dd/MM/yyyy";
inline constexpr const char* ShortTimeFormat = "HH:mm";
inline constexpr const char* CurrencySymbol = "R$";

// Makes pt-BR the default locale of the process (QLocale(), widgets, validators).
void ApplyProgramLocale();
// Loads Qt's own Brazilian Portuguese texts (file and print dialogs, the standard
// buttons) from the system's Qt translations (Debian: qt6-translations-l10n) into
// the application. Once per process; false when they are not installed.
bool InstallProgramTranslations();
QLocale ProgramLocale();

// "1.234,56" with `decimals` (0..4) decimals, rounded half up; "-1.234,56" below zero.
QString FormatAmount(Money value, int decimals = 2);
// "R$1.234,56"; negative "(R$ 1.234,56)". (Named apart from the helpers' FormatCurrency
// and ParseCurrency, which lay amounts out and read them by other rules: a program
// linking both must get each.)
QString FormatLocaleCurrency(Money value);
// Reads what FormatLocaleCurrency and FormatAmount write, and plain numbers with either
// separator ("1234.5", "1.234,50", "R$ 3", "(R$ 2,00)", "-2"); nullopt otherwise.
std::optional<Money> ParseAmount(const QString& text);

QString FormatShortDate(const QDate& date);
QString FormatShortTime(const QTime& time);

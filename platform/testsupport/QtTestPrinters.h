#pragma once
// Readable failures: how GoogleTest prints the Qt values and amounts tests compare.

#include "platform/base/Money.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// For the messages streamed onto a failing assertion (`EXPECT_TRUE(x) << text`).
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const Money& m, std::ostream* os)
{
    *os << m.toPlain().toStdString();
}

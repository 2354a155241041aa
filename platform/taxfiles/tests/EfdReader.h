#pragma once
// A reader of EFD ICMS/IPI files written from the Guia's register tables, not from the
// layout's own: fields split at `|`, counted per layout version and checked for their
// kind, size and, where the Guia lists one, domain; the block structure checked and
// every count recomputed. Fails the calling test on any line that breaks them.

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace efd_reader {

// Field kinds per register as the Guia lists them, REG excluded: C text, N number,
// D date, 2/3/5/6 a number with that many decimals.
inline QString GuiaKinds(const QString& code, int version)
{
    static const QMap<QString, QString> kinds{
        {"0000", "NNDDCNNCCNCCCN"}, {"0001", "C"}, {"0005", "CNCCCCCCC"}, {"0100", "CNCNNCCCCCCCN"},
        {"0150", "CCNNNCNCCCCC"}, {"0190", "CC"}, {"0200", "CCCCCNCCNC2N"}, {"0990", "N"},
        {"B001", "C"}, {"B990", "N"}, {"C001", "C"}, {"C990", "N"},
        {"C100", "CCCCNCNNDD2C222C222222222222"}, {"C190", "NN22222222C"},
        {"D001", "C"}, {"D990", "N"}, {"E001", "C"}, {"E100", "DD"}, {"E110", "22222222222222"},
        {"E990", "N"}, {"G001", "C"}, {"G990", "N"}, {"H001", "C"}, {"H990", "N"}, {"K001", "C"},
        {"K990", "N"}, {"1001", "N"}, {"1010", "CCCCCCCCCCCCC"}, {"1990", "N"}, {"9001", "N"},
        {"9900", "CN"}, {"9990", "N"}, {"9999", "N"},
    };
    QString k = kinds.value(code);
    if (code == "0200" && version < 11)
        k.chop(1); // no CEST before 2017
    if (code == "1010")
        k = QString(version >= 14 ? 13 : version >= 13 ? 12 : 9, 'C');
    return k;
}

// Field sizes per register as the Guia lists them, REG excluded: n at most n
// characters (digits, for a number with decimals), -n exactly n, 0 no limit.
inline QList<int> GuiaSizes(const QString& code, int version)
{
    static const QMap<QString, QList<int>> sizes{
        {"0000", {-3, 1, -8, -8, 100, -14, -11, -2, 14, -7, 0, -9, 1, 1}},
        {"0001", {1}},
        {"0005", {60, -8, 60, 10, 60, 60, 11, 11, 0}},
        {"0100", {100, -11, 15, -14, -8, 60, 10, 60, 60, 11, 11, 0, -7}},
        {"0150", {60, 100, 5, -14, -11, 14, -7, -9, 60, 10, 60, 60}},
        {"0190", {6, 0}},
        {"0200", {60, 0, 0, 60, 6, 2, -8, 3, -2, 5, 6, -7}},
        {"B001", {-1}}, {"C001", {1}}, {"D001", {1}}, {"E001", {1}}, {"G001", {-1}}, {"H001", {-1}},
        {"K001", {-1}}, {"1001", {-1}}, {"9001", {-1}},
        {"C100", {-1, -1, 60, -2, -2, 3, 9, -44, -8, -8, 0, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"C190", {-3, -4, 6, 0, 0, 0, 0, 0, 0, 0, 6}},
        {"E100", {-8, -8}},
        {"9900", {4, 0}},
    };
    QList<int> z = sizes.value(code);
    if (code == "0200" && version < 11)
        z.removeLast();
    if (code == "1010")
        z = QList<int>(GuiaKinds(code, version).size(), -1);
    return z;
}

// The domains the Guia gives a field, as "code index" (REG excluded) -> the values.
inline QStringList GuiaDomain(const QString& code, int index, int version)
{
    static const QMap<QString, QStringList> domains{
        {"0000 1", {"0", "1"}}, {"0000 12", {"A", "B", "C"}}, {"0000 13", {"0", "1"}},
        {"0200 5", {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "99"}},
        {"C100 0", {"0", "1"}}, {"C100 1", {"0", "1"}},
        {"C100 4", {"00", "01", "02", "03", "04", "05", "06", "07", "08"}},
    };
    const QString key = code + QLatin1Char(' ') + QString::number(index);
    if (key == QLatin1String("C100 11"))
        return version >= 6 ? QStringList{"0", "1", "2"} : QStringList{"0", "1", "9"};
    if (key == QLatin1String("C100 15"))
        return version >= 12 ? QStringList{"0", "1", "2", "3", "4", "9"} : QStringList{"0", "1", "2", "9"};
    if (code == QLatin1String("1010"))
        return {"S", "N"};
    return domains.value(key);
}

struct Reg {
    QString code;
    QStringList fields; // after REG
};

inline QList<Reg> ReadEfd(const QByteArray& content, int version)
{
    QList<Reg> regs;
    EXPECT_TRUE(content.endsWith("\r\n"));
    QByteArrayList lines = content.split('\n');
    lines.removeLast();
    for (QByteArray line : lines) {
        EXPECT_TRUE(line.endsWith("|\r")) << line.constData();
        line.chop(1);
        EXPECT_TRUE(line.startsWith('|'));
        for (const char c : line) {
            EXPECT_TRUE(uchar(c) >= 0x20) << line.constData();
        }
        QStringList parts = QString::fromLatin1(line).split('|');
        parts.removeFirst();
        parts.removeLast();
        Reg r{parts.takeFirst(), parts};
        const QString kinds = GuiaKinds(r.code, version);
        EXPECT_FALSE(kinds.isEmpty()) << "unknown register " << r.code.toStdString();
        EXPECT_EQ(r.fields.size(), kinds.size()) << line.constData();
        for (int i = 0; i < std::min(r.fields.size(), kinds.size()); ++i) {
            const QString& v = r.fields[i];
            EXPECT_EQ(v, v.trimmed()) << line.constData();
            if (v.isEmpty())
                continue;
            const QList<int> sizes = GuiaSizes(r.code, version);
            if (i < sizes.size() && sizes[i] != 0) {
                const qsizetype n = kinds[i].isDigit() ? QString(v).remove(',').size() : v.size();
                if (sizes[i] < 0) {
                    EXPECT_EQ(n, -sizes[i]) << line.constData() << " #" << i;
                } else {
                    EXPECT_LE(n, sizes[i]) << line.constData() << " #" << i;
                }
            }
            const QStringList domain = GuiaDomain(r.code, i, version);
            if (!domain.isEmpty()) {
                EXPECT_TRUE(domain.contains(v)) << line.constData() << " #" << i;
            }
            const QChar k = kinds[i];
            if (k == 'N') {
                EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(v).hasMatch()) << line.constData() << " #" << i;
            } else if (k == 'D') {
                EXPECT_TRUE(QDate::fromString(v, "ddMMyyyy").isValid()) << line.constData() << " #" << i;
            } else if (k.isDigit()) {
                const QRegularExpression decimal(QStringLiteral("^[0-9]+(,[0-9]{1,%1})?$").arg(k));
                EXPECT_TRUE(decimal.match(v).hasMatch()) << line.constData() << " #" << i;
            }
        }
        regs.append(r);
    }
    return regs;
}

// Recomputes every count of the file and checks the block structure.
inline void CheckStructure(const QList<Reg>& regs, const QStringList& blocks)
{
    ASSERT_GE(regs.size(), 4);
    EXPECT_EQ(regs.first().code, "0000");
    EXPECT_EQ(regs.last().code, "9999");
    EXPECT_EQ(regs.last().fields.value(0).toInt(), regs.size());
    QStringList seen;
    QMap<QString, int> perCode;
    int blockStart = 0;
    for (int i = 0; i < regs.size(); ++i) {
        const QString& code = regs[i].code;
        ++perCode[code];
        if (code.endsWith("001")) {
            seen << code.left(1);
            blockStart = i;
            const bool empty = i + 1 < regs.size() && regs[i + 1].code.endsWith("990");
            if (code != "0001" && code != "9001") {
                EXPECT_EQ(regs[i].fields.value(0), empty ? "1" : "0") << code.toStdString();
            }
        }
        if (code.endsWith("990")) {
            const int lines = i - blockStart + 1 + (code == "0990" ? 1 : 0) + (code == "9990" ? 1 : 0);
            EXPECT_EQ(regs[i].fields.value(0).toInt(), lines) << code.toStdString();
            if (i == blockStart + 1) {
                EXPECT_EQ(lines, 2);
            }
        }
    }
    EXPECT_EQ(seen, blocks);
    int sum = 0;
    QMap<QString, int> declared;
    for (const Reg& r : regs)
        if (r.code == "9900") {
            declared[r.fields[0]] = r.fields[1].toInt();
            sum += r.fields[1].toInt();
        }
    EXPECT_EQ(declared, perCode);
    EXPECT_EQ(sum, regs.size());
}

} // namespace efd_reader

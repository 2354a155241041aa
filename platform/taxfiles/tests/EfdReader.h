#pragma once
// A reader of EFD ICMS/IPI files written from the Guia's register tables, not from the
// layout's own: fields split at `|`, counted per layout version and checked for their
// kind, the block structure checked and every count recomputed. Fails the calling
// test on any line that breaks them.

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

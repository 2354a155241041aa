#include "platform/devices/scale/ScaleError.h"
#include "platform/devices/scale/ScaleReadTask.h"
#include "platform/devices/scale/ScaleSetup.h"
#include "platform/devices/scale/ScaleWeighing.h"
#include "platform/devices/scale/SerialScale.h"
#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/testsupport/ScaleEmulator.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <iterator>
#include <thread>

namespace {

using Answer = ScaleEmulator::Answer;

Money grams(qint64 g)
{
    return Money::fromScaled(g, 3);
}

// A scale of `model` on the emulator's line, active.
void attach(SerialScale& scale, const ScaleEmulator& emulator, ScaleModel model = ScaleModel::Filizola)
{
    scale.setModel(model);
    scale.settings().port = emulator.port();
    scale.activate();
}

// Runs the task to its end in this thread's event loop.
ScaleWeighResult runTask(ScaleReadTask& task, QStringList* texts = nullptr)
{
    QEventLoop loop;
    QObject::connect(&task, &ScaleReadTask::finished, &loop, &QEventLoop::quit);
    if (texts)
        QObject::connect(&task, &ScaleReadTask::progress, &loop,
                         [texts](int, int, const QString& text) { texts->append(text); });
    // Only a guard against a hang; no result depends on it.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    task.start();
    loop.exec();
    EXPECT_FALSE(task.isRunning());
    return task.result();
}

TEST(SerialScale, BothModelsReadWhatTheScaleAnswers)
{
    const struct {
        const char* name;
        Answer answer;
        ScaleStatus status;
        qint64 grams = 0;
    } cases[] = {
        {"weight", ScaleEmulator::weight(grams(1250)), ScaleStatus::Weight, 1250},
        {"six_digit_weight", ScaleEmulator::weight(grams(25005), 6), ScaleStatus::Weight, 25005},
        {"empty_platter", ScaleEmulator::weight(Money()), ScaleStatus::Weight, 0},
        {"moving", ScaleEmulator::unstable(), ScaleStatus::Unstable},
        {"below_zero", ScaleEmulator::negative(), ScaleStatus::Negative},
        {"over_capacity", ScaleEmulator::overload(), ScaleStatus::Overload},
        {"garbage_frame", ScaleEmulator::bytes("\x02" "AB?DE\x03"), ScaleStatus::InvalidAnswer},
        {"garbage_without_frame", ScaleEmulator::bytes("#@!x"), ScaleStatus::InvalidAnswer},
        {"silence", ScaleEmulator::silence(), ScaleStatus::NoAnswer},
    };
    for (ScaleModel model : {ScaleModel::Filizola, ScaleModel::Toledo}) {
        ScaleEmulator emulator;
        SerialScale scale;
        attach(scale, emulator, model);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << ScaleModelName(model).toStdString() << " " << c.name);
            emulator.setAnswers({c.answer});
            const ScaleReading r = scale.readWeight(200);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.weight, grams(c.grams));
        }
        EXPECT_EQ(emulator.requests(), int(std::size(cases)));
    }
}

TEST(SerialScale, AnAnswerLeftFromAnEarlierRequestIsNotTaken)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    // A scale that answered late: its answer is already on the line when the
    // next request goes out.
    emulator.terminal().write(ScaleEmulator::weight(grams(9999)).bytes);
    emulator.setAnswers({ScaleEmulator::weight(grams(500))});
    EXPECT_EQ(scale.readWeight(2000).weight, grams(500));
}

TEST(ScaleWeighing, ReadsUntilTheWeightIsAboveZero)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    emulator.setAnswers({ScaleEmulator::unstable(), ScaleEmulator::weight(Money()), ScaleEmulator::negative(),
                         ScaleEmulator::bytes("\x02" "?????\x03"), ScaleEmulator::weight(grams(875)),
                         ScaleEmulator::weight(grams(1))});
    QList<ScaleStatus> seen;
    const ScaleWeighResult r = WeighOnScale(scale, {11, 2000, 0}, nullptr,
                                            [&](int attempt, int attempts, const ScaleReading& reading) {
                                                EXPECT_EQ(attempt, seen.size() + 1);
                                                EXPECT_EQ(attempts, 11);
                                                seen << reading.status;
                                            });
    EXPECT_EQ(r.weight, grams(875));
    EXPECT_EQ(r.attempts, 5);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(seen, (QList<ScaleStatus>{ScaleStatus::Unstable, ScaleStatus::Weight, ScaleStatus::Negative,
                                        ScaleStatus::InvalidAnswer, ScaleStatus::Weight}));
    EXPECT_EQ(emulator.requests(), 5);
}

TEST(ScaleWeighing, GivesUpAfterThePlannedReadsWithoutError)
{
    const struct {
        const char* name;
        Answer answer;
        ScaleStatus last;
    } cases[] = {
        {"silent_scale", ScaleEmulator::silence(), ScaleStatus::NoAnswer},
        {"garbage_every_time", ScaleEmulator::bytes("\x02" "x\x03"), ScaleStatus::InvalidAnswer},
        {"never_settles", ScaleEmulator::unstable(), ScaleStatus::Unstable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleEmulator emulator;
        SerialScale scale;
        attach(scale, emulator);
        emulator.setAnswers({c.answer});
        const ScaleWeighResult r = WeighOnScale(scale, {11, 30, 0});
        EXPECT_FALSE(r.weight.has_value());
        EXPECT_EQ(r.attempts, 11);
        EXPECT_EQ(r.last.status, c.last);
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(emulator.requests(), 11);
    }
}

TEST(ScaleWeighing, ALineThatFailsEndsTheReadsWithItsReason)
{
    PseudoTerminal line;
    SerialScale scale;
    scale.setModel(ScaleModel::Toledo);
    scale.settings().port = line.path();
    scale.activate();
    line.unplug();
    const ScaleWeighResult r = WeighOnScale(scale, {11, 2000, 0});
    EXPECT_FALSE(r.weight.has_value());
    EXPECT_EQ(r.attempts, 0);
    EXPECT_TRUE(r.error.contains(line.path())) << r.error.toStdString();
}

TEST(ScaleReadTask, ReportsEachReadAndTheWeightInTheOwnersThread)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    emulator.setAnswers({ScaleEmulator::unstable(), ScaleEmulator::weight(grams(1250))});
    ScaleReadTask task(scale, {3, 2000, 0});
    QStringList texts;
    QObject::connect(&task, &ScaleReadTask::progress, &task,
                     [](int, int, const QString&) { EXPECT_EQ(QThread::currentThread(), qApp->thread()); });
    const ScaleWeighResult r = runTask(task, &texts);
    EXPECT_EQ(r.weight, grams(1250));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Lendo a balança (1 de 3): Peso instável"),
                                  QStringLiteral("Lendo a balança (2 de 3): Peso lido: 1,250 kg")}));

    // The same task reads again.
    emulator.setAnswers({ScaleEmulator::weight(grams(300))});
    EXPECT_EQ(runTask(task).weight, grams(300));
}

TEST(ScaleReadTask, CancelStopsAReadThatIsWaiting)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    // One read that would wait a minute for a silent scale.
    ScaleReadTask task(scale, {1, 60000, 0});
    QEventLoop loop;
    QObject::connect(&task, &ScaleReadTask::finished, &loop, &QEventLoop::quit);
    task.start();
    while (emulator.requests() == 0)
        std::this_thread::yield();
    task.cancel();
    loop.exec();
    const ScaleWeighResult r = task.result();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.weight.has_value());
    EXPECT_EQ(r.last.status, ScaleStatus::Cancelled);
}

TEST(ScaleReadTask, DestroyingARunningTaskStopsIt)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    {
        ScaleReadTask task(scale, {11, 60000, 0});
        task.start();
        while (emulator.requests() == 0)
            std::this_thread::yield();
    }
    // The scale is free again.
    emulator.setAnswers({ScaleEmulator::weight(grams(42))});
    EXPECT_EQ(scale.readWeight(2000).weight, grams(42));
}

TEST(ScaleSetup, ActivatesTheScaleATerminalRowNames)
{
    PseudoTerminal line;
    StoredScaleSettings row{2, QStringLiteral("14400"), QStringLiteral("7"), QStringLiteral("even"),
                            QStringLiteral("s2"), QStringLiteral("RTS/CTS"), line.path()};
    SerialScale scale;
    ASSERT_TRUE(ActivateScaleFromStored(scale, row));
    EXPECT_TRUE(scale.isActive());
    EXPECT_EQ(scale.model(), ScaleModel::Toledo);
    EXPECT_EQ(scale.settings().dataBits, 7);
    EXPECT_EQ(scale.settings().parity, SerialParity::Even);
    const PseudoTerminal::Line set = line.line();
    EXPECT_EQ(set.baud, 14400);
    EXPECT_EQ(set.stopBits, SerialStopBits::Two);
    EXPECT_TRUE(set.rtsCts);
    EXPECT_TRUE(set.raw);

    // Stored back as it was read.
    const std::optional<ScaleSetup> setup = ScaleSetupFromStored(row);
    ASSERT_TRUE(setup.has_value());
    const StoredScaleSettings back = StoredScaleSettingsOf(*setup);
    EXPECT_EQ(back.model, 2);
    EXPECT_EQ(back.baud, row.baud);
    EXPECT_EQ(back.dataBits, row.dataBits);
    EXPECT_EQ(back.parity, row.parity);
    EXPECT_EQ(back.stopBits, row.stopBits);
    EXPECT_EQ(back.handshake, row.handshake);
    EXPECT_EQ(back.port, row.port);
}

TEST(ScaleSetup, RowsWithoutAScaleLeaveItAlone)
{
    ScaleEmulator emulator;
    SerialScale scale;
    attach(scale, emulator);
    for (const StoredScaleSettings& row : {StoredScaleSettings{0, QStringLiteral("9600"), QStringLiteral("8")},
                                           StoredScaleSettings{-1, QStringLiteral("9600"), QStringLiteral("8")},
                                           StoredScaleSettings{1, QString(), QStringLiteral("8")}}) {
        EXPECT_FALSE(ActivateScaleFromStored(scale, row));
        EXPECT_TRUE(scale.isActive());
    }
}

TEST(ScaleSetup, UnusableRowsAndPortsAreClearErrors)
{
    const struct {
        const char* name;
        StoredScaleSettings row;
        const char* message;
    } cases[] = {
        {"model_past_the_list", {3, "9600", "8", "none", "s1", "Nenhum", "COM1"}, "Modelo de balança inválido: 3"},
        {"rate_not_a_number", {1, "rápido", "8", "none", "s1", "Nenhum", "COM1"}, "Baud rate da balança inválido: \"rápido\""},
        {"data_bits_empty", {1, "9600", "", "none", "s1", "Nenhum", "COM1"}, "Data Bits da balança inválido: \"\""},
        {"rate_the_line_cannot_take", {1, "31250", "8", "none", "s1", "Nenhum", "COM1"}, "Velocidade serial não suportada: 31250"},
        {"port_not_given", {1, "9600", "8", "none", "s1", "Nenhum", ""}, "Porta serial não informada"},
        {"port_name_unknown", {1, "9600", "8", "none", "s1", "Nenhum", "LPT1"},
         "Porta serial inválida: \"LPT1\" (use COM1 a COM99 ou um dispositivo /dev/tty...)"},
        {"missing_device", {1, "9600", "8", "none", "s1", "Nenhum", "/dev/ttyUSB97"},
         "Não foi possível abrir a porta /dev/ttyUSB97: porta inexistente"},
        {"missing_com_port", {2, "9600", "8", "none", "s1", "Nenhum", "COM98"},
         "Não foi possível abrir a porta COM98 (/dev/ttyS97): porta inexistente"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialScale scale;
        try {
            ActivateScaleFromStored(scale, c.row);
            ADD_FAILURE() << "no error";
        } catch (const ScaleError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(scale.isActive());
    }
}

TEST(SerialScale, ReadingAnInactiveScaleIsAnError)
{
    SerialScale scale;
    EXPECT_THROW(scale.readWeight(10), ScaleError);
    scale.settings().port = QStringLiteral("COM1");
    EXPECT_THROW(scale.activate(), ScaleError); // no model
}

} // namespace

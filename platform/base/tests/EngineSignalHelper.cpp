// A program holding an embedded attachment that waits in its event loop, for the
// tests of a stop signal: it prints "attached" once attached and "ended" when its
// loop ends.
//     engine_signal_helper <database> <quit|stay>
#include "platform/base/FirebirdEnv.h"

#include <QCoreApplication>
#include <QFile>

#include <firebird/Interface.h>

#include <cstdio>

using namespace Firebird;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    if (QByteArray(argv[2]) == "quit")
        QuitApplicationOnEngineSignal();
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    try {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        IProvider* provider = master->getDispatcher();
        IAttachment* attachment =
            provider->attachDatabase(&status, argv[1], dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        provider->release();
        std::printf("attached\n");
        std::fflush(stdout);
        const int code = app.exec();
        std::printf("ended\n");
        std::fflush(stdout);
        // The engine has already stopped: the attachment is only let go.
        attachment->release();
        return code;
    } catch (const FbException& e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
}

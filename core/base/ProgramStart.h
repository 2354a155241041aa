#pragma once
// What every program does at its start, before anything else: it finishes or undoes
// a swap of its program folder that a killed update left, and, when it works on the
// database, takes its engine lock folder (clearing what ended programs left there)
// and makes sure that the embedded engine answers. An engine that a killed program
// left locked ends the program with an error box and a day-log line instead of a
// wait for ever, as does a stop signal while it waits. Whatever it finds and does is
// written to the day log. Call it once the application object exists and, in a
// program with windows, once the Qt message boxes are installed. UI thread; never
// throws.

struct ProgramStartOptions {
    bool usesDatabase = true;
    // How long the engine may take to answer (the environment's
    // TIVRA_ENGINE_WAIT_SECONDS, when set, takes its place).
    int engineWaitSeconds = 30;
};

void PrepareProgramStart(const ProgramStartOptions& options = {});

#pragma once
// Routes the core's ShowMessageBox to the Qt boxes of platform/ui. The programs call
// it once at start-up; tests keep their MessageRecorder instead.

// Installs the Qt handler; returns nothing (SetMessageBoxHandler can restore another).
void UseQtMessageBoxes();

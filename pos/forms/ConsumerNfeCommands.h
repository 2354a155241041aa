#pragma once
// The idle screen's NFC-e commands: Ctrl+W, the web-service test of the terminal
// (hourglass, configuration, service status, the answer in a warning). UI thread.

class QWidget;

void RunConsumerNfeServiceTest(QWidget* owner);
// Makes it the counter's testWebService command.
void ProvideConsumerNfeCommands();

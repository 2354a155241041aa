#pragma once
// F4 on the idle screen: the cancellation of the terminal's last sale (nothing
// while a sale is in progress; the supervisor's consent for other operators, the
// hourglass, the question, the outcome in its box, the focus back on the value
// edit). UI thread.

class QWidget;

void RunLastSaleCancellation(QWidget* owner);
// Makes it the counter's cancelLastSale command.
void ProvideLastSaleCancellation();

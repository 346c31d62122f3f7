#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace velmora {

// The message as the error report shows it: a full stop is added when the last character sorts
// above the full stop itself (letters and digits do; "!", ")" and quotes do not).
QString withFullStop(const QString& message);

// Velmora's general error report: a modal box captioned "Velmora" with an error icon.
void showErrorReport(QWidget* parent, const QString& message);

// Runs a command; any failure escaping it ends the command and goes to the error report, and the
// program carries on.
void runReportingFailures(QWidget* parent, const std::function<void()>& command);

// Wraps a handler for connect(): Qt does not carry exceptions through its event loop, so every
// command handler is connected through this.
template <typename Handler>
auto reportingFailures(QWidget* parent, Handler handler)
{
    return [parent, handler](auto&&...) { runReportingFailures(parent, handler); };
}

} // namespace velmora

#include "ErrorReport.h"

#include <exception>

#include <QMessageBox>

namespace velmora {

QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void showErrorReport(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical,
                    QStringLiteral("Velmora"),
                    withFullStop(message),
                    QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}

void runReportingFailures(QWidget* parent, const std::function<void()>& command)
{
    QString message;
    try {
        command();
        return;
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("An unexpected error occurred");
    }
    showErrorReport(parent, message);
}

} // namespace velmora

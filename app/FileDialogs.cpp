#include "FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

namespace velmora {

void startFromLastChoice(QFileDialog* dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) {
        const QString chosen = dialog->selectedFiles().value(0);
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            dialog->selectFile(chosen);
        }
    });
}

void closeLeftoversWithDialog(QDialog* dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (const QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            if (QAbstractItemView* popup = completer->popup(); popup->isVisible()) {
                popup->hide();
            }
        }
    });
}

} // namespace velmora

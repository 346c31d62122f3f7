#include "LinkExport.h"

#include <QCoreApplication>
#include <QFileDialog>

#include "platform/NativePath.h"

namespace velmora {
namespace {

struct Offered
{
    const char* filter;
    const char* suffix;
    ExportFormat format;
};

// The first filter's text is that of the links list alone, as before.
constexpr Offered kOffered[] = {
    {QT_TRANSLATE_NOOP("LinkExport", "text files (*.txt)"), "txt", ExportFormat::List},
    {QT_TRANSLATE_NOOP("LinkExport", "CSV files (*.csv)"), "csv", ExportFormat::Csv},
    {QT_TRANSLATE_NOOP("LinkExport", "JSON files (*.json)"), "json", ExportFormat::Json},
};

QString filterText(const Offered& offered)
{
    return QCoreApplication::translate("LinkExport", offered.filter);
}

} // namespace

void offerExportFormats(QFileDialog* dialog)
{
    QStringList filters;
    for (const auto& offered : kOffered) {
        filters << filterText(offered);
    }
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(QLatin1String(kOffered[0].suffix));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& chosen) {
        for (const auto& offered : kOffered) {
            if (filterText(offered) == chosen) {
                dialog->setDefaultSuffix(QLatin1String(offered.suffix));
            }
        }
    });
}

ExportFormat exportFormatFor(const QString& path, const QString& nameFilter)
{
    if (const auto byName = exportFormatOf(toNativePath(path))) {
        return *byName;
    }
    for (const auto& offered : kOffered) {
        if (filterText(offered) == nameFilter) {
            return offered.format;
        }
    }
    return ExportFormat::List;
}

} // namespace velmora

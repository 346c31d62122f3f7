#pragma once

#include <QString>

#include "LinkWriters.h"

class QFileDialog;

namespace velmora {

// The formats the Save dialog offers: the links list (.txt, the first and default), CSV and
// JSON. The default extension follows the chosen filter.
void offerExportFormats(QFileDialog* dialog);

// The format of a save to `path`: by its extension when it names one, else by the filter chosen
// in the dialog.
ExportFormat exportFormatFor(const QString& path, const QString& nameFilter);

} // namespace velmora

#pragma once

#include <QString>

#include "LinkWriters.h"

class LinkListModel;
class QFileDialog;

namespace velmora {

// The formats the Save dialog offers: the links list (.txt, the first and default), CSV and
// JSON. The default extension follows the chosen filter.
void offerExportFormats(QFileDialog* dialog);

// The format of a save to `path`: by its extension when it names one, else by the filter chosen
// in the dialog.
ExportFormat exportFormatFor(const QString& path, const QString& nameFilter);

// Writes the links `model` shows to `path`, whole or not at all. Returns whether bytes that are
// not UTF-8 had to be replaced. Throws FileError.
bool exportShownLinks(const QString& path, ExportFormat format, const LinkListModel& model);

} // namespace velmora

#include "WindowSettings.h"

#include <algorithm>

#include <QWidget>

#include "platform/SettingsStore.h"
#include "platform/StartupEntry.h"

namespace velmora {
namespace {

// The stored names, with their letter case.
const QString kTop = QStringLiteral("top");
const QString kLeft = QStringLiteral("left");
const QString kHeight = QStringLiteral("H");
const QString kWidth = QStringLiteral("W");
const QString kRun = QStringLiteral("Run");
const QString kHtml = QStringLiteral("Html");
const QString kOpenDialogFile = QStringLiteral("Ofolder");
const QString kSaveDialogFile = QStringLiteral("Sfolder");
const QString kUnique = QStringLiteral("Unique");
const QString kAbsolute = QStringLiteral("Absolute");

// Stored numbers are brought within Qt's widget limits, so that no coordinate arithmetic
// (right = left + width - 1) can overflow.
int toCoordinate(int value)
{
    return std::clamp(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

int toLength(int value)
{
    return std::clamp(value, 0, QWIDGETSIZE_MAX);
}

} // namespace

WindowSettings WindowSettings::load()
{
    WindowSettings settings;
    std::optional<bool> autoRun;
    if (const auto key = SettingsStore::openSetupKey(SettingsStore::Open::IfExists)) {
        settings.top = key->readInteger(kTop).value_or(settings.top);
        settings.left = key->readInteger(kLeft).value_or(settings.left);
        // A size of no pixels is no size: that value alone falls back to its default, and the
        // stored position stays.
        const auto positive = [](std::optional<qint32> value) {
            return value && *value > 0 ? value : std::nullopt;
        };
        settings.height = positive(key->readInteger(kHeight)).value_or(settings.height);
        settings.width = positive(key->readInteger(kWidth)).value_or(settings.width);
        autoRun = key->readBool(kRun);
        settings.html = key->readBool(kHtml).value_or(settings.html);
        settings.openDialogFile = key->readString(kOpenDialogFile).value_or(QString());
        settings.saveDialogFile = key->readString(kSaveDialogFile).value_or(QString());
        settings.unique = key->readBool(kUnique).value_or(settings.unique);
        settings.absolute = key->readBool(kAbsolute).value_or(settings.absolute);
    } else {
        settings.storeUnreadable = SettingsStore::setupKeyExists();
    }
    settings.autoRun = autoRun ? *autoRun : StartupEntry::forThisProgram().exists();
    return settings;
}

void WindowSettings::save() const noexcept
{
    if (storeUnreadable) {
        return; // the user's file, which may hold more than could be read
    }
    try {
        auto key = SettingsStore::openSetupKey(SettingsStore::Open::Creating);
        if (!key) {
            return;
        }
        // One rewrite of the settings file, however large the user let it grow.
        key->deferWrites();
        key->writeInteger(kTop, top);
        key->writeInteger(kLeft, left);
        key->writeInteger(kHeight, height);
        key->writeInteger(kWidth, width);
        key->writeBool(kRun, autoRun);
        key->writeBool(kHtml, html);
        key->writeString(kOpenDialogFile, openDialogFile);
        key->writeString(kSaveDialogFile, saveDialogFile);
        key->writeBool(kUnique, unique);
        key->writeBool(kAbsolute, absolute);
        key->sync();
    } catch (...) {
        // Closing goes on; the settings of the previous run are kept where not overwritten.
    }
}

QRect WindowSettings::frame() const
{
    return QRect(QPoint(toCoordinate(left), toCoordinate(top)),
                 withMinimumSize(QSize(toLength(width), toLength(height))));
}

void WindowSettings::setFrame(const QRect& frame)
{
    top = frame.top();
    left = frame.left();
    height = frame.height();
    width = frame.width();
}

QSize withMinimumSize(QSize outer)
{
    if (outer.height() < 200) {
        outer.setHeight(201);
    }
    if (outer.width() < 250) {
        outer.setWidth(251);
    }
    return outer;
}

} // namespace velmora

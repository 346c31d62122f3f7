#pragma once

#include <QApplication>

namespace velmora {

// The application object. Handlers are connected through reportingFailures(); this is the last
// net for a failure thrown from an event handler (close, resize, drop ...), so that it is
// reported instead of ending the program.
class VelmoraApplication final : public QApplication
{
public:
    VelmoraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velmora

#pragma once

class QDialog;
class QFileDialog;

namespace velmora {

// Each run of `dialog` starts in the folder of the file last chosen in it, with the file's name
// filled in, as it does after a restart. Qt's dialog stays in the folder it showed, even when the
// user typed a path into another one.
void startFromLastChoice(QFileDialog* dialog);

// Nothing `dialog` opened on top of itself stays on the screen once it closes. Qt 6.4's file
// dialog leaves its list of name completions up when Enter accepts a completed name, and that
// list, a pop-up, would take the next key or click meant for the main window.
void closeLeftoversWithDialog(QDialog* dialog);

} // namespace velmora

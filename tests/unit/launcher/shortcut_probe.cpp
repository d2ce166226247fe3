// Stands in for the program: writes the desktop shortcut to its own file the
// way every start does, then exits.
#include <QCoreApplication>

#include "launcher/Shortcuts.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kestrune::CreateShortcuts();
    return 0;
}

// Saves to the settings store the way separate program instances do, started as
// processes by the store's tests. Usage: settings_probe FILE PREFIX COUNT
// Each save writes one value PREFIX<i> = i through a store of its own; exits 1 when a
// save fails.
#include "platform/SettingsStore.h"

#include <QString>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        SettingsStore store(file);
        if (!store.openKey(QStringLiteral("SOFTWARE\\Velkorin")))
            return 1;
        store.writeInteger(prefix + QString::number(i), i);
        if (!store.save())
            return 1;
    }
    return 0;
}
